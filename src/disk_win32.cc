// The Windows side of the file access. Paths arrive in UTF-8 and go to the
// wide (UTF-16) functions of Windows, so any folder name works, whatever
// the system's code page. Files are opened through CreateFileW, which knows
// no text mode: no byte is translated and a 0x1A
// ends nothing. Every read and every write names its own offset in an
// OVERLAPPED block, and each write goes to the system at once and is
// checked there. The log is written the same way, its "\n" as CR LF. A
// file's identity is its volume serial number and file index, so that
// drive letters, subst and links cannot hide it.
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "disk.h"
#include "paths.h"
#include "text_win32.h"

namespace {

// The table's own state: the reason for its last failure, kept until the
// next one, as the system's code or, for a refusal of the table's own, a
// text.
struct win32_disk {
  DWORD last_error = 0;
  std::string last_error_text;
};

win32_disk& state_of(void* context) { return *static_cast<win32_disk*>(context); }

bool failed(void* context) {
  state_of(context).last_error = GetLastError();
  state_of(context).last_error_text.clear();
  return false;
}

bool failed_because(void* context, const char* why) {
  state_of(context).last_error_text = why;
  return false;
}

HANDLE handle_of(const disk_file& f) { return reinterpret_cast<HANDLE>(f.handle); }

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// At most this much per system call, well within a DWORD.
constexpr std::size_t largest_call = std::size_t{1} << 30;

// Writes at `offset`, or at the file pointer when `offset` is null; returns
// how many bytes the system took before it refused.
std::size_t write_fully(void* context, HANDLE h, const std::uint8_t* bytes, std::size_t n,
                        const std::uint64_t* offset) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t want = n - done < largest_call ? n - done : largest_call;
    OVERLAPPED o = at_offset(offset != nullptr ? *offset + done : 0);
    DWORD put = 0;
    if (!WriteFile(h, bytes + done, static_cast<DWORD>(want), &put, offset != nullptr ? &o : nullptr)) {
      failed(context);
      break;
    }
    if (put == 0) {
      state_of(context).last_error = ERROR_DISK_FULL;
      state_of(context).last_error_text.clear();
      break;
    }
    done += put;
  }
  return done;
}

// A pipe in the file's place (Wine shows a Unix FIFO as one) is refused,
// as on POSIX, where nothing waits on one.
bool adopt(void* context, HANDLE h, const std::string& path, disk_file& f) {
  if (h == INVALID_HANDLE_VALUE) return failed(context);
  if (GetFileType(h) == FILE_TYPE_PIPE) {
    CloseHandle(h);
    return failed_because(context, "a pipe, not a file");
  }
  f.handle = reinterpret_cast<std::intptr_t>(h);
  f.name = path;
  return true;
}

// The sharing is that of fopen, so other programs may still read and write
// the files meanwhile.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// OPEN_ALWAYS creates a missing log and empties nothing; the reparse point
// itself is opened (a symbolic link or a junction planted as the log is
// never followed) and refused, as is a file with several hard links, before
// the caller truncates it.
bool win_open_log(void* context, const disk_file& dir, const std::string& name, disk_file& f, bool& created) {
  const std::string path = compose_path(dir.name, name.c_str());
  const HANDLE h =
      CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  created = h != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
  if (!adopt(context, h, path, f)) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) != 0 || failed(context);
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    ok = failed_because(context, "a symbolic link or junction, which is never followed");
  if (ok && GetFileType(h) != FILE_TYPE_DISK) ok = failed_because(context, "not a regular file");
  if (!ok) {
    CloseHandle(h);
    f.handle = -1;
  }
  return ok;
}

// Each "\n" becomes CR LF on the way, a piece of the message at a time in a
// buffer of its own: nothing is allocated, so that the message of a run
// that has changed the game never meets memory running out.
bool win_write_log(void* context, disk_file& f, const char* text) {
  std::uint8_t piece[256];
  std::size_t n = 0;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || n + 2 > sizeof piece) {
      if (n > 0 && write_fully(context, handle_of(f), piece, n, nullptr) != n) return false;
      n = 0;
      if (*p == '\0') return true;
    }
    if (*p == '\n') piece[n++] = '\r';
    piece[n++] = static_cast<std::uint8_t>(*p);
  }
}

bool win_close(void* context, disk_file& f) {
  const HANDLE h = handle_of(f);
  f.handle = -1;
  return CloseHandle(h) != 0 || failed(context);
}

// A directory cannot be opened this way; devices such as NUL are opened
// like files.
bool win_open_update(void* context, const std::string& path, disk_file& f) {
  return adopt(
      context,
      CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      path, f);
}

// Never through a reparse point: the point itself is opened and refused.
bool win_open_update_in(void* context, const disk_file& dir, const std::string& name, disk_file& f) {
  const std::string path = compose_path(dir.name, name.c_str());
  if (!adopt(context,
             CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
             path, f))
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle_of(f)) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_of(f), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return true;
  CloseHandle(handle_of(f));
  f.handle = -1;
  return failed_because(context, "a symbolic link, which is never followed");
}

bool win_open_read(void* context, const std::string& path, disk_file& f) {
  return adopt(context,
               CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
               path, f);
}

// The file pointer goes to the new end, where the log's next message goes.
// A file of that size already is left as it is: Wine fails SetEndOfFile on
// a full disk even where nothing would change.
bool win_truncate(void* context, disk_file& f, std::uint64_t size) {
  LARGE_INTEGER to, now;
  to.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(handle_of(f), to, nullptr, FILE_BEGIN) == 0 || GetFileSizeEx(handle_of(f), &now) == 0)
    return failed(context);
  return now.QuadPart == to.QuadPart || SetEndOfFile(handle_of(f)) != 0 || failed(context);
}

bool win_sync(void* context, disk_file& f) { return FlushFileBuffers(handle_of(f)) != 0 || failed(context); }

// Windows offers no way to drop a file's cached pages short of unbuffered
// reads: the flush alone.
bool win_forget_cache(void* context, disk_file& f) { return win_sync(context, f); }

// NTFS journals its names itself, and Windows has no call that flushes a
// directory: nothing to do.
bool win_sync_directory(void*, const std::string&) { return true; }
bool win_sync_directory_in(void*, const disk_file&) { return true; }

// The folder held open without FILE_SHARE_DELETE for the whole run, so
// that it cannot be renamed, removed or replaced by a junction meanwhile;
// the files of the run are named by the path below it. The links on the
// way are the system's to follow: Windows keeps no owner that this tool
// compares.
bool win_open_directory(void* context, const std::string& path, disk_file& dir,
                        std::vector<disk_link>& links) {
  links.clear();
  const HANDLE h = CreateFileW(wide_from_utf8(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(context);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(h);
    SetLastError(ERROR_DIRECTORY);
    return failed(context);
  }
  dir.handle = reinterpret_cast<std::intptr_t>(h);
  dir.name = path;
  return true;
}

// One byte far past the end of any ship file is locked, not the data: a
// range lock of Windows is mandatory, and a lock over the records would
// make other readers' reads fail instead of leaving them alone. Polled
// every 10 ms with LOCKFILE_FAIL_IMMEDIATELY, so that the wait is bounded.
constexpr DWORD lock_offset_high = 0x40000000u;  // 2^62

// A device such as NUL has no ranges to lock; it holds no records that
// another run could share, so there is nothing to wait for.
disk_lock_result win_lock(void* context, disk_file& f, bool exclusive, unsigned timeout_ms) {
  if (GetFileType(handle_of(f)) != FILE_TYPE_DISK) return disk_lock_result::locked;
  const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  for (unsigned waited = 0;; waited += 10) {
    OVERLAPPED o{};
    o.OffsetHigh = lock_offset_high;
    if (LockFileEx(handle_of(f), how, 0, 1, 0, &o)) return disk_lock_result::locked;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      failed(context);
      return disk_lock_result::failed;
    }
    if (waited >= timeout_ms) {
      failed_because(context, "timed out waiting for another run holding a lock on it");
      return disk_lock_result::timed_out;
    }
    Sleep(10);
  }
}

// Windows keeps no owner that this tool compares: 0, as user() gives.
disk_entry win_examine_open(void* context, disk_file& f) {
  disk_entry e;
  if (GetFileType(handle_of(f)) != FILE_TYPE_DISK) {  // a device such as NUL: no file index
    e.kind = disk_kind::other;
    return e;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_of(f), &info)) {
    failed(context);
    return e;
  }
  e.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? disk_kind::directory : disk_kind::file;
  e.volume = info.dwVolumeSerialNumber;
  e.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  e.links = info.nNumberOfLinks;
  const std::size_t slash = f.name.find_last_of("\\/");
  e.name = slash == std::string::npos ? f.name : f.name.substr(slash + 1);
  return e;
}

std::uint64_t win_user(void*) { return 0; }

std::ptrdiff_t win_read_at(void* context, disk_file& f, std::uint64_t offset, std::uint8_t* out,
                           std::size_t n) {
  if (n > largest_call) n = largest_call;
  OVERLAPPED o = at_offset(offset);
  DWORD got = 0;
  if (!ReadFile(handle_of(f), out, static_cast<DWORD>(n), &got, &o)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    failed(context);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::size_t win_write_at(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                         std::size_t n) {
  return write_fully(context, handle_of(f), bytes, n, &offset);
}

std::string win_find_data_file(void*, const std::string& dir, const char* name) {
  return compose_path(dir, name);
}

std::string win_find_in(void*, const disk_file&, const char* name) { return name; }

bool win_entry_exists(void*, const std::string& path) {
  return GetFileAttributesW(wide_from_utf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What this user may still write there, quotas included.
bool win_free_space(void* context, const std::string& dir, std::uint64_t& bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(wide_from_utf8(dir).c_str(), &available, nullptr, nullptr)) return failed(context);
  bytes = static_cast<std::uint64_t>(available.QuadPart);
  return true;
}

disk_entry win_examine(void* context, const std::string& path, bool follow_links) {
  disk_entry e;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE h =
      CreateFileW(wide_from_utf8(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    failed(context);
    const DWORD error = state_of(context).last_error;
    e.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? disk_kind::missing
                                                                            : disk_kind::unknown;
    return e;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    e.kind = disk_kind::other;
  } else if (!GetFileInformationByHandle(h, &info)) {
    failed(context);
  } else {
    e.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? disk_kind::directory
             : !follow_links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? disk_kind::link
                                                                                            : disk_kind::file;
    e.volume = info.dwVolumeSerialNumber;
    e.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    e.links = info.nNumberOfLinks;
  }
  CloseHandle(h);
  WIN32_FIND_DATAW found;
  const HANDLE f = FindFirstFileW(wide_from_utf8(path).c_str(), &found);
  if (f != INVALID_HANDLE_VALUE) {
    e.name = utf8_from_wide(found.cFileName);
    FindClose(f);
  }
  return e;
}

disk_entry win_examine_in(void* context, const disk_file& dir, const std::string& name) {
  return win_examine(context, compose_path(dir.name, name.c_str()), false);
}

bool win_list_directory(void* context, const std::string& dir, std::vector<std::string>& names) {
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW(wide_from_utf8(compose_path(dir.empty() ? "." : dir, "*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return failed(context);
  names.clear();
  do {
    if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
      names.push_back(utf8_from_wide(found.cFileName));
  } while (FindNextFileW(h, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES || failed(context);
  FindClose(h);
  return complete;
}

bool win_make_directory(void* context, const std::string& path) {
  if (CreateDirectoryW(wide_from_utf8(path).c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return true;
  SetLastError(error);
  return failed(context);
}

// The name is had before the file is made (as posix_create_new has it):
// adopt's copy of it then fits where it is, and allocates nothing.
bool win_create_new(void* context, const std::string& path, disk_file& f) {
  f.name = path;
  return adopt(context,
               CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr),
               path, f);
}

bool win_rename(void* context, const std::string& from, const std::string& to, bool replace) {
  return MoveFileExW(wide_from_utf8(from).c_str(), wide_from_utf8(to).c_str(),
                     replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0 ||
         failed(context);
}

bool win_remove_in(void* context, const disk_file& dir, const std::string& name) {
  return DeleteFileW(wide_from_utf8(compose_path(dir.name, name.c_str())).c_str()) != 0 || failed(context);
}

// Windows keeps no owner that this tool compares.
bool win_give_to(void*, disk_file&, std::uint64_t) { return true; }

bool win_remove(void* context, const std::string& path) {
  return DeleteFileW(wide_from_utf8(path).c_str()) != 0 || failed(context);
}

// The C library's wording where the error has a counterpart there.
std::string win_error_text(void* context) {
  const win32_disk& state = state_of(context);
  if (!state.last_error_text.empty()) return state.last_error_text;
  switch (state.last_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return std::strerror(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::strerror(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    default:
      return "Windows error " + std::to_string(state.last_error);
  }
}

disk_interface win32_table(win32_disk& state) {
  disk_interface d;
  d.context = &state;
  d.open_directory = win_open_directory;
  d.find_in = win_find_in;
  d.examine_in = win_examine_in;
  d.open_log = win_open_log;
  d.write_log = win_write_log;
  d.close_log = win_close;
  d.open_update = win_open_update;
  d.open_read = win_open_read;
  d.open_update_in = win_open_update_in;
  d.forget_cache = win_forget_cache;
  d.sync_directory_in = win_sync_directory_in;
  d.remove_in = win_remove_in;
  d.give_to = win_give_to;
  d.read_at = win_read_at;
  d.write_at = win_write_at;
  d.close = win_close;
  d.truncate = win_truncate;
  d.sync = win_sync;
  d.sync_directory = win_sync_directory;
  d.lock = win_lock;
  d.examine_open = win_examine_open;
  d.user = win_user;
  d.find_data_file = win_find_data_file;
  d.entry_exists = win_entry_exists;
  d.examine = win_examine;
  d.list_directory = win_list_directory;
  d.free_space = win_free_space;
  d.make_directory = win_make_directory;
  d.create_new = win_create_new;
  d.rename = win_rename;
  d.remove = win_remove;
  d.error_text = win_error_text;
  return d;
}

}  // namespace

const disk_interface& disk_platform() {
  static win32_disk state;
  static const disk_interface d = win32_table(state);
  return d;
}

// A standard descriptor without a handle behind it gets the null device.
unsigned disk_start_process(bool) {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    closed |= 1u << fd;
    const int null_fd = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      _dup2(null_fd, fd);
      _close(null_fd);
    }
  }
  return closed;
}
