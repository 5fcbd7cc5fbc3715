// rimview's outputs: a map never replaces a file of any game and fails
// closed, a picture is replaced whole or not at all, standard output errors
// are reported, a game is read only while no writer holds its lock, and a
// sample game is written whole or not at all. Real faults where the machine
// allows them: a second process holding a lock, a second user and a
// search-only directory, a full tmpfs, /dev/full, a FIFO, closed
// descriptors, and under Wine the same game through two drive letters.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "test_util.h"

namespace {

// A game in `dir`, with a log; its files are read back by snapshot().
void make_game(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  universe u;
  u.place(1, 3100, 2000);
  u.write_to(dir);
  write_file(dir + "/rimwrap.log", bytes{'l', 'o', 'g', '\n'});
}

std::map<std::string, bytes> snapshot(const std::string& dir) {
  std::map<std::string, bytes> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}

std::vector<std::string> map_args(const std::string& dir, const std::string& out) {
  return {"map", dir, "2000", "2000", "1000", "-o", out};
}

// One line on standard error that starts as given, exit code 1, nothing on
// standard output.
void expect_refused(const run_result& r, const std::string& start, const std::string& what) {
  EXPECT_EQ(r.exit_code, 1) << what << r;
  EXPECT_EQ(r.out, "") << what << r;
  EXPECT_EQ(r.err.rfind(start, 0), 0u) << what << r;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << r;
}

// A second process that holds a flock on `path`, exclusive or shared, as a
// run of rimwrap holds one on ship.hst, for `seconds` or until it is ended.
// `held` is false when it could not take it.
struct lock_holder {
  lock_holder(const std::string& path, bool exclusive, unsigned seconds) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      const int fd = open(path.c_str(), O_RDONLY);
      const char ok = fd >= 0 && flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      sleep(seconds);
      _exit(0);
    }
    close(ready[1]);
    char answer = 'n';
    held = pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~lock_holder() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  lock_holder(const lock_holder&) = delete;
  lock_holder& operator=(const lock_holder&) = delete;
  pid_t pid = -1;
  bool held = false;
};

// rimview reads a game under a shared lock on ship.hst: while another
// process holds it exclusively (a run of rimwrap), list and map wait a few
// seconds, then give up with one line and exit code 2, writing nothing; a
// lock let go meanwhile lets them read; a shared lock of another reader
// does not stop them.
TEST(Reading, WaitsForAWriterOfTheGameThenGivesUp) {
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": a Linux flock does not lock a file for Windows";
  hang_guard guard(120);
  temp_dir d;
  make_game(d / "game");
  const run_result clean = run_rimview({"list", d / "game"});
  ASSERT_EQ(clean.exit_code, 0) << clean;
  {
    lock_holder writer(d / "game/ship.hst", true, 60);
    ASSERT_TRUE(writer.held);
    for (const auto& args :
         {std::vector<std::string>{"list", d / "game"}, map_args(d / "game", d / "m.svg")}) {
      const run_result r = run_rimview(args);
      EXPECT_EQ(r.exit_code, 2) << r;
      EXPECT_EQ(r.out, "") << r;
      EXPECT_EQ(r.err,
                target_text("rimview: " + target_path(d / "game/ship.hst") +
                            ": cannot be locked for reading: timed out waiting for another run holding a "
                            "lock on it\n"))
          << r;
    }
    EXPECT_FALSE(file_exists(d / "m.svg"));
  }
  {
    lock_holder writer(d / "game/ship.hst", true, 1);
    ASSERT_TRUE(writer.held);
    const run_result r = run_rimview({"list", d / "game"});
    EXPECT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(r.out, clean.out) << r;
  }
  lock_holder reader(d / "game/ship.hst", false, 60);
  ASSERT_TRUE(reader.held);
  const run_result r = run_rimview(map_args(d / "game", d / "m.svg"));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_TRUE(file_exists(d / "m.svg"));
}

// A real run of rimwrap held half way, between the position record and the
// ship record of the slot it wraps, holding its lock: rimview waits for it;
// when the run goes on within the wait, rimview shows the game the run left,
// and when it does not, rimview gives up with the lock's message, never
// showing the half-written game. On every build: rimwrap's lock is the one
// the platform's rimview waits for.
TEST(Reading, NeverShowsAGameHalfWayThroughARun) {
  if (!faulty_unavailable().empty()) GTEST_SKIP() << "skipped: " << faulty_unavailable();
  hang_guard guard(120);
  for (const bool lets_go : {true, false}) {
    temp_dir d;
    make_game(d / "game");
    run_result held;
    std::thread run([&] {
      held = run_rimwrap(args_for(d / "game", {"2000", "2000", "1000"}),
                         with_fault(lets_go ? "hold:2:1500" : "hold:2:7000"));
    });
    const bool holds = log_emptied(d / "game");
    const run_result r = holds ? run_rimview({"list", d / "game"}) : run_result{};
    run.join();
    ASSERT_TRUE(holds) << "the held run never emptied its log" << held;
    ASSERT_EQ(held.exit_code, 0) << held;
    if (lets_go) {
      const run_result after = run_rimview({"list", d / "game"});
      EXPECT_EQ(r.exit_code, 0) << r;
      EXPECT_EQ(r.out, after.out) << "not the game the run left" << r;
    } else {
      EXPECT_EQ(r.exit_code, 2) << r;
      EXPECT_EQ(r.out, "") << r;
      EXPECT_NE(r.err.find("cannot be locked for reading"), std::string::npos) << r;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r;
    }
  }
}

// A FIFO without a writer in place of a ship file: list and map refuse it at
// once, as unreadable data, instead of waiting for ever on the read.
TEST(Reading, AFifoAsAShipFileIsRefusedNotWaitedOn) {
  const hang_guard guard(120);
  for (const char* name : {"ship.hst", "shipxy.hst"}) {
    temp_dir d;
    make_game(d / "game");
    unlink((d / "game/" + std::string(name)).c_str());
    ASSERT_EQ(mkfifo((d / "game/" + std::string(name)).c_str(), 0644), 0);
    for (const auto& args :
         {std::vector<std::string>{"list", d / "game"}, map_args(d / "game", d / "map.svg")}) {
      const run_result r = run_rimview(args);
      EXPECT_EQ(r.exit_code, 2) << name << r;
      EXPECT_EQ(r.err.rfind("rimview: ", 0), 0u) << name << r;
      EXPECT_NE(r.err.find(name), std::string::npos) << name << r;
      EXPECT_EQ(r.out, "") << name << r;
    }
    EXPECT_FALSE(file_exists(d / "map.svg")) << name;
  }
}

// Targets that are no plain file are refused at once, never waited on or
// written: a FIFO without a reader, a device, a directory. Another game's
// files are refused by their names wherever they are.
TEST(MapOutput, RefusesTargetsThatAreNoPictureFile) {
  temp_dir base;
  make_game(base / "game");
  make_game(base / "other");
  ASSERT_EQ(mkfifo((base / "fifo.svg").c_str(), 0644), 0);
  mkdir((base / "dir.svg").c_str(), 0755);
  const struct {
    const char* what;
    std::string out;
  } cases[] = {
      {"a FIFO without a reader", base / "fifo.svg"},
      {"a directory", base / "dir.svg"},
      {"a directory by a trailing separator", base / "dir.svg/"},
      {"another game's ship file", base / "other/ship.hst"},
      {"another game's position file in upper case", base / "other/SHIPXY.HST"},
      {"another game's log", base / "other/rimwrap.log"},
      {"a ship file yet to be made", base / "nowhere/Ship.Hst"},
  };
  const auto game_before = snapshot(base / "game");
  const auto other_before = snapshot(base / "other");
  for (const auto& c : cases) {
    const run_result r = run_rimview(map_args(base / "game", c.out));
    expect_refused(r, "rimview: will not write the map over ", c.what);
    EXPECT_EQ(snapshot(base / "game"), game_before) << c.what;
    EXPECT_EQ(snapshot(base / "other"), other_before) << c.what;
  }
  struct stat st;
  EXPECT_TRUE(stat((base / "fifo.svg").c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  if (target_is_windows()) return;  // Wine has no Unix device names
  const run_result r = run_rimview(map_args(base / "game", "/dev/null"));
  expect_refused(r, "rimview: will not write the map over ", "a device");
}

// A picture is written beside the target and renamed over it when whole: an
// old picture is replaced, a link at the target is replaced and what it led
// to is left alone, and no file is left beside it.
TEST(MapOutput, ReplacesAPictureWholeAndALinkNotWhatItLeadsTo) {
  if (target_is_windows()) GTEST_SKIP() << "skipped under " << launcher_name() << ": Wine follows Unix links";
  temp_dir base;
  make_game(base / "game");
  write_file(base / "old.svg", bytes(10, 'x'));
  write_file(base / "elsewhere.txt", bytes(10, 'y'));
  ASSERT_EQ(symlink("elsewhere.txt", (base / "link.svg").c_str()), 0);
  for (const char* name : {"old.svg", "link.svg", "new.svg"}) {
    const run_result r = run_rimview(map_args(base / "game", base / name));
    EXPECT_EQ(r.exit_code, 0) << name << r;
    struct stat st;
    EXPECT_TRUE(lstat((base / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(as_text(read_file(base / name)).rfind("<?xml", 0), 0u) << name;
  }
  EXPECT_EQ(read_file(base / "elsewhere.txt"), bytes(10, 'y')) << "the link was followed";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(base.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere.txt", "game", "link.svg", "new.svg", "old.svg"}));
}

// A second user who may write the game's files but not list its directory
// (mode 311, or 111 where it may not create either): the map over a file of
// the game by another name cannot be told apart from a picture, so it is
// refused; a game file's name is refused by itself; nothing is written.
TEST(MapOutput, ASearchOnlyDirectoryFailsClosed) {
  const test_user& u = second_user();
  if (!u.unavailable.empty()) GTEST_SKIP() << "skipped: " << u.unavailable;
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name()
                 << ": its prefix belongs to root, not to the second user";
  temp_dir base;
  chmod(base.path.c_str(), 0755);
  const std::string game = base / "game";
  make_game(game);
  ASSERT_EQ(link((game + "/ship.hst").c_str(), (game + "/picture.svg").c_str()), 0);
  for (const char* name : {"ship.hst", "shipxy.hst", "rimwrap.log", "picture.svg"}) {
    ASSERT_EQ(chown((game + "/" + name).c_str(), u.uid, u.gid), 0);
    chmod((game + "/" + name).c_str(), 0644);
  }
  ASSERT_EQ(chown(game.c_str(), u.uid, u.gid), 0);
  const auto before = snapshot(game);
  for (const mode_t mode : {0311, 0111}) {
    ASSERT_EQ(chmod(game.c_str(), mode), 0);
    run_options o;
    o.uid = u.uid;
    for (const char* out : {"ship.hst", "SHIP.HST", "picture.svg"}) {
      const std::string what = std::string(out) + " in mode " + std::to_string(mode);
      const run_result r = run_rimview(map_args(game, game + "/" + out), o);
      expect_refused(r, "rimview: will not write the map over ", what);
    }
    const run_result r = run_rimview(map_args(game, game + "/new.svg"), o);
    const std::string what = "a new picture in mode " + std::to_string(mode);
    if (mode == 0311) {
      EXPECT_EQ(r.exit_code, 0) << what << r;
      chmod(game.c_str(), 0755);
      EXPECT_EQ(as_text(read_file(game + "/new.svg")).rfind("<?xml", 0), 0u) << what;
      unlink((game + "/new.svg").c_str());
    } else {
      expect_refused(r, "rimview: cannot write the map: ", what);
    }
    chmod(game.c_str(), 0755);
    EXPECT_EQ(snapshot(game), before) << "mode " << mode;
  }
}

// Standard output that cannot be written: a full device, or closed. One
// line on standard error and a non-zero exit code, for the list and for
// the help text alike.
TEST(StandardOutput, ErrorsAreReported) {
  temp_dir d;
  make_game(d / "game");
  const struct {
    const char* what;
    stream_as out;
    std::vector<std::string> args;
  } cases[] = {
      {"list to /dev/full", stream_as::full, {"list", d / "game"}},
      {"list with a rim as CSV to /dev/full",
       stream_as::full,
       {"list", d / "game", "2000", "2000", "1000", "--csv"}},
      {"help to /dev/full", stream_as::full, {"--help"}},
      {"version to /dev/full", stream_as::full, {"--version"}},
      {"list to a closed descriptor", stream_as::closed, {"list", d / "game"}},
      {"help of map to a closed descriptor", stream_as::closed, {"map", "--help"}},
  };
  for (const auto& c : cases) {
    if (target_is_windows() && c.out == stream_as::full) continue;  // no /dev/full for Windows
    run_options o;
    o.out = c.out;
    const run_result r = run_rimview(c.args, o);
    EXPECT_NE(r.exit_code, 0) << c.what << r;
    EXPECT_EQ(r.err.rfind("rimview: cannot write standard output: ", 0), 0u) << c.what << r;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << r;
  }
}

// A sample game on a disk too small for it (the ship file needs 53,502
// bytes) leaves nothing behind, so that a retry with room succeeds and
// gives the same game as anywhere else.
TEST(SampleOutput, AllOrNothingOnAFullDisk) {
  temp_dir d;
  small_tmpfs fs(d / "mnt", "128k");
  if (!fs.mounted) GTEST_SKIP() << "skipped: mounting a tmpfs is not allowed here";
  const run_result clean = run_rimview({"sample", d / "clean", "--seed", "7"});
  ASSERT_EQ(clean.exit_code, 0) << clean;
  for (const std::size_t room : {0u, 20000u, 60000u, 70000u}) {
    write_file(fs.path + "/filler", bytes(128 * 1024 - room, 0));
    const run_result r = run_rimview({"sample", fs.path + "/game", "--seed", "7"});
    const std::string what = "room for " + std::to_string(room) + " bytes";
    if (r.exit_code == 0) {
      EXPECT_GE(room, 57502u) << what;
      EXPECT_EQ(read_file(fs.path + "/game/ship.hst"), read_file(d / "clean/ship.hst")) << what;
      EXPECT_EQ(read_file(fs.path + "/game/shipxy.hst"), read_file(d / "clean/shipxy.hst")) << what;
      std::filesystem::remove_all(fs.path + "/game");
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << what << r;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << r;
    EXPECT_TRUE(snapshot(fs.path + "/game").empty()) << what << ": a part of a game is left";
    unlink((fs.path + "/filler").c_str());
    const run_result again = run_rimview({"sample", fs.path + "/game", "--seed", "7"});
    EXPECT_EQ(again.exit_code, 0) << what << again;
    EXPECT_EQ(read_file(fs.path + "/game/ship.hst"), read_file(d / "clean/ship.hst")) << what;
    std::filesystem::remove_all(fs.path + "/game");
  }
}

// Under Wine: the game through the drive letter C: and the map's target
// through Z:, where Wine shows the whole Linux file system. The target's
// name is not a game file's; only the identity of the file tells.
TEST(MapOutput, AnotherDriveLetterIsTheSameFile) {
  if (!target_is_windows()) GTEST_SKIP() << "skipped: only a Windows build has drive letters";
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') GTEST_SKIP() << "skipped: WINEPREFIX is not set";
  const std::string drive_c = std::string(prefix) + "/drive_c";
  std::string dir = drive_c + "/rimwrap-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string name = dir.substr(drive_c.size() + 1);
  make_game(dir + "/game");
  ASSERT_EQ(link((dir + "/game/ship.hst").c_str(), (dir + "/game/copy.svg").c_str()), 0);
  const auto before = snapshot(dir + "/game");
  const std::string game_c = "C:\\" + name + "\\game";
  for (const char* out : {"copy.svg", "SHIP.HST", "shipxy.hst"}) {
    const run_result r = run_rimview(map_args(game_c, target_path(dir + "/game/" + out)));
    expect_refused(r, "rimview: will not write the map over ", out);
  }
  EXPECT_EQ(snapshot(dir + "/game"), before);
  // Another game's files by names that Windows takes for theirs: trailing
  // dots and blanks are dropped.
  make_game(dir + "/other");
  const auto other_before = snapshot(dir + "/other");
  for (const char* out : {"ship.hst.", "SHIPXY.HST ", "rimwrap.log. ."}) {
    const run_result r = run_rimview(map_args(game_c, "C:\\" + name + "\\other\\" + out));
    expect_refused(r, "rimview: will not write the map over ", out);
  }
  EXPECT_EQ(snapshot(dir + "/other"), other_before);
  // Nor is a game file made by such a name where there is none yet.
  mkdir((dir + "/empty").c_str(), 0755);
  const run_result r = run_rimview(map_args(game_c, "C:\\" + name + "\\empty\\ship.hst."));
  expect_refused(r, "rimview: will not write the map over ", "a new ship.hst.");
  EXPECT_TRUE(snapshot(dir + "/empty").empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
