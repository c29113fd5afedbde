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

# What is installed, one line per program: the programs, their manual pages
# (gzipped into the build folder when CMake runs) and their bash completions
# (tools/<program>.bash-completion).
set(LUMIVEX_PROGRAMS lumivex lumivex-render)
set(LUMIVEX_MAN_PAGES docs/lumivex.1 docs/lumivex-render.1)
set(LUMIVEX_COMPLETIONS lumivex lumivex-render)
# The documents, with the pictures they show, keep their places relative to
# one another (README.md links docs/*.png), so the links work installed.
set(LUMIVEX_DOCS README.md docs/scene-language.md docs/design.md)
# The guide's scenes go with their pictures.
file(GLOB LUMIVEX_DOC_PICTURES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     docs/*.png docs/guide/*.png docs/guide/*.scn)

set(LUMIVEX_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${LUMIVEX_PACKAGE_FILES})

# gzip -n leaves the name and time out, so the same text gives the same file.
function(lumivex_gzip source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()

install(TARGETS ${LUMIVEX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program (make install-strip, the package) also goes without the
# compilers' .comment section.
foreach(program ${LUMIVEX_PROGRAMS})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
  endif()")
endforeach()
foreach(page ${LUMIVEX_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  lumivex_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${LUMIVEX_PACKAGE_FILES}/${name}.gz)
  install(FILES ${LUMIVEX_PACKAGE_FILES}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
foreach(program ${LUMIVEX_COMPLETIONS})
  install(FILES tools/${program}.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
foreach(doc ${LUMIVEX_DOCS} ${LUMIVEX_DOC_PICTURES})
  get_filename_component(folder ${doc} DIRECTORY)
  install(FILES ${doc} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder})
endforeach()
install(DIRECTORY scenes/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/scenes
        FILES_MATCHING PATTERN "*.scn")

# Editor support for scene files: Vim's syntax, file type and compiler
# files where Vim looks for system-wide plug-ins, and the TextMate grammar
# as a VS Code extension folder.
set(LUMIVEX_VIMFILES ${CMAKE_INSTALL_DATADIR}/vim/vimfiles)
foreach(kind syntax ftdetect ftplugin compiler)
  install(DIRECTORY editors/vim/${kind} DESTINATION ${LUMIVEX_VIMFILES})
endforeach()
install(DIRECTORY editors/vscode/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumivex/vscode
        PATTERN node_modules EXCLUDE PATTERN "*-test*" EXCLUDE PATTERN "package-lock.json" EXCLUDE)

# The licence in Debian's machine-readable copyright format, made from
# LICENSE; the changelog (packaging/changelog, which must name this version).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" LUMIVEX_COPYRIGHT "${license}")
string(REPLACE "Copyright (c) " "" LUMIVEX_COPYRIGHT "${LUMIVEX_COPYRIGHT}")
# The licence text from "Permission" on, each line indented and each empty
# line a lone full stop, as the format asks.
string(REGEX REPLACE "\n\n" "\n.\n" license_paragraphs "${license}")
string(REGEX REPLACE "^.*\nPermission" "Permission" license_paragraphs "${license_paragraphs}")
string(REGEX REPLACE "\n$" "" license_paragraphs "${license_paragraphs}")
string(REPLACE "\n" "\n " license_paragraphs "${license_paragraphs}")
file(WRITE ${LUMIVEX_PACKAGE_FILES}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: lumivex\n\n"
     "Files: *\n"
     "Copyright: ${LUMIVEX_COPYRIGHT}\n"
     "License: Expat\n"
     " ${license_paragraphs}\n")
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog LUMIVEX_CHANGELOG_TOP LIMIT_COUNT 1)
string(FIND "${LUMIVEX_CHANGELOG_TOP}" "lumivex (${LUMIVEX_PACKAGE_VERSION}) " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog does not begin with the version ${LUMIVEX_PACKAGE_VERSION}: "
                      "'${LUMIVEX_CHANGELOG_TOP}'")
endif()
lumivex_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${LUMIVEX_PACKAGE_FILES}/changelog.gz)
install(FILES ${LUMIVEX_PACKAGE_FILES}/copyright ${LUMIVEX_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Only the package needs lintian's overrides: make install takes the
# component Unspecified alone.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME lumivex COMPONENT debian)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION "${LUMIVEX_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Lumivex developers")
# A role address under the reserved .invalid domain: the package names no
# person, and no mail can reach one by mistake.
set(CPACK_PACKAGE_CONTACT "The Lumivex developers <lumivex@lumivex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ray trace a scene file into a 24-bit TGA picture")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumivex reads a scene of spheres, planes and quadrics written in a\n"
    "small keyword language, traces one ray per pixel with point lights,\n"
    "hard shadows, a white highlight and mirror reflections, and writes an\n"
    "uncompressed 24-bit TGA file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# The install prefix of the build folder must not leak into the package.
set(CPACK_SET_DESTDIR OFF)
include(CPack)

if(LUMIVEX_TESTS)
  add_test(NAME ReadmeClaimsHold
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/check-readme $<TARGET_FILE:lumivex>)
  set_tests_properties(ReadmeClaimsHold PROPERTIES TIMEOUT 60)
  # The editor support: Vim headless, and the TextMate grammar under node.
  # Each says "Skipped: " and why when its tool is missing.
  add_test(NAME EditorVimHighlighting
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/editors/check-vim $<TARGET_FILE:lumivex>)
  add_test(NAME EditorTextMateGrammar COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/editors/check-textmate)
  set_tests_properties(EditorVimHighlighting EditorTextMateGrammar PROPERTIES
                       SKIP_REGULAR_EXPRESSION "^Skipped: " TIMEOUT 60)
  add_test(NAME DocsNameTheProgramVersion
           COMMAND ${CMAKE_COMMAND} -DVERSION=${LUMIVEX_VERSION} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckDocsVersion.cmake)
endif()
