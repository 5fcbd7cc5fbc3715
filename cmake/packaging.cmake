# Installing and packaging rimwrap and rimview.
#
#   cmake --install BUILD --prefix P   programs in P/bin, pages in P/share/man/man1,
#                                      README.md and LICENSE in P/share/doc/rimwrap
#   cpack -G DEB / -G TGZ (Linux)      rimwrap_<version>_<arch>.deb, rimwrap-<version>-Linux-<cpu>.tar.gz
#   cpack -G ZIP (Windows build)       rimwrap-<version>-win64.zip: the two .exe, README.txt,
#                                      LICENSE.txt and the manual pages as plain text
#   -DRIMWRAP_PAGE=.../rimview.html    the browser page too: P/share/rimwrap, the zip's top folder
#
# The version is the one of project(): it names the packages and is what
# `rimview --version` prints.
include(GNUInstallDirs)

target_compile_definitions(rimview PRIVATE RIMWRAP_VERSION="${PROJECT_VERSION}")

set(RIMWRAP_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/rimwrap.1 ${PROJECT_SOURCE_DIR}/man/rimview.1)

# Renders the manual pages to text with whichever formatter the build host
# has; mandoc first, as it is the smaller one.
find_program(RIMWRAP_MANDOC mandoc)
find_program(RIMWRAP_GROFF groff)

if(WIN32)
  # A flat folder, as Windows users expect from a zip: no bin/ or share/.
  # Texts get CR LF line ends so that every Windows editor shows them right.
  install(TARGETS rimwrap rimview RUNTIME DESTINATION .)
  set(RIMWRAP_RENDERER ON)
  if(RIMWRAP_MANDOC)
    set(render_command ${RIMWRAP_MANDOC} -Tascii)
  elseif(RIMWRAP_GROFF)
    set(render_command ${RIMWRAP_GROFF} -man -Tascii -P-cbou)
  else()
    # The programs still build and test; only an install or a zip needs the
    # pages, and refuses without them.
    set(RIMWRAP_RENDERER OFF)
    string(CONCAT no_renderer "The Windows zip holds the manual pages as text, rendered on the build host: "
                    "install mandoc or groff there (Debian: apt-get install mandoc) and configure again")
    message(WARNING "${no_renderer}")
    install(CODE "message(FATAL_ERROR \"${no_renderer}\")")
  endif()
  set(text_files)
  set(pages_to_render ${RIMWRAP_MAN_PAGES})
  if(NOT RIMWRAP_RENDERER)
    set(pages_to_render)
  endif()
  foreach(page IN LISTS pages_to_render)
    get_filename_component(name ${page} NAME_WE)
    set(text ${PROJECT_BINARY_DIR}/doc/${name}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} "-DRENDER=${render_command}" -DINPUT=${page} -DOUTPUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
      COMMENT "Rendering ${name}.1 as text"
      VERBATIM)
    list(APPEND text_files ${text})
  endforeach()
  foreach(pair IN ITEMS README.md:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/doc/${to}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${from} -DOUTPUT=${PROJECT_BINARY_DIR}/doc/${to}
              -P ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${from} ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
      VERBATIM)
    list(APPEND text_files ${PROJECT_BINARY_DIR}/doc/${to})
  endforeach()
  add_custom_target(text_docs ALL DEPENDS ${text_files})
  install(FILES ${text_files} DESTINATION .)
else()
  install(TARGETS rimwrap rimview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${RIMWRAP_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The browser page, which the Emscripten build makes (cmake/wasm.cmake): a
# finished rimview.html named here is installed and packaged, in
# share/rimwrap/ (so /usr/share/rimwrap/rimview.html in the Debian package)
# and in the top folder of the Windows zip.
set(RIMWRAP_PAGE "" CACHE FILEPATH "A built rimview.html to install and package with the programs")
if(RIMWRAP_PAGE)
  if(NOT EXISTS "${RIMWRAP_PAGE}")
    message(FATAL_ERROR "RIMWRAP_PAGE names no file: ${RIMWRAP_PAGE} (build it with cmake/wasm.cmake)")
  endif()
  if(WIN32)
    install(FILES ${RIMWRAP_PAGE} DESTINATION . RENAME rimview.html)
  else()
    install(FILES ${RIMWRAP_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/rimwrap RENAME rimview.html)
  endif()
endif()

if(BUILD_TESTING)
  # A test that cannot run here says so and is reported as skipped.
  function(rimwrap_skipped_test name why)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${why}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
  endfunction()

  # The pages must format without a single warning; any diagnostic fails
  # the test, whatever the formatter's exit code says.
  if(RIMWRAP_MANDOC)
    add_test(NAME man_pages_lint COMMAND ${RIMWRAP_MANDOC} -Tlint -W warning ${RIMWRAP_MAN_PAGES})
    set_tests_properties(man_pages_lint PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  elseif(RIMWRAP_GROFF)
    add_test(NAME man_pages_lint COMMAND ${RIMWRAP_GROFF} -man -ww -z ${RIMWRAP_MAN_PAGES})
    set_tests_properties(man_pages_lint PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  else()
    rimwrap_skipped_test(man_pages_lint "neither mandoc nor groff is installed to lint the manual pages")
  endif()

  # What `cmake --install` puts where, checked file by file in a scratch prefix.
  if(WIN32 AND NOT RIMWRAP_RENDERER)
    rimwrap_skipped_test(install_layout "no mandoc or groff to render the pages for the Windows install")
  else()
    add_test(NAME install_layout
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${PROJECT_BINARY_DIR}/install-test
                     -DVERSION=${PROJECT_VERSION} -DWINDOWS=${WIN32} -DPAGE=${RIMWRAP_PAGE}
                     -P ${PROJECT_SOURCE_DIR}/cmake/check-install.cmake)
  endif()
endif()

# Packages.
set(CPACK_PACKAGE_NAME rimwrap)
set(CPACK_PACKAGE_VENDOR "the Rimwrap developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wraps the ships of a space strategy game back onto its rim")
set(CPACK_PACKAGE_DESCRIPTION
    "rimwrap is a between-turns tool for hosts of the space strategy game whose\n"
    "ships live in ship.hst and shipxy.hst. Given the game's data directory and a\n"
    "circle, the rim, it carries every ship that has left the rim through the\n"
    "centre to the far side and puts it on the rim there, rewriting both of its\n"
    "records in place. Its outcome goes to rimwrap.log and the exit code.\n"
    "\n"
    "rimview, its companion, only reads: it lists a game's ships and where a rim\n"
    "will put them, draws the game and the rim as an SVG picture, and makes sample\n"
    "games to try rimwrap on.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(RIMWRAP_MAINTAINER "the Rimwrap developers <rimwrap@invalid>"
    CACHE STRING "The Maintainer field of the Debian package: a name and an address")
set(CPACK_PACKAGE_CONTACT "${RIMWRAP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RIMWRAP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # none for a static program
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # rimwrap_1.0_amd64.deb
# The architecture of the programs, not of the machine that packs them (an
# ARM cross build packs on x86-64).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# Debian keeps manual pages compressed; the DEB gets them so, a plain
# install and the tarball as they are.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-per-generator.cmake)
set(CPACK_RIMWRAP_GZIP_MAN_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/gzip-man-pages.cmake)
set(CPACK_RIMWRAP_MANDIR ${CMAKE_INSTALL_MANDIR})

if(WIN32)
  set(CPACK_GENERATOR ZIP)  # rimwrap-1.0-win64.zip
else()
  set(CPACK_GENERATOR DEB TGZ)
  # rimwrap-1.0-Linux-x86_64.tar.gz, rimwrap-1.0-Linux-aarch64.tar.gz
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)
