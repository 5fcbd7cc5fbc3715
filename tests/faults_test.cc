// rimwrap under faults, all in one place: real faults from the system (a
// device that is full in the middle of a run, a file-size limit at every
// byte, a full file system, ship files that may not be written, standard
// descriptors dead or closed), and the faults of the test build's hook at a
// chosen record write. Each run must report its outcome (in the log, or on
// standard error when the log cannot take it) with the right exit code, and
// a rerun must give the files of one clean run, byte for byte. The real
// faults need root (a mount, an immutable attribute); where the machine
// refuses, or the target has no build with the hook, the test says it
// skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "records.h"
#include "rim.h"
#include "test_util.h"

namespace {

// Writes `content` leaving the bytes [hole_begin, hole_end) unallocated.
void write_sparse(const std::string& path, const bytes& content, std::size_t hole_begin,
                  std::size_t hole_end) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, content.data(), hole_begin, 0), static_cast<ssize_t>(hole_begin));
  const std::size_t rest = content.size() - hole_end;
  ASSERT_EQ(pwrite(fd, content.data() + hole_end, rest, static_cast<off_t>(hole_end)),
            static_cast<ssize_t>(rest));
  close(fd);
}

// The ship file lies on a full device with one page unallocated: slot 422
// starts 7 bytes before that page, so rewriting it needs space that is not
// there. The run stops there with the ship file's write message; every
// position record is written before it (they come first), the ship records
// of the slots before it too, the later ones untouched. The log is a file
// of another file system bound over rimwrap.log (a link is refused), so
// that it can take the message.
TEST(Faults, FullDeviceInTheMiddleOfTheRun) {
  temp_dir d;
  small_tmpfs fs(d / "mnt", "1m");
  if (!fs.mounted) GTEST_SKIP() << "skipped: mounting a tmpfs is not allowed here";
  constexpr std::size_t hole_begin = 45056, hole_end = 49152;  // page 11 of the ship file

  universe u;
  for (const int slot : {1, 38, 421, 422, 480}) u.place(slot, 3100, 2000);
  bytes ship_file = u.ship_file();
  std::fill(ship_file.begin() + hole_begin, ship_file.begin() + hole_end, 0);
  write_sparse(fs.path + "/ship.hst", ship_file, hole_begin, hole_end);
  write_file(fs.path + "/shipxy.hst", u.shipxy_file());
  write_file(d / "rimwrap.log", {});
  write_file(fs.path + "/rimwrap.log", {});
  if (mount((d / "rimwrap.log").c_str(), (fs.path + "/rimwrap.log").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "skipped: binding a file over the log is not allowed here: " << std::strerror(errno);
  fill_up(fs.path);

  const run_result r = run_rimwrap({fs.path, "2000", "2000", "1000"});
  umount((fs.path + "/rimwrap.log").c_str());
  EXPECT_EQ(r.exit_code, 3) << r;
  EXPECT_EQ(as_text(read_file(d / "rimwrap.log")), msg_write_ship) << r;

  // Slot 422 reads x = y = 0 from the unallocated page, which lies beyond.
  const coord rim{2000, 2000, 1000, 0};
  newcoord fin422;
  ASSERT_EQ(c_out_of_range(&rim, 0, 0, &fin422), 1);
  // Slot 422's warp and waypoint lie in the unallocated page and are 0
  // already, so its first step writes nothing; its new position is the
  // write that needs the page. Slot 480's ship record has had its first
  // step then, not its last.
  game_files expected{ship_file, u.shipxy_file()};
  for (const int slot : {1, 38, 421}) wrap_slot(expected, slot, {1000, 2000});
  game_files all_wrapped = expected;
  wrap_slot(all_wrapped, 422, fin422);
  wrap_slot(all_wrapped, 480, {1000, 2000});
  expected.positions = all_wrapped.positions;
  std::fill_n(expected.ships.begin() + static_cast<std::ptrdiff_t>(ship_offset(480) + 7), 6, 0);
  EXPECT_FILES(fs.path, expected, r);
}

// A ship file that may not be written is reported like a missing one, and
// neither file changes.
TEST(Faults, ShipFilesThatMayNotBeWritten) {
  for (const char* name : {"ship.hst", "shipxy.hst"}) {
    temp_dir d;
    universe u;
    u.place(1, 3100, 2000);
    u.write_to(d.path);
    const std::string path = d / name;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
      close(fd);
      GTEST_SKIP() << "skipped: this file system or user cannot make a file immutable";
    }
    const run_result r = run_rimwrap({d.path, "2000", "2000", "1000"});
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(r.exit_code, 1) << name << r;
    EXPECT_EQ(as_text(read_file(d / "rimwrap.log")),
              std::string(name) == "ship.hst" ? msg_no_ship : msg_no_shipxy)
        << name;
    EXPECT_EQ(first_difference(u.ship_file(), read_file(d / "ship.hst")), "") << name;
    EXPECT_EQ(first_difference(u.shipxy_file(), read_file(d / "shipxy.hst")), "") << name;
  }
}

// A write that the system refuses is reported at that record: a position
// file on a full device, or a write past the file-size limit. The records
// written before it stay written: every position record comes before the
// first ship record, so a failed position write leaves every ship record
// alone.
TEST(Faults, WriteFailuresStopAtTheRecordThatFailed) {
  {
    temp_dir d;
    universe u;
    u.place(1, 3100, 2000);
    u.write_to(d.path);
    unlink((d / "shipxy.hst").c_str());
    // /dev/full's own device node in the game directory (a link to it is
    // refused as a link): it reads as zeros and takes no write.
    if (!target_is_windows() && mknod((d / "shipxy.hst").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
      const run_result r = run_rimwrap(args_for(d, rim_args));
      EXPECT_EQ(r.exit_code, 3) << r;
      EXPECT_EQ(log_in(d), msg_write_shipxy) << r;
      EXPECT_EQ(first_difference(u.ship_file(), read_file(d / "ship.hst")), "");
    } else {
      std::cout << "[ SKIPPED  ] /dev/full as shipxy.hst: no device node can be made here\n";
    }
  }
  {
    // Slot 100 of the ship file starts at byte 10,595, past the file-size
    // limit, while its position record, at byte 792, lies below it.
    if (target_is_windows())
      GTEST_SKIP() << "skipped the file-size limit under " << launcher_name()
                   << ": Windows has no SIGXFSZ for the program to ignore, so the limit kills Wine's process "
                      "instead of failing the write";
    temp_dir d;
    universe u;
    for (const int slot : {1, 2, 100, 300}) u.place(slot, 3100, 2000);
    u.write_to(d.path);
    const run_result r = run_rimwrap(args_for(d, rim_args), with_file_size_limit(4096));
    EXPECT_EQ(r.exit_code, 3) << r;
    EXPECT_EQ(log_in(d), msg_write_ship) << r;
    // Every position record is written before the first ship record, and
    // the warp and waypoint of every ship are cleared before any ship gets
    // its new position: slots 1 and 2 have theirs cleared when slot 100's
    // ship record fails.
    universe expected = u;
    for (const std::size_t i : {0u, 1u, 99u, 299u}) expected.positions[i].x = 1000;
    for (const std::size_t i : {0u, 1u})
      expected.ships[i].warp = expected.ships[i].dxWaypoint = expected.ships[i].dyWaypoint = 0;
    EXPECT_FILES(d, expected, r);
  }
}

// Each fault of the hook stops the run where it strikes, on the game of
// two_to_move() (writes 1 and 2 its position records, 3 and 4 the first
// steps of its ship records, 5 and 6 their last steps): a failed write is
// reported at its record, with the records of the writes before it in the
// files; a kill before write n leaves those writes and no message; a
// failed sync is a write failure of its file (sync 2 is that of
// shipxy.hst, made before any ship record is written; syncs 3 and 4 those
// of ship.hst after each step; sync 1 makes the emptied log durable
// first). A normal run then finishes the job.
TEST(FaultHook, EachFaultStopsTheRunWhereItStrikes) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const struct {
    std::string fault;
    bool killed;
    std::string message;
    int positions, cleared, ships;  // records of each step written before the stop
  } cases[] = {
      {"eio:1", false, msg_write_shipxy, 0, 0, 0},
      {"eio:2", false, msg_write_shipxy, 1, 0, 0},
      {"eio:3", false, msg_write_ship, 2, 0, 0},
      {"eio:4", false, msg_write_ship, 2, 1, 0},
      {"eio:5", false, msg_write_ship, 2, 2, 0},
      {"eio:6", false, msg_write_ship, 2, 2, 1},
      {"kill:6", true, "", 2, 2, 1},
      {"syncfail:2", false, msg_write_shipxy, 2, 0, 0},
      {"syncfail:3", false, msg_write_ship, 2, 2, 0},
      {"syncfail:4", false, msg_write_ship, 2, 2, 2},
  };
  for (const auto& c : cases) {
    temp_dir d;
    two_to_move().write_to(d.path);
    const run_result r = run_rimwrap(args_for(d, rim_args), with_fault(c.fault));
    if (c.killed) {
      EXPECT_TRUE(killed_by_fault_hook(r)) << c.fault << r;
    } else {
      EXPECT_EQ(r.exit_code, 3) << c.fault << r;
    }
    EXPECT_EQ(log_in(d), c.message) << c.fault << r;
    EXPECT_FILES(d, two_after(c.positions, c.cleared, c.ships), r);
    const run_result again = run_rimwrap(args_for(d, rim_args));
    EXPECT_EQ(again.exit_code, 0) << c.fault << again;
    EXPECT_FILES(d, two_moved(), again);
  }
}

// Cut after 12 bytes, slot 2's first ship record write leaves its new warp,
// waypoint and the first byte of dyWaypoint, and its old bytes from there
// on; the disk takes nothing more.
TEST(FaultHook, AWriteCutShortIsAFailure) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  temp_dir d;
  universe u = two_to_move();
  u.write_to(d.path);
  const run_result r = run_rimwrap(args_for(d, rim_args), with_fault("short:3:12"));
  EXPECT_EQ(r.exit_code, 3) << r;
  EXPECT_EQ(log_in(d), msg_write_ship) << r;
  const universe wrapped = two_after(2, 2, 2);
  bytes ship_expected = u.ship_file();
  const bytes ship_new = wrapped.ship_file();
  const std::size_t at = ship_header_size + ship_size;
  std::copy(ship_new.begin() + at, ship_new.begin() + at + 12, ship_expected.begin() + at);
  EXPECT_EQ(first_difference(ship_expected, read_file(d / "ship.hst")), "");
  EXPECT_EQ(first_difference(wrapped.shipxy_file(), read_file(d / "shipxy.hst")), "");
}

// A mistyped instruction stops the test build before it touches anything;
// the shipped rimwrap takes no notice of the variable at all.
TEST(FaultHook, OnlyTheTestBuildReadsTheInstruction) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  for (const std::string bad : {"eio", "eio:0", "eio:x", "kill:1:2", "short:1", "short:1:", "cut:1"}) {
    temp_dir d;
    universe u = two_to_move();
    u.write_to(d.path);
    const run_result r = run_rimwrap(args_for(d, rim_args), with_fault(bad));
    EXPECT_EQ(r.exit_code, 125) << r;
    EXPECT_FILES(d, u);
  }
  temp_dir d;
  universe u = two_to_move();
  u.write_to(d.path);
  run_options shipped;
  shipped.env = {{"RIMWRAP_FAULT", "eio:1"}};
  const run_result r = run_rimwrap(args_for(d, rim_args), shipped);
  EXPECT_EQ(r.exit_code, 0) << r;
  wrap_slot(u, 2, {1000, 2000});
  wrap_slot(u, 5, {2000, 3000});
  EXPECT_FILES(d, u);
}

// ---- the edges of a run: file-size limits at every byte, a full file
// system, dead or closed standard descriptors

const coord rim{2000, 2000, 1000, 0};

// Whether a ship record cut after `k` of its bytes, the first k new and the
// rest old, would leave a position that is no longer beyond the rim: a
// rerun would then not move the ship again, and the two files would
// disagree about it for good unless the cut is put back.
bool cut_would_stick(std::int16_t x, std::int16_t y, std::size_t k) {
  newcoord fin;
  if (c_out_of_range(&rim, x, y, &fin) != 1) return false;
  ship before{};
  before.race = 1;
  before.x = x;
  before.y = y;
  ship after = before;
  shipxy position{};
  wrap_records(after, position, fin);
  const ship_bytes old_bytes = encode_ship(before), new_bytes = encode_ship(after);
  ship_bytes mixed = old_bytes;
  std::copy_n(new_bytes.begin(), k, mixed.begin());
  if (mixed == new_bytes) return false;  // nothing of the new record is missing
  const ship m = decode_ship(mixed);
  newcoord unused;
  return c_out_of_range(&rim, m.x, m.y, &unused) != 1;
}

// The position beyond the rim, of a grid, whose ship record has the most
// cut points that would stick, found from the geometry.
newcoord find_sticky_position() {
  newcoord best{0, 0};
  int most = 0;
  for (int y = 2000; y < 3100; y += 11) {
    for (int x = 3001; x < 3200; x += 5) {
      int n = 0;
      for (std::size_t k = 1; k < ship_size; ++k)
        n += cut_would_stick(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), k);
      if (n > most) {
        most = n;
        best = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
      }
    }
  }
  return best;
}

// Searched once.
newcoord sticky_position() {
  static const newcoord p = find_sticky_position();
  return p;
}

// Slots 1 and 2 at a position where a cut record would stick unless put
// back, and two far in. Slot 2's ship record (bytes 109 to 215 of ship.hst)
// lies past its position record (bytes 8 to 15 of shipxy.hst), so the
// limits from 110 to 215 cut it at each of its bytes.
universe four_to_move() {
  const newcoord sticky = sticky_position();
  universe u;
  for (const int slot : {100, 300}) u.place(slot, 3100, 2000);
  for (const int slot : {1, 2}) u.place(slot, sticky.x, sticky.y);
  return u;
}

// The files of one clean run of the program under test on the game.
const game_files& clean_run() {
  static const game_files f = [] {
    temp_dir d;
    four_to_move().write_to(d.path);
    const run_result r = run_rimwrap(args_for(d.path));
    EXPECT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(difference(model_run(four_to_move().files(), rim_args).files, files_in(d.path)), "")
        << "the clean run against the model of a pass";
    return files_in(d.path);
  }();
  return f;
}

// The message that goes with an exit code of 2 or 3, or 0.
bool is_outcome(int code, const std::string& text) {
  switch (code) {
    case 0:
      return text == msg_done;
    case 2:
      return text == msg_read_ship || text == msg_read_shipxy;
    case 3:
      return text == msg_write_ship || text == msg_write_shipxy;
    default:
      return false;
  }
}

// Under every file-size limit from 1 byte to past the first two slots of
// both files, every cut point of slot 2's ship record included: a
// write failure with its message whole in the log or on standard error, and
// a rerun that gives the files of the clean run.
TEST(FileSizeLimit, EveryLimitReportsAndARerunGivesTheCleanFiles) {
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name()
                 << ": Windows has no SIGXFSZ for the program to ignore, so the limit ends Wine's process";
  const newcoord sticky = sticky_position();
  int sticking = 0;
  for (std::size_t k = 1; k < ship_size; ++k) sticking += cut_would_stick(sticky.x, sticky.y, k);
  ASSERT_GT(sticking, 0) << "no position found whose cut ship record would stick";
  std::cout << "[ info ] slots 1 and 2 at (" << sticky.x << ", " << sticky.y << "): " << sticking
            << " of 106 cut points would stick if not put back\n";
  std::vector<std::string> problems;
  int on_stderr = 0;
  for (std::uint64_t limit = 1; limit <= 320; ++limit) {
    temp_dir d;
    four_to_move().write_to(d.path);
    run_options o;
    o.err = stream_as::captured;
    o.file_size_limit = limit;
    const run_result r = run_rimwrap(args_for(d.path), o);
    const std::string log = as_text(read_file(d / "rimwrap.log"));
    std::ostringstream os;
    if (r.exit_code != 3) os << "exit " << r.exit_code << "; ";
    if (is_outcome(r.exit_code, log)) {
      if (!r.err.empty()) os << "the log holds the outcome, yet stderr [" << r.err << "]; ";
    } else if (!is_outcome(r.exit_code, r.err)) {
      os << "the outcome is lost: log [" << log << "], stderr [" << r.err << "]; ";
    } else {
      ++on_stderr;
    }
    const run_result again = run_rimwrap(args_for(d.path));
    if (again.exit_code != 0) os << "rerun exit " << again;
    const std::string diff = difference(clean_run(), files_in(d.path));
    if (!diff.empty()) os << "after the rerun " << diff;
    if (!os.str().empty()) problems.push_back("--fsize=" + std::to_string(limit) + ": " + os.str());
  }
  std::string all;
  for (std::size_t i = 0; i < problems.size() && i < 12; ++i) all += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " of 320 limits go wrong:\n" << all;
  EXPECT_GT(on_stderr, 0) << "no limit cut the log: the fallback to standard error went untried";
}

// On a file system filled to the last byte the ship files, whose blocks are
// there already, are rewritten; the log cannot take its message, which is
// then on standard error, and the exit code is the run's.
TEST(FullFileSystem, TheOutcomeTheLogCannotTakeIsOnStandardError) {
  temp_dir d;
  small_tmpfs fs(d / "mnt", "256k");
  if (!fs.mounted) GTEST_SKIP() << "skipped: mounting a tmpfs is not allowed here";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool ship_file;
    int code;
    std::string message;
  } cases[] = {
      {"wrap", args_for(fs.path), true, 0, msg_done},
      {"no ship file", args_for(fs.path), false, 1, msg_no_ship},
  };
  for (const auto& c : cases) {
    four_to_move().write_to(fs.path);
    if (!c.ship_file) unlink((fs.path + "/ship.hst").c_str());
    unlink((fs.path + "/rimwrap.log").c_str());
    fill_up(fs.path);
    const run_result r = run_rimwrap(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.name << r;
    EXPECT_EQ(r.err, c.message) << c.name << r;
    EXPECT_EQ(as_text(read_file(fs.path + "/rimwrap.log")), "") << c.name;
    if (c.ship_file) {
      EXPECT_EQ(difference(clean_run(), files_in(fs.path)), "") << c.name;
    }
    unlink((fs.path + "/filler").c_str());
  }
}

// Standard error a pipe nobody reads, or closed, and the other descriptors
// closed too: the run is not ended by SIGPIPE, no file takes a descriptor's
// place (so the log holds each message once), the log and the exit code
// are right, and nothing reaches standard output.
TEST(Streams, DeadOrClosedDescriptorsLeaveTheLogAndExitCodeRight) {
  const struct {
    const char* name;
    bool stdin_closed;
    stream_as out, err;
  } streams[] = {
      {"stderr a dead pipe", false, stream_as::captured, stream_as::dead_pipe},
      {"stderr closed (2>&-)", false, stream_as::captured, stream_as::closed},
      {"all three closed", true, stream_as::closed, stream_as::closed},
      {"stdout a dead pipe, stderr closed", false, stream_as::dead_pipe, stream_as::closed},
  };
  const struct {
    const char* name;
    std::vector<std::string> extra;
    bool ship_file;
    int code;
    std::string log;
  } runs[] = {
      {"usage error", {"1"}, true, 1, msg_usage},
      {"no ship file", rim_args, false, 1, msg_no_ship},
      {"wrap", rim_args, true, 0, msg_done},
  };
  std::string not_applied;
  for (const auto& s : streams) {
    const int closed = s.stdin_closed + (s.out == stream_as::closed) + (s.err == stream_as::closed);
    if (target_is_windows() && closed > 1) {
      not_applied += std::string(not_applied.empty() ? "" : ", ") + s.name;
      continue;
    }
    for (const auto& run : runs) {
      temp_dir d;
      four_to_move().write_to(d.path);
      if (!run.ship_file) unlink((d / "ship.hst").c_str());
      std::vector<std::string> args = {d.path};
      args.insert(args.end(), run.extra.begin(), run.extra.end());
      run_options o;
      o.stdin_closed = s.stdin_closed;
      o.out = s.out;
      o.err = s.err;
      const run_result r = run_rimwrap(args, o);
      const std::string at = std::string(s.name) + ", " + run.name;
      EXPECT_EQ(r.signal, "") << at << r;
      EXPECT_EQ(r.exit_code, run.code) << at;
      EXPECT_EQ(as_text(read_file(d / "rimwrap.log")), run.log) << at;
      EXPECT_EQ(r.out, "") << at;
      if (run.code == 0) {
        EXPECT_EQ(difference(clean_run(), files_in(d.path)), "") << at;
      }
    }
  }
  if (!not_applied.empty())
    GTEST_SKIP() << "skipped under " << launcher_name() << " after the other cases: " << not_applied
                 << " (Wine takes closed descriptors for its own before the program starts, so its "
                    "standard error is then a file of Wine's)";
}

}  // namespace
