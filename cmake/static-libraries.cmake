# Loaded by the cross toolchain files after CMake's platform settings, which
# would otherwise put shared libraries first: a fully static program takes
# the static archive of every library it finds (no .so, no DLL import library).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
