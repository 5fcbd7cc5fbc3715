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
struct sweep_case {
  std::size_t n;
  traced_call call;
  std::string error;
  std::string fault() const { return "fail:" + std::to_string(n) + ":" + error; }
  std::string name() const {
    return call.function + " (call " + std::to_string(n) + ", " + call.path + ") " + error;
  }
};
std::vector<sweep_case> sweep_of(const std::vector<traced_call>& calls) {
  std::vector<sweep_case> out;
  for (std::size_t i = 0; i < calls.size(); ++i)
    for (const std::string& e : errors_of(calls[i].function)) out.push_back({i + 1, calls[i], e});
  return out;
}

// The problems of a sweep, the first few shown, and how long it took.
void report(const std::vector<std::string>& problems, std::size_t cases, const std::string& what,
            std::chrono::steady_clock::time_point began) {
  std::string shown;
  for (std::size_t i = 0; i < problems.size() && i < 8; ++i) shown += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << cases << " failed calls of " << what
                                << " end unsoundly:\n"
                                << shown;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ info ] " << what << ": " << cases << " failed calls in " << seconds << " s\n";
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
// and of the pass without changes.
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
    for (const sweep_case& c : sweep_of(calls)) {
      temp_dir d;
      setup(d);
      const run_result r = run_rimwrap(args_for(d, rest), with_fault(c.fault()));
      const seen_run seen = seen_in(d.path, r);
      const run_result again = run_rimwrap(args_for(d, rest));
      const seen_run rerun = seen_in(d.path, again);
      ++cases;
      const std::string why =
          unsound_fault_outcome(u.files(), rest, {c.call.function, c.call.path, true}, seen, rerun);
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
// problem it prints, with the scratch directory as before the run (no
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
  const view_command commands[] = {
      {"list",
       [](const std::string& g, const std::string&) {
         return std::vector<std::string>{"list", g, "2000", "2000", "1000"};
       }},
      {"list --csv",
       [](const std::string& g, const std::string&) {
         return std::vector<std::string>{"list", g, "--csv"};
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
       [](const std::string&, const std::string& s) {
         return std::vector<std::string>{"sample", s + "/new/game", "--seed", "3"};
       }},
  };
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

}  // namespace
