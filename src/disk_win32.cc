// The Windows side of the file access. The ship files are opened through
// CreateFileA, which knows no text mode: no byte is translated and a 0x1A
// ends nothing. Every read and every write names its own offset in an
// OVERLAPPED block, so a record written back never disturbs the sequential
// reads, and each write goes to the system at once and is checked there.
// The log is a C text stream, so its line ends are CR LF.
#include <windows.h>
// After windows.h, which it needs.
#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "cmdline.h"
#include "disk.h"

namespace {

HANDLE handle_of(const disk_file& f) { return reinterpret_cast<HANDLE>(f.handle); }

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// At most this much per system call, well within a DWORD.
constexpr std::size_t largest_call = std::size_t{1} << 30;

}  // namespace

void disk_start_run() {}

// A text stream. A pipe in the log's place (Wine shows a Unix FIFO as one)
// is refused, as on POSIX where a FIFO without a reader cannot be opened.
std::FILE* disk_open_log(const std::string& path) {
  std::FILE* log = std::fopen(path.c_str(), "wt");
  if (log != nullptr &&
      GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(log)))) == FILE_TYPE_PIPE) {
    std::fclose(log);
    return nullptr;
  }
  return log;
}

// The sharing is that of fopen, so other programs may still read and write
// the files meanwhile. A directory cannot be opened this way; a pipe is
// refused before any read; devices such as NUL are opened like files.
bool disk_open_update(const std::string& path, disk_file& f) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(h) == FILE_TYPE_PIPE) {
    CloseHandle(h);
    return false;
  }
  f.handle = reinterpret_cast<std::intptr_t>(h);
  f.read_offset = 0;
  return true;
}

std::ptrdiff_t disk_read(disk_file& f, std::uint8_t* out, std::size_t n) {
  if (n > largest_call) n = largest_call;
  OVERLAPPED o = at_offset(f.read_offset);
  DWORD got = 0;
  if (!ReadFile(handle_of(f), out, static_cast<DWORD>(n), &got, &o)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  f.read_offset += got;
  return static_cast<std::ptrdiff_t>(got);
}

bool disk_write_at(disk_file& f, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t want = n - done < largest_call ? n - done : largest_call;
    OVERLAPPED o = at_offset(offset + done);
    DWORD put = 0;
    if (!WriteFile(handle_of(f), bytes + done, static_cast<DWORD>(want), &put, &o) || put == 0) return false;
    done += put;
  }
  return true;
}

void disk_close(disk_file& f) {
  CloseHandle(handle_of(f));
  f.handle = -1;
}

std::string find_data_file(const std::string& dir, const char* name) { return compose_path(dir, name); }

bool disk_entry_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool disk_make_directory(const std::string& path, std::string& error) {
  if (_mkdir(path.c_str()) == 0 || errno == EEXIST) return true;
  error = std::strerror(errno);
  return false;
}
