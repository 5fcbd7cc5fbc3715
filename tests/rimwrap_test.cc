// End-to-end tests: each runs the real rimwrap binary on a data directory of
// its own and compares the exit code, both output streams, the log and every
// byte of both ship files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "admission.h"
#include "records.h"
#include "rim.h"
#include "test_util.h"

namespace {

TEST(Usage, WrongArgumentCountWritesTheUsageMessageToLogAndStderr) {
  for (const std::size_t extra : {0u, 1u, 2u, 5u, 6u, 9u}) {
    temp_dir d;
    write_file(d / "rimwrap.log", bytes(5000, 'x'));
    const run_result r = run_rimwrap(args_for(d, std::vector<std::string>(extra, "1")));
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(r.err, msg_usage) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_EQ(log_in(d), msg_usage) << r;
  }
}

TEST(Usage, NoArgumentsCreatesNoLog) {
  temp_dir d;
  const bool at_root_before = file_exists("/rimwrap.log");
  const run_result r = run_rimwrap({}, in_dir(d.path));
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_EQ(r.err, msg_usage) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_FALSE(file_exists(d / "rimwrap.log")) << "a log in the working directory";
  EXPECT_EQ(file_exists("/rimwrap.log"), at_root_before) << "a log at the root";
}

// --help and --version as the only argument answer on standard output and
// touch no file; with any other arguments around them they are a directory
// or a rim argument of a run.
// An answer that does not reach standard output is a failure: --help and
// --version onto a full device or a closed descriptor exit 1 with the
// cause on standard error.
TEST(Usage, HelpAndVersionOntoAFullOutputFail) {
  if (target_is_windows()) GTEST_SKIP() << "skipped under " << launcher_name() << ": no /dev/full there";
  for (const char* arg : {"--help", "--version"}) {
    for (const stream_as out : {stream_as::full, stream_as::closed}) {
      run_options o;
      o.out = out;
      const run_result r = run_rimwrap({arg}, o);
      EXPECT_EQ(r.exit_code, 1) << arg << r;
      EXPECT_NE(r.err.find("rimwrap: cannot write standard output: "), std::string::npos) << arg << r;
    }
  }
}

TEST(Usage, HelpAndVersionAloneAnswerOnStandardOutput) {
  temp_dir d;
  const run_result help = run_rimwrap({"--help"}, in_dir(d.path));
  EXPECT_EQ(help.exit_code, 0) << help;
  EXPECT_EQ(help.out.rfind(target_text("usage: rimwrap DIR X Y RADIUS\n       rimwrap DIR A B C D\n"), 0), 0u)
      << help;
  EXPECT_EQ(help.err, "") << help;
  const run_result version = run_rimwrap({"--version"}, in_dir(d.path));
  EXPECT_EQ(version.exit_code, 0) << version;
  EXPECT_EQ(version.out, target_text("rimwrap " RIMWRAP_VERSION "\n")) << version;
  EXPECT_EQ(version.err, "") << version;
  EXPECT_TRUE(std::filesystem::is_empty(d.path)) << "--help or --version left a file";

  const std::vector<std::vector<std::string>> runs = {
      {"--help", "2000", "2000", "1000"}, {"--version", "a", "b", "c", "d"}, {"--HELP"}};
  for (const std::vector<std::string>& args : runs) {
    const run_result r = run_rimwrap(args, in_dir(d.path));
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(r.err, msg_log_failed) << r;
    EXPECT_EQ(r.out, "") << r;
  }
  for (const char* word : {"--help", "--version"}) {
    temp_dir game;
    const run_result r = run_rimwrap({game.path, word});
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(r.err, msg_usage) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_EQ(log_in(game), msg_usage) << r;
  }
}

// -h, and /? on Windows, are --help when no directory of that name exists;
// where one does, it is the directory of a run as typed. The help points to
// rimview check and to the manual where the platform has it (the text in
// the Windows zip), and writes the log's path with the platform's separator.
TEST(Usage, ShortHelpIsHelpUnlessADirectoryHasItsName) {
  temp_dir d;
  const std::string help_start = target_text("usage: rimwrap DIR X Y RADIUS\n");
  const std::string log_path = target_is_windows() ? "DIR\\rimwrap.log" : "DIR/rimwrap.log";
  const std::string manual =
      target_is_windows() ? "See doc\\rimwrap.txt beside rimwrap.exe." : "See rimwrap(1).";
  const struct {
    std::string arg;
    bool help;
  } cases[] = {{"-h", true}, {"/?", target_is_windows()}, {"--help", true}, {"-help", false}};
  for (const auto& c : cases) {
    const run_result r = run_rimwrap({c.arg}, in_dir(d.path));
    if (c.help) {
      EXPECT_EQ(r.exit_code, 0) << r;
      EXPECT_EQ(r.out.rfind(help_start, 0), 0u) << r;
      EXPECT_NE(r.out.find(log_path), std::string::npos) << r;
      EXPECT_NE(r.out.find("rimview check DIR"), std::string::npos) << r;
      EXPECT_NE(r.out.find(manual), std::string::npos) << r;
      EXPECT_EQ(r.err, "") << r;
    } else {
      EXPECT_EQ(r.exit_code, 1) << r;
      EXPECT_EQ(r.err, msg_log_failed) << r;
      EXPECT_EQ(r.out, "") << r;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(d.path)) << "help left a file";

  std::filesystem::create_directory(d / "-h");
  const run_result r = run_rimwrap({"-h"}, in_dir(d.path));
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_EQ(r.err, msg_usage) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_EQ(log_in(d / "-h"), msg_usage) << r;
}

// "C:\My Games\orion\" 2000 2000 1000 reaches a Windows program as one
// argument: the backslash before the closing quote makes it a quote, and
// the rest of the line follows it. The log cannot be opened there; a
// second line says why. Elsewhere a quote is a character like any other.
TEST(Usage, AQuoteInTheDirectoryIsExplainedOnWindows) {
  temp_dir d;
  const run_result r = run_rimwrap({d / "My Games\" 2000 2000 1000"});
  EXPECT_EQ(r.exit_code, 1) << r;
  const std::string note =
      "DIR holds a \": a backslash before a closing quote is read as a quote; "
      "leave off the last backslash, as in \"C:\\My Games\\orion\"\n";
  EXPECT_EQ(r.err, msg_log_failed + (target_is_windows() ? target_text(note) : "")) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_TRUE(std::filesystem::is_empty(d.path)) << r;
}

TEST(Log, CannotBeOpenedWhateverTheArgumentCount) {
  temp_dir d;
  mkdir((d / "taken").c_str(), 0755);
  mkdir((d / "taken/rimwrap.log").c_str(), 0755);
  for (const std::string& dir : {d / "missing", d / "taken"}) {
    for (const std::size_t extra : {0u, 3u, 4u}) {
      std::vector<std::string> args = {dir};
      args.insert(args.end(), extra, "1");
      const run_result r = run_rimwrap(args);
      EXPECT_EQ(r.exit_code, 1) << r;
      EXPECT_EQ(r.err, msg_log_failed) << r;
      EXPECT_EQ(r.out, "") << r;
    }
  }
  EXPECT_FALSE(file_exists(d / "missing"));
}

TEST(Log, AnOldLogIsReplaced) {
  temp_dir d;
  universe u;
  u.write_to(d.path);
  write_file(d / "rimwrap.log", bytes(10000, 'x'));
  const run_result r = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(log_in(d), msg_done) << r;
}

// The line on standard error that says why a file was refused, as the
// program under test writes it.
std::string cause_line(const std::string& path, const std::string& why) {
  return target_text("rimwrap: " + target_path(path) + ": " + why + "\n");
}

// A game with a ship to move, another game beside it and a file only root
// may read, all under one directory; what a refused run must leave as it
// was.
struct games_side_by_side {
  temp_dir base;
  std::string game = base / "game", other = base / "other", secret = base / "secret";
  universe u;
  games_side_by_side() {
    u.place(1, 3100, 2000);
    mkdir(game.c_str(), 0755);
    mkdir(other.c_str(), 0755);
    u.write_to(game);
    u.write_to(other);
    write_file(secret, bytes(64, 's'));
    chmod(secret.c_str(), 0600);
  }
  // Empty when no byte changed anywhere but in the log of the game.
  std::string changes() const {
    std::string d = difference(u.files(), files_in(game));
    if (d.empty()) d = difference(u.files(), files_in(other));
    if (d.empty() && read_file(secret) != bytes(64, 's')) d = "the root-only file changed";
    return d;
  }
};

// A log that is a link, symbolic or hard, is refused before a byte of it is
// emptied or written, whatever it leads to: this game's ship.hst, another
// game's, a file only root may read. Message 1, then one line with the path
// and the cause; nothing anywhere changes. Run as root over the game of a
// second user, a hard link to root's file under the log's name is not
// refused but put aside: the name gets a new log of the game's owner, and
// root's file keeps every byte.
TEST(Links, ALogThatIsALinkIsRefused) {
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name()
                 << ": Wine shows a Unix link as the file it leads to, with one link";
  const test_user& second = second_user();
  for (const bool symbolic : {true, false}) {
    for (const std::string target : {"game/ship.hst", "other/ship.hst", "secret", "/dev/full"}) {
      if (!symbolic && target == "/dev/full") continue;  // another file system
      games_side_by_side g;
      const bool to_secret = target == "secret";
      if (to_secret && second.unavailable.empty()) {
        ASSERT_EQ(chown(g.game.c_str(), second.uid, second.gid), 0);
      }
      const std::string to = target[0] == '/' ? target : g.base / target;
      const std::string log = g.game + "/rimwrap.log";
      ASSERT_EQ(symbolic ? symlink(to.c_str(), log.c_str()) : link(to.c_str(), log.c_str()), 0) << target;
      const run_result r = run_rimwrap(args_for(g.game));
      if (!symbolic && to_secret && second.unavailable.empty()) {
        EXPECT_EQ(r.exit_code, 0) << r;
        EXPECT_EQ(read_file(g.secret), bytes(64, 's')) << "root's file was written" << r;
        struct stat st;
        ASSERT_EQ(lstat(log.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == second.uid)
            << "the log is not a new file of the game's owner" << r;
        EXPECT_EQ(log_in(g.game), msg_done) << r;
        continue;
      }
      const std::string why = refusal_cause(symbolic ? refusal::symbolic_link : refusal::hard_links);
      EXPECT_EQ(r.exit_code, 1) << r;
      EXPECT_EQ(r.err, cause_line(log, "refused as the log: " + why) + msg_log_failed) << r;
      EXPECT_EQ(g.changes(), "") << r;
    }
  }
  if (!second.unavailable.empty())
    GTEST_SKIP() << "the root-only file with the game of another user skipped: " << second.unavailable;
}

// ship.hst and shipxy.hst must be two files of their own, and neither may
// be the log: a link of either to the other or to the log, either way
// round, symbolic or hard, is refused at the first file that is a link
// (messages 4 and 5 for ship.hst, 6 and 7 for shipxy.hst) with its cause on
// standard error, and no byte changes.
TEST(Links, TheShipFilesAreTwoFilesAndNotTheLog) {
  const struct {
    const char* link;
    const char* to;
    bool symbolic;
    std::string log;
    const char* refused;
    refusal why;
  } cases[] = {
      {"shipxy.hst", "ship.hst", true, msg_no_shipxy, "shipxy.hst", refusal::symbolic_link},
      {"shipxy.hst", "ship.hst", false, msg_no_ship, "ship.hst", refusal::hard_links},
      {"ship.hst", "shipxy.hst", true, msg_no_ship, "ship.hst", refusal::symbolic_link},
      {"ship.hst", "shipxy.hst", false, msg_no_ship, "ship.hst", refusal::hard_links},
      {"ship.hst", "rimwrap.log", true, msg_no_ship, "ship.hst", refusal::symbolic_link},
  };
  for (const auto& c : cases) {
    if (c.symbolic && target_is_windows()) continue;  // Wine follows a Unix link unseen
    games_side_by_side g;
    write_file(g.game + "/rimwrap.log", {});
    const std::string at = g.game + "/" + c.link, to = g.game + "/" + c.to;
    const bytes kept = read_file(to);
    unlink(at.c_str());
    ASSERT_EQ(c.symbolic ? symlink(c.to, at.c_str()) : link(to.c_str(), at.c_str()), 0);
    const run_result r = run_rimwrap(args_for(g.game));
    EXPECT_EQ(r.exit_code, 1) << r;
    EXPECT_EQ(log_in(g.game), c.log) << r;
    EXPECT_EQ(r.err, cause_line(g.game + "/" + c.refused, refusal_cause(c.why))) << r;
    if (std::string(c.to) != "rimwrap.log") {
      EXPECT_EQ(read_file(to), kept) << r;
    }
    EXPECT_EQ(difference(g.u.files(), files_in(g.other)), "") << r;
  }
}

// A ship file is never a link, whoever owns what it leads to: run as root
// over the game of a second user, a symbolic link to a file of root's or of
// the game's owner is refused, and so is a hard link (a hard-linked backup
// would change with the game), each with its cause; nothing changes.
TEST(Links, AShipFileThatIsALinkIsRefusedWhoeverOwnsIt) {
  const test_user& second = second_user();
  if (!second.unavailable.empty()) GTEST_SKIP() << "skipped: " << second.unavailable;
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": Windows owners are not compared";
  for (const char* name : {"ship.hst", "shipxy.hst"}) {
    for (const bool symbolic : {true, false}) {
      for (const bool roots : {true, false}) {
        games_side_by_side g;
        const std::string at = g.game + "/" + name, to = g.other + "/" + name;
        if (!roots) {
          ASSERT_EQ(chown(to.c_str(), second.uid, second.gid), 0);
        }
        ASSERT_EQ(chown(g.game.c_str(), second.uid, second.gid), 0);
        unlink(at.c_str());
        ASSERT_EQ(symbolic ? symlink(to.c_str(), at.c_str()) : link(to.c_str(), at.c_str()), 0);
        const run_result r = run_rimwrap(args_for(g.game));
        const std::string what =
            std::string(name) + (symbolic ? " symbolic" : " hard") + (roots ? " root's" : " the owner's");
        EXPECT_EQ(r.exit_code, 1) << what << r;
        EXPECT_EQ(log_in(g.game), std::string(name) == "ship.hst" ? msg_no_ship : msg_no_shipxy) << what << r;
        EXPECT_EQ(r.err,
                  cause_line(at, refusal_cause(symbolic ? refusal::symbolic_link : refusal::hard_links)))
            << what << r;
        EXPECT_EQ(g.changes(), "") << what << r;
      }
    }
  }
}

// The game directory may be reached through symbolic links, but only
// through those whose owner could change the game itself: run as root, a
// second user's link to the second user's own game works (directly, or
// through a parent folder), and the same link to root's game is refused
// with the link named, message 1, and no byte changed anywhere.
TEST(Links, ADirectoryLinkReachesOnlyItsOwnersGame) {
  const test_user& second = second_user();
  if (!second.unavailable.empty()) GTEST_SKIP() << "skipped: " << second.unavailable;
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": Windows owners are not compared";
  for (const bool roots : {true, false}) {
    for (const bool parent : {false, true}) {
      games_side_by_side g;
      const std::string home = g.base / "home";
      ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
      ASSERT_EQ(chown(home.c_str(), second.uid, second.gid), 0);
      if (!roots) {
        for (const std::string& f : {g.other, g.other + "/ship.hst", g.other + "/shipxy.hst"})
          ASSERT_EQ(chown(f.c_str(), second.uid, second.gid), 0);
      }
      // The link is the second user's: made, then handed over.
      const std::string link_path = home + "/game";
      const std::string target = parent ? g.base.path : g.other;
      ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
      ASSERT_EQ(lchown(link_path.c_str(), second.uid, second.gid), 0);
      const std::string dir = parent ? link_path + "/other" : link_path;
      const run_result r = run_rimwrap(args_for(dir));
      const std::string what =
          std::string(roots ? "root's game" : "the owner's game") + (parent ? ", by its parent" : "");
      if (!roots) {
        EXPECT_EQ(r.exit_code, 0) << what << r;
        continue;
      }
      EXPECT_EQ(r.exit_code, 1) << what << r;
      EXPECT_EQ(r.err, cause_line(link_path, refusal_cause(refusal::link_of_another_user)) + msg_log_failed)
          << what << r;
      EXPECT_EQ(difference(g.u.files(), files_in(g.other)), "") << what << r;
    }
  }
}

// The cause line stays one line whatever the path holds: control bytes of
// the path (a line feed, an escape) are shown as \xHH, and so is a byte
// that is not UTF-8 (a raw 0x9B is an escape to an 8-bit terminal).
TEST(Links, TheCauseLineShowsControlBytesOfThePath) {
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": Wine shows a Unix link as the file it leads to";
  temp_dir base;
  const std::string game = base /
                           "a\nb\x1b\x9b"
                           "c";
  mkdir(game.c_str(), 0755);
  universe u;
  u.write_to(game);
  ASSERT_EQ(symlink((game + "/ship.hst").c_str(), (game + "/rimwrap.log").c_str()), 0);
  const run_result r = run_rimwrap(args_for(game));
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_EQ(r.err, "rimwrap: " + base.path +
                       "/a\\x0Ab\\x1B\\x9Bc/rimwrap.log: refused as the log: a symbolic link, "
                       "which is never followed\n" +
                       msg_log_failed)
      << r;
  EXPECT_FILES(game, u, r);
}

// An empty directory argument names no directory: message 1 as for one
// that does not exist, and no log anywhere, least of all at the root.
TEST(Links, AnEmptyDirectoryArgumentIsRefused) {
  temp_dir d;
  const bool root_log_before = file_exists("/rimwrap.log");
  const run_result r = run_rimwrap({"", "2000", "2000", "1000"}, in_dir(d.path));
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_EQ(r.err, msg_log_failed) << r;
  EXPECT_EQ(file_exists("/rimwrap.log"), root_log_before) << r;
  EXPECT_TRUE(std::filesystem::is_empty(d.path)) << r;
}

// Puts a Unix socket, bound and listening, at `path`; -1 when refused.
int bind_socket(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return -1;
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// A ship file that is missing, a directory or a link (to nothing, here) is
// not opened; nor is anything a run could wait on taken for one: a FIFO
// (with no writer, a read would wait forever) or a socket is refused in the
// same way.
// The other file is left as it was.
TEST(Open, ShipFilesThatCannotBeOpened) {
  const struct {
    const char* name;
    std::string expected_log;
  } sides[] = {{"ship.hst", msg_no_ship}, {"shipxy.hst", msg_no_shipxy}};
  for (const auto& side : sides) {
    for (const std::string kind : {"missing", "directory", "dangling link", "fifo", "socket"}) {
      temp_dir d;
      universe u;
      u.place(1, 9000, 9000);
      u.write_to(d.path);
      const std::string path = d / side.name;
      unlink(path.c_str());
      int s = -1;
      if (kind == "directory") {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      }
      if (kind == "dangling link") {
        ASSERT_EQ(symlink((d / "nowhere").c_str(), path.c_str()), 0);
      }
      if (kind == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      }
      if (kind == "socket") {
        s = bind_socket(path);
        ASSERT_GE(s, 0) << "cannot bind a socket at " << path;
      }
      const hang_guard guard(60);
      const run_result r = run_rimwrap(args_for(d, rim_args));
      if (s >= 0) close(s);
      EXPECT_EQ(r.exit_code, 1) << side.name << " " << kind << r;
      EXPECT_EQ(log_in(d), side.expected_log) << side.name << " " << kind << r;
      // A link is refused for what it is, with its cause; the rest is said
      // by the message alone. (Wine shows a Unix link to nothing as nothing.)
      const bool link_seen = kind == "dangling link" && !target_is_windows();
      EXPECT_EQ(r.err, link_seen ? cause_line(path, refusal_cause(refusal::symbolic_link)) : "") << r;
      EXPECT_EQ(r.out, "") << r;
      const std::string other = std::string(side.name) == "ship.hst" ? "shipxy.hst" : "ship.hst";
      const bytes other_expected = other == "ship.hst" ? u.ship_file() : u.shipxy_file();
      EXPECT_EQ(first_difference(other_expected, read_file(d / other)), "") << other;
    }
  }
}

// A universe with every kind of slot: only occupied ships beyond the rim
// move, each in both records at its own place; the count at the head and
// the bytes after slot 500 stay.
TEST(Pass, WrapsOccupiedShipsBeyondTheRimInPlace) {
  temp_dir d;
  universe u;
  u.nsh = -1;
  u.ship_tail = {1, 2, 3, 0xFF, 0x80};
  u.shipxy_tail = bytes(8, 0xEE);
  u.place(1, 3100, 2000);    // beyond: first slot
  u.place(2, 2800, 2800);    // beyond: next to another
  u.place(3, 3000, 2000);    // exactly on the rim
  u.place(4, 3000, 2044);    // less than one unit beyond
  u.place(5, 2500, 2500);    // inside
  u.place(6, 800, 400, -7);  // beyond, negative race
  u.ships[6].x = 9000;       // slot 7: empty, far beyond
  u.place(8, 2100, 2100);    // inside, its position record beyond
  u.positions[7].x = 9000;
  u.place(9, 3200, 3600);  // beyond, its position record inside
  u.positions[8] = shipxy{2000, 2000, 0, 55};
  u.place(10, 9000, 9000, 0);  // race 0 in the ship record
  u.positions[9].race = 4;
  u.place(499, 900, 2000);
  u.place(500, 2000, 800);
  u.write_to(d.path);

  const run_result r = run_rimwrap(args_for(d, rim_args));
  ASSERT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_EQ(r.err, "") << r;
  EXPECT_EQ(log_in(d), msg_done);

  universe expected = u;
  wrap_slot(expected, 1, {1000, 2000});
  wrap_slot(expected, 2, {1294, 1293});
  wrap_slot(expected, 6, {2599, 2800});
  wrap_slot(expected, 9, {1400, 1201});
  wrap_slot(expected, 499, {3000, 2000});
  wrap_slot(expected, 500, {2000, 3000});
  EXPECT_FILES(d, expected);
  // The model of a pass, which the other tests rely on, comes to the same.
  const run_outcome model = model_run(u.files(), rim_args);
  EXPECT_EQ(difference(expected.files(), model.files), "") << "the model";
  EXPECT_EQ(model.moved(), (std::vector<int>{1, 2, 6, 9, 499, 500})) << "the model";

  // A second run finds everybody on or inside the rim.
  const run_result again = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(again.exit_code, 0) << again;
  EXPECT_FILES(d, expected);
}

TEST(Pass, OnlyTheMovedFieldsChange) {
  temp_dir d;
  universe u;
  u.place(1, 3100, 2000);
  u.place(500, 3100, 2000);
  u.write_to(d.path);
  const bytes ship_before = u.ship_file();
  const bytes xy_before = u.shipxy_file();
  ASSERT_EQ(run_rimwrap(args_for(d, rim_args)).exit_code, 0);
  const bytes ship_after = read_file(d / "ship.hst");
  const bytes xy_after = read_file(d / "shipxy.hst");
  ASSERT_EQ(ship_after.size(), ship_before.size());
  ASSERT_EQ(xy_after.size(), xy_before.size());
  auto in = [](std::size_t i, std::size_t lo, std::size_t hi) { return i >= lo && i <= hi; };
  for (std::size_t i = 0; i < ship_before.size(); ++i) {
    if (in(i, 9, 18) || in(i, 53402, 53411)) continue;
    ASSERT_EQ(ship_after[i], ship_before[i]) << "ship.hst byte " << i;
  }
  for (std::size_t i = 0; i < xy_before.size(); ++i) {
    if (in(i, 0, 3) || in(i, 3992, 3995)) continue;
    ASSERT_EQ(xy_after[i], xy_before[i]) << "shipxy.hst byte " << i;
  }
  EXPECT_NE(ship_after, ship_before);
  EXPECT_NE(xy_after, xy_before);
}

TEST(Pass, WithoutChangesReadsEverySlotAndWritesNothing) {
  temp_dir d;
  universe u;
  for (int slot = 1; slot <= slot_count; ++slot) u.place(slot, 9000, static_cast<std::int16_t>(-slot));
  u.write_to(d.path);
  const run_result r = run_rimwrap(args_for(d, {"a", "b", "-", ""}));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(r.err, "") << r;
  EXPECT_EQ(log_in(d), msg_done);
  EXPECT_FILES(d, u);
}

// Files that end early: slots before the short one are handled, then the
// read message of the file that fell short (the position file is read first).
TEST(Pass, ShortFiles) {
  const struct {
    const char* what;
    std::size_t ship_bytes_kept;
    std::size_t shipxy_bytes_kept;
    std::string message;
    int slots_done;
  } cases[] = {
      {"exact lengths", 53502, 4000, msg_done, 500},
      {"ship file one byte short", 53501, 4000, msg_read_ship, 499},
      {"position file one byte short", 53502, 3999, msg_read_shipxy, 499},
      {"position file of 499 records", 53502, 3992, msg_read_shipxy, 499},
      {"ship file of 10 records", 2 + 10 * 107, 4000, msg_read_ship, 10},
      {"both short at slot 11", 2 + 10 * 107 + 50, 10 * 8 + 3, msg_read_shipxy, 10},
      {"ship file empty", 0, 4000, msg_read_ship, 0},
      {"ship file of one byte", 1, 4000, msg_read_ship, 0},
      {"ship file of only its count", 2, 4000, msg_read_ship, 0},
      {"both empty", 0, 0, msg_read_shipxy, 0},
  };
  for (const auto& c : cases) {
    for (const bool wrap : {true, false}) {
      temp_dir d;
      universe u;
      for (const int slot : {1, 10, 11, 499, 500}) u.place(slot, 3100, 2000);
      bytes ship_file = u.ship_file();
      bytes shipxy_file = u.shipxy_file();
      ship_file.resize(c.ship_bytes_kept);
      shipxy_file.resize(c.shipxy_bytes_kept);
      write_file(d / "ship.hst", ship_file);
      write_file(d / "shipxy.hst", shipxy_file);

      const run_result r = run_rimwrap(args_for(d, wrap ? rim_args : std::vector<std::string>(4, "x")));
      const std::string label = std::string(c.what) + (wrap ? ", wrap" : ", without changes");
      EXPECT_EQ(r.exit_code, c.message == msg_done ? 0 : 2) << label << r;
      EXPECT_EQ(log_in(d), c.message) << label;
      EXPECT_EQ(r.err, "") << label << r;

      universe expected = u;
      if (wrap) {
        for (const int slot : {1, 10, 11, 499, 500})
          if (slot <= c.slots_done) wrap_slot(expected, slot, {1000, 2000});
      }
      bytes ship_expected = expected.ship_file();
      bytes shipxy_expected = expected.shipxy_file();
      ship_expected.resize(c.ship_bytes_kept);
      shipxy_expected.resize(c.shipxy_bytes_kept);
      EXPECT_EQ(first_difference(ship_expected, read_file(d / "ship.hst")), "") << label;
      EXPECT_EQ(first_difference(shipxy_expected, read_file(d / "shipxy.hst")), "") << label;

      // The model of a pass reads short files alike.
      const run_outcome model =
          model_run({ship_file, shipxy_file}, wrap ? rim_args : std::vector<std::string>(4, "x"));
      EXPECT_EQ(model.exit_code, c.message == msg_done ? 0 : 2) << label << " (the model)";
      EXPECT_EQ(target_text(model.log), c.message) << label << " (the model)";
      EXPECT_EQ(difference({ship_expected, shipxy_expected}, model.files), "") << label << " (the model)";
    }
  }
}

// Data copied from a DOS machine often has upper-case names.
TEST(Names, FilesWhoseNamesDifferOnlyInCaseAreFound) {
  temp_dir d;
  universe u;
  u.place(3, 3100, 2000);
  write_file(d / "SHIP.HST", u.ship_file());
  write_file(d / "ShipXY.hst", u.shipxy_file());
  write_file(d / "RIMWRAP.LOG", bytes(100, 'x'));
  const run_result r = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(as_text(read_file(d / "RIMWRAP.LOG")), msg_done);
  EXPECT_FALSE(file_exists(d / "rimwrap.log"));
  wrap_slot(u, 3, {1000, 2000});
  EXPECT_EQ(first_difference(u.ship_file(), read_file(d / "SHIP.HST")), "");
  EXPECT_EQ(first_difference(u.shipxy_file(), read_file(d / "ShipXY.hst")), "");
}

TEST(Names, DirectoryArgumentForms) {
  temp_dir base;
  const std::string deep_name = "a-game-directory-whose-name-is-far-longer-than-twenty-five-characters";
  mkdir((base / deep_name).c_str(), 0755);
  const struct {
    std::string arg;
    std::optional<std::string> cwd;
    std::string dir;
  } cases[] = {
      {base / deep_name, std::nullopt, base / deep_name},
      {base / deep_name + "/", std::nullopt, base / deep_name},
      {deep_name, base.path, base / deep_name},
      {".", base / deep_name, base / deep_name},
  };
  for (const auto& c : cases) {
    universe u;
    u.place(1, 3100, 2000);
    u.write_to(c.dir);
    const run_result r = run_rimwrap({c.arg, "2000", "2000", "1000"}, in_dir(c.cwd));
    EXPECT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(as_text(read_file(c.dir + "/rimwrap.log")), msg_done) << r;
    wrap_slot(u, 1, {1000, 2000});
    EXPECT_EQ(first_difference(u.ship_file(), read_file(c.dir + "/ship.hst")), "") << c.arg;
  }
}

// The rim's numbers are taken as whole decimal numbers in 16 bits, with
// the blanks and line ends a script or a batch file hands over around them;
// anything else is refused before anything is opened for writing: exit 1,
// the usage message in the log and on standard error after a line that
// names the argument, and both ship files as they were. The pass without
// changes takes any four arguments.
TEST(Numbers, RimArgumentsAsTyped) {
  const struct {
    std::vector<std::string> rim;
    const char* refused;  // the start of the line that names it, or null when taken
  } cases[] = {
      {{"2000", "2000", "1000"}, nullptr},
      {{" +2000", "\t2000", "1000 \r\n"}, nullptr},
      {{"2000", "2000", "1000\n"}, nullptr},
      {{"02000", "+2000", "01000"}, nullptr},
      {{"2000", "2000", "abc"}, "bad RADIUS 'abc'"},
      {{"2000", "2000", ""}, "bad RADIUS ''"},
      {{"2000", "2000", "1,000"}, "bad RADIUS '1,000'"},
      {{"2000", "2000", "-"}, "bad RADIUS '-'"},
      {{"x", "2000", "1000"}, "bad X 'x'"},
      {{"2000", "2000.9", "1000"}, "bad Y '2000.9'"},
      {{"2000", "20 00", "1000"}, "bad Y '20 00'"},
      {{"2000", "2000", "1000x"}, "bad RADIUS '1000x'"},
      {{"2000", "2000", "1e3"}, "bad RADIUS '1e3'"},
      {{"32768", "2000", "1000"}, "bad X '32768'"},
      {{"2000", "-32769", "1000"}, "bad Y '-32769'"},
      {{"2000", "2000", "99999999999999999999"}, "bad RADIUS '99999999999999999999'"},
      {{"2000", "2000", "\v1000"}, "bad RADIUS '\\x0B1000'"},
  };
  for (const auto& c : cases) {
    temp_dir d;
    universe u;
    u.place(1, 3100, 2000);
    u.write_to(d.path);
    const run_result r = run_rimwrap(args_for(d, c.rim));
    if (c.refused == nullptr) {
      EXPECT_EQ(r.exit_code, 0) << r;
      EXPECT_EQ(log_in(d), msg_done) << r;
      wrap_slot(u, 1, {1000, 2000});
    } else {
      EXPECT_EQ(r.exit_code, 1) << r;
      EXPECT_EQ(log_in(d), msg_usage) << r;
      EXPECT_EQ(r.err.rfind(std::string("rimwrap: ") + c.refused + ": expected a whole number from ", 0), 0u)
          << r;
      EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), msg_usage) << r;
    }
    EXPECT_FILES(d, u);
  }
  // A negative radius is a number, and a rim that moves nobody.
  temp_dir d;
  universe u;
  u.place(1, 3100, 2000);
  u.write_to(d.path);
  const run_result r = run_rimwrap(args_for(d, {"2000", "2000", "-5"}));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_FILES(d, u);
  // The pass without changes reads any four arguments and changes nothing.
  temp_dir p;
  universe v;
  v.place(1, 3100, 2000);
  v.write_to(p.path);
  const run_result q = run_rimwrap(args_for(p, {"abc", "", "1,000", "-"}));
  EXPECT_EQ(q.exit_code, 0) << q;
  EXPECT_FILES(p, v);
}

// A FIFO in place of the log with nobody reading it cannot be opened: the
// run says so on standard error instead of waiting for a reader.
TEST(Log, AFifoWithoutReaderInPlaceOfTheLogIsRefused) {
  temp_dir d;
  universe u;
  u.place(1, 3100, 2000);
  u.write_to(d.path);
  ASSERT_EQ(mkfifo((d / "rimwrap.log").c_str(), 0644), 0);
  const hang_guard guard(60);
  const run_result r = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_EQ(r.err, msg_log_failed) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_FILES(d, u);
}

// Character devices are still opened like files: /dev/zero's device node as
// the ship file reads as 500 empty slots, so nothing moves.
TEST(Open, ACharacterDeviceAsTheShipFileIsRead) {
  temp_dir d;
  universe u;
  u.place(1, 3100, 2000);
  u.write_to(d.path);
  if (target_is_windows())
    GTEST_SKIP() << "skipped under " << launcher_name() << ": a Unix device node is no Windows device";
  unlink((d / "ship.hst").c_str());
  if (mknod((d / "ship.hst").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
    GTEST_SKIP() << "skipped: this user cannot make a device node (mknod: " << std::strerror(errno) << ")";
  const run_result r = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(log_in(d), msg_done) << r;
  EXPECT_EQ(first_difference(u.shipxy_file(), read_file(d / "shipxy.hst")), "");
}

// The bytes that a text stream would translate or stop at: line feed,
// carriage return and the MS-DOS end-of-file mark 0x1A.
bytes text_trap_pattern(std::size_t n) {
  const std::uint8_t trap[] = {0x0A, 0x0D, 0x1A};
  bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = trap[i % 3];
  return b;
}

// Ship and position records made of nothing but those bytes, at the first
// and the last slot, with the count and the bytes after slot 500 made of them
// too: both pairs are wrapped, and every byte except the five moved fields
// of the ship records and x, y of the position records comes back as it was.
TEST(Pass, LineEndAndEndOfFileBytesPassThroughUnchanged) {
  temp_dir d;
  universe u;
  u.nsh = load_i16(text_trap_pattern(3).data() + 1);  // 0x0D, 0x1A
  u.ship_tail = text_trap_pattern(7);
  u.shipxy_tail = text_trap_pattern(5);
  ship_bytes trap_ship;
  shipxy_bytes trap_xy;
  const bytes pattern = text_trap_pattern(ship_size);
  std::copy(pattern.begin(), pattern.end(), trap_ship.begin());
  std::copy(pattern.begin(), pattern.begin() + shipxy_size, trap_xy.begin());
  for (const int slot : {1, 500}) {
    u.ships[static_cast<std::size_t>(slot - 1)] = decode_ship(trap_ship);
    u.positions[static_cast<std::size_t>(slot - 1)] = decode_shipxy(trap_xy);
  }
  u.place(250, 3100, 2000);
  u.write_to(d.path);

  const ship trapped = decode_ship(trap_ship);
  ASSERT_NE(trapped.race, 0);
  const coord rim{2000, 2000, 1000, 0};
  newcoord fin;
  ASSERT_EQ(c_out_of_range(&rim, trapped.x, trapped.y, &fin), 1) << "the record must lie beyond the rim";

  const run_result r = run_rimwrap(args_for(d, rim_args));
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(log_in(d), msg_done) << r;

  game_files expected = u.files();
  wrap_slot(expected, 1, fin);
  wrap_slot(expected, 500, fin);
  wrap_slot(expected, 250, {1000, 2000});
  EXPECT_FILES(d, expected);
}

}  // namespace
