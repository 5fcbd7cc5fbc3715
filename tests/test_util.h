// Support for the tests that run the built programs: a temporary data
// directory per test, ship files built from records, the model of a pass
// (pass_model.h), and the one runner of processes, whose result prints
// itself when an assertion fails.
#ifndef RIMWRAP_TEST_UTIL_H
#define RIMWRAP_TEST_UTIL_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "pass_model.h"
#include "records.h"

// The programs under test. By default the native rimwrap and rimview built
// beside the tests; the environment can name other builds of them and a
// launcher that runs them, so the same suite checks every platform:
//   RIMWRAP_TEST_RIMWRAP, RIMWRAP_TEST_RIMVIEW  paths of the two programs
//   RIMWRAP_TEST_RIMWRAP_FAULTY                 the build of rimwrap with the
//                                               fault hook for that platform
//   RIMWRAP_TEST_LAUNCHER                       a command prefix, words split
//                                               at blanks ("qemu-aarch64-static",
//                                               "/usr/lib/wine/wine64")
// A program whose name ends in ".exe" is a Windows build: absolute paths in
// its arguments are given as Wine's drive Z: shows them, and its text
// output ends lines in CR LF.
struct test_target {
  std::vector<std::string> launcher;  // empty: run the program directly
  std::string rimwrap;
  std::string rimview;
  std::string rimwrap_faulty;  // empty: none for this target
  bool windows = false;
};
const test_target& target();
// The native programs built beside the tests, whatever the environment says.
const test_target& this_build();
bool target_is_windows();
// Whether standard error shows that Wine could not start the program at all
// (see run_rimwrap); such a run is tried again.
bool wine_failed_to_start(const std::string& err);
// True when the programs under test are the native ones built beside the
// tests, run directly (no RIMWRAP_TEST_* override).
bool target_is_this_build();
// The launcher's command, or "" for the native programs; for skip messages.
std::string launcher_name();
// An absolute path as the program under test sees it: "/tmp/x" stays on
// Linux and is "Z:\tmp\x" for a Windows build.
std::string target_path(const std::string& path);
// A text as the program under test writes it to a text stream: on Windows
// every line feed becomes CR LF.
std::string target_text(const std::string& text);

// rimwrap's complete logs, as the tests expect them byte for byte from the
// program under test (with CR LF line ends from a Windows build).
inline const std::string msg_log_failed = target_text(msg::log_failed);
inline const std::string msg_usage = target_text(msg::usage);
inline const std::string msg_no_ship = target_text(std::string(msg::no_ship) + msg::aborted);
inline const std::string msg_no_shipxy = target_text(std::string(msg::no_shipxy) + msg::aborted);
inline const std::string msg_read_shipxy = target_text(msg::read_shipxy);
inline const std::string msg_read_ship = target_text(msg::read_ship);
inline const std::string msg_write_shipxy = target_text(msg::write_shipxy);
inline const std::string msg_write_ship = target_text(msg::write_ship);
inline const std::string msg_done = target_text(msg::done);

// A directory under $TMPDIR that is removed with everything in it.
struct temp_dir {
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A tmpfs of `size` (as mount takes it: "128k", "1m") mounted at `at` for
// one test and detached with it; `mounted` is false where the machine
// refuses the mount, and the test then says it skipped.
struct small_tmpfs {
  small_tmpfs(const std::string& at, const char* size);
  ~small_tmpfs();
  small_tmpfs(const small_tmpfs&) = delete;
  small_tmpfs& operator=(const small_tmpfs&) = delete;
  std::string path;
  bool mounted = false;
};

// Ends this test process (SIGALRM) should a run wait on what it was given
// for `seconds`, rather than hanging the whole suite.
struct hang_guard {
  explicit hang_guard(unsigned seconds);
  ~hang_guard();
  hang_guard(const hang_guard&) = delete;
  hang_guard& operator=(const hang_guard&) = delete;
};

// Takes every free byte of the file system that holds `dir`, in a file
// "filler" there: whole blocks first, then single bytes.
void fill_up(const std::string& dir);

bytes read_file(const std::string& path);
void write_file(const std::string& path, const bytes& content);
bool file_exists(const std::string& path);
std::string as_text(const bytes& b);

// Waits until a run of rimwrap holds its lock on the game in `dir`: it
// empties its log only once it holds it. False after 20 s.
bool log_emptied(const std::string& dir);

// A program by name, looked up on the PATH and in the system directories
// root's PATH has; "" when there is none.
std::string find_program(const std::string& name);

// An occupied ship record with only these fields set and its name padded
// with blanks, for tests of what is shown of a ship.
ship occupied(std::int16_t id, std::int16_t race, std::int16_t x, std::int16_t y, const char* name);

// The contents of a data directory: 500 slot pairs, the count at the head
// of the ship file and whatever lies after slot 500 in either file.
struct universe {
  universe();
  std::int16_t nsh = 500;
  std::vector<ship> ships;
  std::vector<shipxy> positions;
  bytes ship_tail;
  bytes shipxy_tail;

  // Puts an occupied ship with every field filled at `slot` (1-based).
  void place(int slot, std::int16_t x, std::int16_t y, std::int16_t race = 3);
  bytes ship_file() const;
  bytes shipxy_file() const;
  game_files files() const { return {ship_file(), shipxy_file()}; }
  void write_to(const std::string& dir) const;
};

// The rim that most runs of the tests wrap about: centre (2000, 2000),
// radius 1000.
inline const std::vector<std::string> rim_args = {"2000", "2000", "1000"};

// rimwrap's arguments: the data directory, then `rest` (by default the rim).
std::vector<std::string> args_for(const std::string& dir, const std::vector<std::string>& rest = rim_args);
inline std::vector<std::string> args_for(const temp_dir& d, const std::vector<std::string>& rest = rim_args) {
  return args_for(d.path, rest);
}

// The universe after a wrap of `slot` to `fin` (wrap_records).
void wrap_slot(universe& u, int slot, newcoord fin);

// Two ships beyond the rim of rim_args, about (2000, 2000) of radius 1000:
// slot 2 goes from (3100, 2000) to (1000, 2000), slot 5 from (2000, 800) to
// (2000, 3000). A run's record writes 1 and 2 are their position records;
// after the sync of shipxy.hst, 3 and 4 their ship records with warp and
// waypoint cleared; after a sync of ship.hst, 5 and 6 their ship records
// with the new positions.
universe two_to_move();
// The game of two_to_move() after the first `positions` position records,
// the first `cleared` first steps and the first `ships` last steps of the
// ship records.
universe two_after(int positions, int cleared, int ships);
// The game of two_to_move() after a whole run.
inline universe two_moved() { return two_after(2, 2, 2); }

// The two files of the game in `dir`, and of a game written there.
game_files files_in(const std::string& dir);
inline game_files files_in(const temp_dir& d) { return files_in(d.path); }
void put_files(const std::string& dir, const game_files& f);
// The text of the log in `dir`, empty when there is none.
std::string log_in(const std::string& dir);
inline std::string log_in(const temp_dir& d) { return log_in(d.path); }

// Empty when equal; otherwise which file differs, at which offset first,
// with both bytes and the lengths.
std::string difference(const game_files& expected, const game_files& actual);

// Both files of the game in `dir` are those of `expected` (a universe or
// game_files), byte for byte; on failure the first difference is shown.
#define EXPECT_FILES(dir, expected, ...) \
  EXPECT_EQ(difference(files_of_expected(expected), files_in(dir)), "") __VA_OPT__(<< __VA_ARGS__)
inline game_files files_of_expected(const universe& u) { return u.files(); }
inline game_files files_of_expected(const game_files& f) { return f; }

// How the child's standard output or error is given to it: `captured` is a
// pipe that the runner reads (a file-size limit of the child cannot cut
// it), `closed` no descriptor at all, `dead_pipe` a pipe that nobody
// reads, `full` /dev/full.
enum class stream_as { captured, closed, dead_pipe, full };

struct run_options {
  std::optional<std::string> cwd;
  std::optional<std::uint64_t> file_size_limit;          // RLIMIT_FSIZE for the child
  std::vector<std::pair<std::string, std::string>> env;  // set in the child's environment
  // For run_rimwrap: run the build with the fault hook, with this
  // instruction in RIMWRAP_FAULT ("kill:N", "eio:N", "short:N:K",
  // "cut:N:K"; disk_fault.h).
  std::optional<std::string> fault;
  bool stdin_closed = false;  // otherwise standard input is /dev/null
  stream_as out = stream_as::captured;
  stream_as err = stream_as::captured;
  std::optional<unsigned> uid;  // run as this user and its group
};
inline run_options in_dir(std::optional<std::string> cwd) {
  run_options o;
  o.cwd = std::move(cwd);
  return o;
}
inline run_options with_file_size_limit(std::uint64_t limit) {
  run_options o;
  o.file_size_limit = limit;
  return o;
}
inline run_options with_fault(std::string instruction) {
  run_options o;
  o.fault = std::move(instruction);
  return o;
}

struct run_result {
  std::string program;  // as started, the launcher included
  std::vector<std::string> args;
  std::string cwd;       // the child's working directory
  std::string data_dir;  // the game directory of the run, when it names one
  std::string listing;   // that directory's entries and sizes after the run
  int exit_code = -1;    // -1 when the process did not exit normally
  std::string signal;    // the signal that ended it, by name ("SIGKILL"), if any
  std::string failure;   // why no exit status could be had (fork or waitpid failed)
  std::string out;
  std::string err;
  bool signalled(const char* name) const { return signal == name; }
};
// Whether the fault hook's kill ended the run: SIGKILL on POSIX, exit code
// 137 from TerminateProcess for a Windows build.
bool killed_by_fault_hook(const run_result& r);

// The command, the working directory, the data directory's listing, the
// exit status (code or signal) and both streams.
std::ostream& operator<<(std::ostream& os, const run_result& r);

// Runs the rimwrap or the rimview binary under test with these arguments
// after the program name, standard input from /dev/null unless the options
// say otherwise. For a Windows
// build every argument that is an absolute path is passed through
// target_path. The data directory shown on failure is rimwrap's first
// argument and rimview's second.
run_result run_rimwrap(const std::vector<std::string>& args, const run_options& options = {});
run_result run_rimview(const std::vector<std::string>& args, const run_options& options = {});

// Why the fault-hook build cannot be run, or "" when it can: the programs
// under test are another build and RIMWRAP_TEST_RIMWRAP_FAULTY names none.
std::string faulty_unavailable();

// Runs any program, given by its path, with these arguments after its name,
// directly and with the arguments as given, whatever the program under test.
run_result run_program_at(const std::string& program, const std::vector<std::string>& args,
                          const run_options& options = {});

// The user made for tests that need one who is not root, or why there is
// none: the tests run as root in CI, where permission bits stop nobody.
struct test_user {
  unsigned uid = 0, gid = 0;
  std::string unavailable;  // empty when the user is there
};
const test_user& second_user();

// Empty when equal; otherwise the first differing offset, with both bytes
// and the lengths, worded for a failure message.
std::string first_difference(const bytes& expected, const bytes& actual);

#endif  // RIMWRAP_TEST_UTIL_H
