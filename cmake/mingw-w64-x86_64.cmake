# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DRIMWRAP_MINGW_DEPS=/path/to/prefix -DBUILD_TESTING=OFF
#
# RIMWRAP_MINGW_DEPS is the prefix with the MinGW builds of GMP and MPFR
# (cross/build-deps mingw makes it). Every program is linked statically: no
# DLL of the compiler, the C++ library or the threads library has to lie
# beside the .exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RIMWRAP_MINGW_TRIPLET x86_64-w64-mingw32)
# The POSIX thread model, where Debian installs it: its C++ library has
# std::thread and std::mutex, which the win32 model of GCC 12 lacks.
find_program(RIMWRAP_MINGW_CC NAMES ${RIMWRAP_MINGW_TRIPLET}-gcc-posix ${RIMWRAP_MINGW_TRIPLET}-gcc)
find_program(RIMWRAP_MINGW_CXX NAMES ${RIMWRAP_MINGW_TRIPLET}-g++-posix ${RIMWRAP_MINGW_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${RIMWRAP_MINGW_CC})
set(CMAKE_CXX_COMPILER ${RIMWRAP_MINGW_CXX})
set(CMAKE_RC_COMPILER ${RIMWRAP_MINGW_TRIPLET}-windres)

set(RIMWRAP_MINGW_DEPS "" CACHE PATH "Prefix holding the MinGW builds of GMP and MPFR")
set(CMAKE_FIND_ROOT_PATH /usr/${RIMWRAP_MINGW_TRIPLET})
if(RIMWRAP_MINGW_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RIMWRAP_MINGW_DEPS})
  # Its headers are system headers here, as /usr/include is on Linux: their
  # own warnings are not the project's.
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${RIMWRAP_MINGW_DEPS}/include)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${RIMWRAP_MINGW_DEPS}/include)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/static-libraries.cmake)
# Built programs run under Wine, for CMake's own checks and for ctest.
# Debian's wine64 package puts its loader in /usr/lib/wine.
find_program(RIMWRAP_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(RIMWRAP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RIMWRAP_WINE})
endif()
