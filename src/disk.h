// Everything the programs ask of the file system, behind one table of
// functions, as SQLite's VFS: the log, the two ship files opened for update
// or for reading only, reads and writes at the caller's offsets, the lookup
// of data files, and the few steps rimview takes to write a picture or a
// sample game. disk_posix.cc is the POSIX side and disk_win32.cc the Windows
// side of disk_platform(); disk_memory.h holds a file system in memory and
// disk_fault.h a table that makes the one below it fail on purpose. The
// record pass and rimview's reading are the same above every table.
#ifndef RIMWRAP_DISK_H
#define RIMWRAP_DISK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An open file of a table. `handle` is the file descriptor (POSIX), the
// HANDLE (Windows) or the table's own number, -1 when closed; `name` is the
// path it was opened by. Nothing above the table looks inside.
struct disk_file {
  std::intptr_t handle = -1;
  std::string name;
};

// What an entry of the file system is. `other` is a FIFO, a socket or a
// device; `unknown` is an entry that could not be examined (no search
// permission on its directory, an I/O error), which is never taken for
// missing.
enum class disk_kind { missing, file, directory, link, other, unknown };

// An entry and its identity: two paths name the same file exactly when both
// give the same `volume` and `index` (device and inode on POSIX; volume
// serial number and file index on Windows), whatever the spelling, drive
// letter or links on the way.
// `name` is the entry's own name as its directory holds it, whatever
// spelling reached it: on Windows the long name behind a short 8.3 name or
// a name with trailing dots; on POSIX the last part of the path (empty
// when the entry is missing).
// `owner` is the user that owns the entry (its uid on POSIX; always 0 on
// Windows and in memory, where ownership is not examined) and `links` its
// count of hard links (1 where the table knows of no others).
// `immutable` and `append_only` are read for regular files and
// directories only.
struct disk_entry {
  disk_kind kind = disk_kind::unknown;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::string name;
  std::uint64_t owner = 0;
  std::uint64_t links = 1;
  // Linux's chattr attributes +i and +a (never set elsewhere).
  bool immutable = false;
  bool append_only = false;
};

// How a lock() ended: taken; another holder kept it for the whole wait; or
// the system refused it (a file system without locks), with the cause in
// error_text().
enum class disk_lock_result { locked, timed_out, failed };

// A symbolic link that open_directory() followed on its way to the game
// directory: where it stands and who owns it.
struct disk_link {
  std::string path;
  std::uint64_t owner = 0;
};

// Whether two entries are the same file, whatever the paths that reached
// them.
inline bool same_file(const disk_entry& a, const disk_entry& b) {
  return a.volume == b.volume && a.index == b.index;
}

// The table. Every function takes `context` first: the table's own state,
// where a function that fails leaves a short text for error_text() (the
// system's wording on POSIX), so that one table's failure never changes
// what another reports.
struct disk_interface {
  void* context = nullptr;

  // Opens a directory once for a run, so that every file of the run is
  // opened relative to it and renaming or swapping the path's components
  // while the run goes on changes nothing of what it uses (openat() on
  // POSIX; on Windows a handle held without FILE_SHARE_DELETE, so that the
  // folder cannot be renamed or removed meanwhile). Each symbolic link on
  // the way is followed by the table itself, one component at a time, and
  // recorded in `links` with its owner, so that the caller can decide
  // whether to trust where it leads (admission.h). Closed with close().
  bool (*open_directory)(void* context, const std::string& path, disk_file& dir,
                         std::vector<disk_link>& links);
  // The name under which to open `name` in the open directory `dir`: the
  // name as given when it exists; otherwise the one entry whose name equals
  // it ignoring ASCII case; with no such entry, or several, the name as
  // given. Where the system ignores case itself (Windows) the name itself.
  std::string (*find_in)(void* context, const disk_file& dir, const char* name);
  // The entry `name` of the open directory `dir`, a link itself and not
  // what it leads to.
  disk_entry (*examine_in)(void* context, const disk_file& dir, const std::string& name);
  // The log `name` in the open directory `dir`: created when missing,
  // opened for writing and NOT emptied, so that it can be examined first;
  // never waits (a FIFO in its place that has no reader is refused). A link
  // there is never followed (O_NOFOLLOW on POSIX; on Windows the reparse
  // point itself is opened and refused), and only a regular file is taken:
  // anything else fails with its cause in error_text(). `created` tells
  // whether the file was made by this open, so that the caller knows its
  // name needs a directory sync to be durable. The caller empties it with
  // truncate().
  bool (*open_log)(void* context, const disk_file& dir, const std::string& name, disk_file& f, bool& created);
  // Appends a message to the log, handed to the system at once (nothing is
  // buffered, so there is nothing left to flush); each "\n" becomes the
  // platform's line end (CR LF on Windows). True only when every byte was
  // taken; a cut message is a failure.
  bool (*write_log)(void* context, disk_file& f, const char* text);
  // Closes the log; false when the system reports a failure at the close.
  bool (*close_log)(void* context, disk_file& f);

  // Opens an existing file for reading and writing, in binary mode; it is
  // neither created nor truncated. A directory, a FIFO or a socket is
  // refused before any byte is read, so a run never waits on one; devices
  // such as /dev/full are opened like files.
  bool (*open_update)(void* context, const std::string& path, disk_file& f);
  // The same for reading only: nothing opened this way is ever written.
  bool (*open_read)(void* context, const std::string& path, disk_file& f);
  // Opens the existing file `name` of the open directory `dir` for reading
  // and writing, as open_update() does, but never through a link (a link
  // there fails with the cause "a symbolic link").
  bool (*open_update_in)(void* context, const disk_file& dir, const std::string& name, disk_file& f);
  // Makes a file read from the disk itself from here on, not from what the
  // system's cache holds of it: what a failed write left in the cache, or
  // what never reached the disk, is dropped once the file is synced
  // (posix_fadvise POSIX_FADV_DONTNEED after fdatasync). False, with the
  // cause, when the sync fails. On Windows and in memory only the sync.
  bool (*forget_cache)(void* context, disk_file& f);
  // sync_directory() for an open directory.
  bool (*sync_directory_in)(void* context, const disk_file& dir);
  // Removes the entry `name` of the open directory `dir` (a link itself,
  // never what it leads to).
  bool (*remove_in)(void* context, const disk_file& dir, const std::string& name);
  // Gives an open file to the user `owner` (fchown on POSIX, its group left
  // as it is); on Windows and in memory, where owners are not examined, a
  // no-op that succeeds.
  bool (*give_to)(void* context, disk_file& f, std::uint64_t owner);
  // Reads up to `n` bytes at `offset`; the file has no position of its own.
  // The number read, 0 at the end of the file, -1 on an error.
  std::ptrdiff_t (*read_at)(void* context, disk_file& f, std::uint64_t offset, std::uint8_t* out,
                            std::size_t n);
  // Writes `n` bytes at `offset`, handed to the system at once, so that a
  // full disk or an I/O error shows here and not later at close. Returns
  // how many of them the system took, from the first on: `n` on success,
  // fewer when it refused the rest (those first bytes are in the file).
  std::size_t (*write_at)(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                          std::size_t n);
  // Closes a file of open_update, open_read or create_new; false when the
  // system reports a failure at the close. Any lock on it goes with it.
  bool (*close)(void* context, disk_file& f);
  // Cuts or extends an open file to `size` bytes (ftruncate; SetEndOfFile
  // on Windows), for the log above all; the log's next message then goes
  // to its end.
  bool (*truncate)(void* context, disk_file& f, std::uint64_t size);
  // Makes the data written to an open file durable, on the disk itself and
  // not only in the system's cache: fdatasync on POSIX (fsync where there
  // is none), FlushFileBuffers on Windows. False, with the cause, when the
  // system reports a failure, which may mean written data was lost.
  bool (*sync)(void* context, disk_file& f);
  // Makes a directory's entries durable, so that a file created in it
  // keeps its name after a power cut: the directory opened O_RDONLY |
  // O_DIRECTORY and fsync'ed on POSIX. On Windows a no-op that succeeds:
  // NTFS journals its names itself, and a directory cannot be flushed there.
  bool (*sync_directory)(void* context, const std::string& dir);
  // Takes an advisory lock on an open file, shared or `exclusive`, waiting
  // for a holder to let go for at most `timeout_ms` milliseconds (flock with
  // LOCK_NB, polled, on POSIX; LockFileEx on Windows). It is released when
  // the file is closed or the process ends however it ends, so there is no
  // lock file to be left behind. On a timeout or an error, which of them,
  // with the cause in error_text().
  disk_lock_result (*lock)(void* context, disk_file& f, bool exclusive, unsigned timeout_ms);
  // The identity of an open file, as examine() gives that of a path, taken
  // from the open file itself (fstat), so that nothing can be swapped in
  // between the look and the use.
  disk_entry (*examine_open)(void* context, disk_file& f);
  // The user the process acts as (its effective uid on POSIX; 0 on Windows
  // and in memory, matching every `owner` there).
  std::uint64_t (*user)(void* context);

  // The path under which to open `name` in `dir`: the name as given when it
  // exists; otherwise the one entry of the directory whose name equals it
  // ignoring ASCII case (data copied from a DOS machine is often upper-case).
  // With no such entry, or several, the name as given. Where the system
  // ignores case itself (Windows) this is the composed path.
  std::string (*find_data_file)(void* context, const std::string& dir, const char* name);
  // Whether an entry of this name exists, a link to nothing included.
  bool (*entry_exists)(void* context, const std::string& path);
  // The entry at `path`; with `follow_links` what a link leads to.
  disk_entry (*examine)(void* context, const std::string& path, bool follow_links);
  // The names in a directory ("." and ".." left out); false when it cannot
  // be listed.
  bool (*list_directory)(void* context, const std::string& dir, std::vector<std::string>& names);
  // How many bytes this user may still write on the file system that holds
  // `dir` (statvfs's f_bavail blocks on POSIX; GetDiskFreeSpaceExW's bytes
  // available to the caller on Windows, quotas included); false with the
  // cause when the system cannot tell.
  bool (*free_space)(void* context, const std::string& dir, std::uint64_t& bytes);

  // Creates a directory (mode 0755 on POSIX, less the umask); true when it
  // was made or already exists as a directory.
  bool (*make_directory)(void* context, const std::string& path);
  // Creates a new file for writing, never over an existing entry (a link
  // included), with the permissions a new file gets by default.
  bool (*create_new)(void* context, const std::string& path, disk_file& f);
  // Renames `from` to `to` in one step. With `replace` an entry at `to` is
  // replaced (a link itself, never what it leads to); without, an existing
  // `to` makes it fail and nothing changes.
  bool (*rename)(void* context, const std::string& from, const std::string& to, bool replace);
  // Removes a file (or a link, not what it leads to).
  bool (*remove)(void* context, const std::string& path);

  // The reason for the last failure of this table, for messages.
  std::string (*error_text)(void* context);
};

// The table of this platform.
const disk_interface& disk_platform();

// A table that sits above another one (the fault table, the crash table):
// its context is a disk_layer, or a record that begins with one, that
// names the table below.
struct disk_layer {
  const disk_interface* below = nullptr;
};

// One function of the table that hands its call on to the same function of
// the table below, with the lower table's context.
template <auto member, typename = decltype(member)>
struct disk_forward;
template <auto member, typename R, typename... A>
struct disk_forward<member, R (*disk_interface::*)(void*, A...)> {
  static R call(void* context, A... args) {
    const disk_interface& below = *static_cast<disk_layer*>(context)->below;
    return (below.*member)(below.context, std::forward<A>(args)...);
  }
};

// A table whose every function forwards to `layer.below`, with `layer` as
// its context: a table above another starts from it and replaces only the
// functions it changes, so that a function added to the table reaches
// every layer by this one list.
inline disk_interface disk_forwarding(disk_layer& layer) {
  disk_interface d;
  d.context = &layer;
  d.open_directory = disk_forward<&disk_interface::open_directory>::call;
  d.find_in = disk_forward<&disk_interface::find_in>::call;
  d.examine_in = disk_forward<&disk_interface::examine_in>::call;
  d.open_log = disk_forward<&disk_interface::open_log>::call;
  d.write_log = disk_forward<&disk_interface::write_log>::call;
  d.close_log = disk_forward<&disk_interface::close_log>::call;
  d.open_update = disk_forward<&disk_interface::open_update>::call;
  d.open_read = disk_forward<&disk_interface::open_read>::call;
  d.open_update_in = disk_forward<&disk_interface::open_update_in>::call;
  d.forget_cache = disk_forward<&disk_interface::forget_cache>::call;
  d.sync_directory_in = disk_forward<&disk_interface::sync_directory_in>::call;
  d.remove_in = disk_forward<&disk_interface::remove_in>::call;
  d.give_to = disk_forward<&disk_interface::give_to>::call;
  d.read_at = disk_forward<&disk_interface::read_at>::call;
  d.write_at = disk_forward<&disk_interface::write_at>::call;
  d.close = disk_forward<&disk_interface::close>::call;
  d.truncate = disk_forward<&disk_interface::truncate>::call;
  d.sync = disk_forward<&disk_interface::sync>::call;
  d.sync_directory = disk_forward<&disk_interface::sync_directory>::call;
  d.lock = disk_forward<&disk_interface::lock>::call;
  d.examine_open = disk_forward<&disk_interface::examine_open>::call;
  d.user = disk_forward<&disk_interface::user>::call;
  d.find_data_file = disk_forward<&disk_interface::find_data_file>::call;
  d.entry_exists = disk_forward<&disk_interface::entry_exists>::call;
  d.examine = disk_forward<&disk_interface::examine>::call;
  d.list_directory = disk_forward<&disk_interface::list_directory>::call;
  d.free_space = disk_forward<&disk_interface::free_space>::call;
  d.make_directory = disk_forward<&disk_interface::make_directory>::call;
  d.create_new = disk_forward<&disk_interface::create_new>::call;
  d.rename = disk_forward<&disk_interface::rename>::call;
  d.remove = disk_forward<&disk_interface::remove>::call;
  d.error_text = disk_forward<&disk_interface::error_text>::call;
  return d;
}

// The layer record of a table's context, as its own type `Layer` (one
// that derives from disk_layer).
template <typename Layer>
Layer& layer_of(void* context) {
  return static_cast<Layer&>(*static_cast<disk_layer*>(context));
}

// Once, first thing in rimwrap's and rimview's main: descriptors 0, 1 and 2
// that are closed are opened on the null device, so that no file opened
// later takes their place; a write past a file-size limit fails like any
// other write instead of ending the process (SIGXFSZ, POSIX). With
// `survive_dead_pipes` a write to a pipe without a reader fails too instead
// of ending it (SIGPIPE). Returns which of them were closed: bit 0 for
// standard input, 1 for output, 2 for error.
unsigned disk_start_process(bool survive_dead_pipes);

#endif  // RIMWRAP_DISK_H
