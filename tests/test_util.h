// Support for the tests that run the built programs: which programs they
// are (and under which launcher), rimwrap's messages as the program under
// test writes them, the file systems and users a test sets up, and the one
// runner of processes, whose result prints itself when an assertion fails.
// The games and files they work on are those of test_game.h.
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
#include "test_game.h"

// The programs under test. By default the native rimwrap and rimview built
// beside the tests; the environment can name other builds of them and a
// launcher that runs them, so the same suite checks every platform:
//   RIMWRAP_TEST_RIMWRAP, RIMWRAP_TEST_RIMVIEW  paths of the two programs
//   RIMWRAP_TEST_RIMWRAP_FAULTY                 the build of rimwrap with the
//                                               fault hook for that platform
//                                               (rimview's, rimview_faulty, lies
//                                               beside it)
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
  std::string rimview_faulty;  // beside rimwrap_faulty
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

// Waits until a run of rimwrap holds its lock on the game in `dir`: it
// empties its log only once it holds it. False after 20 s.
bool log_emptied(const std::string& dir);

// A program by name, looked up on the PATH and in the system directories
// root's PATH has; "" when there is none.
std::string find_program(const std::string& name);

// How the child's standard output or error is given to it: `captured` is a
// pipe that the runner reads (a file-size limit of the child cannot cut
// it), `closed` no descriptor at all, `dead_pipe` a pipe that nobody
// reads, `full` /dev/full.
enum class stream_as { captured, closed, dead_pipe, full };

struct run_options {
  std::optional<std::string> cwd;
  std::optional<std::uint64_t> file_size_limit;          // RLIMIT_FSIZE for the child
  std::optional<std::uint64_t> address_space_limit;      // RLIMIT_AS for the child (prlimit --as)
  std::vector<std::pair<std::string, std::string>> env;  // set in the child's environment
  // For run_rimwrap and run_rimview: run the build with the fault hook,
  // with this instruction in RIMWRAP_FAULT ("kill:N", "eio:N", "short:N:K",
  // "cut:N:K", "fail:N:E"; disk_fault.h).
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

// One call of the file seam made by a run of a fault-hook build: the
// function's name ("read_at") and the path it named.
struct traced_call {
  std::string function;
  std::string path;
};
// The calls a fault-hook build made in a run: options() run it with no
// fault and have it write its calls to a file of `dir`, which read() reads
// after the run.
struct call_trace {
  call_trace();
  temp_dir dir;
  run_options options() const;
  std::vector<traced_call> read() const;
};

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

#endif  // RIMWRAP_TEST_UTIL_H
