# Lumivex: what `make install` and the Debian package put where, and the
# package itself (`make package`, CPack's DEB generator).
#
# The version has one source, the banner's text in src/driver/program.h
# ("0.001 Alpha 21/06"); the package version is made from it
# ("0.001~alpha+21.06", so that a later 0.001 sorts after it), and a test
# checks that the manual page and the README name the same version.

include(GNUInstallDirs)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS src/driver/program.h)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/src/driver/program.h LUMIVEX_VERSION_LINE
     REGEX "ProgramVersion = \"[^\"]+\"")
string(REGEX REPLACE ".*ProgramVersion = \"([^\"]+)\".*" "\\1" LUMIVEX_VERSION "${LUMIVEX_VERSION_LINE}")
if(NOT LUMIVEX_VERSION MATCHES "^([0-9.]+) ([A-Za-z]+) ([0-9/]+)$")
  message(FATAL_ERROR "Cannot read the version from src/driver/program.h: '${LUMIVEX_VERSION}'")
endif()
string(TOLOWER "${CMAKE_MATCH_2}" LUMIVEX_VERSION_STAGE)
string(REPLACE "/" "." LUMIVEX_VERSION_DATE "${CMAKE_MATCH_3}")
set(LUMIVEX_PACKAGE_VERSION "${CMAKE_MATCH_1}~${LUMIVEX_VERSION_STAGE}+${LUMIVEX_VERSION_DATE}")

install(TARGETS lumivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/lumivex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY scenes/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/scenes
        FILES_MATCHING PATTERN "*.scn")
install(FILES tools/lumivex.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME lumivex)
install(TARGETS lumivex-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/lumivex-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES tools/lumivex-render.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME lumivex-render)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION "${LUMIVEX_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lumivex developers")
set(CPACK_PACKAGE_CONTACT "Lumivex developers <lumivex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ray trace a scene file into a 24-bit TGA picture")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumivex reads a scene of spheres, planes and quadrics written in a small keyword\n"
    "language, traces one ray per pixel with point lights, hard shadows, a white\n"
    "highlight and mirror reflections, and writes an uncompressed 24-bit TGA file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The install prefix of the build folder must not leak into the package.
set(CPACK_SET_DESTDIR OFF)
include(CPack)

if(LUMIVEX_TESTS)
  add_test(NAME DocsNameTheProgramVersion
           COMMAND ${CMAKE_COMMAND} -DVERSION=${LUMIVEX_VERSION} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckDocsVersion.cmake)
endif()
