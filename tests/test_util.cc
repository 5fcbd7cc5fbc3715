#include "test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

small_tmpfs::small_tmpfs(const std::string& at, const char* size) : path(at) {
  mkdir(path.c_str(), 0755);
  mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

small_tmpfs::~small_tmpfs() {
  if (mounted) umount2(path.c_str(), MNT_DETACH);
}

hang_guard::hang_guard(unsigned seconds) { alarm(seconds); }

hang_guard::~hang_guard() { alarm(0); }

void fill_up(const std::string& dir) {
  const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const bytes block(4096, 0x55);
  while (write(fd, block.data(), block.size()) > 0) {
  }
  const bytes one(1, 0x55);
  while (write(fd, one.data(), 1) > 0) {
  }
  close(fd);
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool log_emptied(const std::string& dir) {
  for (int i = 0; i < 2000; ++i) {
    if (file_exists(dir + "/rimwrap.log") && read_file(dir + "/rimwrap.log").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

namespace {

std::vector<std::string> split_at_blanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string from_env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

// Made absolute once, so that a test that runs the program in another
// working directory still finds it.
std::string program_from_env(const char* name, const char* fallback) {
  return std::filesystem::absolute(from_env(name, fallback)).string();
}

// rimview_faulty, in the folder of rimwrap_faulty and with its suffix
// (".exe"); "" without one.
std::string beside_rimwrap_faulty(const std::string& rimwrap_faulty) {
  const std::size_t at = rimwrap_faulty.rfind("rimwrap_faulty");
  if (at == std::string::npos) return "";
  std::string out = rimwrap_faulty;
  out.replace(at, std::strlen("rimwrap_faulty"), "rimview_faulty");
  return out;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Read once, at the first use: the message constants of the header need it
// while the test program starts.
const test_target& target() {
  static const test_target t = [] {
    test_target r;
    r.launcher = split_at_blanks(from_env("RIMWRAP_TEST_LAUNCHER", ""));
    r.rimwrap = program_from_env("RIMWRAP_TEST_RIMWRAP", RIMWRAP_BIN);
    r.rimview = program_from_env("RIMWRAP_TEST_RIMVIEW", RIMVIEW_BIN);
    r.windows = ends_with(r.rimwrap, ".exe");
    // The native faulty build serves only the native programs.
    const bool native = r.launcher.empty() && r.rimwrap == std::filesystem::absolute(RIMWRAP_BIN).string();
    const std::string faulty = from_env("RIMWRAP_TEST_RIMWRAP_FAULTY", native ? RIMWRAP_FAULTY_BIN : "");
    if (!faulty.empty()) r.rimwrap_faulty = std::filesystem::absolute(faulty).string();
    r.rimview_faulty = beside_rimwrap_faulty(r.rimwrap_faulty);
    return r;
  }();
  return t;
}

const test_target& this_build() {
  static const test_target t = [] {
    test_target r;
    r.rimwrap = std::filesystem::absolute(RIMWRAP_BIN).string();
    r.rimview = std::filesystem::absolute(RIMVIEW_BIN).string();
    r.rimwrap_faulty = std::filesystem::absolute(RIMWRAP_FAULTY_BIN).string();
    r.rimview_faulty = beside_rimwrap_faulty(r.rimwrap_faulty);
    return r;
  }();
  return t;
}

bool target_is_windows() { return target().windows; }

bool wine_failed_to_start(const std::string& err) {
  return err.find("wine: failed to map the shared user data") != std::string::npos;
}

bool target_is_this_build() {
  return target().launcher.empty() && target().rimwrap == std::filesystem::absolute(RIMWRAP_BIN).string() &&
         target().rimview == std::filesystem::absolute(RIMVIEW_BIN).string();
}

std::string launcher_name() {
  std::string name;
  for (const std::string& w : target().launcher) name += (name.empty() ? "" : " ") + w;
  return name;
}

// Wine maps the drive Z: to the root of the Linux file system.
// "/?" is Windows' switch for help, not a path.
std::string target_path(const std::string& path) {
  if (!target_is_windows() || path.empty() || path[0] != '/' || path == "/?") return path;
  std::string out = "Z:";
  for (const char c : path) out += c == '/' ? '\\' : c;
  return out;
}

std::string target_text(const std::string& text) {
  if (!target_is_windows()) return text;
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool killed_by_fault_hook(const run_result& r) {
  return r.signalled("SIGKILL") || (target_is_windows() && r.failure.empty() && r.exit_code == 137);
}

std::ostream& operator<<(std::ostream& os, const run_result& r) {
  os << "\ncommand: " << r.program;
  for (const std::string& a : r.args) os << " '" << a << "'";
  os << "\nworking directory: " << r.cwd;
  if (!r.data_dir.empty()) os << "\ndata directory " << r.data_dir << ":" << r.listing;
  os << "\nexit status: ";
  if (!r.failure.empty())
    os << "unknown, " << r.failure;
  else if (!r.signal.empty())
    os << "killed by " << r.signal;
  else
    os << r.exit_code;
  os << "\nstdout: [" << r.out << "]\nstderr: [" << r.err << "]\n";
  return os;
}

namespace {

// A signal by its name, "SIGKILL", or by its number where it has none.
std::string signal_name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

// The entries of a directory with their sizes, one per line, sorted; or
// why it cannot be listed.
std::string listing_of(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> lines;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::error_code size_ec;
    const bool regular = e.is_regular_file(size_ec);
    const std::uintmax_t size = regular ? e.file_size(size_ec) : 0;
    std::string line = "\n  " + e.path().filename().string();
    if (e.is_symlink(size_ec)) line += " (link)";
    line += regular                   ? " " + std::to_string(size) + " bytes"
            : e.is_directory(size_ec) ? " (directory)"
                                      : " (other)";
    lines.push_back(line);
  }
  if (ec) return " cannot be listed: " + ec.message();
  if (lines.empty()) return " empty";
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

// Reads both pipes while the child runs, whichever it fills first, until
// the child has ended and all it wrote is read; then waits for it. The end
// of the child, not of the pipes, ends the reading: a process it left
// behind (Wine's server) may hold the pipes open long after.
void collect(pid_t pid, int out_fd, int err_fd, run_result& result) {
  // Readable when the child ends (Linux 5.3 on); without it, a look every
  // 10 ms.
  const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {pid_fd, POLLIN, 0}};
  std::string* to[2] = {&result.out, &result.err};
  bool ended = false;
  for (;;) {
    const int ready = poll(fds, 3, ended ? 0 : pid_fd >= 0 ? -1 : 10);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        to[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (ended && ready <= 0) break;  // all that the child wrote is read
    if (!ended && (fds[2].fd < 0 || fds[2].revents != 0 || (fds[0].fd < 0 && fds[1].fd < 0))) {
      int status = 0;
      const pid_t got = waitpid(pid, &status, fds[0].fd < 0 && fds[1].fd < 0 ? 0 : WNOHANG);
      if (got == pid) {
        if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = signal_name(WTERMSIG(status));
        ended = true;
      } else if (got < 0 && errno != EINTR) {
        // Never retried: ECHILD would repeat for ever.
        result.failure = std::string("waitpid failed: ") + std::strerror(errno);
        ended = true;
      }
      if (fds[2].fd >= 0 && ended) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
}

// Runs the program, as the program under test (under the launcher, with
// its paths) when `is_target`; the result shows the command as it was given
// to the system. `data_arg` is the index of the argument that names the
// game directory, or -1.
run_result run_program_once(const std::string& program, const std::vector<std::string>& args,
                            const run_options& options, bool is_target, int data_arg) {
  std::vector<std::string> target_args;
  for (const std::string& a : args) target_args.push_back(is_target ? target_path(a) : a);
  const std::vector<std::string> launcher = is_target ? target().launcher : std::vector<std::string>{};
  std::vector<std::pair<std::string, std::string>> env = options.env;
  if (options.fault) env.emplace_back("RIMWRAP_FAULT", *options.fault);
  run_result result;
  result.program = launcher.empty() ? program : launcher_name() + " " + program;
  result.args = target_args;
  result.cwd = options.cwd ? *options.cwd : std::filesystem::current_path().string();
  if (data_arg >= 0 && static_cast<std::size_t>(data_arg) < args.size()) {
    const std::filesystem::path dir = args[static_cast<std::size_t>(data_arg)];
    result.data_dir = (dir.is_absolute() ? dir : std::filesystem::path(result.cwd) / dir).string();
  }

  // Close-on-exec, so that a child started meanwhile by another thread
  // holds none of them open.
  int out[2], err[2], dead[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(dead, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  close(dead[0]);  // no reader, ever
  const pid_t pid = fork();
  if (pid < 0) {
    result.failure = std::string("fork failed: ") + std::strerror(errno);
    for (const int fd : {out[0], out[1], err[0], err[1], dead[1]}) close(fd);
    return result;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell would start it
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int full_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) _exit(125);
    const auto put = [&](int fd, stream_as how, int captured) {
      if (how == stream_as::captured) dup2(captured, fd);
      if (how == stream_as::dead_pipe) dup2(dead[1], fd);
      if (how == stream_as::full && (full_fd < 0 || dup2(full_fd, fd) < 0)) _exit(125);
      if (how == stream_as::closed) close(fd);
    };
    dup2(null_fd, 0);
    put(1, options.out, out[1]);
    put(2, options.err, err[1]);
    if (options.stdin_closed) close(0);
    if (options.cwd && chdir(options.cwd->c_str()) != 0) _exit(125);
    if (options.file_size_limit) {
      const rlimit lim{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
    }
    if (options.address_space_limit) {
      const rlimit lim{*options.address_space_limit, *options.address_space_limit};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(125);
    }
    for (const auto& [name, value] : env)
      if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(125);
    if (options.uid) {
      const passwd* pw = getpwuid(*options.uid);
      const gid_t gid = pw != nullptr ? pw->pw_gid : *options.uid;
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(*options.uid) != 0) _exit(125);
    }
    std::vector<char*> argv;
    for (const std::string& w : launcher) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : target_args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(126);
  }
  close(out[1]);
  close(err[1]);
  close(dead[1]);
  collect(pid, out[0], err[0], result);
  if (!result.data_dir.empty()) result.listing = listing_of(result.data_dir);
  return result;
}

// Wine now and then fails to start a program at all, before any of it
// runs, when the address it wants for the shared user data is taken
// ("failed to map the shared user data"). Its error channel for memory is
// kept on to see that, and such a start is tried again: nothing of the
// program ran. Nothing else is retried; with standard error not captured,
// such a start cannot be seen.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const run_options& options, bool is_target, int data_arg) {
  if (!is_target || !target_is_windows())
    return run_program_once(program, args, options, is_target, data_arg);
  run_options o = options;
  o.env.emplace_back("WINEDEBUG", "-all,err+virtual");
  for (int attempt = 1;; ++attempt) {
    run_result r = run_program_once(program, args, o, is_target, data_arg);
    if (attempt == 5 || !wine_failed_to_start(r.err)) return r;
  }
}

}  // namespace

// A fault asked of a target that has no build with the hook is a mistake
// in the test: it fails loudly rather than running the shipped program.
run_result run_rimwrap(const std::vector<std::string>& args, const run_options& options) {
  if (options.fault && !faulty_unavailable().empty()) {
    run_result r;
    r.program = target().rimwrap;
    r.args = args;
    r.failure = faulty_unavailable();
    return r;
  }
  return run_program(options.fault ? target().rimwrap_faulty : target().rimwrap, args, options, true, 0);
}

run_result run_rimview(const std::vector<std::string>& args, const run_options& options) {
  if (options.fault && !faulty_unavailable().empty()) {
    run_result r;
    r.program = target().rimview;
    r.args = args;
    r.failure = faulty_unavailable();
    return r;
  }
  return run_program(options.fault ? target().rimview_faulty : target().rimview, args, options, true, 1);
}

call_trace::call_trace() = default;

run_options call_trace::options() const {
  run_options o;
  o.fault = "";
  o.env.emplace_back("RIMWRAP_FAULT_TRACE", target_path(dir / "trace"));
  return o;
}

std::vector<traced_call> call_trace::read() const {
  std::vector<traced_call> calls;
  std::istringstream in(as_text(read_file(dir / "trace")));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find(' ');
    calls.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1)});
  }
  return calls;
}

std::string faulty_unavailable() {
  return target().rimwrap_faulty.empty()
             ? "the programs under test are another build and RIMWRAP_TEST_RIMWRAP_FAULTY names no "
               "fault-hook build of theirs"
             : "";
}

run_result run_program_at(const std::string& program, const std::vector<std::string>& args,
                          const run_options& options) {
  return run_program(program, args, options, false, -1);
}

// Made once with useradd, as a system user without a home directory.
const test_user& second_user() {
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
