// The POSIX side of the file access: plain descriptors, pread() and
// pwrite() at the caller's offsets, and the log written with write() as
// each message comes, so that every result is seen where it happens.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "disk.h"
#include "paths.h"

namespace {

// The table's own state: the reason for its last failure, kept until the
// next one.
struct posix_disk {
  std::string last_error;
};

std::string& last_error(void* context) { return static_cast<posix_disk*>(context)->last_error; }

bool failed_with(void* context, int error) {
  last_error(context) = std::strerror(error);
  return false;
}

bool failed_because(void* context, const char* why) {
  last_error(context) = why;
  return false;
}

int fd_of(const disk_file& f) { return static_cast<int>(f.handle); }

// Clears O_NONBLOCK again once an open that must not wait is done; false
// when the descriptor refuses.
bool make_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Writes all of `n` bytes at the descriptor's own position (the log) or at
// `offset`; returns how many the system took before it refused one.
std::size_t write_fully(void* context, int fd, const std::uint8_t* bytes, std::size_t n,
                        const std::uint64_t* offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = offset != nullptr
                            ? pwrite(fd, bytes + done, n - done, static_cast<off_t>(*offset + done))
                            : write(fd, bytes + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      failed_with(context, errno);
      break;
    }
    if (put == 0) {
      failed_with(context, ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  return done;
}

// Opened without blocking, so that a FIFO without a reader fails at once
// (ENXIO) instead of waiting for one, and without following a link
// (O_NOFOLLOW: ELOOP), so that a link planted in the game directory cannot
// send the log's bytes to a file elsewhere. Nothing is emptied here: only a
// regular file is kept, and the caller truncates it then, once it has made
// sure that the name still holds that file alone (admission.h). The
// permissions of a new log are those of fopen(path, "w"). O_EXCL first
// tells whether this open made the file.
bool posix_open_log(void* context, const disk_file& dir, const std::string& name, disk_file& f,
                    bool& created) {
  constexpr int mode = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  created = true;
  int fd = openat(fd_of(dir), name.c_str(), mode | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = openat(fd_of(dir), name.c_str(), mode);
  }
  if (fd < 0 && errno == ELOOP) return failed_because(context, "a symbolic link, which is never followed");
  if (fd < 0) return failed_with(context, errno);
  struct stat st;
  bool ok = fstat(fd, &st) == 0 || failed_with(context, errno);
  if (ok && !S_ISREG(st.st_mode)) ok = failed_because(context, "not a regular file");
  if (ok && !make_blocking(fd)) ok = failed_with(context, errno);
  if (!ok) {
    close(fd);
    return false;
  }
  f.handle = fd;
  f.name = compose_path(dir.name, name.c_str());
  return true;
}

bool posix_write_log(void* context, disk_file& f, const char* text) {
  const std::size_t n = std::strlen(text);
  return write_fully(context, fd_of(f), reinterpret_cast<const std::uint8_t*>(text), n, nullptr) == n;
}

bool posix_close(void* context, disk_file& f) {
  const int fd = fd_of(f);
  f.handle = -1;
  // After EINTR the descriptor is gone on Linux: never closed twice.
  if (close(fd) != 0 && errno != EINTR) return failed_with(context, errno);
  return true;
}

// O_NONBLOCK keeps the open itself from waiting on a FIFO; fstat then
// refuses what a read could wait on forever. `at` is the directory the
// path is relative to (AT_FDCWD: the current one).
bool open_checked(void* context, int at, const std::string& path, const std::string& name, int mode,
                  disk_file& f) {
  const int fd = openat(at, path.c_str(), mode | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ELOOP && (mode & O_NOFOLLOW) != 0)
    return failed_because(context, "a symbolic link, which is never followed");
  if (fd < 0) return failed_with(context, errno);
  struct stat st;
  bool ok = fstat(fd, &st) == 0 || failed_with(context, errno);
  if (ok && S_ISFIFO(st.st_mode)) ok = failed_because(context, "a FIFO, not a file");
  if (ok && S_ISSOCK(st.st_mode)) ok = failed_because(context, "a socket, not a file");
  if (ok && S_ISDIR(st.st_mode)) ok = failed_with(context, EISDIR);
  if (ok && !make_blocking(fd)) ok = failed_with(context, errno);
  if (!ok) {
    close(fd);
    return false;
  }
  f.handle = fd;
  f.name = name;
  return true;
}

bool posix_open_update(void* context, const std::string& path, disk_file& f) {
  return open_checked(context, AT_FDCWD, path, path, O_RDWR, f);
}

bool posix_open_read(void* context, const std::string& path, disk_file& f) {
  return open_checked(context, AT_FDCWD, path, path, O_RDONLY, f);
}

bool posix_open_update_in(void* context, const disk_file& dir, const std::string& name, disk_file& f) {
  return open_checked(context, fd_of(dir), name, compose_path(dir.name, name.c_str()), O_RDWR | O_NOFOLLOW,
                      f);
}

std::ptrdiff_t posix_read_at(void* context, disk_file& f, std::uint64_t offset, std::uint8_t* out,
                             std::size_t n) {
  ssize_t got;
  do {
    got = pread(fd_of(f), out, n, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) failed_with(context, errno);
  return got;
}

std::size_t posix_write_at(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                           std::size_t n) {
  return write_fully(context, fd_of(f), bytes, n, &offset);
}

bool posix_truncate(void* context, disk_file& f, std::uint64_t size) {
  int r;
  do {
    r = ftruncate(fd_of(f), static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return failed_with(context, errno);
  return lseek(fd_of(f), static_cast<off_t>(size), SEEK_SET) >= 0 || failed_with(context, errno);
}

// fdatasync where the system has it: the data and what is needed to read it
// back (the size), without the times.
bool posix_sync(void* context, disk_file& f) {
  int r;
  do {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0 && !defined(__APPLE__)
    r = fdatasync(fd_of(f));
#else
    r = fsync(fd_of(f));
#endif
  } while (r != 0 && errno == EINTR);
  return r == 0 || failed_with(context, errno);
}

// A directory that lies elsewhere than the current one is named by the
// path; "" is the current directory. File systems that cannot sync a
// directory (EINVAL) have nothing to make durable there.
bool sync_directory_at(void* context, int at, const char* path) {
  const int fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed_with(context, errno);
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && errno == EINTR);
  const int error = errno;
  close(fd);
  return r == 0 || error == EINVAL || failed_with(context, error);
}

bool posix_sync_directory(void* context, const std::string& dir) {
  return sync_directory_at(context, AT_FDCWD, dir.empty() ? "." : dir.c_str());
}

// flock, polled every 10 ms, so that the wait is bounded and no signal is
// needed to end it.
disk_lock_result posix_lock(void* context, disk_file& f, bool exclusive, unsigned timeout_ms) {
  const int how = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (unsigned waited = 0;; waited += 10) {
    if (flock(fd_of(f), how) == 0) return disk_lock_result::locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      failed_with(context, errno);
      return disk_lock_result::failed;
    }
    if (waited >= timeout_ms) {
      failed_because(context, "timed out waiting for another run holding a lock on it");
      return disk_lock_result::timed_out;
    }
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// The sync, then the cache dropped: pages that are clean once the sync is
// done (a failed write-back leaves its pages clean but never written) are
// read again from the disk. The drop is advice that a file system may not
// take; nothing is lost when it does not.
bool posix_forget_cache(void* context, disk_file& f) {
  struct stat st;
  if (fstat(fd_of(f), &st) == 0 && !S_ISREG(st.st_mode)) return true;  // a device keeps no pages of ours
  if (!posix_sync(context, f)) return false;
#if defined(POSIX_FADV_DONTNEED)
  posix_fadvise(fd_of(f), 0, 0, POSIX_FADV_DONTNEED);
#endif
  return true;
}

// The kind, identity, owner and link count of a stat result.
disk_entry entry_of(const struct stat& st) {
  disk_entry e;
  e.kind = S_ISREG(st.st_mode)   ? disk_kind::file
           : S_ISDIR(st.st_mode) ? disk_kind::directory
           : S_ISLNK(st.st_mode) ? disk_kind::link
                                 : disk_kind::other;
  e.volume = static_cast<std::uint64_t>(st.st_dev);
  e.index = static_cast<std::uint64_t>(st.st_ino);
  e.owner = static_cast<std::uint64_t>(st.st_uid);
  e.links = static_cast<std::uint64_t>(st.st_nlink);
  return e;
}

// The chattr attributes of an open file or directory (Linux).
void read_attributes(int fd, disk_entry& e) {
#ifdef FS_IOC_GETFLAGS
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
  e.immutable = (flags & FS_IMMUTABLE_FL) != 0;
  e.append_only = (flags & FS_APPEND_FL) != 0;
#else
  (void)fd;
  (void)e;
#endif
}

// The attributes of an entry named relative to `at`, for a regular file
// or a directory (opening anything else could wait, or act on a device).
void read_attributes_at(int at, const std::string& name, disk_entry& e) {
  if (e.kind != disk_kind::file && e.kind != disk_kind::directory) return;
  const int fd = openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  read_attributes(fd, e);
  close(fd);
}

disk_entry posix_examine_open(void* context, disk_file& f) {
  struct stat st;
  if (fstat(fd_of(f), &st) != 0) {
    failed_with(context, errno);
    return disk_entry{};
  }
  disk_entry e = entry_of(st);
  if (e.kind == disk_kind::file) read_attributes(fd_of(f), e);
  const std::size_t slash = f.name.find_last_of('/');
  e.name = slash == std::string::npos ? f.name : f.name.substr(slash + 1);
  return e;
}

std::uint64_t posix_user(void*) { return static_cast<std::uint64_t>(geteuid()); }

bool posix_entry_exists(void*, const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The directory is closed however the listing ends, memory running out
// while a name is kept included.
// The names of a directory stream just opened ("." and ".." left out); the
// stream is closed however this ends, memory running out included.
bool read_names(void* context, DIR* opened, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> d(opened, closedir);
  if (d == nullptr) return failed_with(context, errno);
  names.clear();
  errno = 0;
  while (const dirent* e = readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  const int error = errno;
  return error == 0 || failed_with(context, error);
}

bool posix_list_directory(void* context, const std::string& dir, std::vector<std::string>& names) {
  return read_names(context, opendir(dir.empty() ? "." : dir.c_str()), names);
}

std::string posix_find_data_file(void* context, const std::string& dir, const char* name) {
  std::string exact = compose_path(dir, name);
  if (posix_entry_exists(context, exact)) return exact;
  std::vector<std::string> names;
  if (!posix_list_directory(context, compose_path(dir, ""), names)) return exact;
  const std::string found = only_match_ignoring_case(names, name);
  return found.empty() ? exact : compose_path(dir, found.c_str());
}

bool posix_free_space(void* context, const std::string& dir, std::uint64_t& bytes) {
  struct statvfs s;
  if (statvfs(dir.c_str(), &s) != 0) return failed_with(context, errno);
  bytes = static_cast<std::uint64_t>(s.f_bavail) * static_cast<std::uint64_t>(s.f_frsize);
  return true;
}

disk_entry posix_examine(void* context, const std::string& path, bool follow_links) {
  struct stat st;
  disk_entry e;
  if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    const int error = errno;
    failed_with(context, error);
    e.kind = error == ENOENT || error == ENOTDIR ? disk_kind::missing : disk_kind::unknown;
    return e;
  }
  e = entry_of(st);
  const std::size_t slash = path.find_last_of('/');
  e.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (follow_links || e.kind != disk_kind::link) read_attributes_at(AT_FDCWD, path, e);
  return e;
}

// The directory itself, opened for reading so that it can be listed (or,
// by sync_directory_at, synced): a directory opened by open_directory()
// may be only a place (O_PATH), which can be neither.
int open_listing(const disk_file& dir) { return openat(fd_of(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool posix_sync_directory_in(void* context, const disk_file& dir) {
  return sync_directory_at(context, fd_of(dir), ".");
}

bool list_open_directory(void* context, const disk_file& dir, std::vector<std::string>& names) {
  const int fd = open_listing(dir);
  if (fd < 0) return failed_with(context, errno);
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int error = errno;
    close(fd);
    return failed_with(context, error);
  }
  return read_names(context, d, names);
}

std::string posix_find_in(void* context, const disk_file& dir, const char* name) {
  struct stat st;
  if (fstatat(fd_of(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  std::vector<std::string> names;
  if (!list_open_directory(context, dir, names)) return name;
  const std::string found = only_match_ignoring_case(names, name);
  return found.empty() ? std::string(name) : found;
}

disk_entry posix_examine_in(void* context, const disk_file& dir, const std::string& name) {
  struct stat st;
  disk_entry e;
  if (fstatat(fd_of(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    failed_with(context, error);
    e.kind = error == ENOENT || error == ENOTDIR ? disk_kind::missing : disk_kind::unknown;
    return e;
  }
  e = entry_of(st);
  e.name = name;
  read_attributes_at(fd_of(dir), name, e);
  return e;
}

// A place in the file system to open files relative to: O_PATH where the
// system has it, so that a directory this user may search but not read
// still serves.
#ifdef O_PATH
constexpr int place_mode = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int place_mode = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// More links than this on the way is a loop, as the system counts them.
constexpr int most_links = 40;

// The components of a path, last first, for a walk that takes them from
// the back.
void push_components(const std::string& path, std::vector<std::string>& todo) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// Walks the path one component at a time, each opened relative to the one
// before without following a link; a link is read and its target walked
// in its place, and recorded with its owner. So the directory reached is
// the one the path names, and the links taken on the way are known.
bool posix_open_directory(void* context, const std::string& path, disk_file& dir,
                          std::vector<disk_link>& links) {
  links.clear();
  std::vector<std::string> todo;
  push_components(path, todo);
  int at = open(!path.empty() && path[0] == '/' ? "/" : ".", place_mode);
  if (at < 0) return failed_with(context, errno);
  std::string walked = !path.empty() && path[0] == '/' ? "/" : "";
  while (!todo.empty()) {
    const std::string part = todo.back();
    todo.pop_back();
    if (part == ".") continue;
    const int next = openat(at, part.c_str(), place_mode | O_NOFOLLOW);
    const int error = errno;
    const std::string here = walked.empty() || walked.back() == '/' ? walked + part : walked + "/" + part;
    struct stat st;
    if (next >= 0) {
      close(at);
      at = next;
      walked = here;
      continue;
    }
    if (fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      close(at);
      return failed_with(context, error);
    }
    char target[4096];
    const ssize_t n = readlinkat(at, part.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target || links.size() >= most_links) {
      const int why = n < 0 ? errno : ELOOP;
      close(at);
      return failed_with(context, why);
    }
    links.push_back({here, static_cast<std::uint64_t>(st.st_uid)});
    const std::string to(target, static_cast<std::size_t>(n));
    push_components(to, todo);
    if (!to.empty() && to[0] == '/') {
      close(at);
      at = open("/", place_mode);
      if (at < 0) return failed_with(context, errno);
      walked.assign(1, '/');  // not = "/": GCC 12 takes that for an overlapping copy
    }
  }
  dir.handle = at;
  dir.name = path;
  return true;
}

bool posix_make_directory(void* context, const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  const int error = errno;
  struct stat st;
  if (error == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return failed_with(context, error == EEXIST ? ENOTDIR : error);
}

// The name is had before the file is made: once it is, nothing is
// allocated, so that memory running out never leaves a file its caller does
// not know of.
bool posix_create_new(void* context, const std::string& path, disk_file& f) {
  f.name = path;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return failed_with(context, errno);
  f.handle = fd;
  return true;
}

// Without `replace`: renameat2's RENAME_NOREPLACE where the system and the
// file system have it; else a hard link, which makes the new name only where
// none is there, the old name then going; else (a file system without hard
// links) a look for the new name just before a plain rename.
bool posix_rename(void* context, const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0 || failed_with(context, errno);
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return failed_with(context, errno);
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return failed_with(context, errno);
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return failed_with(context, EEXIST);
  return ::rename(from.c_str(), to.c_str()) == 0 || failed_with(context, errno);
}

bool posix_remove_in(void* context, const disk_file& dir, const std::string& name) {
  return unlinkat(fd_of(dir), name.c_str(), 0) == 0 || failed_with(context, errno);
}

bool posix_give_to(void* context, disk_file& f, std::uint64_t owner) {
  return fchown(fd_of(f), static_cast<uid_t>(owner), static_cast<gid_t>(-1)) == 0 ||
         failed_with(context, errno);
}

bool posix_remove(void* context, const std::string& path) {
  return unlink(path.c_str()) == 0 || failed_with(context, errno);
}

std::string posix_error_text(void* context) { return last_error(context); }

disk_interface posix_table(posix_disk& state) {
  disk_interface d;
  d.context = &state;
  d.open_directory = posix_open_directory;
  d.find_in = posix_find_in;
  d.examine_in = posix_examine_in;
  d.open_log = posix_open_log;
  d.write_log = posix_write_log;
  d.close_log = posix_close;
  d.open_update = posix_open_update;
  d.open_read = posix_open_read;
  d.open_update_in = posix_open_update_in;
  d.forget_cache = posix_forget_cache;
  d.sync_directory_in = posix_sync_directory_in;
  d.remove_in = posix_remove_in;
  d.give_to = posix_give_to;
  d.read_at = posix_read_at;
  d.write_at = posix_write_at;
  d.close = posix_close;
  d.truncate = posix_truncate;
  d.sync = posix_sync;
  d.sync_directory = posix_sync_directory;
  d.lock = posix_lock;
  d.examine_open = posix_examine_open;
  d.user = posix_user;
  d.find_data_file = posix_find_data_file;
  d.entry_exists = posix_entry_exists;
  d.examine = posix_examine;
  d.list_directory = posix_list_directory;
  d.free_space = posix_free_space;
  d.make_directory = posix_make_directory;
  d.create_new = posix_create_new;
  d.rename = posix_rename;
  d.remove = posix_remove;
  d.error_text = posix_error_text;
  return d;
}

}  // namespace

// Made at the first use, so that a table built above it at start-up finds it.
const disk_interface& disk_platform() {
  static posix_disk state;
  static const disk_interface d = posix_table(state);
  return d;
}

unsigned disk_start_process(bool survive_dead_pipes) {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << fd;
    // The lowest free descriptor is this one.
    const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) close(null_fd);
  }
  if (survive_dead_pipes) signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  return closed;
}
