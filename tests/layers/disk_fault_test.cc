// The fault table, and every call of a run failing in process on the
// memory disk, as the browser page runs them: rimwrap's run, the reading of
// a game (rimview's list and map, the page's load), rimview check's look
// at a game, and the files rimview writes (a map, a sample game). Each
// call of a clean run is failed in turn with each error it can give, alone
// and then for good, and the outcome must be sound (pass_model.h's
// unsound_fault_outcome for rimwrap; for the readers the game as it is or a
// failure that says so).
#include "disk_fault.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "disk_memory.h"
#include "game.h"
#include "messages.h"
#include "output_file.h"
#include "pass.h"
#include "paths.h"
#include "sample.h"
#include "test_game.h"

namespace {

// rimwrap_run as rimwrap's main calls it, with `args` after the program's
// name; what it said on standard error is kept.
seen_run run_rimwrap_in(memory_disk& m, const disk_interface& disk, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"rimwrap"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  seen_run s;
  s.exit_code = rimwrap_run(disk, process_stderr, static_cast<int>(argv.size() - 1), argv.data());
  s.err = testing::internal::GetCapturedStderr();
  const auto log = m.files.find(compose_path("game", log_file_name));
  if (log != m.files.end()) s.log = as_text(log->second);
  s.files = files_of(m);
  return s;
}

// The calls of a clean run of `work` over the table it is given.
std::vector<seam_record> calls_of(const std::function<void(const disk_interface&)>& work,
                                  const disk_interface& below) {
  fault_plan plan;
  plan.tracing = true;
  work(fault_disk_interface(below, plan));
  return plan.trace;
}

// Every failure a sweep makes: call n of the clean run's `calls` with each
// error that call can give, alone and (with `persist`) for good.
struct sweep_case {
  unsigned long n;
  seam_record call;
  seam_error error;
  bool persist;
  std::string name() const {
    return std::string(seam_call_name(call.call)) + " (call " + std::to_string(n) + ", " + call.path +
           ") failing with " + seam_error_name(error) + (persist ? " for good" : "");
  }
};
std::vector<sweep_case> sweep_of(const std::vector<seam_record>& calls, bool with_persist) {
  std::vector<sweep_case> out;
  for (const bool persist : {false, true}) {
    if (persist && !with_persist) break;
    for (std::size_t i = 0; i < calls.size(); ++i)
      for (const seam_error e : seam_errors_of(calls[i].call))
        out.push_back({static_cast<unsigned long>(i + 1), calls[i], e, persist});
  }
  return out;
}

// A plan that fails as the case says.
fault_plan plan_for(const sweep_case& c) {
  fault_plan plan;
  EXPECT_TRUE(parse_fault_plan(fault_instruction(c.n, c.error, c.persist), plan));
  return plan;
}

// At most this many problems are shown of a sweep.
void report(const std::vector<std::string>& problems, std::size_t cases, const char* what) {
  std::string shown;
  for (std::size_t i = 0; i < problems.size() && i < 10; ++i) shown += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << cases << " failed calls of " << what
                                << " end unsoundly:\n"
                                << shown;
  std::cout << "[ info ] " << what << ": " << cases << " failed calls, each sound or listed\n";
}

// ---- the table itself

// Each function of the table, called once with a plan that fails its
// first call with each error it can give: it fails in the form its
// contract gives, with the error's text, and does nothing below (a close
// still closes). The memory disk holds a game and a log.
TEST(FaultTable, EachFunctionFailsWithEachOfItsErrors) {
  using seam_try = std::function<bool(const disk_interface&, memory_disk&)>;  // true: it failed
  const std::string ship = compose_path("game", ship_file_name);
  // The game directory as the memory disk opens it: its path.
  const auto game_dir = [] {
    disk_file dir;
    dir.handle = 0;
    dir.name = "game";
    return dir;
  };
  const auto opened = [ship](const disk_interface&) {
    disk_file f;
    f.handle = 0;
    f.name = ship;
    return f;
  };
  const struct {
    seam_call call;
    seam_try fails;
  } table[] = {
      {seam_call::open_log,
       [&](const disk_interface& d, memory_disk& m) {
         disk_file f;
         bool created = false;
         return !d.open_log(d.context, game_dir(), "new.log", f, created) &&
                m.files.count(compose_path("game", "new.log")) == 0;
       }},
      {seam_call::open_directory,
       [](const disk_interface& d, memory_disk&) {
         disk_file dir;
         std::vector<disk_link> links;
         return !d.open_directory(d.context, "game", dir, links);
       }},
      {seam_call::find_in,
       [&](const disk_interface& d, memory_disk& m) {
         m.files[compose_path("game", "SHIP.HST")] = m.files[ship];
         m.files.erase(ship);
         return d.find_in(d.context, game_dir(), ship_file_name) == ship_file_name;
       }},
      {seam_call::examine_in,
       [&](const disk_interface& d, memory_disk&) {
         return d.examine_in(d.context, game_dir(), ship_file_name).kind == disk_kind::unknown;
       }},
      {seam_call::open_update_in,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f;
         return !d.open_update_in(d.context, game_dir(), ship_file_name, f);
       }},
      {seam_call::forget_cache,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return !d.forget_cache(d.context, f);
       }},
      {seam_call::sync_directory_in,
       [&](const disk_interface& d, memory_disk&) { return !d.sync_directory_in(d.context, game_dir()); }},
      {seam_call::remove_in,
       [&](const disk_interface& d, memory_disk& m) {
         return !d.remove_in(d.context, game_dir(), ship_file_name) && m.files.count(ship) == 1;
       }},
      {seam_call::give_to,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return !d.give_to(d.context, f, 1000);
       }},
      {seam_call::write_log,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return !d.write_log(d.context, f, "text");
       }},
      {seam_call::close_log,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return !d.close_log(d.context, f) && f.handle == -1;
       }},
      {seam_call::open_update,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f;
         return !d.open_update(d.context, ship, f);
       }},
      {seam_call::open_read,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f;
         return !d.open_read(d.context, ship, f);
       }},
      {seam_call::read_at,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         std::uint8_t b[100];
         const std::ptrdiff_t got = d.read_at(d.context, f, 0, b, sizeof b);
         return got == -1 || got == 50;
       }},
      {seam_call::write_at,
       [&](const disk_interface& d, memory_disk& m) {
         disk_file f = opened(d);
         const std::uint8_t b[100] = {};
         const bytes before = m.files[ship];
         const std::size_t put = d.write_at(d.context, f, 0, b, sizeof b);
         return (put == 0 && m.files[ship] == before) || put == 50;
       }},
      {seam_call::close,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return !d.close(d.context, f) && f.handle == -1;
       }},
      {seam_call::truncate,
       [&](const disk_interface& d, memory_disk& m) {
         disk_file f = opened(d);
         return !d.truncate(d.context, f, 0) && !m.files[ship].empty();
       }},
      {seam_call::sync,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return !d.sync(d.context, f);
       }},
      {seam_call::sync_directory,
       [](const disk_interface& d, memory_disk&) { return !d.sync_directory(d.context, "game"); }},
      {seam_call::lock,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return d.lock(d.context, f, true, 0) == disk_lock_result::failed;
       }},
      {seam_call::examine_open,
       [&](const disk_interface& d, memory_disk&) {
         disk_file f = opened(d);
         return d.examine_open(d.context, f).kind == disk_kind::unknown;
       }},
      {seam_call::find_data_file,
       [](const disk_interface& d, memory_disk& m) {
         m.files[compose_path("game", "SHIP.HST")] = m.files[compose_path("game", ship_file_name)];
         m.files.erase(compose_path("game", ship_file_name));
         return d.find_data_file(d.context, "game", ship_file_name) == compose_path("game", ship_file_name);
       }},
      {seam_call::entry_exists,
       [&](const disk_interface& d, memory_disk&) { return !d.entry_exists(d.context, ship); }},
      {seam_call::examine,
       [&](const disk_interface& d, memory_disk&) {
         return d.examine(d.context, ship, true).kind == disk_kind::unknown;
       }},
      {seam_call::list_directory,
       [](const disk_interface& d, memory_disk&) {
         std::vector<std::string> names;
         return !d.list_directory(d.context, "game", names);
       }},
      {seam_call::free_space,
       [](const disk_interface& d, memory_disk& m) {
         m.free_bytes = 1000000;
         std::uint64_t free = 0;
         return !d.free_space(d.context, "game", free);
       }},
      {seam_call::make_directory,
       [](const disk_interface& d, memory_disk&) { return !d.make_directory(d.context, "game2"); }},
      {seam_call::create_new,
       [](const disk_interface& d, memory_disk& m) {
         disk_file f;
         return !d.create_new(d.context, compose_path("game", "new"), f) &&
                m.files.count(compose_path("game", "new")) == 0;
       }},
      {seam_call::rename,
       [&](const disk_interface& d, memory_disk& m) {
         return !d.rename(d.context, ship, compose_path("game", "other"), false) && m.files.count(ship) == 1;
       }},
      {seam_call::remove,
       [&](const disk_interface& d, memory_disk& m) {
         return !d.remove(d.context, ship) && m.files.count(ship) == 1;
       }},
  };
  int tried = 0;
  for (const auto& row : table) {
    for (const seam_error e : seam_errors_of(row.call)) {
      memory_disk m = game_in_memory(two_to_move());
      const disk_interface below = memory_disk_interface(m);
      fault_plan plan;
      ASSERT_TRUE(parse_fault_plan(
          std::string("fail:") + seam_call_name(row.call) + ":1:" + seam_error_name(e), plan));
      const disk_interface d = fault_disk_interface(below, plan);
      const std::string at = std::string(seam_call_name(row.call)) + " with " + seam_error_name(e);
      EXPECT_TRUE(row.fails(d, m)) << at;
      ASSERT_TRUE(plan.struck.has_value()) << at;
      EXPECT_EQ(plan.struck->call, row.call) << at;
      if (e != seam_error::short_count) {
        EXPECT_EQ(d.error_text(d.context), seam_error_text(e)) << at;
      }
      ++tried;
    }
  }
  // user() alone cannot fail; every other function is in the table.
  EXPECT_EQ(std::size(table), static_cast<std::size_t>(seam_call_count - 1));
  EXPECT_TRUE(seam_errors_of(seam_call::user).empty());
  EXPECT_GT(tried, 60);
}

// Calls are counted over every function, or over one; a failure for good
// fails every later call that can give its error, and no other.
TEST(FaultTable, CountsEveryCallOrOneFunctionsAndPersists) {
  memory_disk m = game_in_memory(two_to_move());
  const disk_interface below = memory_disk_interface(m);
  const std::string ship = compose_path("game", ship_file_name);
  {
    fault_plan plan;
    ASSERT_TRUE(parse_fault_plan("fail:3:eio", plan));
    const disk_interface d = fault_disk_interface(below, plan);
    EXPECT_TRUE(d.entry_exists(d.context, ship));
    EXPECT_EQ(d.examine(d.context, ship, true).kind, disk_kind::file);
    EXPECT_FALSE(d.entry_exists(d.context, ship)) << "call 3";
    EXPECT_TRUE(d.entry_exists(d.context, ship)) << "call 4: the fault was once";
  }
  {
    fault_plan plan;
    ASSERT_TRUE(parse_fault_plan("fail:examine:2:eacces:on", plan));
    const disk_interface d = fault_disk_interface(below, plan);
    EXPECT_EQ(d.examine(d.context, ship, true).kind, disk_kind::file);
    EXPECT_TRUE(d.entry_exists(d.context, ship)) << "not an examine";
    EXPECT_EQ(d.examine(d.context, ship, true).kind, disk_kind::unknown) << "the second examine";
    EXPECT_EQ(d.error_text(d.context), "Permission denied");
    EXPECT_FALSE(d.entry_exists(d.context, ship)) << "for good: every call that can give EACCES";
    disk_file f;
    EXPECT_TRUE(d.open_read(d.context, ship, f) == false) << "open_read can give EACCES too";
    std::uint64_t free = 0;
    m.free_bytes = 5;
    EXPECT_FALSE(d.free_space(d.context, "game", free));
    disk_file opened;
    opened.handle = 0;
    opened.name = ship;
    EXPECT_TRUE(d.sync(d.context, opened)) << "a sync cannot give EACCES";
  }
}

TEST(FaultTable, ReadsOnlyTheCallFaultsItKnows) {
  fault_plan p;
  EXPECT_TRUE(parse_fault_plan("fail:12:enospc", p));
  EXPECT_EQ(p.kind, fault_plan::fail_call);
  EXPECT_EQ(p.call_number, 12u);
  EXPECT_EQ(p.error, seam_error::enospc);
  EXPECT_FALSE(p.persist);
  EXPECT_FALSE(p.only.has_value());
  EXPECT_TRUE(parse_fault_plan("fail:read_at:2:short:on", p));
  EXPECT_EQ(p.only, seam_call::read_at);
  EXPECT_EQ(p.call_number, 2u);
  EXPECT_EQ(p.error, seam_error::short_count);
  EXPECT_TRUE(p.persist);
  EXPECT_EQ(fault_instruction(7, seam_error::eagain, true), "fail:7:eagain:on");
  for (const char* bad : {"fail:", "fail:0:eio", "fail:1", "fail:1:", "fail:1:ebadf", "fail:1:eio:off",
                          "fail:reads:1:eio", "fail:read_at:eio", "fail:1:eio:on:on"})
    EXPECT_FALSE(parse_fault_plan(bad, p)) << bad;
}

// ---- rimwrap's run, as the program and the page run it

// Every call of a run failing with each error it can give, alone and for
// good: a game with two ships to move, with and without the log of an
// earlier run, in wrap mode (as the command line gives it, and as the page
// runs it: rimwrap_run over the memory disk with `game X Y RADIUS`), and the
// pass without changes.
TEST(FaultSweep, EveryCallOfARunFailingIsSound) {
  const universe u = two_to_move();
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool old_log;
  } runs[] = {
      {"wrap", {"game", "2000", "2000", "1000"}, false},
      {"wrap over an earlier run's log", {"game", "2000", "2000", "1000"}, true},
      {"without changes", {"game", "a", "b", "c", "d"}, true},
  };
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const auto& run : runs) {
    memory_disk start = game_in_memory(u);
    if (run.old_log)
      start.files[compose_path("game", log_file_name)] = bytes(msg::done, msg::done + sizeof msg::done - 1);
    memory_disk traced = start;
    const std::vector<seam_record> calls = calls_of(
        [&](const disk_interface& d) { run_rimwrap_in(traced, d, run.args); }, memory_disk_interface(traced));
    ASSERT_GT(calls.size(), 20u) << run.name;
    for (const sweep_case& c : sweep_of(calls, true)) {
      memory_disk m = start;
      const disk_interface below = memory_disk_interface(m);
      fault_plan plan = plan_for(c);
      const seen_run seen = run_rimwrap_in(m, fault_disk_interface(below, plan), run.args);
      if (!plan.struck) continue;  // a short count of one byte cannot be made
      ++cases;
      const seen_run rerun = run_rimwrap_in(m, below, run.args);
      const failed_call failed{seam_call_name(plan.struck->call), plan.struck->path, !c.persist};
      const std::vector<std::string> after_dir(run.args.begin() + 1, run.args.end());
      const std::string why = unsound_fault_outcome(u.files(), after_dir, failed, seen, rerun);
      if (!why.empty()) problems.push_back(std::string(run.name) + ", " + c.name() + ": " + why);
    }
  }
  report(problems, cases, "rimwrap's runs in memory");
}

// A message that the log takes only in part (a short count: a disk that
// fills up in the middle of it) is on standard error whole, and the log
// must not keep the part it took: a torn line that no turn script or host
// can read. Each message write of a run is cut in turn; the log then holds
// nothing, or whole messages only.
TEST(FaultSweep, AMessageTheLogTakesInPartIsNotLeftTorn) {
  const universe u = two_to_move();
  const std::vector<std::string> args = {"game", "2000", "2000", "1000"};
  for (const bool short_ship_file : {false, true}) {  // the success message, or the read failure's
    memory_disk m = game_in_memory(u);
    if (short_ship_file) m.files[compose_path("game", ship_file_name)].resize(1);
    const disk_interface below = memory_disk_interface(m);
    fault_plan plan;
    ASSERT_TRUE(parse_fault_plan("fail:write_log:1:short", plan));
    const seen_run seen = run_rimwrap_in(m, fault_disk_interface(below, plan), args);
    ASSERT_TRUE(plan.struck.has_value());
    EXPECT_TRUE(seen.log.empty()) << "the log keeps [" << seen.log << "]; stderr [" << seen.err << "]";
  }
}

// ---- rimview's reading of a game, and the page's

// The game as load_game reads it: its records' bytes and its error.
std::string game_seen(const game& g) {
  std::string out = g.error + (g.unreadable ? " (unreadable)" : "") + "\n";
  for (const ship& s : g.ships) {
    const ship_bytes b = encode_ship(s);
    out.append(b.begin(), b.end());
  }
  for (const shipxy& p : g.positions) {
    const shipxy_bytes b = encode_shipxy(p);
    out.append(b.begin(), b.end());
  }
  return out;
}

// load_game (rimview list and map, the page's load) under every failed
// call: the game whole, as without the fault, or a failure that says so
// (unreadable, with a cause); never other records without an error.
TEST(FaultSweep, EveryCallOfReadingAGameFailingIsSound) {
  universe u = two_to_move();
  const memory_disk start = game_in_memory(u);
  memory_disk clean_disk = start;
  const std::string clean = game_seen(load_game(memory_disk_interface(clean_disk), "game"));
  const std::vector<seam_record> calls = calls_of([](const disk_interface& d) { (void)load_game(d, "game"); },
                                                  memory_disk_interface(clean_disk));
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const sweep_case& c : sweep_of(calls, true)) {
    memory_disk m = start;
    const disk_interface below = memory_disk_interface(m);
    fault_plan plan = plan_for(c);
    const game g = load_game(fault_disk_interface(below, plan), "game");
    if (!plan.struck) continue;
    ++cases;
    const bool failed = g.unreadable && !g.error.empty();
    if (!failed && game_seen(g) != clean)
      problems.push_back(c.name() + ": another game, and no error: " + g.error);
    if (m.files != start.files) problems.push_back(c.name() + ": the files changed");
  }
  report(problems, cases, "the reading of a game");
}

// rimview check (and the page's) under every failed call: the findings of
// the game as it is, or a finding that says what failed: a problem, or a
// warning that leaves the verdict clean; never a clean verdict over other
// findings without one.
TEST(FaultSweep, EveryCallOfCheckFailingIsSound) {
  const memory_disk start = game_in_memory(two_to_move());
  const std::optional<coord> rim = coord{2000, 2000, 1000, 0};
  memory_disk clean_disk = start;
  clean_disk.free_bytes = 1u << 30;
  const check_report clean = check_game(memory_disk_interface(clean_disk), check_probes{}, "game", rim);
  ASSERT_TRUE(clean.clean());
  const std::string clean_text = check_text(clean, "game");
  const std::vector<seam_record> calls =
      calls_of([&](const disk_interface& d) { (void)check_game(d, check_probes{}, "game", rim); },
               memory_disk_interface(clean_disk));
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const sweep_case& c : sweep_of(calls, true)) {
    memory_disk m = clean_disk;
    const disk_interface below = memory_disk_interface(m);
    fault_plan plan = plan_for(c);
    const check_report r = check_game(fault_disk_interface(below, plan), check_probes{}, "game", rim);
    if (!plan.struck) continue;
    ++cases;
    const std::string text = check_text(r, "game");
    if (r.clean() && text != clean_text && r.findings.size() == clean.findings.size())
      problems.push_back(c.name() + ": a clean verdict over other findings:\n" + text);
    if (m.files != clean_disk.files) problems.push_back(c.name() + ": the files changed");
  }
  report(problems, cases, "rimview check");
}

// ---- the files rimview writes

// A sample game made in a new folder, and a map written over an old one,
// under every failed call: done whole, or a failure with nothing left of
// it (no file of the sample, the old map as it was, no temporary file),
// after which the same step again does it whole.
TEST(FaultSweep, EveryCallOfWritingFilesFailingIsSound) {
  const sample_game s = make_sample(1);
  const std::vector<new_file> files = {{ship_file_name, ship_file_image(slot_count, s.ships)},
                                       {shipxy_file_name, shipxy_file_image(s.positions)}};
  const std::string map_path = compose_path("game", "map.svg");
  const struct {
    const char* name;
    std::function<bool(const disk_interface&)> write;
  } steps[] = {
      {"a sample game",
       [&](const disk_interface& d) {
         std::string error;
         return make_directories(d, compose_path("new", "game"), error) &&
                create_files(d, compose_path("new", "game"), files, error);
       }},
      {"a map over an old one",
       [&](const disk_interface& d) {
         std::string error;
         return output_refusal(d, "game", map_path).empty() && write_replacing(d, map_path, "<svg/>", error);
       }},
  };
  std::vector<std::string> problems;
  std::size_t cases = 0;
  for (const auto& step : steps) {
    memory_disk start = game_in_memory(two_to_move());
    start.files[map_path] = {'o', 'l', 'd'};
    memory_disk done = start;
    const std::vector<seam_record> calls =
        calls_of([&](const disk_interface& d) { ASSERT_TRUE(step.write(d)); }, memory_disk_interface(done));
    for (const sweep_case& c : sweep_of(calls, false)) {
      memory_disk m = start;
      const disk_interface below = memory_disk_interface(m);
      fault_plan plan = plan_for(c);
      const bool ok = step.write(fault_disk_interface(below, plan));
      if (!plan.struck) continue;
      ++cases;
      const std::string at = std::string(step.name) + ", " + c.name();
      if (ok && m.files != done.files)
        problems.push_back(at + ": success, but not the files of a clean step");
      if (!ok && m.files != start.files) problems.push_back(at + ": a failure that left files behind");
      if (!ok && (!step.write(below) || m.files != done.files))
        problems.push_back(at + ": the step again does not do it whole");
    }
  }
  report(problems, cases, "the files rimview writes");
}

}  // namespace
