// The file access that rimwrap's run rests on, tested directly.
#include "disk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "test_util.h"

namespace {

TEST(FindDataFile, PrefersTheLowerCaseName) {
  temp_dir d;
  write_file(d / "ship.hst", {1});
  write_file(d / "SHIP.HST", {2});
  EXPECT_EQ(find_data_file(d.path, "ship.hst"), d / "ship.hst");
}

TEST(FindDataFile, UsesTheOneEntryThatDiffersOnlyInCase) {
  temp_dir d;
  write_file(d / "SHIP.HST", {2});
  write_file(d / "ShipXY.Hst", {3});
  EXPECT_EQ(find_data_file(d.path, "ship.hst"), d / "SHIP.HST");
  EXPECT_EQ(find_data_file(d.path, "shipxy.hst"), d / "ShipXY.Hst");
}

TEST(FindDataFile, FallsBackToTheLowerCaseName) {
  temp_dir d;
  EXPECT_EQ(find_data_file(d.path, "ship.hst"), d / "ship.hst") << "no entry";
  write_file(d / "SHIP.HST", {1});
  write_file(d / "Ship.hst", {2});
  EXPECT_EQ(find_data_file(d.path, "ship.hst"), d / "ship.hst") << "two entries";
  EXPECT_EQ(find_data_file(d / "missing", "ship.hst"), d / "missing/ship.hst");
  write_file(d / "ship.hst.bak", {3});
  EXPECT_EQ(find_data_file(d.path, "ship.hs"), d / "ship.hs") << "a prefix is no match";
}

// Binds a Unix socket at `path`; -1 when the system refuses.
int bind_socket(const std::string& path) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (s < 0 || path.size() >= sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

TEST(DiskOpenUpdate, RefusesWhatCannotBeUpdatedInPlace) {
  temp_dir d;
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((d / "directory").c_str(), 0755), 0);
  const int s = bind_socket(d / "socket");
  ASSERT_GE(s, 0);
  for (const char* name : {"fifo", "directory", "socket", "missing"}) {
    disk_file f;
    EXPECT_FALSE(disk_open_update(d / name, f)) << name;
  }
  close(s);
  EXPECT_FALSE(file_exists(d / "missing")) << "an open for update must not create the file";
}

// Reads go on in sequence from the first byte whatever is written between
// them; a write lands at its own offset and the file keeps its length.
TEST(DiskOpenUpdate, ReadsInSequenceAndWritesAtTheOffsetGiven) {
  temp_dir d;
  bytes content(300);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  write_file(d / "f", content);
  disk_file f;
  ASSERT_TRUE(disk_open_update(d / "f", f));
  std::uint8_t got[100];
  ASSERT_EQ(disk_read(f, got, 100), 100);
  EXPECT_EQ(bytes(got, got + 100), bytes(content.begin(), content.begin() + 100));
  const std::uint8_t record[] = {0x0A, 0x0D, 0x1A, 0x00, 0xFF};
  ASSERT_TRUE(disk_write_at(f, 10, record, sizeof record));
  EXPECT_EQ(f.read_offset, 100u);
  ASSERT_EQ(disk_read(f, got, 100), 100);
  EXPECT_EQ(bytes(got, got + 100), bytes(content.begin() + 100, content.begin() + 200));
  ASSERT_EQ(disk_read(f, got, 100), 100);
  EXPECT_EQ(disk_read(f, got, 100), 0) << "the end of the file";
  disk_close(f);
  std::copy(std::begin(record), std::end(record), content.begin() + 10);
  EXPECT_EQ(first_difference(content, read_file(d / "f")), "");
}

TEST(DiskOpenUpdate, DevicesOpenLikeFiles) {
  disk_file f;
  if (!disk_open_update("/dev/full", f)) GTEST_SKIP() << "skipped: /dev/full cannot be opened here";
  std::uint8_t got[16];
  EXPECT_EQ(disk_read(f, got, sizeof got), 16) << "/dev/full reads as zeros";
  const std::uint8_t record[8] = {};
  EXPECT_FALSE(disk_write_at(f, 0, record, sizeof record)) << "/dev/full takes no write";
  disk_close(f);
}

TEST(DiskOpenLog, AFifoWithoutReaderIsRefusedAtOnce) {
  temp_dir d;
  ASSERT_EQ(mkfifo((d / "log").c_str(), 0644), 0);
  EXPECT_EQ(disk_open_log(d / "log"), nullptr);
}

TEST(DiskOpenLog, CreatesOrEmptiesTheLog) {
  temp_dir d;
  write_file(d / "old", bytes(100, 'x'));
  for (const char* name : {"old", "new"}) {
    std::FILE* log = disk_open_log(d / name);
    ASSERT_NE(log, nullptr) << name;
    std::fputs("a\nb", log);
    std::fclose(log);
    EXPECT_EQ(as_text(read_file(d / name)), "a\nb") << name;
  }
}

TEST(DiskMakeDirectory, MakesOneOrFindsOne) {
  temp_dir d;
  std::string why;
  EXPECT_TRUE(disk_make_directory(d / "new", why)) << why;
  EXPECT_TRUE(disk_make_directory(d / "new", why)) << "already there: " << why;
  EXPECT_FALSE(disk_make_directory(d / "missing/new", why));
  EXPECT_NE(why, "");
  EXPECT_TRUE(disk_entry_exists(d / "new"));
  ASSERT_EQ(symlink((d / "nowhere").c_str(), (d / "dangling").c_str()), 0);
  EXPECT_TRUE(disk_entry_exists(d / "dangling")) << "a link to nothing is an entry";
  EXPECT_FALSE(disk_entry_exists(d / "nowhere"));
}

}  // namespace
