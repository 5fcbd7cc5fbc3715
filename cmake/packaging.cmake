# Installing and packaging rimwrap and rimview.
#
# The kind of build decides the package, since what is shipped inside the
# programs decides what has to go beside them:
#
#   static build (the default)        cpack: rimwrap-<version>-Linux-<cpu>.tar.gz, or on
#                                     Windows rimwrap-<version>-win64.zip; the programs carry
#                                     GMP and MPFR (and glibc on Linux), so their licence
#                                     texts go with them
#   -DRIMWRAP_STATIC=OFF (Linux)      cpack: rimwrap_<version>_<arch>.deb, linked against
#                                     Debian's libgmp10 and libmpfr6, with the dependencies
#                                     computed by dpkg-shlibdeps, a DEP-5 copyright file and
#                                     changelog.gz
#
#   cmake --install BUILD --prefix P   programs in P/bin, pages in P/share/man/man1, the
#                                      README and the licences in P/share/doc/rimwrap, the
#                                      bash completions in P/share/bash-completion/completions
#   cmake --build BUILD --target uninstall   takes it all away again (install_manifest.txt)
#
# The Windows zip is flat: the two .exe, README.txt (for Windows hosts) and
# the licences at its top, the full README and the manual pages as text in
# doc\. The version is the one of project().
#
# RIMWRAP_BROWSER_PAGE names a built page (rimview.html) to ship too: in
# share/rimwrap on Linux and at the top of the Windows zip.
#
# The release packages are made all three at once, each with the page and
# the same bytes from any folder, by `cmake --workflow --preset packages`
# (cmake/packages.cmake, packaging/make-packages), which runs cpack in a
# build of each kind and packs its output again, sorted and dated.
include(GNUInstallDirs)

set(RIMWRAP_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/rimwrap.1 ${PROJECT_SOURCE_DIR}/man/rimview.1)
set(RIMWRAP_BROWSER_PAGE "" CACHE FILEPATH "A built rimview.html to install with the programs (none when empty)")
# The project's own address, the one its commits are made under; a packager
# who signs the package sets theirs.
set(RIMWRAP_MAINTAINER "Rimwrap maintainers <maintainers@users.noreply.c-seed-4e3d8ed2.example>"
    CACHE STRING "The Maintainer of the Debian package and the signer of its changelog: a name and an address")

# Renders the manual pages to text with whichever formatter the build host
# has; mandoc first, as it is the smaller one.
find_program(RIMWRAP_MANDOC mandoc)
find_program(RIMWRAP_GROFF groff)

# The versions of GMP and MPFR linked in, for the licence note.
file(STRINGS ${MPFR_INCLUDE_DIR}/mpfr.h mpfr_version REGEX "^#define MPFR_VERSION_STRING ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" RIMWRAP_MPFR_VERSION "${mpfr_version}")
set(RIMWRAP_GMP_VERSION "")
foreach(part IN ITEMS "" _MINOR _PATCHLEVEL)
  file(STRINGS ${GMP_INCLUDE_DIR}/gmp.h gmp_part REGEX "^#define __GNU_MP_VERSION${part} ")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" gmp_part "${gmp_part}")
  string(APPEND RIMWRAP_GMP_VERSION ".${gmp_part}")
endforeach()
string(SUBSTRING "${RIMWRAP_GMP_VERSION}" 1 -1 RIMWRAP_GMP_VERSION)

# Writes a text file for Windows, with CR LF line ends: a copy, or with
# `render` a manual page formatted to plain text.
function(windows_text from to render)
  add_custom_command(
    OUTPUT ${to}
    COMMAND ${CMAKE_COMMAND} "-DRENDER=${render}" -DINPUT=${from} -DOUTPUT=${to}
            -P ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
    DEPENDS ${from} ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
    VERBATIM)
endfunction()

# The note on which licence covers what, for a static build: `suffix` is
# what the licence files' names end with (".txt" on Windows).
function(licence_note output suffix)
  set(RIMWRAP_TEXT_SUFFIX ${suffix})
  if(WIN32)
    string(CONCAT RIMWRAP_PLATFORM_LIBRARIES
                  "  MinGW-w64     parts of the MinGW-w64 runtime, under permissive licences\n"
                  "                that ask for their notices to be kept: MinGW-w64.txt.\n")
    set(RIMWRAP_SOURCE_PACKAGES " mingw-w64")
  else()
    string(CONCAT RIMWRAP_PLATFORM_LIBRARIES
                  "  glibc         the GNU C library, as the programs are linked wholly\n"
                  "                statically. The GNU LGPL version 2.1 or later: LGPL-2.1.\n")
    set(RIMWRAP_SOURCE_PACKAGES " glibc")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/licenses/LICENSES.in ${output} @ONLY)
endfunction()

set(doc ${PROJECT_BINARY_DIR}/doc)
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
  set(top_files)
  set(doc_files)
  if(RIMWRAP_RENDERER)
    foreach(page IN LISTS RIMWRAP_MAN_PAGES)
      get_filename_component(name ${page} NAME_WE)
      windows_text(${page} ${doc}/${name}.txt "${render_command}")
      list(APPEND doc_files ${doc}/${name}.txt)
    endforeach()
  endif()
  windows_text(${PROJECT_SOURCE_DIR}/README.md ${doc}/README.md "")
  list(APPEND doc_files ${doc}/README.md)
  licence_note(${doc}/LICENSES.in.txt .txt)
  # The MinGW-w64 runtime's notices, as the toolchain's package records them.
  set(mingw_notices /usr/share/doc/mingw-w64-common/copyright)
  if(NOT EXISTS ${mingw_notices})
    message(FATAL_ERROR "${mingw_notices} is missing: the zip must carry the notices of the MinGW-w64 runtime "
                        "(Debian: apt-get install mingw-w64-common)")
  endif()
  foreach(pair IN ITEMS packaging/windows/README.txt:README.txt LICENSE:LICENSE.txt licenses/LGPL-3:LGPL-3.txt
                        licenses/GPL-3:GPL-3.txt)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 from)
    list(GET pair 1 to)
    windows_text(${PROJECT_SOURCE_DIR}/${from} ${doc}/top/${to} "")
    list(APPEND top_files ${doc}/top/${to})
  endforeach()
  windows_text(${doc}/LICENSES.in.txt ${doc}/top/LICENSES.txt "")
  windows_text(${mingw_notices} ${doc}/top/MinGW-w64.txt "")
  list(APPEND top_files ${doc}/top/LICENSES.txt ${doc}/top/MinGW-w64.txt)
  add_custom_target(text_docs ALL DEPENDS ${top_files} ${doc_files})
  install(FILES ${top_files} DESTINATION .)
  install(FILES ${doc_files} DESTINATION doc)
  if(RIMWRAP_BROWSER_PAGE)
    install(FILES ${RIMWRAP_BROWSER_PAGE} DESTINATION .)
  endif()
else()
  install(TARGETS rimwrap rimview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${RIMWRAP_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Where bash-completion looks, for the system's prefix and for ~/.local.
  install(FILES packaging/bash-completion/rimwrap packaging/bash-completion/rimview
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  if(RIMWRAP_STATIC)
    # GMP, MPFR and glibc are inside the programs: their licences go along.
    licence_note(${doc}/LICENSES "")
    install(FILES LICENSE ${doc}/LICENSES licenses/LGPL-3 licenses/GPL-3 licenses/LGPL-2.1
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    # Linked against the system's libraries, as Debian ships programs: the
    # machine-readable copyright file and the changelog, compressed without
    # a name or time stamp, as Debian keeps them.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/copyright.in ${doc}/copyright @ONLY)
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/deb/changelog.in changelog_head LIMIT_COUNT 1)
    if(NOT changelog_head MATCHES "^rimwrap \\(${PROJECT_VERSION}\\) ")
      message(FATAL_ERROR "packaging/deb/changelog.in begins with '${changelog_head}': its newest entry "
                          "must be for version ${PROJECT_VERSION}, the project's")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog.in ${doc}/changelog @ONLY)
    find_program(GZIP gzip REQUIRED)
    execute_process(COMMAND ${GZIP} -9nc ${doc}/changelog OUTPUT_FILE ${doc}/changelog.gz RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip ${doc}/changelog failed: ${rc}")
    endif()
    install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  if(RIMWRAP_BROWSER_PAGE)
    install(FILES ${RIMWRAP_BROWSER_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/rimwrap)
  endif()
endif()

# What `cmake --install` put in place, taken away again by its manifest.
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
                                    -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake VERBATIM)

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

  # No word of a page is broken across lines by hyphenation, at any width.
  if(RIMWRAP_GROFF)
    add_test(NAME man_pages_unbroken_words
             COMMAND ${CMAKE_COMMAND} -DGROFF=${RIMWRAP_GROFF} "-DPAGES=${RIMWRAP_MAN_PAGES}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/check-man-breaks.cmake)
  else()
    rimwrap_skipped_test(man_pages_unbroken_words "no groff to render the manual pages as man shows them")
  endif()

  # What `cmake --install` puts where, checked file by file in a scratch prefix.
  if(WIN32 AND NOT RIMWRAP_RENDERER)
    rimwrap_skipped_test(install_layout "no mandoc or groff to render the pages for the Windows install")
  else()
    add_test(NAME install_layout
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${PROJECT_BINARY_DIR}/install-test
                     -DVERSION=${PROJECT_VERSION} -DWINDOWS=${WIN32} -DSTATIC=${RIMWRAP_STATIC}
                     -DBROWSER_PAGE=${RIMWRAP_BROWSER_PAGE} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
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

set(CPACK_PACKAGE_CONTACT "${RIMWRAP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RIMWRAP_MAINTAINER}")
# A tool for the hosts of a game, not a game: section utils, and /usr/bin,
# which is on every PATH (cron's and root's have no /usr/games).
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends computed by dpkg-shlibdeps
# On removal, man-db's formatted copies of the pages go too (packaging/deb/postrm).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # rimwrap_1.0_amd64.deb
# The architecture of the programs, not of the machine that packs them (an
# ARM cross build packs on x86-64).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# Debian keeps manual pages compressed; the DEB gets them so, a plain
# install and the tarball as they are. Each package is made only from the
# kind of build it is for (cmake/cpack-per-generator.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-per-generator.cmake)
set(CPACK_RIMWRAP_DEB_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/deb-staged-files.cmake)
set(CPACK_RIMWRAP_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_RIMWRAP_STRIP ${CMAKE_STRIP})
set(CPACK_RIMWRAP_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_RIMWRAP_STATIC ${RIMWRAP_STATIC})

if(WIN32)
  set(CPACK_GENERATOR ZIP)  # rimwrap-1.0-win64.zip
elseif(RIMWRAP_STATIC)
  set(CPACK_GENERATOR TGZ)
  # rimwrap-1.0-Linux-x86_64.tar.gz, rimwrap-1.0-Linux-aarch64.tar.gz
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
