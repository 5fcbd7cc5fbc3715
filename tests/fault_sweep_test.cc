// Every call of the file seam failing on the real disk, through the
// fault-hook builds of the programs under test (rimwrap_faulty,
// rimview_faulty; disk_fault.h), on every platform the end-to-end tests run
// on. A clean run's calls are traced; each is then failed in turn with each
// error it can give, and the outcome must be sound: for rimwrap as
// pass_model.h's unsound_fault_outcome says, with a rerun of the shipped
// program giving a clean run's files; for each rimview command the clean
// output, or a failure that says so, the game untouched and nothing of a
// half-made file left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "disk_fault.h"
#include "test_util.h"

namespace {

// The errors the fault table fails a call of this function with.
std::vector<std::string> errors_of(const std::string& function) {
  std::vector<std::string> out;
  for (int i = 0; i < seam_call_count; ++i) {
    if (function != seam_call_name(static_cast<seam_call>(i))) continue;
    for (const seam_error e : seam_errors_of(static_cast<seam_call>(i))) out.push_back(seam_error_name(e));
  }
  return out;
}

// Text as the tests compare it: the line ends of a Windows build made "\n".
std::string plain(std::string text) {
  std::string out;
  for (const char c : text)
    if (c != '\r') out += c;
  return out;
}

// Every case of a sweep over the calls: call n with each of its errors.
// With `persist` every later call that can give the error fails too.
struct sweep_case {
  std::size_t n;
  traced_call call;
  std::string error;
  bool persist = false;
  std::string fault() const { return "fail:" + std::to_string(n) + ":" + error + (persist ? ":on" : ""); }
  std::string name() const {
    return call.function + " (call " + std::to_string(n) + ", " + call.path + ") " + error +
           (persist ? " for good" : "");
  }
};
std::vector<sweep_case> sweep_of(const std::vector<traced_call>& calls, bool with_persist = false) {
  std::vector<sweep_case> out;
  for (const bool persist : {false, true}) {
    if (persist && !with_persist) break;
    for (std::size_t i = 0; i < calls.size(); ++i)
      for (const std::string& e : errors_of(calls[i].function)) out.push_back({i + 1, calls[i], e, persist});
  }
  return out;
}

// The problems of a sweep, the first few shown, and how long it took.
void report(const std::vector<std::string>& problems, std::size_t cases, const std::string& what,
            std::chrono::steady_clock::time_point began) {
  std::string shown;
  for (std::size_t i = 0; i < problems.size() && i < 8; ++i) shown += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << cases << " cases of " << what
                                << " end unsoundly:\n"
                                << shown;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ info ] " << what << ": " << cases << " cases in " << seconds << " s\n";
}

// A run as its failure message shows it.
std::string to_string_of(const run_result& r) {
  std::ostringstream os;
  os << r;
  return os.str();
}

seen_run seen_in(const std::string& dir, const run_result& r) {
  seen_run s;
  s.exit_code = r.failure.empty() && r.signal.empty() ? r.exit_code : -1;
  s.log = plain(log_in(dir));
  s.err = plain(r.err);
  s.files = files_in(dir);
  return s;
}

// rimwrap: every call of a wrap of two ships, over an earlier run's log,
// and of the pass without changes, failing alone and for good.
TEST(FaultSweep, RimwrapEveryCallFailingIsSound) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const auto began = std::chrono::steady_clock::now();
  const universe u = two_to_move();
  const std::vector<std::vector<std::string>> runs = {rim_args, {"a", "b", "c", "d"}};
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const std::vector<std::string>& rest : runs) {
    const auto setup = [&](const temp_dir& d) {
      u.write_to(d.path);
      write_file(d / "rimwrap.log", bytes(msg_done.begin(), msg_done.end()));
    };
    call_trace trace;
    {
      temp_dir d;
      setup(d);
      const run_result clean = run_rimwrap(args_for(d, rest), trace.options());
      ASSERT_EQ(clean.exit_code, 0) << clean;
    }
    const std::vector<traced_call> calls = trace.read();
    ASSERT_GT(calls.size(), 20u);
    for (const sweep_case& c : sweep_of(calls, true)) {
      temp_dir d;
      setup(d);
      const run_result r = run_rimwrap(args_for(d, rest), with_fault(c.fault()));
      const seen_run seen = seen_in(d.path, r);
      const run_result again = run_rimwrap(args_for(d, rest));
      const seen_run rerun = seen_in(d.path, again);
      ++cases;
      const std::string why =
          unsound_fault_outcome(u.files(), rest, {c.call.function, c.call.path, !c.persist}, seen, rerun);
      if (!why.empty()) problems.push_back(c.name() + ": " + why);
    }
  }
  report(problems, cases, "rimwrap on the disk", began);
}

// A rimview command as the sweep runs it: its arguments (the game's
// directory and a scratch directory given), and what its outcome must be.
struct view_command {
  const char* name;
  std::function<std::vector<std::string>(const std::string& game, const std::string& scratch)> args;
};

// Every rimview command that touches the disk: list with a rim (and, with
// `csv`, as CSV without one), map over an old picture in the scratch
// directory, check with a rim, and sample into `sample_in` below it.
std::vector<view_command> rimview_commands(bool csv, const std::string& sample_in) {
  std::vector<view_command> all = {
      {"list",
       [](const std::string& g, const std::string&) {
         return std::vector<std::string>{"list", g, "2000", "2000", "1000"};
       }},
      {"map",
       [](const std::string& g, const std::string& s) {
         return std::vector<std::string>{"map", g, "2000", "2000", "1000", "-o", s + "/map.svg"};
       }},
      {"check",
       [](const std::string& g, const std::string&) {
         return std::vector<std::string>{"check", g, "2000", "2000", "1000"};
       }},
      {"sample",
       [sample_in](const std::string&, const std::string& s) {
         return std::vector<std::string>{"sample", s + sample_in, "--seed", "3"};
       }},
  };
  if (csv)
    all.insert(all.begin() + 1, {"list --csv", [](const std::string& g, const std::string&) {
                                   return std::vector<std::string>{"list", g, "--csv"};
                                 }});
  return all;
}

// What a run of a command left: its exit code, both streams and every file
// of the game's directory and the scratch directory, by name.
struct view_seen {
  int exit_code = -1;
  std::string out, err;
  std::vector<std::pair<std::string, bytes>> game, scratch;
};
std::vector<std::pair<std::string, bytes>> files_under(const std::string& dir) {
  std::vector<std::pair<std::string, bytes>> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file())
      out.emplace_back(e.path().lexically_relative(dir).string(), read_file(e.path().string()));
  std::sort(out.begin(), out.end());
  return out;
}
// A text with the paths of this case's directories, as the program under
// test shows them, written GAME and SCRATCH, so that cases compare.
std::string without_dirs(std::string text, const temp_dir& game, const temp_dir& scratch) {
  for (const auto& [dir, word] : {std::pair{&game, "GAME"}, std::pair{&scratch, "SCRATCH"}}) {
    const std::string path = target_path(dir->path);
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
      text.replace(at, path.size(), word);
  }
  return text;
}
view_seen view_of(const run_result& r, const temp_dir& game, const temp_dir& scratch) {
  return {r.failure.empty() && r.signal.empty() ? r.exit_code : -1, without_dirs(plain(r.out), game, scratch),
          without_dirs(plain(r.err), game, scratch), files_under(game.path), files_under(scratch.path)};
}

// Why a run of a command under a failed call, and the same command run
// again with nothing failing, are not sound beside its clean run; "" when
// they are. Sound: the game's files untouched; then either the clean run's
// outcome (check may add a warning that names what failed), or a failure
// (exit code not 0) that says so on standard error, or for check a
// problem it prints, with the scratch directory unchanged by the run (no
// half-made map or sample, no temporary file); and the command run again
// after a failure gives the clean run's outcome.
std::string unsound_view(const view_seen& clean, const view_seen& before, const view_seen& seen,
                         const view_seen& again, bool is_check) {
  std::string why;
  if (seen.exit_code < 0) why += "it did not exit normally; ";
  if (seen.game != before.game) why += "the game's files changed; ";
  if (seen.exit_code == 0) {
    const bool warned = is_check && seen.out.find("warning: ") != std::string::npos &&
                        clean.out.find("warning: ") == std::string::npos;
    if (seen.out != clean.out && !warned) why += "success with another output; ";
    if (seen.scratch != clean.scratch) why += "success with other files written; ";
  } else if (seen.exit_code > 0) {
    const bool said =
        is_check ? seen.out.find("problem: ") != std::string::npos
                 : seen.err.rfind("rimview: ", 0) == 0 || seen.err.find("\nrimview: ") != std::string::npos;
    if (!said) why += "a failure that says nothing; ";
    if (seen.scratch != before.scratch) why += "a failure that left files; ";
  }
  if (seen.exit_code != 0 &&
      (again.exit_code != clean.exit_code || again.out != clean.out || again.scratch != clean.scratch))
    why += "the command again does not give the clean outcome; ";
  if (!why.empty())
    why += "exit code " + std::to_string(seen.exit_code) + ", stdout [" + seen.out.substr(0, 300) +
           "], stderr [" + seen.err + "]";
  return why;
}

// Every rimview command that touches the disk, each call of its clean run
// failing in turn: list (with a rim, and as CSV), map over an old picture,
// check with a rim, and sample into a new folder.
TEST(FaultSweep, RimviewEveryCallFailingIsSound) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const auto began = std::chrono::steady_clock::now();
  const std::vector<view_command> commands = rimview_commands(true, "/new/game");
  const auto setup = [](const temp_dir& game, const temp_dir& scratch) {
    two_to_move().write_to(game.path);
    write_file(scratch / "map.svg", bytes{'o', 'l', 'd'});
  };
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const view_command& cmd : commands) {
    const bool is_check = std::string(cmd.name) == "check";
    call_trace trace;
    view_seen clean, before;
    {
      temp_dir game, scratch;
      setup(game, scratch);
      before = view_of({}, game, scratch);
      const run_result r = run_rimview(cmd.args(game.path, scratch.path), trace.options());
      ASSERT_EQ(r.exit_code, 0) << cmd.name << r;
      clean = view_of(r, game, scratch);
    }
    for (const sweep_case& c : sweep_of(trace.read())) {
      temp_dir game, scratch;
      setup(game, scratch);
      const run_result r = run_rimview(cmd.args(game.path, scratch.path), with_fault(c.fault()));
      const view_seen seen = view_of(r, game, scratch);
      const view_seen again = view_of(run_rimview(cmd.args(game.path, scratch.path)), game, scratch);
      ++cases;
      const std::string why = unsound_view(clean, before, seen, again, is_check);
      if (!why.empty()) problems.push_back(std::string(cmd.name) + ", " + c.name() + ": " + why);
    }
  }
  report(problems, cases, "rimview's commands on the disk", began);
}

// ---- memory running out

// How many allocations the fault-hook build made in a run with no fault.
unsigned long allocations_of(const std::function<run_result(const run_options&)>& run,
                             const temp_dir& scratch) {
  run_options o;
  o.fault = "";
  o.env.emplace_back("RIMWRAP_ALLOC_COUNT", target_path(scratch / "allocations"));
  const run_result r = run(o);
  EXPECT_EQ(r.exit_code, 0) << r;
  return std::stoul("0" + as_text(read_file(scratch / "allocations")));
}

// Under a launcher each run takes a good part of a second: every allocation
// up to 60 of them, and beyond that 60 spread evenly over them all.
unsigned long allocation_stride(unsigned long total) {
  return target().launcher.empty() || total <= 60 ? 1 : (total + 59) / 60;
}

// A run of the fault-hook build with allocation n failing.
run_options failing_allocation(unsigned long n) {
  run_options o;
  o.fault = "";
  o.env.emplace_back("RIMWRAP_ALLOC_FAULT", std::to_string(n));
  return o;
}

// rimwrap with each allocation of a run failing (failing_new.h in the
// fault-hook build): a clean run, or exit code 2 with "rimwrap: out of
// memory", the game untouched, never a signal; a rerun then gives a clean
// run.
TEST(OutOfMemory, RimwrapAtEveryAllocation) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const auto began = std::chrono::steady_clock::now();
  const universe u = two_to_move();
  const run_outcome clean = model_run(u.files(), rim_args);
  temp_dir scratch;
  unsigned long total = 0;
  {
    temp_dir d;
    u.write_to(d.path);
    total = allocations_of([&](const run_options& o) { return run_rimwrap(args_for(d), o); }, scratch);
  }
  ASSERT_GT(total, 3u);
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (unsigned long n = 1; n <= total; n += allocation_stride(total)) {
    temp_dir d;
    u.write_to(d.path);
    const run_result r = run_rimwrap(args_for(d), failing_allocation(n));
    ++cases;
    const std::string at = "allocation " + std::to_string(n) + " of " + std::to_string(total) + ": ";
    if (r.exit_code == 2) {
      if (plain(r.err).find("rimwrap: out of memory\n") == std::string::npos)
        problems.push_back(at + "exit code 2 without the line" + to_string_of(r));
      if (!(files_in(d) == u.files())) problems.push_back(at + "the game changed");
    } else if (r.exit_code != 0 || !(files_in(d) == clean.files)) {
      problems.push_back(at + "neither a clean run nor out of memory" + to_string_of(r));
    }
    const run_result again = run_rimwrap(args_for(d));
    if (again.exit_code != 0 || !(files_in(d) == clean.files))
      problems.push_back(at + "the rerun is not clean");
  }
  report(problems, cases, "rimwrap's allocations", began);
}

// Each rimview command with each allocation failing: the clean outcome, or
// exit code 2 with "rimview: out of memory", the game untouched and no file
// half made; the command again gives the clean outcome.
TEST(OutOfMemory, RimviewAtEveryAllocation) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const auto began = std::chrono::steady_clock::now();
  const std::vector<view_command> commands = rimview_commands(false, "/new");
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const view_command& cmd : commands) {
    temp_dir counts;
    view_seen clean, before;
    unsigned long total = 0;
    {
      temp_dir game, scratch;
      two_to_move().write_to(game.path);
      before = view_of({}, game, scratch);
      run_result r;
      total = allocations_of(
          [&](const run_options& o) { return r = run_rimview(cmd.args(game.path, scratch.path), o); },
          counts);
      clean = view_of(r, game, scratch);
    }
    for (unsigned long n = 1; n <= total; n += allocation_stride(total)) {
      temp_dir game, scratch;
      two_to_move().write_to(game.path);
      const run_result r = run_rimview(cmd.args(game.path, scratch.path), failing_allocation(n));
      const view_seen seen = view_of(r, game, scratch);
      const view_seen again = view_of(run_rimview(cmd.args(game.path, scratch.path)), game, scratch);
      ++cases;
      std::string why = unsound_view(clean, before, seen, again, false);
      if (seen.exit_code != 0 &&
          (seen.exit_code != 2 || seen.err.find("rimview: out of memory\n") == std::string::npos))
        why += "; not out of memory's exit code and line";
      if (!why.empty())
        problems.push_back(std::string(cmd.name) + ", allocation " + std::to_string(n) + " of " +
                           std::to_string(total) + ": " + why);
    }
  }
  report(problems, cases, "rimview's allocations", began);
}

// A program's output with the game's directory, as it shows it, written GAME.
std::string with_game_named(std::string text, const std::string& dir) {
  const std::string path = target_path(dir);
  for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
    text.replace(at, path.size(), "GAME");
  return text;
}

// The shipped programs under an address-space limit (prlimit --as) stepped
// up from the least at which they start at all (their --version answers)
// to where the command runs cleanly: at every step the clean outcome or exit
// code 2 with the out-of-memory line, the game untouched, never a signal
// or an abort.
TEST(OutOfMemory, AddressSpaceLimitsSteppedUp) {
  if (!target().launcher.empty())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": the limit would be the launcher's";
  if (under_address_sanitizer)
    GTEST_SKIP() << "skipped: AddressSanitizer reserves far more address space than any limit here";
  const auto began = std::chrono::steady_clock::now();
  constexpr std::uint64_t step = 16 * 1024, highest = 256ull << 20;
  const universe u = two_to_move();
  const struct {
    const char* name;
    bool is_rimwrap;
    std::vector<std::string> rest;
  } runs[] = {
      {"rimwrap", true, rim_args},
      {"rimview list", false, {"list", "GAME", "2000", "2000", "1000"}},
      {"rimview check", false, {"check", "GAME"}},
  };
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const auto& run : runs) {
    const auto start = [&](const std::string& dir, std::optional<std::uint64_t> limit) {
      run_options o;
      o.address_space_limit = limit;
      if (run.is_rimwrap) return run_rimwrap(args_for(dir, run.rest), o);
      std::vector<std::string> args = run.rest;
      args[1] = dir;
      return run_rimview(args, o);
    };
    std::uint64_t limit = 1 << 20;
    for (;; limit += step) {
      ASSERT_LT(limit, highest) << run.name << " never starts";
      run_options o;
      o.address_space_limit = limit;
      const run_result v = run.is_rimwrap ? run_rimwrap({"--version"}, o) : run_rimview({"--version"}, o);
      if (v.exit_code == 0) break;
    }
    std::string clean_out;
    {
      temp_dir d;
      u.write_to(d.path);
      clean_out = with_game_named(start(d.path, std::nullopt).out, d.path);
    }
    const std::uint64_t least = limit;
    for (;; limit += step) {
      ASSERT_LT(limit, highest) << run.name << " never runs cleanly";
      temp_dir d;
      u.write_to(d.path);
      const run_result r = start(d.path, limit);
      ++cases;
      const std::string at = std::string(run.name) + " at " + std::to_string(limit / 1024) + " KiB: ";
      const std::string line = std::string(run.is_rimwrap ? "rimwrap" : "rimview") + ": out of memory\n";
      if (r.exit_code == 0) {
        if (run.is_rimwrap ? !(files_in(d) == model_run(u.files(), rim_args).files)
                           : with_game_named(r.out, d.path) != clean_out)
          problems.push_back(at + "success with another outcome");
        break;
      }
      if (r.exit_code != 2 || r.err.find(line) == std::string::npos)
        problems.push_back(at + "neither a clean run nor out of memory" + to_string_of(r));
      if (!(files_in(d) == u.files())) problems.push_back(at + "the game changed");
    }
    std::cout << "[ info ] " << run.name << " starts at " << least / 1024 << " KiB and runs cleanly at "
              << limit / 1024 << " KiB\n";
  }
  report(problems, cases, "address-space limits", began);
}

}  // namespace
