// rimwrap's record writes failing: real faults from the system (a device
// that is full in the middle of a run, a file-size limit, ship files that
// may not be written), and the faults of the test build's hook at a chosen
// record write. The real ones need root (a mount, an immutable attribute);
// where the machine refuses, or the target has no build with the hook, the
// test says it skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records.h"
#include "rim.h"
#include "test_util.h"

namespace {

const std::vector<std::string> rim_args = {"2000", "2000", "1000"};

std::vector<std::string> args_for(const temp_dir& d, const std::vector<std::string>& rest) {
  std::vector<std::string> args = {d.path};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// A small tmpfs mounted for one test.
struct small_tmpfs {
  explicit small_tmpfs(const std::string& at) : path(at) {
    mkdir(path.c_str(), 0755);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~small_tmpfs() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
  bool mounted;
};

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

// Takes every free block of the file system that holds `dir`.
void fill_up(const std::string& dir) {
  const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bytes block(4096, 0x55);
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

// The ship file lies on a full device with one page unallocated: slot 422
// starts 7 bytes before that page, so rewriting it needs space that is not
// there. The run stops there with the ship file's write message; the slots
// before it stay rewritten, the later ones untouched.
TEST(Faults, FullDeviceInTheMiddleOfTheRun) {
  temp_dir d;
  small_tmpfs fs(d / "mnt");
  if (!fs.mounted) GTEST_SKIP() << "skipped: mounting a tmpfs is not allowed here";
  constexpr std::size_t hole_begin = 45056, hole_end = 49152;  // page 11 of the ship file

  universe u;
  for (const int slot : {1, 38, 421, 422, 480}) u.place(slot, 3100, 2000);
  bytes ship_file = u.ship_file();
  std::fill(ship_file.begin() + hole_begin, ship_file.begin() + hole_end, 0);
  write_sparse(fs.path + "/ship.hst", ship_file, hole_begin, hole_end);
  write_file(fs.path + "/shipxy.hst", u.shipxy_file());
  ASSERT_EQ(symlink((d / "rimwrap.log").c_str(), (fs.path + "/rimwrap.log").c_str()), 0);
  fill_up(fs.path);

  const run_result r = run_rimwrap({fs.path, "2000", "2000", "1000"});
  EXPECT_EQ(r.exit_code, 3) << r;
  EXPECT_EQ(as_text(read_file(d / "rimwrap.log")), msg_write_ship) << r;

  // Slot 422 reads x = y = 0 from the unallocated page, which lies beyond.
  const coord rim{2000, 2000, 1000, 0};
  newcoord fin422;
  ASSERT_EQ(c_out_of_range(&rim, 0, 0, &fin422), 1);
  game_files expected{ship_file, u.shipxy_file()};
  for (const int slot : {1, 38, 421}) wrap_slot(expected, slot, {1000, 2000});
  game_files slot422_wrapped = expected;
  wrap_slot(slot422_wrapped, 422, fin422);
  expected.positions = slot422_wrapped.positions;  // written before its ship record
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
// file on a full device, or a write past the file-size limit. Slots before
// it stay rewritten; a failed position write leaves its ship record alone.
TEST(Faults, WriteFailuresStopAtTheRecordThatFailed) {
  {
    temp_dir d;
    universe u;
    u.place(1, 3100, 2000);
    u.write_to(d.path);
    unlink((d / "shipxy.hst").c_str());
    ASSERT_EQ(symlink("/dev/full", (d / "shipxy.hst").c_str()), 0);
    const run_result r = run_rimwrap(args_for(d, rim_args));
    EXPECT_EQ(r.exit_code, 3) << r;
    EXPECT_EQ(log_in(d), msg_write_shipxy) << r;
    EXPECT_EQ(first_difference(u.ship_file(), read_file(d / "ship.hst")), "");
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
    universe expected = u;
    wrap_slot(expected, 1, {1000, 2000});
    wrap_slot(expected, 2, {1000, 2000});
    expected.positions[99].x = 1000;  // written before its ship record failed
    EXPECT_FILES(d, expected);
  }
}

// Slots 2 and 5 lie beyond the rim: record writes 1 and 3 are their
// position records, 2 and 4 their ship records.
universe two_to_move() {
  universe u;
  u.place(2, 3100, 2000);
  u.place(5, 2000, 800);
  return u;
}

TEST(FaultHook, AFailedWriteStopsTheRunAtThatRecord) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  const struct {
    std::string fault;
    std::string message;
    int slots_done;       // whole slots rewritten before the failure
    bool position_first;  // the failing slot's position record went in
  } cases[] = {
      {"eio:1", msg_write_shipxy, 0, false},
      {"eio:2", msg_write_ship, 0, true},
      {"eio:3", msg_write_shipxy, 1, false},
      {"eio:4", msg_write_ship, 1, true},
  };
  for (const auto& c : cases) {
    temp_dir d;
    universe u = two_to_move();
    u.write_to(d.path);
    const run_result r = run_rimwrap(args_for(d, rim_args), with_fault(c.fault));
    EXPECT_EQ(r.exit_code, 3) << r;
    EXPECT_EQ(log_in(d), c.message) << r;
    universe expected = u;
    if (c.slots_done >= 1) wrap_slot(expected, 2, {1000, 2000});
    const int failing = c.slots_done == 0 ? 2 : 5;
    if (c.position_first) {
      expected.positions[static_cast<std::size_t>(failing - 1)].x = failing == 2 ? 1000 : 2000;
      expected.positions[static_cast<std::size_t>(failing - 1)].y = failing == 2 ? 2000 : 3000;
    }
    EXPECT_FILES(d, expected);
  }
}

// Killed before the third record write, the run leaves slot 2 rewritten and
// slot 5 untouched; a normal run then finishes the job.
TEST(FaultHook, KilledBeforeAWriteARerunFinishesTheJob) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  temp_dir d;
  universe u = two_to_move();
  u.write_to(d.path);
  const run_result r = run_rimwrap(args_for(d, rim_args), with_fault("kill:3"));
  EXPECT_TRUE(killed_by_fault_hook(r)) << r;
  universe expected = u;
  wrap_slot(expected, 2, {1000, 2000});
  EXPECT_FILES(d, expected);
  const run_result again = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(again.exit_code, 0) << again;
  wrap_slot(expected, 5, {2000, 3000});
  EXPECT_FILES(d, expected);
}

// Cut after 12 bytes, slot 2's ship record holds its new warp, waypoint and
// the first byte of dyWaypoint, and its old bytes from there on.
TEST(FaultHook, AWriteCutShortIsAFailure) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  temp_dir d;
  universe u = two_to_move();
  u.write_to(d.path);
  const run_result r = run_rimwrap(args_for(d, rim_args), with_fault("short:2:12"));
  EXPECT_EQ(r.exit_code, 3) << r;
  EXPECT_EQ(log_in(d), msg_write_ship) << r;
  universe wrapped = u;
  wrap_slot(wrapped, 2, {1000, 2000});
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

}  // namespace
