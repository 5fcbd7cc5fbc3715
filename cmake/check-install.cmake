# Installs the build into a scratch prefix and checks that exactly the
# expected files land there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DWINDOWS=0|1 [-DPAGE=rimview.html] -P check-install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
if(WINDOWS)
  set(expected LICENSE.txt README.txt rimview.exe rimview.txt rimwrap.exe rimwrap.txt)
else()
  set(expected bin/rimview bin/rimwrap share/doc/rimwrap/LICENSE share/doc/rimwrap/README.md
               share/man/man1/rimview.1 share/man/man1/rimwrap.1)
endif()
if(PAGE)  # the browser page, when the build installs one
  if(WINDOWS)
    list(APPEND expected rimview.html)
  else()
    list(APPEND expected share/rimwrap/rimview.html)
  endif()
  list(SORT expected)
endif()
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${found}\nexpected:\n  ${expected}")
endif()
# The installed rimview runs and gives the project's version.
if(NOT WINDOWS)
  execute_process(COMMAND "${PREFIX}/bin/rimview" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "rimview ${VERSION}\n")
    message(FATAL_ERROR "installed rimview --version: exit ${rc}, '${out}', expected 'rimview ${VERSION}'")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed exactly: ${found}")
