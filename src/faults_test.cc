// Real faults from the system: a device that is full in the middle of a
// run, and ship files that may not be written. These need root (a mount, an
// immutable attribute); where the machine refuses, the test says it skipped.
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
  bytes ship_expected = ship_file;
  bytes xy_expected = u.shipxy_file();
  for (const int slot : {1, 38, 421}) {
    std::uint8_t* s =
        ship_expected.data() + ship_header_size + static_cast<std::size_t>(slot - 1) * ship_size;
    store_i16(s + 7, 0);
    store_i16(s + 9, 0);
    store_i16(s + 11, 0);
    store_i16(s + 13, 1000);
    store_i16(s + 15, 2000);
    store_i16(xy_expected.data() + static_cast<std::size_t>(slot - 1) * shipxy_size, 1000);
  }
  store_i16(xy_expected.data() + 421 * shipxy_size, fin422.x);  // written before its ship record
  store_i16(xy_expected.data() + 421 * shipxy_size + 2, fin422.y);
  EXPECT_EQ(first_difference(ship_expected, read_file(fs.path + "/ship.hst")), "") << "ship.hst";
  EXPECT_EQ(first_difference(xy_expected, read_file(fs.path + "/shipxy.hst")), "") << "shipxy.hst";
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

}  // namespace
