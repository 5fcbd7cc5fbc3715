# Every release package in one build tree, for the workflow preset
# `packages` (cmake --workflow --preset packages), which configures the
# tree with RIMWRAP_PACKAGES=ON, builds it and runs its checks:
#
#   build-packages/rimwrap_<version>_<arch>.deb
#   build-packages/rimwrap-<version>-Linux-<cpu>.tar.gz
#   build-packages/rimwrap-<version>-win64.zip
#   build-packages/SHA256SUMS
#
# each holding the browser page rimview.html. The packages' own builds lie
# in build-packages/work/, GMP and MPFR for MinGW and WebAssembly in
# build-packages/deps/ unless RIMWRAP_MINGW_DEPS and RIMWRAP_WASM_DEPS name
# finished prefixes (cross/build-deps). The steps themselves are
# packaging/make-packages; this file only orders them, so that each runs
# alone with all of its jobs (JOBS, or RIMWRAP_PACKAGE_JOBS) and its log
# stays whole.
#
# The same commit gives the same bytes in any folder: SOURCE_DATE_EPOCH is
# the last commit's time (or the environment's, when it is set).

# The environment's JOBS and prefixes, when set, are taken at every
# configure, so that a later run may name others.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
set(RIMWRAP_PACKAGE_JOBS ${cores} CACHE STRING "Parallel jobs of each package's build (the environment's JOBS first)")
set(jobs ${RIMWRAP_PACKAGE_JOBS})
if(DEFINED ENV{JOBS})
  set(jobs $ENV{JOBS})
endif()
set(mingw_deps ${PROJECT_BINARY_DIR}/deps/mingw64)
if(DEFINED ENV{RIMWRAP_MINGW_DEPS} AND NOT "$ENV{RIMWRAP_MINGW_DEPS}" STREQUAL "")
  set(mingw_deps $ENV{RIMWRAP_MINGW_DEPS})
endif()
set(wasm_deps ${PROJECT_BINARY_DIR}/deps/wasm)
if(DEFINED ENV{RIMWRAP_WASM_DEPS} AND NOT "$ENV{RIMWRAP_WASM_DEPS}" STREQUAL "")
  set(wasm_deps $ENV{RIMWRAP_WASM_DEPS})
endif()

# The packages' date: taken anew at every configure, so that a new commit
# dates them anew.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The packages are dated by the last commit, and ${PROJECT_SOURCE_DIR} is no git "
                        "clone: set SOURCE_DATE_EPOCH (seconds since 1970) to date them")
  endif()
endif()
message(STATUS "Packages dated SOURCE_DATE_EPOCH=${epoch}, each build with ${jobs} jobs; GMP and MPFR in ${mingw_deps} "
               "and ${wasm_deps}")

set(step ${CMAKE_COMMAND} -E env SOURCE=${PROJECT_SOURCE_DIR} OUT=${PROJECT_BINARY_DIR}
         WORK=${PROJECT_BINARY_DIR}/work JOBS=${jobs} SOURCE_DATE_EPOCH=${epoch}
         RIMWRAP_MINGW_DEPS=${mingw_deps} RIMWRAP_WASM_DEPS=${wasm_deps}
         ${PROJECT_SOURCE_DIR}/packaging/make-packages)
# One target a step, in the order each needs: the page goes into every
# package, and the sums are made of the three.
foreach(part deps-mingw deps-wasm page deb tarball zip sums)
  string(REPLACE "-" "_" target packages_${part})
  add_custom_target(${target} COMMAND ${step} ${part} VERBATIM USES_TERMINAL)
endforeach()
add_dependencies(packages_page packages_deps_wasm)
add_dependencies(packages_deb packages_page)
add_dependencies(packages_tarball packages_page packages_deb)
add_dependencies(packages_zip packages_page packages_deps_mingw packages_tarball)
add_dependencies(packages_sums packages_deb packages_tarball packages_zip)
add_custom_target(packages ALL)
add_dependencies(packages packages_sums)

# The workflow's test step: the sums hold, every package holds the page,
# and none holds the path of the tree it was built in.
enable_testing()
add_test(NAME Packages.Complete COMMAND ${step} check)
