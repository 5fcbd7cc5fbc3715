// The POSIX side of the file access: plain descriptors, read() in blocks and
// pwrite() at each record's own offset.
//
// Built with RIMWRAP_FAULT_HOOK (the test program rimwrap_faulty only), the
// record writes obey the environment variable RIMWRAP_FAULT, so that tests
// can make the N-th record write of a run (position and ship records alike,
// counted from 1 in the order made) fail:
//   kill:N     the process kills itself with SIGKILL just before it;
//   eio:N      it fails with EIO, nothing of it written;
//   short:N:K  from it on the system takes only K more bytes, then refuses
//              every write call with ENOSPC, as a disk that fills up: with
//              K below the record's length that write puts its first K bytes
//              into the file and reports failure.
// The shipped rimwrap reads no environment at all.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cmdline.h"
#include "disk.h"

namespace {

int fd_of(const disk_file& f) { return static_cast<int>(f.handle); }

// Clears O_NONBLOCK again once an open that must not wait is done; false
// when the descriptor refuses.
bool make_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

#ifdef RIMWRAP_FAULT_HOOK

struct fault_plan {
  enum { none, kill_before, fail_eio, fill_up } kind = none;
  unsigned long write_number = 0;  // N, from 1
  unsigned long bytes_left = 0;    // K for fill_up
};

fault_plan plan;
unsigned long writes_made = 0;
bool disk_full = false;  // fill_up has begun: only plan.bytes_left more bytes go in

// Reads a decimal number up to `end` (':' or the end of the text).
bool parse_count(const char*& p, char end, unsigned long& out) {
  if (*p < '0' || *p > '9') return false;
  out = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (out > 100000000ul) return false;
    out = out * 10 + static_cast<unsigned long>(*p - '0');
  }
  if (*p != end) return false;
  if (end != '\0') ++p;
  return true;
}

// A mistyped instruction must not quietly become a run without a fault.
void read_fault_plan() {
  const char* text = std::getenv("RIMWRAP_FAULT");
  if (text == nullptr || *text == '\0') return;
  const char* p = text;
  bool ok = false;
  if (std::strncmp(p, "kill:", 5) == 0) {
    p += 5;
    plan.kind = fault_plan::kill_before;
    ok = parse_count(p, '\0', plan.write_number);
  } else if (std::strncmp(p, "eio:", 4) == 0) {
    p += 4;
    plan.kind = fault_plan::fail_eio;
    ok = parse_count(p, '\0', plan.write_number);
  } else if (std::strncmp(p, "short:", 6) == 0) {
    p += 6;
    plan.kind = fault_plan::fill_up;
    ok = parse_count(p, ':', plan.write_number) && parse_count(p, '\0', plan.bytes_left);
  }
  if (!ok || plan.write_number == 0) {
    std::fprintf(stderr, "rimwrap_faulty: RIMWRAP_FAULT='%s' is not kill:N, eio:N or short:N:K (N >= 1)\n",
                 text);
    _exit(125);
  }
}

// Called at the start of each record write; false when this write is to
// fail at once.
bool fault_before_write() {
  ++writes_made;
  if (plan.kind == fault_plan::none || writes_made != plan.write_number) return true;
  switch (plan.kind) {
    case fault_plan::kill_before:
      kill(getpid(), SIGKILL);
      _exit(137);  // not reached
    case fault_plan::fail_eio:
      errno = EIO;
      return false;
    case fault_plan::fill_up:
      disk_full = true;
      return true;
    case fault_plan::none:
      break;
  }
  return true;
}

// pwrite() as a disk that fills up sees it.
ssize_t system_pwrite(int fd, const void* bytes, std::size_t n, off_t offset) {
  if (!disk_full) return pwrite(fd, bytes, n, offset);
  if (plan.bytes_left == 0) {
    errno = ENOSPC;
    return -1;
  }
  if (n > plan.bytes_left) n = plan.bytes_left;
  const ssize_t put = pwrite(fd, bytes, n, offset);
  if (put > 0) plan.bytes_left -= static_cast<unsigned long>(put);
  return put;
}

#else

void read_fault_plan() {}
bool fault_before_write() { return true; }
ssize_t system_pwrite(int fd, const void* bytes, std::size_t n, off_t offset) {
  return pwrite(fd, bytes, n, offset);
}

#endif  // RIMWRAP_FAULT_HOOK

}  // namespace

void disk_start_run() {
  signal(SIGXFSZ, SIG_IGN);
  read_fault_plan();
}

// Opened without blocking, so that a FIFO without a reader fails at once
// (ENXIO) instead of waiting for one; the mode and permissions are those of
// fopen(path, "w").
std::FILE* disk_open_log(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* log = make_blocking(fd) ? fdopen(fd, "w") : nullptr;
  if (log == nullptr) close(fd);
  return log;
}

// O_NONBLOCK keeps the open itself from waiting on a FIFO; fstat then
// refuses what a read could wait on forever.
bool disk_open_update(const std::string& path, disk_file& f) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || !make_blocking(fd)) {
    close(fd);
    return false;
  }
  f.handle = fd;
  f.read_offset = 0;
  return true;
}

std::ptrdiff_t disk_read(disk_file& f, std::uint8_t* out, std::size_t n) {
  ssize_t got;
  do {
    got = read(fd_of(f), out, n);
  } while (got < 0 && errno == EINTR);
  if (got > 0) f.read_offset += static_cast<std::uint64_t>(got);
  return got;
}

bool disk_write_at(disk_file& f, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  if (!fault_before_write()) return false;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = system_pwrite(fd_of(f), bytes + done, n - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void disk_close(disk_file& f) {
  close(fd_of(f));
  f.handle = -1;
}

std::string find_data_file(const std::string& dir, const char* name) {
  std::string exact = compose_path(dir, name);
  if (disk_entry_exists(exact)) return exact;

  DIR* d = opendir(compose_path(dir, "").c_str());
  if (d == nullptr) return exact;
  std::string found;
  int matches = 0;
  while (const dirent* e = readdir(d)) {
    if (equal_ignoring_case(e->d_name, name)) {
      found = e->d_name;
      ++matches;
    }
  }
  closedir(d);
  return matches == 1 ? compose_path(dir, found.c_str()) : exact;
}

bool disk_entry_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool disk_make_directory(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  error = std::strerror(errno);
  return false;
}
