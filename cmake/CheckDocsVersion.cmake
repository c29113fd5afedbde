# Fails when the manual page or the README names another version than the
# program's banner (cmake -DVERSION=... -DSOURCE=... -P CheckDocsVersion.cmake).
foreach(doc docs/lumivex.1 docs/lumivex-render.1 README.md)
  file(READ ${SOURCE}/${doc} text)
  string(FIND "${text}" "${VERSION}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${doc} does not name the version ${VERSION}")
  endif()
endforeach()
