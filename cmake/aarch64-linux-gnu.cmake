# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# GMP, MPFR and GoogleTest come from Debian's arm64 architecture
# (dpkg --add-architecture arm64; apt-get install libmpfr-dev:arm64
# libgmp-dev:arm64 libgtest-dev:arm64), which installs them under
# /usr/lib/aarch64-linux-gnu and /usr/include/aarch64-linux-gnu. Every
# program, the tests too, is linked statically, so qemu-aarch64-static runs
# it without an ARM library directory; ctest runs the tests under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross compiler's own root, and / for the multiarch directories of the
# arm64 packages; CMAKE_LIBRARY_ARCHITECTURE keeps the search to their
# aarch64-linux-gnu subdirectories before the generic ones.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/static-libraries.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
