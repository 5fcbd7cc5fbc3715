// Power cuts on a real ext4 file system. A game lies on an ext4 image
// mounted through a loop device; at points of a run (rimwrap stopped before
// one of its record writes, or finished) the image is copied as it stands,
// with nothing synced: the copy holds only what the kernel had already
// written to the device, which is what a power cut leaves. Each copy is
// checked and repaired by e2fsck, as after a reboot, and mounted. Then, for
// every state the copy may be in:
//   - a log that ends with the success message means the ship files on the
//     copy are those of a whole run, and a run that returned success has its
//     files on the disk;
//   - rimwrap run again with the same arguments leaves the files of one
//     uninterrupted run and the success message.
// And a copy taken just after `rimview sample` returned holds the whole
// sample game or no part of it. Writeback may flush at any moment, so the
// checks hold for every state, not for one expected state; each point is
// copied at once and once more after the file system's journal has had
// time to commit (it is mounted with commit=1).
//
// Needs root, mkfs.ext4 and e2fsck (e2fsprogs) and a machine that lets
// root mount a loop device; skipped, saying why, where any of them is
// missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "records.h"
#include "test_util.h"

namespace {

// Runs a system program by name.
run_result run_tool(const std::string& name, const std::vector<std::string>& args) {
  return run_program_at(find_program(name), args);
}

// Why this machine cannot run the test, or "".
std::string unavailable() {
  if (geteuid() != 0) return "skipped: mounting a loop device needs root";
  if (!target().launcher.empty() || target_is_windows())
    return "skipped: the power-cut test runs programs of this machine, with no launcher";
  if (!faulty_unavailable().empty()) return "skipped: " + faulty_unavailable();
  for (const char* tool : {"mkfs.ext4", "e2fsck", "mount", "umount", "cp"}) {
    if (find_program(tool).empty()) return std::string("skipped: no ") + tool + " (e2fsprogs, mount)";
  }
  return "";
}

// An ext4 file system in the image file `image`, mounted at `at` through a
// loop device for as long as this lives (mount -o loop detaches the device
// at the unmount). `error` says why it could not be mounted.
struct mounted_image {
  mounted_image(const std::string& image_path, const std::string& at) : image(image_path), path(at) {
    std::filesystem::create_directories(path);
    const run_result r = run_tool("mount", {"-t", "ext4", "-o", "loop,commit=1", image, path});
    mounted = r.exit_code == 0;
    if (!mounted) error = "mount " + image + " refused: " + r.err;
  }
  ~mounted_image() {
    if (mounted) run_tool("umount", {path});
  }
  mounted_image(const mounted_image&) = delete;
  mounted_image& operator=(const mounted_image&) = delete;
  std::string image, path, error;
  bool mounted = false;
};

// A new ext4 image of 32 MiB; "" or why it could not be made.
std::string make_image(const std::string& image) {
  if (truncate(image.c_str(), 0) != 0) {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return "cannot create " + image;
    close(fd);
  }
  if (truncate(image.c_str(), 32 << 20) != 0) return "cannot size " + image;
  const run_result r = run_tool("mkfs.ext4", {"-q", "-F", image});
  return r.exit_code == 0 ? "" : "mkfs.ext4 failed: " + r.err;
}

// The file system of `dir` synced: for the state before a run, never for
// the state a power cut leaves.
void sync_file_system(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0) << dir;
  EXPECT_EQ(syncfs(fd), 0) << dir;
  close(fd);
}

// What a power cut at this moment leaves: the image copied as the device
// holds it, nothing synced, then checked and repaired by e2fsck (exit codes
// 0 and 1: clean or repaired).
void copy_as_after_a_power_cut(const std::string& image, const std::string& copy) {
  std::filesystem::remove(copy);
  const run_result cp = run_tool("cp", {"--sparse=always", image, copy});
  ASSERT_EQ(cp.exit_code, 0) << cp;
  const run_result fsck = run_tool("e2fsck", {"-f", "-p", copy});
  ASSERT_TRUE(fsck.exit_code == 0 || fsck.exit_code == 1) << fsck;
}

const std::vector<std::string> rim_numbers = {"2000", "2000", "1000"};
const std::string seed = "5";

// The sample game and the files of one uninterrupted run on it, made on
// an ordinary directory.
struct clean_run {
  game_files before, after;
  std::size_t writes = 0;
};
clean_run make_clean_run(const temp_dir& d) {
  clean_run c;
  const run_result s = run_rimview({"sample", d / "clean", "--seed", seed});
  EXPECT_EQ(s.exit_code, 0) << s;
  c.before = files_in(d / "clean");
  const run_result w = run_rimwrap(args_for(d / "clean", rim_numbers));
  EXPECT_EQ(w.exit_code, 0) << w;
  c.after = files_in(d / "clean");
  c.writes = model_pass(c.before, coord{2000, 2000, 1000, 0}).writes.size();
  return c;
}

// Ends with the success message.
bool says_done(const std::string& log) {
  return log.size() >= msg_done.size() &&
         log.compare(log.size() - msg_done.size(), msg_done.size(), msg_done) == 0;
}

// rimwrap stopped before record write 1, 2, one in the middle and the last,
// and a run that finished: after each, as after a power cut, a second run
// heals. A run that finished and said so has its files and its message
// on the disk. The game's log before the run says success (a pass without
// changes made it), so a success message on a copy of a stopped run is
// that pass's or this run's: the files must be those before or after, never
// a mixture, which a log emptied only in the cache would hide.
TEST(PowerCut, RimwrapRunAgainHealsAndSuccessMeansTheFilesAreThere) {
  const std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  hang_guard guard(600);
  temp_dir d;
  const clean_run clean = make_clean_run(d);
  ASSERT_GT(clean.writes, 20u);
  const std::string made = make_image(d / "disk.img");
  if (!made.empty()) GTEST_SKIP() << "skipped: " << made;
  mounted_image disk(d / "disk.img", d / "mnt");
  if (!disk.mounted) GTEST_SKIP() << "skipped: " << disk.error;

  const std::vector<std::size_t> stops = {1, 2, clean.writes / 2 + 1, clean.writes, 0};  // 0: not stopped
  int point = 0;
  for (const std::size_t stop : stops) {
    const std::string game = disk.path + "/game" + std::to_string(++point);
    const run_result s = run_rimview({"sample", game, "--seed", seed});
    ASSERT_EQ(s.exit_code, 0) << s;
    const run_result check = run_rimwrap(args_for(game, {"a", "b", "c", "d"}));
    ASSERT_EQ(check.exit_code, 0) << check;
    ASSERT_TRUE(says_done(log_in(game)));
    sync_file_system(disk.path);

    const std::string what =
        stop == 0 ? "a finished run" : "a run stopped before write " + std::to_string(stop);
    const run_result r =
        stop == 0 ? run_rimwrap(args_for(game, rim_numbers))
                  : run_rimwrap(args_for(game, rim_numbers), with_fault("kill:" + std::to_string(stop)));
    if (stop == 0) {
      EXPECT_EQ(r.exit_code, 0) << r;
    } else {
      EXPECT_TRUE(killed_by_fault_hook(r)) << what << r;
    }
    for (const int wait_ms : {0, 1500}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      const std::string when = what + ", copied " + std::to_string(wait_ms) + " ms after";
      copy_as_after_a_power_cut(disk.image, d / "copy.img");
      mounted_image copy(d / "copy.img", d / "copy");
      ASSERT_TRUE(copy.mounted) << copy.error;
      const std::string there = copy.path + "/game" + std::to_string(point);
      const game_files found = files_in(there);
      if (stop == 0) {
        // The run said it succeeded before the power went: it must last.
        EXPECT_EQ(difference(clean.after, found), "") << when << ": the run's success is lost";
        EXPECT_TRUE(says_done(log_in(there))) << when << ": the log lost the success message";
      } else if (says_done(log_in(there))) {
        // The success of the run before, or of this one: the files of one or
        // the other, never a mixture under a success message.
        EXPECT_TRUE(difference(clean.before, found).empty() || difference(clean.after, found).empty())
            << when << ": the log says success over a part of a run: " << difference(clean.after, found);
      }
      const run_result again = run_rimwrap(args_for(there, rim_numbers));
      EXPECT_EQ(again.exit_code, 0) << when << again;
      EXPECT_FILES(there, clean.after, when << ": run again");
      EXPECT_EQ(log_in(there), msg_done) << when;
    }
  }
}

// A run killed before its last record write, or one in the middle, then a
// rerun that finishes and says so, then a power cut at once: the rerun's
// success message must stand over the files of a clean run on the disk,
// though the killed run's writes sat unsynced in the cache and the rerun
// found some ships already on the rim; and a third run heals the copy.
TEST(PowerCut, ARerunAfterAKilledRunIsOnTheDiskWhenItSaysSo) {
  const std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  hang_guard guard(600);
  temp_dir d;
  const clean_run clean = make_clean_run(d);
  const std::string made = make_image(d / "disk.img");
  if (!made.empty()) GTEST_SKIP() << "skipped: " << made;
  mounted_image disk(d / "disk.img", d / "mnt");
  if (!disk.mounted) GTEST_SKIP() << "skipped: " << disk.error;
  int point = 0;
  for (const std::size_t stop : {clean.writes, clean.writes / 2 + 1}) {
    const std::string game = disk.path + "/again" + std::to_string(++point);
    const run_result s = run_rimview({"sample", game, "--seed", seed});
    ASSERT_EQ(s.exit_code, 0) << s;
    sync_file_system(disk.path);
    const std::string what = "killed before write " + std::to_string(stop) + ", run again, then cut";
    const run_result killed =
        run_rimwrap(args_for(game, rim_numbers), with_fault("kill:" + std::to_string(stop)));
    EXPECT_TRUE(killed_by_fault_hook(killed)) << what << killed;
    const run_result rerun = run_rimwrap(args_for(game, rim_numbers));
    ASSERT_EQ(rerun.exit_code, 0) << what << rerun;
    copy_as_after_a_power_cut(disk.image, d / "copy.img");
    mounted_image copy(d / "copy.img", d / "copy");
    ASSERT_TRUE(copy.mounted) << copy.error;
    const std::string there = copy.path + "/again" + std::to_string(point);
    if (says_done(log_in(there))) {
      EXPECT_EQ(difference(clean.after, files_in(there)), "")
          << what << ": success over files not on the disk";
    }
    const run_result third = run_rimwrap(args_for(there, rim_numbers));
    EXPECT_EQ(third.exit_code, 0) << what << third;
    EXPECT_FILES(there, clean.after, what << ": run a third time");
  }
}

// A copy taken as soon as `rimview sample` has returned, and one a moment
// later, holds the whole sample or no file of it: never a ship file cut
// short or empty under its own name.
TEST(PowerCut, SampleIsWholeOrAbsent) {
  const std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  hang_guard guard(300);
  temp_dir d;
  const run_result c = run_rimview({"sample", d / "clean", "--seed", seed});
  ASSERT_EQ(c.exit_code, 0) << c;
  const game_files whole = files_in(d / "clean");
  const std::string made = make_image(d / "disk.img");
  if (!made.empty()) GTEST_SKIP() << "skipped: " << made;
  mounted_image disk(d / "disk.img", d / "mnt");
  if (!disk.mounted) GTEST_SKIP() << "skipped: " << disk.error;

  for (const int wait_ms : {0, 1500}) {
    // The second in a folder that the sample makes, which must last too.
    const std::string name = wait_ms == 0 ? "/sample" : "/games/sample";
    const run_result s = run_rimview({"sample", disk.path + name, "--seed", seed});
    ASSERT_EQ(s.exit_code, 0) << s;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    copy_as_after_a_power_cut(disk.image, d / "copy.img");
    mounted_image copy(d / "copy.img", d / "copy");
    ASSERT_TRUE(copy.mounted) << copy.error;
    const std::string there = copy.path + name;
    const bool ship = file_exists(there + "/ship.hst"), xy = file_exists(there + "/shipxy.hst");
    const std::string when = "copied " + std::to_string(wait_ms) + " ms after the sample";
    if (ship || xy) {
      EXPECT_FILES(there, whole, when << ": a part of a game");
    }
    // rimview said it made the game: its files are durable by then.
    EXPECT_TRUE(ship && xy) << when << ": the game made is gone";
  }
}

}  // namespace
