// A runner for the program under test whose standard streams, file-size
// limit and user are set up by hand: a pipe that nobody reads, a closed
// descriptor, /dev/full, a second user. Built on test_util.h's target().
#ifndef RIMWRAP_TESTS_RAW_RUN_H
#define RIMWRAP_TESTS_RAW_RUN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

// How standard output or error is given to the run. `captured` is a pipe
// that the test reads, so that no file-size limit of the run cuts it as it
// would cut a file; `full` is /dev/full.
enum class stream_as { captured, closed, dead_pipe, full };

struct raw_options {
  bool stdin_closed = false;
  stream_as out = stream_as::captured;
  stream_as err = stream_as::captured;
  std::uint64_t file_size_limit = 0;  // RLIMIT_FSIZE, 0 for none
  std::optional<unsigned> uid;        // run as this user (and its group)
  std::optional<std::string> cwd;
};

struct raw_result {
  std::vector<std::string> command;
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;     // standard output, when captured
  std::string err;     // standard error, when captured
};
std::ostream& operator<<(std::ostream& os, const raw_result& r);

// Runs `program` (target().rimwrap, target().rimview, ...) under the
// target's launcher, with the absolute paths among `args` as the target
// sees them.
raw_result run_raw(const std::string& program, const std::vector<std::string>& args, const raw_options& o);

// The user made for tests that need one who is not root, or why there is
// none: the tests run as root in CI, where permission bits stop nobody.
struct test_user {
  unsigned uid = 0, gid = 0;
  std::string unavailable;  // empty when the user is there
};
const test_user& second_user();

#endif  // RIMWRAP_TESTS_RAW_RUN_H
