// Memory running out at every allocation of a run, in process: this binary's
// operator new is the counting allocator of failing_new.h, which fails the
// Nth allocation (once, or from then on) while the work runs under the
// programs' own guard (out_of_memory.h). rimwrap's run on the memory disk
// (as the programs and the page run it) must end either as a clean run or
// with exit code 2 and "rimwrap: out of memory", the game untouched, and a
// rerun then gives a clean run; rimview's work (list, map, check, sample)
// either as without the failure or with exit code 2, never writing the game
// or leaving a file half made.
#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "disk_memory.h"
#include "failing_new.h"
#include "game.h"
#include "listing.h"
#include "map.h"
#include "messages.h"
#include "out_of_memory.h"
#include "output_file.h"
#include "pass.h"
#include "paths.h"
#include "sample.h"
#include "test_game.h"

namespace {

// The outcome of work run under the guard with allocation `fail_at`
// failing: its exit code, what it said on standard error, and how many
// allocations it made.
struct guarded {
  int code = -1;
  std::string err;
  unsigned long allocations = 0;
};
guarded run_guarded(const char* program, const std::function<int()>& work, unsigned long fail_at,
                    bool persist) {
  testing::internal::CaptureStderr();
  guarded g;
  count_allocations(fail_at, persist);
  g.code = with_memory_guard(program, work);
  g.allocations = stop_counting();
  g.err = testing::internal::GetCapturedStderr();
  return g;
}

int run_rimwrap_in(memory_disk& m, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"rimwrap"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return rimwrap_run(memory_disk_interface(m), process_stderr, static_cast<int>(argv.size() - 1),
                     argv.data());
}

void report(const std::vector<std::string>& problems, unsigned long cases, const std::string& what) {
  std::string shown;
  for (std::size_t i = 0; i < problems.size() && i < 10; ++i) shown += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << cases << " failed allocations of " << what
                                << " end unsoundly:\n"
                                << shown;
  std::cout << "[ info ] " << what << ": " << cases << " failed allocations\n";
}

const std::string out_of_memory_line = "rimwrap: out of memory\n";

// Every allocation of a run failing, once and from then on: a wrap of two
// ships over an earlier run's log, and the pass without changes.
TEST(OutOfMemory, EveryAllocationOfARunFailingLeavesTheGameUntouched) {
  const universe u = two_to_move();
  const std::vector<std::vector<std::string>> runs = {{"game", "2000", "2000", "1000"},
                                                      {"game", "a", "b", "c", "d"}};
  std::vector<std::string> problems;
  unsigned long cases = 0;
  for (const std::vector<std::string>& args : runs) {
    memory_disk start = game_in_memory(u);
    start.files[compose_path("game", log_file_name)] = bytes(msg::done, msg::done + sizeof msg::done - 1);
    const std::vector<std::string> after_dir(args.begin() + 1, args.end());
    const run_outcome clean = model_run(u.files(), after_dir);
    memory_disk counted = start;
    const unsigned long total = run_guarded(
                                    "rimwrap", [&] { return run_rimwrap_in(counted, args); }, 0, false)
                                    .allocations;
    ASSERT_GT(total, 3u);
    for (const bool persist : {false, true}) {
      for (unsigned long n = 1; n <= total; ++n) {
        memory_disk m = start;
        const guarded g = run_guarded(
            "rimwrap", [&] { return run_rimwrap_in(m, args); }, n, persist);
        ++cases;
        const std::string at = args[1] + ", allocation " + std::to_string(n) + " of " +
                               std::to_string(total) + (persist ? " and every later one" : "") + " failing: ";
        if (g.code == msg::exit_read) {
          if (g.err.find(out_of_memory_line) == std::string::npos)
            problems.push_back(at + "exit code 2 without the line; stderr [" + g.err + "]");
          if (!(files_of(m) == u.files())) problems.push_back(at + "the game changed");
        } else if (g.code != msg::exit_ok || !(files_of(m) == clean.files)) {
          problems.push_back(at + "exit code " + std::to_string(g.code) + ", stderr [" + g.err + "]");
        }
        const int again = run_rimwrap_in(m, args);
        if (again != clean.exit_code || !(files_of(m) == clean.files) ||
            as_text(m.files[compose_path("game", log_file_name)]) != clean.log)
          problems.push_back(at + "the rerun is not a clean run");
      }
    }
  }
  report(problems, cases, "rimwrap's runs");
}

// A number of 8 GiB made under a 1 GiB address-space limit, with GMP's
// allocations guarded.
void make_a_number_too_large() {
  const rlimit limit{1ull << 30, 1ull << 30};
  setrlimit(RLIMIT_AS, &limit);
  guard_library_allocations("rimwrap");
  mpz_t n;
  mpz_init2(n, 1ull << 36);
  mpz_clear(n);
}

// GMP's allocations (MPFR's with them: the geometry's slow path) cannot
// throw through C; once guarded, one that the system refuses ends the
// process with the line and exit code 2, never GMP's abort.
// Whether this machine holds a process to a 1 GiB address-space limit: an
// emulator such as qemu-user may not, and there nothing can run out.
bool address_limit_holds() {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{1ull << 30, 1ull << 30};
    setrlimit(RLIMIT_AS, &limit);
    void* p = std::malloc(std::size_t{1} << 31);
    _exit(p == nullptr ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OutOfMemory, AFailedAllocationOfGmpEndsWithTheLine) {
  if (under_address_sanitizer)
    GTEST_SKIP() << "skipped: AddressSanitizer's allocator refuses such a size itself, and reserves far "
                    "more address space than the limit";
  if (!address_limit_holds())
    GTEST_SKIP() << "skipped: this machine (an emulator?) does not hold a process to an address-space limit";
  EXPECT_EXIT(make_a_number_too_large(), testing::ExitedWithCode(2), "^rimwrap: out of memory\n$");
}

// rimview's work on a game, as its commands and the page do it: what it
// shows, or writes, as text, and the exit code.
struct view_work {
  const char* name;
  std::function<int(const disk_interface&, std::string&)> run;
};

TEST(OutOfMemory, EveryAllocationOfRimviewsWorkFailingIsSound) {
  const coord rim{2000, 2000, 1000, 0};
  const std::string map_path = compose_path("game", "map.svg");
  const view_work works[] = {
      {"list",
       [&](const disk_interface& d, std::string& out) {
         const game g = load_game(d, "game");
         if (g.unreadable) return 2;
         out = listing_table(make_listing(g.ships, rim));
         return 0;
       }},
      {"map",
       [&](const disk_interface& d, std::string& out) {
         std::string error;
         if (!output_refusal(d, "game", map_path).empty()) return 1;
         const game g = load_game(d, "game");
         if (g.unreadable) return 2;
         out = render_map(g.ships, rim, map_view::before);
         return write_replacing(d, map_path, out, error) ? 0 : 1;
       }},
      {"check",
       [&](const disk_interface& d, std::string& out) {
         out = check_text(check_game(d, check_probes{}, "game", rim), "game");
         return 0;
       }},
      {"sample",
       [&](const disk_interface& d, std::string&) {
         const sample_game s = make_sample(2);
         const std::vector<new_file> files = {{ship_file_name, ship_file_image(slot_count, s.ships)},
                                              {shipxy_file_name, shipxy_file_image(s.positions)}};
         std::string error;
         return make_directories(d, "new", error) && create_files(d, "new", files, error) ? 0 : 1;
       }},
  };
  std::vector<std::string> problems;
  unsigned long cases = 0;
  for (const view_work& w : works) {
    memory_disk start = game_in_memory(two_to_move());
    start.files[map_path] = {'o', 'l', 'd'};
    memory_disk done = start;
    std::string clean_out;
    const guarded clean = run_guarded(
        "rimview", [&] { return w.run(memory_disk_interface(done), clean_out); }, 0, false);
    ASSERT_EQ(clean.code, 0) << w.name;
    for (unsigned long n = 1; n <= clean.allocations; ++n) {
      memory_disk m = start;
      std::string out;
      const guarded g = run_guarded(
          "rimview", [&] { return w.run(memory_disk_interface(m), out); }, n, false);
      ++cases;
      const std::string at = std::string(w.name) + ", allocation " + std::to_string(n) + " of " +
                             std::to_string(clean.allocations) + ": ";
      if (g.code == 0 && (out != clean_out || m.files != done.files))
        problems.push_back(at + "success with another outcome");
      if (g.code == 2 && g.err != "rimview: out of memory\n")
        problems.push_back(at + "exit code 2 and stderr [" + g.err + "]");
      if (g.code != 0 && m.files != start.files)
        problems.push_back(at + "a failure that left or changed files");
      if (g.code != 0 && g.code != 2) problems.push_back(at + "exit code " + std::to_string(g.code));
    }
  }
  report(problems, cases, "rimview's work");
}

}  // namespace
