/*
 * Runs a program in a forked child and collects its output and how it ended. Streams, directory,
 * file size limit and user are all set up between fork and exec, so the calling process keeps its
 * own. The parent reads both pipes to their ends and only then waits for the child. second_user
 * supplies an account whose uid such a run can take on.
 */
#include "raw_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

std::ostream& operator<<(std::ostream& os, const raw_result& r) {
  os << "\ncommand:";
  for (const std::string& w : r.command) os << " '" << w << "'";
  os << "\nexit status: " << r.exit_code;
  if (r.signal != 0) os << " (signal " << r.signal << ")";
  return os << "\nstdout: [" << r.out << "]\nstderr: [" << r.err << "]\n";
}

namespace {

// Reads both pipes to their ends, whichever the program fills first.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* to[2] = {&out, &err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative fd, which is how a finished pipe is retired. Testing for any event,
      // not just POLLIN, lets a bare hang-up reach read, which then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        to[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

raw_result run_raw(const std::string& program, const std::vector<std::string>& args, const raw_options& o) {
  raw_result r;
  r.command = target().launcher;
  r.command.push_back(program);
  for (const std::string& a : args) r.command.push_back(target_path(a));
  int dead[2], out[2], err[2];
  if (pipe(dead) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // Closed before the fork, so neither process holds a read end and a write to dead[1] fails at
  // once.
  close(dead[0]);  // no reader, ever
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // An ignored signal stays ignored across exec; the default makes a write to the dead pipe end
    // the program.
    signal(SIGPIPE, SIG_DFL);
    const int null_fd = open("/dev/null", O_RDONLY);
    const int full_fd = open("/dev/full", O_WRONLY);
    // Exit status 125 means the set-up failed, 126 that exec did. _exit keeps the child from
    // flushing stdio buffers copied from the parent.
    if (null_fd < 0) _exit(125);
    const auto put = [&](int fd, stream_as how, int captured) {
      if (how == stream_as::captured) dup2(captured, fd);
      if (how == stream_as::dead_pipe) dup2(dead[1], fd);
      if (how == stream_as::full && (full_fd < 0 || dup2(full_fd, fd) < 0)) _exit(125);
      if (how == stream_as::closed) close(fd);
    };
    dup2(null_fd, 0);
    put(1, o.out, out[1]);
    put(2, o.err, err[1]);
    if (o.stdin_closed) close(0);
    // The test spares the streams just set up. A leftover copy of a write end would hold back
    // end-of-file after the program closes its own stream.
    for (const int fd : {null_fd, full_fd, dead[1], out[0], out[1], err[0], err[1]})
      if (fd > 2) close(fd);
    if (o.cwd && chdir(o.cwd->c_str()) != 0) _exit(125);
    if (o.file_size_limit != 0) {
      const rlimit lim{o.file_size_limit, o.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
    }
    if (o.uid) {
      const passwd* pw = getpwuid(*o.uid);
      const gid_t gid = pw != nullptr ? pw->pw_gid : *o.uid;
      // The order matters: once setuid has given up root, the groups can no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(*o.uid) != 0) _exit(125);
    }
    std::vector<char*> v;
    for (std::string& w : r.command) v.push_back(w.data());
    v.push_back(nullptr);
    execvp(v[0], v.data());
    _exit(126);
  }
  // While the parent held a write end, drain would never see end-of-file.
  close(dead[1]);
  close(out[1]);
  close(err[1]);
  // Comes before waitpid, since a child blocked on a full pipe would never exit.
  drain(out[0], err[0], r.out, r.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// Made once with useradd, as a system user without a home directory.
const test_user& second_user() {
  // Set up once per process, so a failure is remembered too and not tried again.
  static const test_user u = [] {
    test_user t;
    constexpr char name[] = "rimwrap-test";
    if (geteuid() != 0) {
      t.unavailable = "the tests do not run as root, so no second user can be made or taken on";
      return t;
    }
    if (getpwnam(name) == nullptr &&
        std::system("useradd --system --no-create-home --shell /usr/sbin/nologin rimwrap-test "
                    ">/dev/null 2>&1") != 0) {
      t.unavailable = "useradd could not make the user rimwrap-test";
      return t;
    }
    const passwd* pw = getpwnam(name);
    if (pw == nullptr) {
      t.unavailable = "the user rimwrap-test cannot be found after useradd";
      return t;
    }
    t.uid = pw->pw_uid;
    t.gid = pw->pw_gid;
    return t;
  }();
  return u;
}
