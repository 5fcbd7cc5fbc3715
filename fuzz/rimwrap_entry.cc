// rimwrap's driver for the run fuzzer, with its entry renamed so that the
// fuzzer's own main can call it. The renaming is this file's alone: the
// rimwrap program of the same tree is built from src/rimwrap.cc as it is.
#define main rimwrap_main
#include "../src/rimwrap.cc"
