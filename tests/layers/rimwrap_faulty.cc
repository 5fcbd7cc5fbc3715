// rimwrap_faulty: rimwrap with the fault table of disk_fault.h above the
// platform's, following the instruction in the environment variable
// RIMWRAP_FAULT, waiting for another run's lock on ship.hst for
// RIMWRAP_LOCK_TIMEOUT_MS milliseconds instead of the run's own wait when
// that is set, and writing the calls it made to RIMWRAP_FAULT_TRACE
// (faulty_platform); its allocations are those of failing_new.h, armed by
// RIMWRAP_ALLOC_FAULT. For the tests only; never installed.
//
// `rimwrap_faulty --crash-check` runs the power-cut check (crash_check.h)
// of whole runs on games in memory instead, with this build's compiler and
// machine, prints what it checked and exits 0 when every state healed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crash_check.h"
#include "disk.h"
#include "disk_fault.h"
#include "out_of_memory.h"
#include "pass.h"
#ifdef _WIN32
#include "text_win32.h"
#endif

namespace {

// A few moves with every state of every cut, with an old log and without
// one; many moves sampled; slot 154, whose warp and position lie in two
// 4096-byte sectors, and the slots whose position straddles a 512-byte
// boundary, at 4096-byte sectors. One line each; the failures after it.
int crash_check_main() {
  const std::vector<std::string> wrap = {"game", "2000", "2000", "1000"};
  const std::vector<int> many = crash_many_moves();
  crash_check_options sampled;
  sampled.enumerate_up_to = 64;
  sampled.samples = 5;
  sampled.seed = 21;
  crash_check_options page;
  page.sector = 4096;
  const struct {
    const char* name;
    memory_disk game;
    crash_check_options options;
  } checks[] = {
      {"three moves, an old log", crash_game({2, 5, 100}, true), {}},
      {"three moves, no log", crash_game({2, 5, 100}, false), {}},
      {"72 moves sampled", crash_game(many, true), sampled},
      {"slot 154 at 4096-byte sectors", crash_game({154}, true), page},
      {"slots 331, 398, 465 at 4096-byte sectors", crash_game({330, 331, 398, 465}, true), page},
  };
  int code = 0;
  for (const auto& c : checks) {
    const crash_check_report r = check_power_cuts(c.game, wrap, c.options);
    std::printf("%s: %llu cut points, %llu states, %llu broken\n", c.name,
                static_cast<unsigned long long>(r.points), static_cast<unsigned long long>(r.states),
                static_cast<unsigned long long>(r.failed));
    for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
    if (r.failed != 0 || r.states <= r.points) code = 1;
  }
  std::fflush(stdout);
  return code;
}

int faulty_main(int argc, char** argv) {
  disk_start_process(true);
  if (argc == 2 && std::strcmp(argv[1], "--crash-check") == 0) return crash_check_main();
  return rimwrap_run(faulty_platform(disk_platform(), "rimwrap_faulty"), process_stderr, argc, argv);
}

}  // namespace

// The command line as rimwrap takes it: in UTF-16 on Windows; memory running
// out as rimwrap answers it.
#ifdef _WIN32
int wmain(int argc, wchar_t** wargv) {
  guard_library_allocations("rimwrap");
  return with_memory_guard("rimwrap", [&] { return faulty_main(argc, utf8_arguments(argc, wargv)); });
}
#else
int main(int argc, char** argv) {
  guard_library_allocations("rimwrap");
  return with_memory_guard("rimwrap", [&] { return faulty_main(argc, argv); });
}
#endif
