// The tests' own runner and comparisons, checked on real processes: what
// every other test reports on failure must be true.
#include "test_util.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

std::string printed(const run_result& r) {
  std::ostringstream os;
  os << r;
  return os.str();
}

TEST(Runner, RecordsTheExitCodeAndBothStreams) {
  const run_result r = run_program_at("/bin/sh", {"-c", "echo out; echo err >&2; exit 7"});
  EXPECT_EQ(r.exit_code, 7) << r;
  EXPECT_EQ(r.signal, "") << r;
  EXPECT_EQ(r.failure, "") << r;
  EXPECT_EQ(r.out, "out\n") << r;
  EXPECT_EQ(r.err, "err\n") << r;
  EXPECT_NE(printed(r).find("exit status: 7\n"), std::string::npos) << printed(r);
}

// Each signal by its own name, never one number for all of them.
TEST(Runner, NamesTheSignalThatEndedTheProcess) {
  for (const std::string sig : {"SEGV", "KILL", "ABRT"}) {
    const run_result r = run_program_at("/bin/sh", {"-c", "kill -" + sig + " $$"});
    EXPECT_EQ(r.exit_code, -1) << r;
    EXPECT_EQ(r.signal, "SIG" + sig) << r;
    EXPECT_TRUE(r.signalled(("SIG" + sig).c_str())) << r;
    EXPECT_NE(printed(r).find("killed by SIG" + sig), std::string::npos) << printed(r);
  }
}

// With SIGCHLD ignored the system reaps the child itself and waitpid fails
// with ECHILD: the runner says so and returns, instead of waiting for ever.
TEST(Runner, AWaitThatFailsIsReportedNotRetried) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &old), 0);
  const run_result r = run_program_at("/bin/sh", {"-c", "exit 0"});
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_EQ(r.exit_code, -1) << r;
  EXPECT_NE(r.failure.find("waitpid failed"), std::string::npos) << r;
  EXPECT_NE(printed(r).find("exit status: unknown, waitpid failed"), std::string::npos) << printed(r);
}

// A process that the child leaves behind holding its standard output (as
// Wine's server does) does not keep the runner reading: the child's end
// ends the run, with all it wrote.
TEST(Runner, AProcessLeftBehindDoesNotHoldTheRun) {
  const run_result r = run_program_at("/bin/sh", {"-c", "sleep 100000 & echo $!; echo err >&2"});
  EXPECT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(r.err, "err\n") << r;
  const int left = std::atoi(r.out.c_str());
  ASSERT_GT(left, 0) << r;
  EXPECT_EQ(kill(left, SIGKILL), 0) << "the process left behind, " << left;
}

// A failure shows where the program ran and what its data directory held
// afterwards.
TEST(Runner, ShowsTheWorkingDirectoryAndTheDataDirectory) {
  temp_dir d;
  universe u;
  u.write_to(d.path);
  const run_result r = run_rimwrap({d.path, "2000", "2000", "1000"});
  ASSERT_EQ(r.exit_code, 0) << r;
  const std::string text = printed(r);
  EXPECT_NE(text.find("working directory: " + std::filesystem::current_path().string() + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("data directory " + d.path + ":"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  ship.hst 53502 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  shipxy.hst 4000 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  rimwrap.log "), std::string::npos) << text;
}

TEST(FirstDifference, NamesTheOffsetTheBytesAndTheLengths) {
  EXPECT_EQ(first_difference({1, 2, 3}, {1, 2, 3}), "");
  EXPECT_EQ(first_difference({1, 2, 3, 4}, {1, 2, 9, 4}),
            "first difference at offset 2: expected byte 3, got 9 (lengths 4 and 4)");
  EXPECT_EQ(first_difference({1, 2, 3}, {1, 2}), "lengths differ: expected 3, got 2");
  EXPECT_EQ(difference({{1}, {5, 6}}, {{1}, {5, 7}}),
            "shipxy.hst: first difference at offset 1: expected byte 6, got 7 (lengths 2 and 2)");
}

}  // namespace
