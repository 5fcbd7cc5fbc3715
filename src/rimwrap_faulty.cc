// rimwrap_faulty: rimwrap with the fault table of disk_fault.h above the
// platform's, following the instruction in the environment variable
// RIMWRAP_FAULT, and waiting for another run's lock on ship.hst for
// RIMWRAP_LOCK_TIMEOUT_MS milliseconds instead of the run's own wait when
// that is set. For the tests only; never installed.
#include <cstdio>
#include <cstdlib>

#include "disk.h"
#include "disk_fault.h"
#include "pass.h"
#ifdef _WIN32
#include "text_win32.h"
#endif

namespace {

int faulty_main(int argc, char** argv) {
  disk_start_process(true);
  const char* set = std::getenv("RIMWRAP_FAULT");
  const char* text = set != nullptr ? set : "";
  static fault_plan plan;
  if (const char* wait = std::getenv("RIMWRAP_LOCK_TIMEOUT_MS"))
    plan.lock_timeout_ms = std::strtoul(wait, nullptr, 10);
  if (!parse_fault_plan(text, plan)) {
    std::fprintf(stderr,
                 "rimwrap_faulty: RIMWRAP_FAULT='%s' is not kill:N, eio:N, short:N:K, cut:N:K, hold:N:K or "
                 "syncfail:N (N >= 1)\n",
                 text);
    return 125;
  }
  const disk_interface faulty = fault_disk_interface(disk_platform(), plan);
  return rimwrap_run(faulty, argc, argv);
}

}  // namespace

// The command line as rimwrap takes it: in UTF-16 on Windows.
#ifdef _WIN32
int wmain(int argc, wchar_t** wargv) { return faulty_main(argc, utf8_arguments(argc, wargv)); }
#else
int main(int argc, char** argv) { return faulty_main(argc, argv); }
#endif
