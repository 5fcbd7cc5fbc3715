// The file access that rimwrap's run rests on, tested directly.
#include "disk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "disk_fault.h"
#include "disk_memory.h"
#include "test_game.h"

namespace {

const disk_interface& disk = disk_platform();

std::string find_data_file(const std::string& dir, const char* name) {
  return disk.find_data_file(disk.context, dir, name);
}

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
    EXPECT_FALSE(disk.open_update(disk.context, d / name, f)) << name;
    EXPECT_FALSE(disk.open_read(disk.context, d / name, f)) << name;
  }
  close(s);
  EXPECT_FALSE(file_exists(d / "missing")) << "an open for update must not create the file";
}

// A read starts at the offset the caller gives, wherever the last read or
// write ended; a write lands at its own offset and the file keeps its
// length.
TEST(DiskOpenUpdate, ReadsAndWritesAtTheCallersOffsets) {
  temp_dir d;
  bytes content(300);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  write_file(d / "f", content);
  disk_file f;
  ASSERT_TRUE(disk.open_update(disk.context, d / "f", f));
  std::uint8_t got[100];
  ASSERT_EQ(disk.read_at(disk.context, f, 200, got, 100), 100);
  EXPECT_EQ(bytes(got, got + 100), bytes(content.begin() + 200, content.end()));
  const std::uint8_t record[] = {0x0A, 0x0D, 0x1A, 0x00, 0xFF};
  ASSERT_EQ(disk.write_at(disk.context, f, 10, record, sizeof record), sizeof record);
  ASSERT_EQ(disk.read_at(disk.context, f, 8, got, 10), 10);
  std::copy(std::begin(record), std::end(record), content.begin() + 10);
  EXPECT_EQ(bytes(got, got + 10), bytes(content.begin() + 8, content.begin() + 18));
  ASSERT_EQ(disk.read_at(disk.context, f, 250, got, 100), 50) << "up to the end";
  EXPECT_EQ(disk.read_at(disk.context, f, 300, got, 100), 0) << "the end of the file";
  EXPECT_TRUE(disk.close(disk.context, f));
  EXPECT_EQ(first_difference(content, read_file(d / "f")), "");
}

TEST(DiskOpenUpdate, DevicesOpenLikeFiles) {
  disk_file f;
  if (!disk.open_update(disk.context, "/dev/full", f))
    GTEST_SKIP() << "skipped: /dev/full cannot be opened here";
  std::uint8_t got[16];
  EXPECT_EQ(disk.read_at(disk.context, f, 0, got, sizeof got), 16) << "/dev/full reads as zeros";
  const std::uint8_t record[8] = {};
  EXPECT_EQ(disk.write_at(disk.context, f, 0, record, sizeof record), 0u) << "/dev/full takes no write";
  EXPECT_EQ(disk.error_text(disk.context), std::strerror(ENOSPC));
  disk.close(disk.context, f);
}

// The directory of a test, open as a run opens its game directory.
struct open_dir {
  disk_file dir;
  explicit open_dir(const std::string& path) {
    std::vector<disk_link> links;
    EXPECT_TRUE(disk.open_directory(disk.context, path, dir, links)) << disk.error_text(disk.context);
  }
  ~open_dir() {
    if (dir.handle != -1) disk.close(disk.context, dir);
  }
};

TEST(DiskOpenLog, AFifoWithoutReaderIsRefusedAtOnce) {
  temp_dir d;
  ASSERT_EQ(mkfifo((d / "log").c_str(), 0644), 0);
  disk_file f;
  bool created = true;
  open_dir at(d.path);
  EXPECT_FALSE(disk.open_log(disk.context, at.dir, "log", f, created));
}

// The log is opened without being emptied, and says whether it was made;
// truncate() empties it, and the messages then start at its first byte.
TEST(DiskOpenLog, CreatesOrOpensWithoutEmptying) {
  temp_dir d;
  write_file(d / "old", bytes(100, 'x'));
  open_dir at(d.path);
  for (const char* name : {"old", "new"}) {
    disk_file log;
    bool created = false;
    ASSERT_TRUE(disk.open_log(disk.context, at.dir, name, log, created)) << name;
    EXPECT_EQ(created, std::string(name) == "new") << name;
    EXPECT_EQ(read_file(d / name).size(), created ? 0u : 100u) << name << ": not emptied by the open";
    ASSERT_TRUE(disk.truncate(disk.context, log, 0)) << name;
    EXPECT_TRUE(disk.write_log(disk.context, log, "a\n"));
    EXPECT_TRUE(disk.write_log(disk.context, log, "b"));
    EXPECT_TRUE(disk.sync(disk.context, log)) << disk.error_text(disk.context);
    EXPECT_TRUE(disk.close_log(disk.context, log));
    EXPECT_EQ(as_text(read_file(d / name)), "a\nb") << name;
  }
}

// Whatever is not a regular file is refused as the log, with a cause, and
// the file it would have led to keeps every byte: a symbolic link (to a
// file, or to nothing, which is not created), a directory. (A second hard
// link is the caller's to refuse, on what examine says: admission.h.)
TEST(DiskOpenLog, RefusesLinksAndWhatIsNotAFileOfItsOwn) {
  temp_dir d;
  write_file(d / "target", bytes(10, 'x'));
  ASSERT_EQ(symlink((d / "target").c_str(), (d / "soft").c_str()), 0);
  ASSERT_EQ(symlink((d / "nothing").c_str(), (d / "dangling").c_str()), 0);
  ASSERT_EQ(link((d / "target").c_str(), (d / "hard").c_str()), 0);
  ASSERT_EQ(mkdir((d / "dir").c_str(), 0755), 0);
  const struct {
    const char* name;
    const char* cause;
  } cases[] = {
      {"soft", "a symbolic link, which is never followed"},
      {"dangling", "a symbolic link, which is never followed"},
      {"dir", "Is a directory"},
  };
  open_dir at(d.path);
  for (const auto& c : cases) {
    disk_file log;
    bool created = false;
    EXPECT_FALSE(disk.open_log(disk.context, at.dir, c.name, log, created)) << c.name;
    EXPECT_EQ(disk.error_text(disk.context), c.cause) << c.name;
    EXPECT_EQ(log.handle, -1) << c.name;
  }
  EXPECT_EQ(read_file(d / "target"), bytes(10, 'x'));
  EXPECT_FALSE(file_exists(d / "nothing"));
}

// Syncs succeed on a file and a directory and fail with a cause on a
// directory that is not there.
TEST(DiskSync, FilesAndDirectories) {
  temp_dir d;
  write_file(d / "file", {1, 2});
  disk_file f;
  ASSERT_TRUE(disk.open_update(disk.context, d / "file", f));
  const std::uint8_t b[] = {7};
  EXPECT_EQ(disk.write_at(disk.context, f, 0, b, 1), 1u);
  EXPECT_TRUE(disk.sync(disk.context, f)) << disk.error_text(disk.context);
  EXPECT_TRUE(disk.close(disk.context, f));
  EXPECT_EQ(read_file(d / "file"), bytes({7, 2}));
  EXPECT_TRUE(disk.sync_directory(disk.context, d.path)) << disk.error_text(disk.context);
  EXPECT_FALSE(disk.sync_directory(disk.context, d / "missing"));
  EXPECT_EQ(disk.error_text(disk.context), std::strerror(ENOENT));
}

// An exclusive lock keeps every other open of the file from a lock of its
// own until it is closed; shared locks go together. Each open is a holder
// of its own, even in one process.
TEST(DiskLock, ExclusiveKeepsOthersOutUntilClosed) {
  temp_dir d;
  write_file(d / "ship.hst", {1});
  disk_file first, second, third;
  ASSERT_TRUE(disk.open_update(disk.context, d / "ship.hst", first));
  ASSERT_TRUE(disk.open_read(disk.context, d / "ship.hst", second));
  ASSERT_TRUE(disk.open_read(disk.context, d / "ship.hst", third));
  using enum disk_lock_result;
  ASSERT_EQ(disk.lock(disk.context, first, true, 0), locked) << disk.error_text(disk.context);
  EXPECT_EQ(disk.lock(disk.context, second, false, 50), timed_out);
  EXPECT_EQ(disk.error_text(disk.context), "timed out waiting for another run holding a lock on it");
  EXPECT_EQ(disk.lock(disk.context, second, true, 0), timed_out);
  EXPECT_TRUE(disk.close(disk.context, first));
  EXPECT_EQ(disk.lock(disk.context, second, false, 0), locked) << "free once its holder is closed";
  EXPECT_EQ(disk.lock(disk.context, third, false, 0), locked) << "shared with another shared lock";
  disk_file fourth;
  ASSERT_TRUE(disk.open_update(disk.context, d / "ship.hst", fourth));
  EXPECT_EQ(disk.lock(disk.context, fourth, true, 20), timed_out) << "no exclusive lock beside shared ones";
  for (disk_file* f : {&second, &third, &fourth}) disk.close(disk.context, *f);
}

// An open file tells its identity, owner and links as its path does.
TEST(DiskExamineOpen, GivesWhatExamineGives) {
  temp_dir d;
  write_file(d / "file", {1});
  ASSERT_EQ(link((d / "file").c_str(), (d / "hard").c_str()), 0);
  disk_file f;
  ASSERT_TRUE(disk.open_read(disk.context, d / "hard", f));
  const disk_entry open = disk.examine_open(disk.context, f);
  const disk_entry path = disk.examine(disk.context, d / "file", true);
  disk.close(disk.context, f);
  EXPECT_EQ(open.kind, disk_kind::file);
  EXPECT_TRUE(open.volume == path.volume && open.index == path.index);
  EXPECT_EQ(open.links, 2u);
  EXPECT_EQ(open.owner, static_cast<std::uint64_t>(geteuid()));
  EXPECT_EQ(disk.user(disk.context), static_cast<std::uint64_t>(geteuid()));
  EXPECT_EQ(open.name, "hard");
}

TEST(DiskMakeDirectory, MakesOneOrFindsOne) {
  temp_dir d;
  EXPECT_TRUE(disk.make_directory(disk.context, d / "new")) << disk.error_text(disk.context);
  EXPECT_TRUE(disk.make_directory(disk.context, d / "new")) << "already there";
  EXPECT_FALSE(disk.make_directory(disk.context, d / "missing/new"));
  EXPECT_EQ(disk.error_text(disk.context), std::strerror(ENOENT));
  write_file(d / "file", {1});
  EXPECT_FALSE(disk.make_directory(disk.context, d / "file")) << "a file of that name is no directory";
  EXPECT_TRUE(disk.entry_exists(disk.context, d / "new"));
  ASSERT_EQ(symlink((d / "nowhere").c_str(), (d / "dangling").c_str()), 0);
  EXPECT_TRUE(disk.entry_exists(disk.context, d / "dangling")) << "a link to nothing is an entry";
  EXPECT_FALSE(disk.entry_exists(disk.context, d / "nowhere"));
}

// Identity decides, not the path: a hard link and another spelling are the
// same file, a copy is not; a link is itself or what it leads to.
TEST(DiskExamine, TellsKindsAndIdentity) {
  temp_dir d;
  write_file(d / "file", {1});
  write_file(d / "copy", {1});
  ASSERT_EQ(link((d / "file").c_str(), (d / "hard").c_str()), 0);
  ASSERT_EQ(symlink("file", (d / "soft").c_str()), 0);
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
  const disk_entry file = disk.examine(disk.context, d / "file", true);
  EXPECT_EQ(file.kind, disk_kind::file);
  for (const std::string& same : {d / "hard", d / "soft", d.path + "/./file", d.path + "//file"}) {
    const disk_entry e = disk.examine(disk.context, same, true);
    EXPECT_EQ(e.kind, disk_kind::file) << same;
    EXPECT_TRUE(e.volume == file.volume && e.index == file.index) << same;
  }
  const disk_entry copy = disk.examine(disk.context, d / "copy", true);
  EXPECT_FALSE(copy.volume == file.volume && copy.index == file.index);
  EXPECT_EQ(disk.examine(disk.context, d / "soft", false).kind, disk_kind::link);
  EXPECT_EQ(disk.examine(disk.context, d / "fifo", true).kind, disk_kind::other) << "and never waited on";
  EXPECT_EQ(disk.examine(disk.context, d.path, true).kind, disk_kind::directory);
  EXPECT_EQ(disk.examine(disk.context, d / "missing", true).kind, disk_kind::missing);
  EXPECT_EQ(disk.examine(disk.context, d / "file/below", true).kind, disk_kind::missing);
}

// A new file never takes the place of an entry, a link to nothing included;
// a rename without replacing leaves an existing target alone.
TEST(DiskCreateNew, NeverOverAnEntryAndRenamesAsAsked) {
  temp_dir d;
  write_file(d / "old", {1, 2});
  ASSERT_EQ(symlink((d / "nowhere").c_str(), (d / "dangling").c_str()), 0);
  for (const char* name : {"old", "dangling"}) {
    disk_file f;
    EXPECT_FALSE(disk.create_new(disk.context, d / name, f)) << name;
  }
  EXPECT_FALSE(file_exists(d / "nowhere")) << "the link was followed";
  disk_file f;
  ASSERT_TRUE(disk.create_new(disk.context, d / "new", f));
  const std::uint8_t b[] = {7, 8, 9};
  EXPECT_EQ(disk.write_at(disk.context, f, 0, b, 3), 3u);
  EXPECT_TRUE(disk.close(disk.context, f));
  EXPECT_FALSE(disk.rename(disk.context, d / "new", d / "old", false));
  EXPECT_EQ(read_file(d / "old"), bytes({1, 2}));
  EXPECT_TRUE(disk.rename(disk.context, d / "new", d / "dangling", true));
  EXPECT_EQ(read_file(d / "dangling"), bytes({7, 8, 9}));
  EXPECT_EQ(disk.examine(disk.context, d / "dangling", false).kind, disk_kind::file)
      << "the link is replaced";
  EXPECT_FALSE(file_exists(d / "new"));
  EXPECT_TRUE(disk.remove(disk.context, d / "dangling"));
  EXPECT_FALSE(file_exists(d / "dangling"));
}

// The file system in memory behaves as the real one does for everything
// the programs ask of it.
TEST(MemoryDisk, FilesDirectoriesAndCaseBlindLookup) {
  memory_disk m;
  m.files["game/SHIP.HST"] = {1, 2, 3, 4};
  m.files["game/shipxy.hst"] = {5};
  m.files["game/sub/x"] = {};
  const disk_interface mem = memory_disk_interface(m);
  EXPECT_EQ(mem.find_data_file(mem.context, "game", "ship.hst"), "game/SHIP.HST");
  EXPECT_EQ(mem.find_data_file(mem.context, "game", "shipxy.hst"), "game/shipxy.hst");
  EXPECT_EQ(mem.find_data_file(mem.context, "game", "rimwrap.log"), "game/rimwrap.log");
  EXPECT_EQ(mem.examine(mem.context, "game", true).kind, disk_kind::directory);
  EXPECT_EQ(mem.examine(mem.context, "gam", true).kind, disk_kind::missing);
  std::vector<std::string> names;
  ASSERT_TRUE(mem.list_directory(mem.context, "game", names));
  EXPECT_EQ(names, (std::vector<std::string>{"SHIP.HST", "shipxy.hst", "sub"}));

  disk_file f;
  EXPECT_FALSE(mem.open_update(mem.context, "game/missing", f));
  EXPECT_FALSE(mem.open_read(mem.context, "game", f)) << "a directory";
  ASSERT_TRUE(mem.open_update(mem.context, "game/SHIP.HST", f));
  std::uint8_t got[8];
  EXPECT_EQ(mem.read_at(mem.context, f, 1, got, 8), 3);
  EXPECT_EQ(mem.read_at(mem.context, f, 4, got, 8), 0);
  const std::uint8_t b[] = {9, 9};
  EXPECT_EQ(mem.write_at(mem.context, f, 2, b, 2), 2u);
  EXPECT_TRUE(mem.close(mem.context, f));
  EXPECT_EQ(m.files["game/SHIP.HST"], bytes({1, 2, 9, 9}));

  m.files["game/rimwrap.log"] = bytes(50, 'x');
  bool created = true;
  disk_file game, nowhere;
  std::vector<disk_link> links;
  ASSERT_TRUE(mem.open_directory(mem.context, "game", game, links));
  EXPECT_FALSE(mem.open_directory(mem.context, "nowhere", nowhere, links));
  ASSERT_TRUE(mem.open_log(mem.context, game, "rimwrap.log", f, created));
  EXPECT_FALSE(created);
  EXPECT_EQ(m.files["game/rimwrap.log"].size(), 50u) << "not emptied by the open";
  EXPECT_TRUE(mem.truncate(mem.context, f, 0));
  EXPECT_TRUE(mem.write_log(mem.context, f, "a\n"));
  EXPECT_TRUE(mem.close_log(mem.context, f));
  EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), "a\n");
  ASSERT_TRUE(mem.open_log(mem.context, game, "new.log", f, created));
  EXPECT_TRUE(created);
  EXPECT_TRUE(mem.sync(mem.context, f) && mem.sync_directory(mem.context, "game") &&
              mem.lock(mem.context, f, true, 0) == disk_lock_result::locked);

  EXPECT_FALSE(mem.create_new(mem.context, "game/shipxy.hst", f));
  ASSERT_TRUE(mem.create_new(mem.context, "game/new", f));
  EXPECT_FALSE(mem.rename(mem.context, "game/new", "game/shipxy.hst", false));
  EXPECT_TRUE(mem.rename(mem.context, "game/new", "game/shipxy.hst", true));
  EXPECT_EQ(m.files["game/shipxy.hst"], bytes{});
  EXPECT_EQ(m.files.count("game/new"), 0u);
}

// The free space of a directory's file system: a real directory's is within
// the size of its file system, a missing one's is not known and says why;
// a memory disk answers what it is given, and nothing by default.
TEST(DiskFreeSpace, OnTheDiskAndInMemory) {
  temp_dir d;
  std::uint64_t bytes = 0;
  ASSERT_TRUE(disk.free_space(disk.context, d.path, bytes)) << disk.error_text(disk.context);
  struct statvfs s;
  ASSERT_EQ(statvfs(d.path.c_str(), &s), 0);
  EXPECT_LE(bytes, static_cast<std::uint64_t>(s.f_blocks) * s.f_frsize);
  EXPECT_FALSE(disk.free_space(disk.context, d / "missing", bytes));
  EXPECT_EQ(disk.error_text(disk.context), std::strerror(ENOENT));

  memory_disk m;
  const disk_interface mem = memory_disk_interface(m);
  EXPECT_FALSE(mem.free_space(mem.context, "game", bytes));
  EXPECT_EQ(mem.error_text(mem.context), "the free space is not known");
  m.free_bytes = 1234;
  bytes = 0;
  EXPECT_TRUE(mem.free_space(mem.context, "game", bytes));
  EXPECT_EQ(bytes, 1234u);
}

// Each table keeps the reason for its own last failure: a failure on one
// memory disk leaves another's reason as it was.
TEST(DiskLastError, KeptWithItsTable) {
  memory_disk a, b;
  b.files["game/x"] = {};
  const disk_interface da = memory_disk_interface(a);
  const disk_interface db = memory_disk_interface(b);
  disk_file f;
  EXPECT_FALSE(da.open_update(da.context, "game/missing", f));
  EXPECT_FALSE(db.make_directory(db.context, "game/x"));
  EXPECT_EQ(da.error_text(da.context), "No such file or directory");
  EXPECT_EQ(db.error_text(db.context), "Not a directory");
}

// A table above another forwards every function it does not change, with
// the lower table's context: the fault table with no fault reads, writes,
// finds, answers the free space and reports failures as the memory disk
// below it does, and its own fault still applies.
TEST(DiskLayer, ForwardsWhatItDoesNotChange) {
  memory_disk m;
  m.files["game/ship.hst"] = {1, 2, 3};
  m.free_bytes = 77;
  const disk_interface below = memory_disk_interface(m);
  fault_plan plan;
  ASSERT_TRUE(parse_fault_plan("eio:2", plan));
  const disk_interface up = fault_disk_interface(below, plan);
  EXPECT_EQ(up.find_data_file(up.context, "game", "SHIP.HST"), "game/ship.hst");
  std::uint64_t space = 0;
  EXPECT_TRUE(up.free_space(up.context, "game", space));
  EXPECT_EQ(space, 77u);
  disk_file f;
  EXPECT_FALSE(up.open_read(up.context, "game/none", f));
  EXPECT_EQ(up.error_text(up.context), "No such file or directory");
  ASSERT_TRUE(up.open_update(up.context, "game/ship.hst", f));
  const std::uint8_t nine[] = {9};
  EXPECT_EQ(up.write_at(up.context, f, 0, nine, 1), 1u);
  EXPECT_EQ(up.write_at(up.context, f, 1, nine, 1), 0u) << "the second write fails";
  std::uint8_t got[3];
  EXPECT_EQ(up.read_at(up.context, f, 0, got, 3), 3);
  EXPECT_EQ(bytes(got, got + 3), bytes({9, 2, 3}));
  EXPECT_TRUE(up.close(up.context, f));
}

}  // namespace
