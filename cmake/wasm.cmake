# Builds the browser page, rimview.html, with Debian's Emscripten (package
# emscripten):
#
#   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm.cmake \
#         -DRIMWRAP_WASM_DEPS=/path/to/prefix
#
# RIMWRAP_WASM_DEPS is the prefix with the WebAssembly builds of GMP and
# MPFR (cross/build-deps wasm makes it). Only the page is built: its module
# holds the same records, geometry, listing, map and record pass as the
# programs, and reads and writes the game's files in memory.
find_program(RIMWRAP_EM_CONFIG em-config)
set(RIMWRAP_EMSCRIPTEN_ROOT /usr/share/emscripten)
if(RIMWRAP_EM_CONFIG)
  execute_process(COMMAND ${RIMWRAP_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE root
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND EXISTS ${root}/cmake/Modules/Platform/Emscripten.cmake)
    set(RIMWRAP_EMSCRIPTEN_ROOT ${root})
  endif()
endif()
include(${RIMWRAP_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

set(RIMWRAP_WASM_DEPS "" CACHE PATH "Prefix holding the WebAssembly builds of GMP and MPFR")
if(RIMWRAP_WASM_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RIMWRAP_WASM_DEPS})
  # Their headers are system headers here: their own warnings are not the
  # project's.
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${RIMWRAP_WASM_DEPS}/include)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${RIMWRAP_WASM_DEPS}/include)
endif()
# Nothing of the page links statically in the sense of -static, and there
# are no programs to test here.
set(RIMWRAP_STATIC OFF CACHE BOOL "" FORCE)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
# The page is shipped: optimised, without debug information (which would
# make it ten times larger).
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
