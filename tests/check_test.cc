// rimview check on directories broken in each way the machine can make:
// each case asserts the finding's line and the exit code, and then runs
// rimwrap on the same directory, whose outcome must agree with the
// verdict: a clean check, a clean run; a problem, a failed run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "test_util.h"

namespace {

// What rimwrap does on the directory after the check: it runs cleanly, it
// fails, or it is not run (it would wait on a lock, the outcome depends on
// the file system, or the check stops what rimwrap would take).
enum class then_rimwrap { clean, fails, not_run };

struct broken_case {
  const char* name;
  // Breaks the game in `game`; returns why the machine cannot, or "".
  std::function<std::string(const std::string& game)> breaks;
  int code;
  std::string line;  // expected in the output, "GAME" standing for the path
  then_rimwrap rimwrap;
  bool as_second_user = false;
  std::vector<std::string> rim = {"2000", "2000", "1000"};
};

// Sets a chattr attribute (FS_APPEND_FL, FS_IMMUTABLE_FL) on a file or a
// directory; returns why the machine cannot, or "".
std::string set_attribute(const std::string& path, int flag) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  const bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags |= flag, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  const std::string why =
      ok ? "" : std::string("this file system or user takes no chattr attribute: ") + std::strerror(errno);
  if (fd >= 0) close(fd);
  return why;
}

// Clears every chattr attribute below `path`, so that the test's directory
// can be removed.
void clear_attributes(const std::string& path) {
  std::error_code ignored;
  std::vector<std::string> all = {path};
  for (const auto& e : std::filesystem::recursive_directory_iterator(path, ignored)) all.push_back(e.path());
  for (const std::string& p : all) {
    const int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
      flags &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  }
}

// Puts the real path in place of every GAME, as the table is built before any test directory
// exists.
std::string with_game(std::string text, const std::string& game) {
  for (std::size_t at; (at = text.find("GAME")) != std::string::npos;) text.replace(at, 4, game);
  return text;
}

// The sample game's first ship beyond the rim is in slot 12; a record's
// x and y are at its bytes 4 to 7 (records.h).
constexpr std::size_t ship_at(int slot) { return 2 + static_cast<std::size_t>(slot - 1) * 107; }

// Overwrites bytes without changing the file's length; the range from at must lie wholly inside
// the file.
void replace_bytes(const std::string& path, std::size_t at, const bytes& with) {
  bytes b = read_file(path);
  std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  write_file(path, b);
}

// Giving a file to another user takes root. The answer follows the convention of breaks: empty to
// go on, otherwise the reason to skip.
std::string needs_root() { return geteuid() == 0 ? "" : "needs root for a second user's files"; }

const std::vector<broken_case>& cases() {
  static const std::vector<broken_case> all = {
      {"a clean game", [](const std::string&) { return std::string(); }, 0,
       "rimwrap would run cleanly on GAME", then_rimwrap::clean},
      {"no such directory",
       [](const std::string& g) { return std::filesystem::remove_all(g), std::string(); }, 1,
       "problem: GAME: no such directory", then_rimwrap::fails},
      {"a file as the directory",
       [](const std::string& g) {
         std::filesystem::remove_all(g);
         write_file(g, bytes(10, 'x'));
         return std::string();
       },
       1, "problem: GAME: not a directory", then_rimwrap::fails},
      {"the log a symbolic link",
       [](const std::string& g) { return symlink("ship.hst", (g + "/rimwrap.log").c_str()), std::string(); },
       1, "problem: GAME/rimwrap.log: a symbolic link", then_rimwrap::fails},
      {"the log a directory",
       [](const std::string& g) { return mkdir((g + "/rimwrap.log").c_str(), 0755), std::string(); }, 1,
       "problem: GAME/rimwrap.log: a directory, not a file", then_rimwrap::fails},
      {"the log a named pipe",
       [](const std::string& g) { return mkfifo((g + "/rimwrap.log").c_str(), 0644), std::string(); }, 1,
       "problem: GAME/rimwrap.log: a named pipe, socket or device", then_rimwrap::fails},
      {"the log with two hard links",
       [](const std::string& g) {
         write_file(g + "/rimwrap.log", {});
         return link((g + "/rimwrap.log").c_str(), (g + "/old.log").c_str()), std::string();
       },
       1, "problem: GAME/rimwrap.log: a file with more than one hard link", then_rimwrap::fails},
      {"ship.hst missing",
       [](const std::string& g) { return unlink((g + "/ship.hst").c_str()), std::string(); }, 1,
       "problem: GAME/ship.hst: missing: rimwrap says \"Cannot found ship.hst file!\"", then_rimwrap::fails},
      {"ship.hst in two cases",
       [](const std::string& g) {
         rename((g + "/ship.hst").c_str(), (g + "/SHIP.HST").c_str());
         write_file(g + "/Ship.hst", read_file(g + "/SHIP.HST"));
         return std::string();
       },
       1, "problem: GAME/ship.hst: several files whose names differ only in case (", then_rimwrap::fails},
      {"shipxy.hst a named pipe",
       [](const std::string& g) {
         unlink((g + "/shipxy.hst").c_str());
         return mkfifo((g + "/shipxy.hst").c_str(), 0644), std::string();
       },
       1, "problem: GAME/shipxy.hst: a named pipe, socket or device, not a regular file",
       then_rimwrap::fails},
      {"ship.hst a symbolic link to a device",
       [](const std::string& g) {
         unlink((g + "/ship.hst").c_str());
         return symlink("/dev/null", (g + "/ship.hst").c_str()), std::string();
       },
       1, "problem: GAME/ship.hst: a symbolic link, which is never followed: rimwrap refuses it",
       then_rimwrap::fails},
      {"shipxy.hst the same file as ship.hst",
       [](const std::string& g) {
         unlink((g + "/shipxy.hst").c_str());
         return link((g + "/ship.hst").c_str(), (g + "/shipxy.hst").c_str()), std::string();
       },
       1, "problem: GAME/ship.hst: a file with more than one hard link", then_rimwrap::fails},
      {"a backup made with cp -al beside the game",
       [](const std::string& g) {
         const std::string backup = g + ".bak";
         mkdir(backup.c_str(), 0755);
         link((g + "/ship.hst").c_str(), (backup + "/ship.hst").c_str());
         return link((g + "/shipxy.hst").c_str(), (backup + "/shipxy.hst").c_str()), std::string();
       },
       1,
       "problem: GAME/ship.hst: a file with more than one hard link: a hard-linked copy, such as a backup "
       "made "
       "with cp -al, would change with it: rimwrap refuses it; make it a file of its own",
       then_rimwrap::fails},
      {"the log append-only",
       [](const std::string& g) {
         write_file(g + "/rimwrap.log", {});
         return set_attribute(g + "/rimwrap.log", FS_APPEND_FL);
       },
       1, "problem: GAME/rimwrap.log: append-only (chattr +a): it cannot be emptied or rewritten in place",
       then_rimwrap::fails},
      {"shipxy.hst append-only",
       [](const std::string& g) { return set_attribute(g + "/shipxy.hst", FS_APPEND_FL); }, 1,
       "problem: GAME/shipxy.hst: append-only (chattr +a)", then_rimwrap::fails},
      {"ship.hst immutable",
       [](const std::string& g) { return set_attribute(g + "/ship.hst", FS_IMMUTABLE_FL); }, 1,
       "problem: GAME/ship.hst: immutable (chattr +i): it cannot be changed: rimwrap refuses it; chattr -i "
       "GAME/ship.hst (as root)",
       then_rimwrap::fails},
      {"the directory immutable, with no log",
       [](const std::string& g) { return set_attribute(g, FS_IMMUTABLE_FL); }, 1,
       "problem: GAME: immutable (chattr +i), and rimwrap must create rimwrap.log in it; chattr -i GAME",
       then_rimwrap::fails},
      {"the directory immutable, with last turn's log",
       [](const std::string& g) {
         write_file(g + "/rimwrap.log", {});
         return set_attribute(g, FS_IMMUTABLE_FL);
       },
       0, "rimwrap would run cleanly on GAME", then_rimwrap::clean},
      {"a radius that is not a number",
       [](const std::string&) { return std::string(); },
       1,
       "problem: the rim: bad RADIUS '1,000': expected a whole number from -32768 to 32767; rimwrap refuses "
       "it",
       then_rimwrap::fails,
       false,
       {"2000", "2000", "1,000"}},
      // rimwrap runs cleanly and moves nobody (Numbers.RimArgumentsAsTyped).
      {"a negative radius",
       [](const std::string&) { return std::string(); },
       1,
       "problem: the rim: a negative radius (-5): rimwrap takes it and moves no ship",
       then_rimwrap::not_run,
       false,
       {"2000", "2000", "-5"}},
      {"ship.hst with a short last record",
       [](const std::string& g) {
         return truncate((g + "/ship.hst").c_str(), static_cast<off_t>(ship_at(400) + 50)), std::string();
       },
       1,
       "problem: GAME/ship.hst: holds 42745 bytes: 399 whole records of 500 and a short last record of 50 of "
       "107 bytes; rimwrap stops at slot 400",
       then_rimwrap::fails},
      {"shipxy.hst short",
       [](const std::string& g) { return truncate((g + "/shipxy.hst").c_str(), 3000), std::string(); }, 1,
       "problem: GAME/shipxy.hst: holds 3000 bytes: 375 whole records of 500; rimwrap stops at slot 376",
       then_rimwrap::fails},
      {"occupied slots beyond the count",
       [](const std::string& g) {
         return replace_bytes(g + "/ship.hst", 0, {10, 0}), std::string();
       },
       0, "warning: GAME/ship.hst: its count says 10, and ", then_rimwrap::clean},
      {"the files disagree on a position",
       [](const std::string& g) {
         return replace_bytes(g + "/shipxy.hst", 0, {1, 0, 2, 0}), std::string();
       },
       0,
       "warning: GAME/shipxy.hst: disagrees with ship.hst on the position of 1 ship (slot 1 at (1568, 1743) "
       "and "
       "(1, 2))",
       then_rimwrap::clean},
      {"a run holding the lock", [](const std::string&) { return std::string(); }, 1,
       "problem: GAME/ship.hst: a run of rimwrap holds it (its lock) right now", then_rimwrap::not_run},
      // As a second user, the owner of the directory and its log.
      {"ship.hst not writable for its user",
       [](const std::string& g) {
         if (std::string why = needs_root(); !why.empty()) return why;
         chown((g + "/shipxy.hst").c_str(), second_user().uid, second_user().gid);
         return std::string();
       },
       1, "problem: GAME/ship.hst: may not be written by this user", then_rimwrap::fails, true},
      {"no log, and the directory not writable for its user",
       [](const std::string& g) {
         if (std::string why = needs_root(); !why.empty()) return why;
         chown(g.c_str(), 0, 0);
         return std::string();
       },
       1, "problem: GAME: may not be written, and rimwrap must create rimwrap.log in it", then_rimwrap::fails,
       true},
      {"the directory not listable for its user",
       [](const std::string& g) {
         if (std::string why = needs_root(); !why.empty()) return why;
         for (const char* f : {"/ship.hst", "/shipxy.hst"})
           chown((g + f).c_str(), second_user().uid, second_user().gid);
         chmod(g.c_str(), 0300);
         return std::string();
       },
       0, "warning: GAME: cannot be listed: Permission denied", then_rimwrap::clean, true},
      // Root over a second user's game, with ship.hst a link to root's file.
      {"ship.hst a symbolic link to another owner's file",
       [](const std::string& g) {
         if (std::string why = needs_root(); !why.empty()) return why;
         const std::string theirs = g + ".roots";
         write_file(theirs, read_file(g + "/ship.hst"));
         unlink((g + "/ship.hst").c_str());
         symlink(theirs.c_str(), (g + "/ship.hst").c_str());
         chown(g.c_str(), second_user().uid, second_user().gid);
         return std::string();
       },
       1, "problem: GAME/ship.hst: a symbolic link, which is never followed", then_rimwrap::fails},
      {"ship.hst a hard link to another owner's file",
       [](const std::string& g) {
         if (std::string why = needs_root(); !why.empty()) return why;
         link((g + "/ship.hst").c_str(), (g + ".roots").c_str());
         chown(g.c_str(), second_user().uid, second_user().gid);
         return std::string();
       },
       1, "problem: GAME/ship.hst: a file with more than one hard link", then_rimwrap::fails},
  };
  return all;
}

TEST(Check, EachBrokenDirectoryHasItsLineAndExitCode) {
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name()
                 << ": Unix links, pipes and owners do not reach Windows";
  std::vector<std::string> skipped;
  for (const broken_case& c : cases()) {
    temp_dir base;
    chmod(base.path.c_str(), 0755);
    const std::string game = base / "game";
    ASSERT_EQ(run_rimview({"sample", game, "--seed", "1"}).exit_code, 0);
    const std::string why = c.breaks(game);
    const bool second = c.as_second_user || c.line.find("another") != std::string::npos;
    if (why.empty() && second && !second_user().unavailable.empty()) {
      skipped.push_back(std::string(c.name) + ": " + second_user().unavailable);
      continue;
    }
    if (!why.empty()) {
      skipped.push_back(std::string(c.name) + ": " + why);
      continue;
    }
    run_options as;
    if (c.as_second_user) {
      as.uid = second_user().uid;
      if (std::filesystem::is_directory(game)) {
        if (c.line.find("may not be written") == std::string::npos)
          chown(game.c_str(), second_user().uid, second_user().gid);
      }
    }
    int held = -1;
    if (c.rimwrap == then_rimwrap::not_run) {
      held = open((game + "/ship.hst").c_str(), O_RDONLY);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    std::vector<std::string> check_args = {"check", game};
    check_args.insert(check_args.end(), c.rim.begin(), c.rim.end());
    const run_result r = run_rimview(check_args, as);
    if (held != -1) close(held);
    EXPECT_EQ(r.exit_code, c.code) << c.name << r;
    EXPECT_NE(r.out.find(with_game(c.line, game)), std::string::npos)
        << c.name << ": expected " << c.line << r;
    EXPECT_EQ(r.err, "") << c.name << r;
    if (c.rimwrap == then_rimwrap::not_run) {
      clear_attributes(base.path);
      continue;
    }
    std::vector<std::string> wrap_args = {game};
    wrap_args.insert(wrap_args.end(), c.rim.begin(), c.rim.end());
    const run_result w = run_rimwrap(wrap_args, as);
    clear_attributes(base.path);
    if (c.rimwrap == then_rimwrap::clean) {
      EXPECT_EQ(w.exit_code, 0) << c.name << ": the check found it clean" << w;
    } else {
      EXPECT_NE(w.exit_code, 0) << c.name << ": the check found a problem" << w;
    }
  }
  if (!skipped.empty()) {
    std::string all;
    for (const std::string& s : skipped) all += "; " + s;
    GTEST_SKIP() << "skipped cases" << all;
  }
}

// A nearly full file system: with last turn's log in place a run rewrites
// in place and its message fits in the log's blocks, so the free space is a
// warning (and the run is clean); without a log, which the run must create,
// a problem.
TEST(Check, AFullFileSystemIsAProblemOnlyWhereARunNeedsRoom) {
  temp_dir d;
  small_tmpfs fs(d / "mnt", "256k");
  if (!fs.mounted) GTEST_SKIP() << "skipped: this machine refuses to mount a small tmpfs";
  const std::string game = fs.path + "/game";
  ASSERT_EQ(run_rimview({"sample", game}).exit_code, 0);
  write_file(game + "/rimwrap.log", bytes(40, 'x'));
  fill_up(fs.path);
  const run_result w = run_rimview({"check", game});
  EXPECT_EQ(w.exit_code, 0) << w;
  EXPECT_NE(w.out.find("warning: " + target_path(game) + ": only "), std::string::npos) << w;
  const run_result run = run_rimwrap(args_for(game));
  EXPECT_EQ(run.exit_code, 0) << "rimwrap runs as the check said" << run;
  ASSERT_EQ(unlink((game + "/rimwrap.log").c_str()), 0);
  fill_up(fs.path);
  const run_result r = run_rimview({"check", game});
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_NE(r.out.find("problem: " + target_path(game) + ": only "), std::string::npos) << r;
  EXPECT_NE(r.out.find(" bytes free on its file system, and rimwrap must create its log; make room"),
            std::string::npos)
      << r;
  // The run's message finds no room in the new log: it reaches standard
  // error instead, as the check warned.
  const run_result full = run_rimwrap(args_for(game));
  EXPECT_EQ(as_text(read_file(game + "/rimwrap.log")), "") << full;
  EXPECT_NE(full.err.find(target_text(msg::done)), std::string::npos) << full;
}

// The backslash trap of Windows' command line: "C:\My Games\nova\" ends in
// a quote and holds the rest of the line. Windows cannot even name such a
// folder (error 123); check explains the trap there, with no POSIX remedy,
// where elsewhere it is merely a folder that is not there.
TEST(Check, AQuoteInTheDirectoryIsTheBackslashTrapOnWindows) {
  temp_dir d;
  const run_result r = run_rimview({"check", d / "My Games\" 2000 2000 1000"});
  EXPECT_EQ(r.exit_code, 1) << r;
  if (target_is_windows()) {
    EXPECT_NE(r.out.find(target_text("a backslash before a closing quote is read as a quote")),
              std::string::npos)
        << r;
    EXPECT_EQ(r.out.find("chmod"), std::string::npos) << r;
  } else {
    EXPECT_NE(r.out.find(": no such directory; "), std::string::npos) << r;
  }
}

// Usage errors are exit code 2, with the command's usage; the help is 0.
TEST(Check, UsageErrorsAreExitCodeTwo) {
  temp_dir d;
  const struct {
    std::vector<std::string> args;
    const char* in_err;
  } cases[] = {
      {{"check"}, "rimview: check needs DIR, and X Y RADIUS for a rim\nusage: rimview check DIR"},
      {{"check", d.path, "1", "2"}, "check needs DIR"},
      {{"check", d.path, "--csv"}, "check takes no"},
      {{"check", d.path, "--frob"}, "unknown option --frob"},
  };
  for (const auto& c : cases) {
    const run_result r = run_rimview(c.args);
    EXPECT_EQ(r.exit_code, 2) << r;
    EXPECT_NE(r.err.find(target_text(c.in_err)), std::string::npos) << r;
    EXPECT_EQ(r.out, "") << r;
  }
  // -h is the help only alone, as rimwrap takes it: a directory "-h" with a
  // rim is checked like any other.
  temp_dir g;
  const std::string dash_h = g / "-h";
  ASSERT_EQ(run_rimview({"sample", "--", dash_h}).exit_code, 0);
  const run_result as_dir = run_rimview({"check", "-h", "2000", "2000", "1000"}, in_dir(g.path));
  EXPECT_EQ(as_dir.exit_code, 0) << as_dir;
  EXPECT_NE(as_dir.out.find("rimwrap would run cleanly on -h"), std::string::npos) << as_dir;
  const run_result alone = run_rimview({"check", "-h"}, in_dir(g.path));
  EXPECT_EQ(alone.exit_code, 0) << alone;
  EXPECT_NE(alone.out.find("rimwrap would run cleanly on -h"), std::string::npos)
      << "a directory of that name" << alone;
  const run_result h = run_rimview({"check", "--help"});
  EXPECT_EQ(h.exit_code, 0) << h;
  EXPECT_EQ(h.out.rfind(target_text("usage: rimview check DIR [X Y RADIUS]\n"), 0), 0u) << h;
}

// ---------------------------------------------------------------------------
// Files that cannot be a game, and games with more than their 500 slots:
// check's finding and exit code, then what rimwrap does on the same files,
// which must be what the finding says it would do.

// `n` bytes of splitmix64 output, the same on every host.
bytes noise(std::size_t n, std::uint64_t seed) {
  bytes b(n);
  for (auto& x : b) {
    std::uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    x = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
  return b;
}

TEST(Check, FilesThatCannotBeAGameAreAProblemAndSayWhatRimwrapWouldDo) {
  const struct {
    const char* name;
    void (*breaks)(const std::string& game);
    int code;
    std::string line;
  } cases[] = {
      {"2 MiB of random bytes as ship.hst",
       [](const std::string& g) { write_file(g + "/ship.hst", noise(2097152, 1)); }, 1,
       "problem: GAME/ship.hst: cannot be a game of this format: it holds 2097152 bytes where the format has "
       "53502, 2043650 after slot 500, and "},
      {"random bytes of the format's length as shipxy.hst",
       [](const std::string& g) { write_file(g + "/shipxy.hst", noise(4000, 2)); }, 1,
       "problem: GAME/shipxy.hst: cannot be a game of this format: "},
      {"a count of 32767",
       [](const std::string& g) {
         replace_bytes(g + "/ship.hst", 0, {0xFF, 0x7F});
       },
       0,
       "warning: GAME/ship.hst: its count says 32767, outside 0 to 500: rimwrap reads the first 500 slots "
       "and "
       "never looks at the count, leaving it as it is"},
      {"a ship.hst 1 MiB longer than its 500 slots",
       [](const std::string& g) {
         bytes b = read_file(g + "/ship.hst");
         const bytes tail = noise(1048576, 3);
         b.insert(b.end(), tail.begin(), tail.end());
         write_file(g + "/ship.hst", b);
       },
       0,
       "warning: GAME/ship.hst: holds 1102078 bytes where the format has 53502, 1048576 after slot 500: "
       "rimwrap reads the first 500 slots and never looks at the bytes after slot 500, leaving them as they "
       "are"},
  };
  for (const auto& c : cases) {
    temp_dir base;
    const std::string game = base / "game";
    ASSERT_EQ(run_rimview({"sample", game, "--seed", "1"}).exit_code, 0);
    c.breaks(game);
    const run_result r = run_rimview({"check", game, "2000", "2000", "1000"});
    EXPECT_EQ(r.exit_code, c.code) << c.name << r;
    // "GAME/" is the game's folder as the target names it, separator and all.
    std::string line = c.line;
    for (std::size_t at; (at = line.find("GAME/")) != std::string::npos;)
      line.replace(at, 5, target_path(game + "/"));
    EXPECT_NE(r.out.find(target_text(line)), std::string::npos) << c.name << ": expected " << c.line << r;
    if (c.code == 1) {
      EXPECT_NE(r.out.find("rimwrap would still run on it"), std::string::npos) << c.name << r;
    }
    // What the finding says rimwrap does: it runs on the first 500 slots,
    // and the count and every byte after slot 500 stay as they were.
    const bytes ship_before = read_file(game + "/ship.hst"), xy_before = read_file(game + "/shipxy.hst");
    const run_result w = run_rimwrap(args_for(game));
    EXPECT_EQ(w.exit_code, 0) << c.name << w;
    const bytes ship_after = read_file(game + "/ship.hst"), xy_after = read_file(game + "/shipxy.hst");
    ASSERT_EQ(ship_after.size(), ship_before.size()) << c.name;
    ASSERT_EQ(xy_after.size(), xy_before.size()) << c.name;
    EXPECT_TRUE(std::equal(ship_before.begin(), ship_before.begin() + 2, ship_after.begin())) << c.name;
    EXPECT_TRUE(std::equal(ship_before.begin() + 53502, ship_before.end(), ship_after.begin() + 53502))
        << c.name;
    EXPECT_TRUE(std::equal(xy_before.begin() + 4000, xy_before.end(), xy_after.begin() + 4000)) << c.name;
  }
}

}  // namespace
