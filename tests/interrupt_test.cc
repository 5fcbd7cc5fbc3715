// Runs that stop at a record write, and runs that overlap: whatever happens
// at any write, running rimwrap again with the same arguments must leave the
// files of one uninterrupted run. That holds because a wrapped ship stands on
// the rim and is not moved again, and the position in ship.hst, which alone
// decides, is written last: after every position record and after the
// ship's warp and waypoint are cleared.
//
// Two independent ways to stop the real program at its n-th record write:
// strace's fault injection on the shipped binary, and the fault hook of the
// test build rimwrap_faulty (RIMWRAP_FAULT=kill:N, eio:N or short:N:K). Each
// test says it is skipped where its mechanism is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "records.h"
#include "rim.h"
#include "sample.h"
#include "test_util.h"

namespace {

const coord rim{2000, 2000, 1000, 0};
// A sample game made busier: slots 1 and 500, two neighbours and every 25th
// slot are put beyond the rim, one ship stands less than a unit beyond it
// (and stays), and the sample's own empty slots and ships inside remain.
game_files crowded_game() {
  const sample_game s = make_sample(5);
  universe u;
  u.ships = s.ships;
  u.positions = s.positions;
  for (int slot = 1; slot <= slot_count; ++slot) {
    if (slot != 1 && slot != 2 && slot != 3 && slot != 500 && slot % 25 != 0) continue;
    ship& sh = u.ships[static_cast<std::size_t>(slot - 1)];
    const double turn = slot * 0.61;
    const double dist = 1001 + (slot * 37) % 900;
    if (sh.race == 0) sh.race = static_cast<std::int16_t>(1 + slot % 11);
    sh.warp = 5;
    sh.dxWaypoint = static_cast<std::int16_t>(slot % 200);
    sh.dyWaypoint = -7;
    sh.x = static_cast<std::int16_t>(2000 + std::lround(dist * std::cos(turn)));
    sh.y = static_cast<std::int16_t>(2000 + std::lround(dist * std::sin(turn)));
    u.positions[static_cast<std::size_t>(slot - 1)] = shipxy{sh.x, sh.y, sh.race, 321};
  }
  ship& edge = u.ships[249];  // slot 250: 1000.97 from the centre, not beyond
  edge.race = 4;
  edge.x = 3000;
  edge.y = 2044;
  return {u.ship_file(), u.shipxy_file()};
}

// The record writes of a run: the model's, numbered from 1.
const record_write& write_number(const run_outcome& o, int w) {
  return o.writes[static_cast<std::size_t>(w - 1)];
}

// The game, its uninterrupted result and its record writes, built once.
struct game_plan {
  game_files before, after;
  run_outcome pass;  // the model's run on `before`
  std::vector<int> moved;
  int writes() const { return static_cast<int>(pass.writes.size()); }
};
const game_plan& plan() {
  static const game_plan p = [] {
    game_plan g;
    g.before = crowded_game();
    g.pass = model_pass(g.before, rim);
    g.after = g.pass.files;
    g.moved = g.pass.moved();
    return g;
  }();
  return p;
}

// The files of a run that made its first `done` record writes and no more.
game_files written_up_to(const game_plan& p, int done) {
  return after_writes(p.before, p.pass.writes, static_cast<std::size_t>(done));
}

// One uninterrupted run of the shipped program, done once: the files that
// every interrupted run followed by a rerun must end with.
const game_files& uninterrupted() {
  static const game_files f = [] {
    temp_dir d;
    put_files(d.path, plan().before);
    const run_result r = run_rimwrap({d.path, "2000", "2000", "1000"});
    EXPECT_EQ(r.exit_code, 0) << r;
    return files_in(d.path);
  }();
  return f;
}

// ---------------------------------------------------------------------------
// The two mechanisms.

// A kill, an I/O error, a disk that fills up for good after k more bytes,
// or a write cut after k bytes on a disk that still takes overwrites.
enum class fault_kind { kill, eio, fill, cut };
struct fault {
  fault_kind kind;
  int n;      // the record write, from 1
  int k = 0;  // for fill and cut: the bytes that get written
};

struct mechanism {
  std::string name;
  // Runs rimwrap on `dir` with the rim, stopped as `f` says.
  run_result (*run)(const std::string& dir, const fault& f);
  // Empty when the mechanism works here; otherwise why not.
  std::string (*unavailable)();
  bool can_cut;
};

// strace stops the n-th pwrite64 system call of the shipped binary, and
// rimwrap makes one such call per record write.
run_result run_under_strace(const std::string& dir, const fault& f) {
  static const std::string strace = find_program("strace");
  const std::string when = ":when=" + std::to_string(f.n);
  const std::string inject =
      "inject=pwrite64:" + std::string(f.kind == fault_kind::kill ? "signal=KILL" : "error=EIO") + when;
  std::vector<std::string> args = {
      "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e", inject, this_build().rimwrap};
  const std::vector<std::string> rest = args_for(dir);
  args.insert(args.end(), rest.begin(), rest.end());
  // LeakSanitizer cannot work under ptrace; a sanitizer build checks leaks
  // in its runs outside strace.
  const char* asan = std::getenv("ASAN_OPTIONS");
  run_options o;
  o.env = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  return run_program_at(strace, args, o);
}

// Whether strace can trace and inject here, tried on a program that has
// nothing to do with rimwrap: echo whose one write fails must say so. It
// runs the native build only.
std::string strace_unavailable() {
  static const std::string why = [] {
    if (!target_is_this_build())
      return "strace stops the native build only, not " + target().rimwrap + " under " + launcher_name();
    const std::string strace = find_program("strace"), echo = find_program("echo");
    if (strace.empty()) return std::string("strace is not installed");
    if (echo.empty()) return std::string("no echo program to try strace on");
    const run_result r = run_program_at(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                                 "inject=write:error=EIO:when=1", echo, "hello"});
    if (r.exit_code == 1 && r.out.empty() && r.err.find("Input/output error") != std::string::npos)
      return std::string();
    std::ostringstream os;
    os << "strace cannot inject faults here (ptrace refused?):" << r;
    return os.str();
  }();
  return why;
}

// The build with the fault hook, through the tests' one runner.
run_result run_faulty(const std::string& dir, const fault& f) {
  std::string instruction = f.kind == fault_kind::kill   ? "kill:"
                            : f.kind == fault_kind::eio  ? "eio:"
                            : f.kind == fault_kind::fill ? "short:"
                                                         : "cut:";
  instruction += std::to_string(f.n);
  if (f.kind == fault_kind::fill || f.kind == fault_kind::cut) instruction += ":" + std::to_string(f.k);
  return run_rimwrap(args_for(dir), with_fault(instruction));
}

void PrintTo(const mechanism& m, std::ostream* os) { *os << m.name; }

const mechanism mechanisms[] = {
    {"strace", run_under_strace, strace_unavailable, false},
    {"faulty_build", run_faulty, faulty_unavailable, true},
};

class Interrupted : public testing::TestWithParam<mechanism> {
 protected:
  void SetUp() override {
    const std::string why = GetParam().unavailable();
    if (!why.empty()) GTEST_SKIP() << "skipped: " << why;
  }
};

std::string join(const std::vector<std::string>& lines, std::size_t at_most) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < at_most; ++i) out += lines[i] + "\n";
  if (lines.size() > at_most) out += "... and " + std::to_string(lines.size() - at_most) + " more\n";
  return out;
}

// A normal run after a stopped one: the files of the uninterrupted run and
// the success message. Returns what went wrong, or nothing.
std::string rerun_problem(const std::string& dir) {
  const run_result r = run_rimwrap(args_for(dir));
  std::ostringstream os;
  if (r.exit_code != 0) os << "rerun exit " << r.exit_code << "; ";
  if (log_in(dir) != msg_done) os << "rerun log [" << log_in(dir) << "]; ";
  const std::string d = difference(uninterrupted(), files_in(dir));
  if (!d.empty()) os << "after the rerun " << d;
  return os.str();
}

// ---------------------------------------------------------------------------

TEST(InterruptGame, HasManyShipsBeyondTheRimAndTheModelMatchesARun) {
  const game_plan& p = plan();
  EXPECT_GE(p.moved.size(), 80u);
  EXPECT_EQ(p.moved.front(), 1);
  EXPECT_EQ(p.moved.back(), 500);
  int empty = 0, inside = 0;
  for (int slot = 1; slot <= slot_count; ++slot) {
    const std::int16_t race = load_i16(p.before.ships.data() + ship_offset(slot) + 2);
    if (race == 0) ++empty;
    if (race != 0 && std::find(p.moved.begin(), p.moved.end(), slot) == p.moved.end()) ++inside;
  }
  EXPECT_GT(empty, 20);
  EXPECT_GT(inside, 200);
  EXPECT_EQ(difference(p.after, uninterrupted()), "");
  EXPECT_NE(p.before, p.after);
  std::cout << "[ info ] " << p.moved.size() << " ships beyond the rim, " << p.writes()
            << " record writes per run\n";
}

// What a run stopped by `f` must leave: killed (no exit code, an empty
// log) or exit code 3 with the message of the record write that failed,
// the files `expected`.
struct stop_expected {
  bool killed = false;
  const game_files* files = nullptr;
};

// Runs the mechanism on a fresh copy of the game, stopped as `f` says, and
// checks what the stopped run left against `e`. Returns what went wrong,
// or nothing; the directory is kept for what follows.
std::string stopped_run_problem(const mechanism& m, const game_plan& p, const temp_dir& d, const fault& f,
                                const stop_expected& e) {
  put_files(d.path, p.before);
  const run_result r = m.run(d.path, f);
  std::ostringstream os;
  if (e.killed) {
    if (!killed_by_fault_hook(r)) os << "not killed: " << r;
    if (log_in(d.path) != "") os << "log after the kill [" << log_in(d.path) << "]; ";
  } else {
    if (r.exit_code != 3) os << "exit " << r.exit_code << r;
    const std::string& message = write_number(p.pass, f.n).ship_record ? msg_write_ship : msg_write_shipxy;
    if (log_in(d.path) != message) os << "log [" << log_in(d.path) << "]; ";
  }
  const std::string diff = difference(*e.files, files_in(d.path));
  if (!diff.empty()) os << (e.killed ? "after the kill " : "after the stop ") << diff << "; ";
  return os.str();
}

// The stop points of a fault kind whose stopped run leaves the files of the
// writes before write n and whose rerun gives the files of one
// uninterrupted run: a kill before each write and one past the last (never
// reached: the count of writes is right), an I/O error at each write, and
// a cut put back at every byte of a position record, the ship record
// after it and the last ship record.
std::vector<fault> stop_points(fault_kind kind, const game_plan& p) {
  std::vector<fault> out;
  if (kind == fault_kind::kill || kind == fault_kind::eio) {
    const int last = kind == fault_kind::kill ? p.writes() + 1 : p.writes();
    for (int n = 1; n <= last; ++n) out.push_back({kind, n});
    return out;
  }
  const int position_write = p.writes() / 2 - (p.writes() / 2 + 1) % 2;  // odd: a position record
  for (const int n : {position_write, position_write + 1, p.writes()}) {
    const std::size_t size = write_number(p.pass, n).content.size();
    for (std::size_t k = 1; k < size; ++k) out.push_back({kind, n, static_cast<int>(k)});
  }
  return out;
}

std::string stop_label(const game_plan& p, const fault& f) {
  if (f.kind == fault_kind::kill || f.kind == fault_kind::eio) return "write " + std::to_string(f.n);
  const record_write& w = write_number(p.pass, f.n);
  return std::string(w.ship_record ? "ship" : "position") + " record of slot " + std::to_string(w.slot) +
         " (write " + std::to_string(f.n) + "), cut after " + std::to_string(f.k) + " bytes";
}

// Every stop point of `kind`: the stopped run leaves the writes before it
// and a rerun finishes the job.
void expect_every_stop_heals(const mechanism& m, fault_kind kind) {
  const game_plan& p = plan();
  const std::vector<fault> points = stop_points(kind, p);
  std::vector<std::string> problems;
  for (const fault& f : points) {
    temp_dir d;
    const game_files before_n = written_up_to(p, f.n - 1);
    std::string problem;
    if (f.n <= p.writes()) {
      problem = stopped_run_problem(m, p, d, f, {kind == fault_kind::kill, &before_n});
    } else {
      put_files(d.path, p.before);
      const run_result r = m.run(d.path, f);
      if (r.exit_code != 0 || log_in(d.path) != msg_done) {
        std::ostringstream os;
        os << "a run with no write to stop did not finish: " << r;
        problem = os.str();
      }
    }
    problem += rerun_problem(d.path);
    if (!problem.empty()) problems.push_back(stop_label(p, f) + ": " + problem);
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << points.size() << " stop points fail:\n"
                                << join(problems, 10);
}

// Killed just before write n: the writes before it are in the files, the log
// holds no success message, and a rerun finishes the job. n one past the last
// write is never reached, so that run completes: the count of writes is right.
TEST_P(Interrupted, KilledBeforeEachWriteThenRunAgain) {
  expect_every_stop_heals(GetParam(), fault_kind::kill);
}

// Write n fails: that record's message and exit code 3, the slots before it
// rewritten, the later ones untouched; then a rerun finishes the job.
TEST_P(Interrupted, EachWriteFailingWithAnIoErrorThenRunAgain) {
  expect_every_stop_heals(GetParam(), fault_kind::eio);
}

// The files after a rerun that follows a cut, predicted from the geometry:
// the cut run leaves the record with its first k bytes new; the rerun then
// decides again from the ship record as it stands.
game_files predicted_after_cut(const game_files& cut) { return model_pass(cut, rim).files; }

// A disk that fills up for good during a write, after k bytes of it, for
// every k inside one position record and one ship record: exit code 3 and
// that record's message, no byte outside the record changed. The first k
// bytes cannot be put back on such a disk, so a rerun heals the cut unless
// it left a mixed position in the ship record: which cut points heal
// follows from the geometry.
TEST_P(Interrupted, WriteCutShortAtEveryByteThenRunAgain) {
  if (!GetParam().can_cut) GTEST_SKIP() << "skipped: " << GetParam().name << " cannot cut a write short";
  const game_plan& p = plan();

  // The ship record: the first moved slot from the middle of the run on
  // whose cuts do not all heal, so that both outcomes are exercised.
  int ship_write = 0;
  for (int w = p.writes() / 2 + (p.writes() / 2) % 2; w <= p.writes() && ship_write == 0; w += 2) {
    const record_write& rw = write_number(p.pass, w);
    for (std::size_t k = 1; k < rw.content.size(); ++k) {
      const game_files cut = after_writes(p.before, p.pass.writes, static_cast<std::size_t>(w - 1), k);
      if (predicted_after_cut(cut) != p.after) ship_write = w;
    }
  }
  ASSERT_NE(ship_write, 0) << "no ship record of this game has a cut that a rerun cannot heal";
  const int position_write = p.writes() / 2 - (p.writes() / 2 + 1) % 2;  // odd: a position record

  for (const int n : {position_write, ship_write}) {
    const record_write& w = write_number(p.pass, n);
    const std::size_t size = w.content.size();
    std::set<std::size_t> healed, predicted_healed;
    std::vector<std::string> problems;
    for (std::size_t k = 1; k < size; ++k) {
      temp_dir d;
      const fault f{fault_kind::fill, n, static_cast<int>(k)};
      const game_files cut = after_writes(p.before, p.pass.writes, static_cast<std::size_t>(n - 1), k);
      std::ostringstream os;
      os << stopped_run_problem(GetParam(), p, d, f, {false, &cut});

      const game_files predicted = predicted_after_cut(cut);
      if (predicted == p.after) predicted_healed.insert(k);
      const run_result again = run_rimwrap(args_for(d.path));
      if (again.exit_code != 0 || log_in(d.path) != msg_done) os << "rerun failed" << again;
      const game_files now = files_in(d.path);
      if (now == uninterrupted()) healed.insert(k);
      const std::string pdiff = difference(predicted, now);
      if (!pdiff.empty()) os << "after the rerun, against the prediction: " << pdiff;
      if (!os.str().empty()) problems.push_back(stop_label(p, f) + ": " + os.str());
    }
    std::ostringstream label;
    label << (w.ship_record ? "ship" : "position") << " record of slot " << w.slot << " (write " << n << ")";
    EXPECT_TRUE(problems.empty()) << label.str() << ":\n" << join(problems, 10);
    EXPECT_EQ(healed, predicted_healed) << label.str();
    std::cout << "[ info ] " << label.str() << ": a rerun heals " << healed.size() << " of " << size - 1
              << " cut points; not healed after k =";
    for (std::size_t k = 1; k < size; ++k)
      if (healed.count(k) == 0) std::cout << " " << k;
    std::cout << "\n";
    if (!w.ship_record) {
      EXPECT_EQ(healed.size(), size - 1) << "a cut position record always heals";
    }
  }
}

// A write cut after k bytes where the bytes already in the file can still
// be written over (a full disk, a file-size limit), for every k inside one
// position record and one ship record: the record is put back as it was,
// so the files are those of the writes before it, the failure is reported,
// and a rerun always gives the files of one uninterrupted run.
TEST_P(Interrupted, WriteCutAndPutBackAtEveryByteThenRunAgain) {
  if (!GetParam().can_cut) GTEST_SKIP() << "skipped: " << GetParam().name << " cannot cut a write short";
  expect_every_stop_heals(GetParam(), fault_kind::cut);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, Interrupted, testing::ValuesIn(mechanisms),
                         [](const testing::TestParamInfo<mechanism>& i) { return i.param.name; });

// Two runs started together on the same game, many times over: they read the
// same records and write the same bytes, so the files are those of one run,
// both succeed, and the one log holds the success message. Every other round
// the second run starts up to 1.8 ms later, so that one reads while the
// other writes; how many rounds had both processes running at once is told.
TEST(Concurrent, TwoRunsTogetherLeaveTheFilesOfOneRun) {
  using clock = std::chrono::steady_clock;
  const game_plan& p = plan();
  constexpr int rounds = 200;
  std::vector<std::string> problems;
  int overlapped = 0;
  for (int round = 0; round < rounds; ++round) {
    temp_dir d;
    put_files(d.path, p.before);
    run_result results[2];
    clock::time_point began[2], ended[2];
    std::barrier start(2);
    const auto delay = std::chrono::microseconds(round % 2 == 0 ? 0 : 200 * (round / 2 % 10));
    std::thread other([&] {
      start.arrive_and_wait();
      std::this_thread::sleep_for(delay);
      began[1] = clock::now();
      results[1] = run_rimwrap(args_for(d.path));
      ended[1] = clock::now();
    });
    start.arrive_and_wait();
    began[0] = clock::now();
    results[0] = run_rimwrap(args_for(d.path));
    ended[0] = clock::now();
    other.join();
    overlapped += std::max(began[0], began[1]) < std::min(ended[0], ended[1]);
    std::ostringstream os;
    for (const run_result& r : results)
      if (r.exit_code != 0 || !r.err.empty()) os << "a run failed" << r;
    if (log_in(d.path) != msg_done) os << "log [" << log_in(d.path) << "]; ";
    const std::string diff = difference(uninterrupted(), files_in(d.path));
    if (!diff.empty()) os << diff;
    if (!os.str().empty()) problems.push_back("round " + std::to_string(round) + ": " + os.str());
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << rounds << " rounds go wrong:\n"
                                << join(problems, 10);
  std::cout << "[ info ] " << overlapped << " of " << rounds << " rounds had both runs going at once\n";
}

// The game after a run about `first` and then one about `second`, each
// as the model has it.
game_files one_after_the_other(const game_files& before, const std::vector<std::string>& first,
                               const std::vector<std::string>& second) {
  return model_run(model_run(before, first).files, second).files;
}

const std::vector<std::string> other_rim = {"2100", "1900", "950"};

// Two runs with different rims started together, many times over: the
// second waits for the first's lock on ship.hst, so the files are always
// those of one run after the other, in one order or the other, never a
// mixture, and both succeed. How often each order came out is told.
TEST(Concurrent, TwoRunsWithDifferentRimsGiveOneAfterTheOther) {
  const game_plan& p = plan();
  const game_files rim_first = one_after_the_other(p.before, rim_args, other_rim);
  const game_files other_first = one_after_the_other(p.before, other_rim, rim_args);
  ASSERT_NE(rim_first, other_first) << "the two orders must be told apart";
  constexpr int rounds = 100;
  std::vector<std::string> problems;
  int orders[2] = {0, 0};
  for (int round = 0; round < rounds; ++round) {
    temp_dir d;
    put_files(d.path, p.before);
    run_result results[2];
    std::barrier start(2);
    const auto delay = std::chrono::microseconds(round % 2 == 0 ? 0 : 300 * (round / 2 % 10));
    std::thread other([&] {
      start.arrive_and_wait();
      std::this_thread::sleep_for(delay);
      results[1] = run_rimwrap(args_for(d.path, other_rim));
    });
    start.arrive_and_wait();
    results[0] = run_rimwrap(args_for(d.path, rim_args));
    other.join();
    std::ostringstream os;
    for (const run_result& r : results)
      if (r.exit_code != 0 || !r.err.empty()) os << "a run failed" << r;
    if (log_in(d.path) != msg_done) os << "log [" << log_in(d.path) << "]; ";
    const game_files now = files_in(d.path);
    if (now == rim_first) {
      ++orders[0];
    } else if (now == other_first) {
      ++orders[1];
    } else {
      os << "neither order: " << difference(rim_first, now);
    }
    if (!os.str().empty()) problems.push_back("round " + std::to_string(round) + ": " + os.str());
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << rounds << " rounds go wrong:\n"
                                << join(problems, 10);
  std::cout << "[ info ] " << orders[0] << " rounds gave the first rim first, " << orders[1]
            << " the other rim first\n";
}

// A run held before its first write keeps its lock: a second run with
// another rim waits for it and then runs on the files it left (one after
// the other); a second run that may wait only 200 ms gives up with exit
// code 1 and the cause on standard error, having touched nothing of the
// game, not even the log the held run has emptied and is yet to write, and
// the held run finishes as if alone.
TEST(Concurrent, ASecondRunWaitsForTheLockOrGivesUp) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const game_plan& p = plan();
  for (const bool gives_up : {false, true}) {
    temp_dir d;
    put_files(d.path, p.before);
    write_file(d / "rimwrap.log", bytes(10, 'x'));
    run_result held;
    std::thread first(
        [&] { held = run_rimwrap(args_for(d.path), with_fault(gives_up ? "hold:1:3000" : "hold:1:1000")); });
    const bool holds = log_emptied(d.path);
    run_options impatient = with_fault("");
    impatient.env = {{"RIMWRAP_LOCK_TIMEOUT_MS", gives_up ? "200" : "0"}};
    const run_result second = holds ? run_rimwrap(args_for(d.path, other_rim), impatient) : run_result{};
    const game_files right_after = files_in(d.path);
    const std::string log_right_after = as_text(read_file(d / "rimwrap.log"));
    first.join();
    ASSERT_TRUE(holds) << "the held run never emptied its log" << held;
    EXPECT_EQ(held.exit_code, 0) << held;
    if (gives_up) {
      EXPECT_EQ(second.exit_code, 1) << second;
      EXPECT_EQ(second.err,
                target_text("rimwrap: " + target_path(d / "ship.hst") +
                            ": cannot be locked: timed out waiting for another run holding a lock "
                            "on it\n"))
          << second;
      EXPECT_EQ(difference(p.before, right_after), "") << "the run that gave up wrote" << second;
      EXPECT_EQ(log_right_after, "") << "the run that gave up wrote the held run's log" << second;
      EXPECT_FILES(d.path, uninterrupted(), held);
    } else {
      EXPECT_EQ(second.exit_code, 0) << second;
      EXPECT_EQ(log_in(d.path), msg_done) << second;
      EXPECT_FILES(d.path, one_after_the_other(p.before, rim_args, other_rim), second);
    }
  }
}

// The power-cut check of the crash disk (crash_check.h), run by the build
// under test itself (rimwrap_faulty --crash-check), so that each compiler
// and machine of the builds checks its own run: every state a cut leaves
// heals on a rerun, and no log says done over files that are not clean.
TEST(PowerCut, EveryStateHealsOnTheBuildUnderTest) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const run_result r = run_rimwrap({"--crash-check"}, with_fault(""));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_NE(r.out.find(target_text("three moves, an old log: ")), std::string::npos) << r;
  std::cout << r.out;
}

// A racer that runs as `user` in a child process of its own, doing `step`
// over and over until it is stopped (on destruction): a second user
// planting and removing links while runs of rimwrap go on as root.
struct racer {
  pid_t pid = -1;
  racer(const test_user& user, const std::function<void()>& step) {
    pid = fork();
    if (pid != 0) return;
    if (setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(1);
    for (;;) step();
  }
  ~racer() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// The game directory swapped, again and again, for the second user's link
// to root's game, and back, while 200 runs go on as root: every run either
// wraps the player's own game or refuses, and root's game, and everything
// in its folder, never changes.
TEST(Races, TheDirectorySwappedForALinkToAnotherOwnersGame) {
  const test_user& second = second_user();
  if (!second.unavailable.empty()) GTEST_SKIP() << "skipped: " << second.unavailable;
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": Windows owners are not compared";
  temp_dir base;
  chmod(base.path.c_str(), 0755);
  universe u;
  u.place(1, 3100, 2000);
  const std::string home = base / "home", roots = base / "roots";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(roots.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home + "/game").c_str(), 0755), 0);
  u.write_to(home + "/game");
  u.write_to(roots);
  for (const std::string& p : {home, home + "/game", home + "/game/ship.hst", home + "/game/shipxy.hst"})
    ASSERT_EQ(chown(p.c_str(), second.uid, second.gid), 0);
  const game_files roots_before = files_in(roots);
  {
    // The player's link to root's game, exchanged with the game's own
    // folder in one step, over and over: each stands under the name for a
    // moment in turn.
    ASSERT_EQ(symlink(roots.c_str(), (home + "/link").c_str()), 0);
    ASSERT_EQ(lchown((home + "/link").c_str(), second.uid, second.gid), 0);
    const std::string game = home + "/game", link = home + "/link";
    if (renameat2(AT_FDCWD, game.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0)
      GTEST_SKIP() << "skipped: this file system cannot exchange two names (" << std::strerror(errno) << ")";
    const racer swapper(second, [&] {
      renameat2(AT_FDCWD, game.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
      usleep(300);
    });
    int wrapped = 0, link_refused = 0, other = 0;
    for (int run = 0; run < 200; ++run) {
      const run_result r = run_rimwrap(args_for(home + "/game"));
      ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << "run " << run << r;
      if (r.exit_code == 0)
        ++wrapped;
      else if (r.err.find("belongs to another user") != std::string::npos)
        ++link_refused;
      else
        ++other;
    }
    std::cout << "[ info ] 200 runs: " << wrapped << " wrapped, " << link_refused << " refused for the link, "
              << other << " refused otherwise\n";
    EXPECT_GT(link_refused, 0) << "no run met the link: the race was not run";
    EXPECT_GT(wrapped, 0) << "no run met the player's own game: the race was not run";
  }
  EXPECT_EQ(difference(roots_before, files_in(roots)), "") << "root's game changed";
  EXPECT_FALSE(file_exists(roots + "/rimwrap.log")) << "a log was written in root's folder";
}

// Where root may have its files hard-linked by others (fs.protected_hardlinks
// = 0), a second user links the log of their game to a file only root may
// read, and removes the link again, over and over, while 300 runs go on as
// root: the root-only file never changes, and never holds a message.
TEST(Races, TheLogHardLinkedToARootOnlyFileForAMoment) {
  const test_user& second = second_user();
  if (!second.unavailable.empty()) GTEST_SKIP() << "skipped: " << second.unavailable;
  if (target_is_windows()) GTEST_SKIP() << "skipped under " << launcher_name() << ": no such links there";
  const std::string knob = "/proc/sys/fs/protected_hardlinks";
  const bytes was = read_file(knob);
  write_file(knob, bytes{'0', '\n'});
  if (read_file(knob) != bytes{'0', '\n'}) GTEST_SKIP() << "skipped: " << knob << " cannot be set to 0 here";
  struct restore {
    std::string path;
    bytes value;
    ~restore() { write_file(path, value); }
  } put_back{knob, was};
  temp_dir base;
  chmod(base.path.c_str(), 0755);
  const std::string game = base / "game", secret = base / "secret";
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  universe u;
  u.place(1, 3100, 2000);
  u.write_to(game);
  ASSERT_EQ(chown(game.c_str(), second.uid, second.gid), 0);
  write_file(secret, bytes(64, 's'));
  chmod(secret.c_str(), 0600);
  {
    const racer linker(second, [&] {
      link(secret.c_str(), (game + "/rimwrap.log").c_str());
      unlink((game + "/rimwrap.log").c_str());
    });
    for (int run = 0; run < 300; ++run) {
      const run_result r = run_rimwrap(args_for(game));
      ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << "run " << run << r;
    }
  }
  EXPECT_EQ(read_file(secret), bytes(64, 's')) << "the root-only file changed";
}

}  // namespace
