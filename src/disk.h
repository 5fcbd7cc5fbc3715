// Everything a run asks of the file system, behind one small interface: the
// log, opening and closing the two ship files, reading them block by block
// and writing a record back at its own offset. disk_posix.cc is the POSIX
// side, disk_win32.cc the Windows side; the record pass above them is the
// same on every platform.
#ifndef RIMWRAP_DISK_H
#define RIMWRAP_DISK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// An open ship file. `handle` is the file descriptor (POSIX) or the HANDLE
// (Windows), -1 when closed. `read_offset` is the byte that the next
// disk_read starts at; writes never move it.
struct disk_file {
  std::intptr_t handle = -1;
  std::uint64_t read_offset = 0;
};

// Once, before anything else in a run: a write past a file-size limit then
// fails like any other write instead of ending the process (POSIX).
void disk_start_run();

// Opens the log for writing as a text stream (CR LF line ends on Windows),
// created or emptied. Never waits: a FIFO in its place that has no reader
// cannot be opened. Null when it cannot be opened.
std::FILE* disk_open_log(const std::string& path);

// Opens an existing file for reading and writing, in binary mode, at its
// first byte; it is neither created nor truncated. A directory, a FIFO or a
// socket is refused before any byte is read, so a run never waits on one;
// devices such as /dev/full are opened like files. False when refused.
bool disk_open_update(const std::string& path, disk_file& f);

// Reads up to `n` bytes from `read_offset` on and moves it past them.
// Returns the number read, 0 at the end of the file, -1 on an error.
std::ptrdiff_t disk_read(disk_file& f, std::uint8_t* out, std::size_t n);

// Writes `n` bytes at `offset`, handed to the system at once; true only
// when the system took every byte. A full disk or an I/O error shows here,
// not later at close.
bool disk_write_at(disk_file& f, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n);

// Closes the file; the result is not examined.
void disk_close(disk_file& f);

// The path under which to open `name` in `dir`. The name as given is used
// when it exists; otherwise the one entry of the directory whose name equals
// it ignoring ASCII case (data copied from old systems is often upper-case).
// With no such entry, or several, the name as given is used. On Windows the
// system ignores case itself and this is the composed path.
std::string find_data_file(const std::string& dir, const char* name);

// Whether an entry of this name exists, a link to nothing included.
bool disk_entry_exists(const std::string& path);

// Creates a directory (mode 0755 on POSIX, less the umask); true when it
// was made or already exists, otherwise false with `error` saying why.
bool disk_make_directory(const std::string& path, std::string& error);

#endif  // RIMWRAP_DISK_H
