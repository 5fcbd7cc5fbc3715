/*
 * Keeps a whole file system in one ordered map from path to bytes and fills a disk_interface with
 * functions that work on it. No directories are stored: one exists as long as some key begins with
 * its path and a separator, and listing, lookup and examination derive it from the keys. An open
 * disk_file carries just its path, so reads and writes find the bytes again in the map at each
 * call. A function that fails leaves its reason in the memory_disk, where the table's error_text
 * reads it.
 */
#include "disk_memory.h"

#include <cstring>
#include <functional>

#include "paths.h"

namespace {

// The cast checks nothing: the context must be the memory_disk that memory_disk_interface put into
// the table.
memory_disk& disk_of(void* context) { return *static_cast<memory_disk*>(context); }

// Keeps the reason for a failure with the memory disk; false, for the
// caller to return.
bool failed(memory_disk& m, const char* why) {
  // The text stays until the next failure, as a success does not clear it, so it means something
  // only right after a call that failed.
  m.last_error = why;
  return false;
}

// The directory part of a path, "" for a bare name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(path_separator);
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A directory is there when it is the current one or holds a file.
bool is_directory(const memory_disk& m, std::string dir) {
  while (!dir.empty() && dir.back() == path_separator) dir.pop_back();
  // What is left empty after the trailing separators are cut counts as the current directory,
  // which exists even in an empty map.
  if (dir.empty() || dir == ".") return true;
  // The separator belongs to the prefix: without it a key "games/x" would make "game" a directory.
  const std::string prefix = dir + path_separator;
  // The map is sorted, so if any key begins with the prefix, the first key not below the prefix
  // does; one lookup settles it.
  const auto it = m.files.lower_bound(prefix);
  return it != m.files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// The path of a directory's entries: "dir/", nothing for the current one.
std::string entries_of(std::string dir) {
  while (!dir.empty() && dir.back() == path_separator) dir.pop_back();
  return dir.empty() || dir == "." ? "" : dir + path_separator;
}

bool open_existing(void* context, const std::string& path, disk_file& f) {
  memory_disk& m = disk_of(context);
  if (m.files.count(path) == 0)
    return failed(m, is_directory(m, path) ? "Is a directory" : "No such file or directory");
  // The number serves only to differ from the closed mark -1; the later calls find the file by its
  // name.
  f.handle = 0;
  f.name = path;
  return true;
}

bool memory_open_log(void* context, const disk_file& dir, const std::string& name, disk_file& f,
                     bool& created) {
  memory_disk& m = disk_of(context);
  const std::string path = compose_path(dir.name, name.c_str());
  if (!is_directory(m, directory_of(path))) return failed(m, "No such file or directory");
  // Must be asked before the entry is made below, or every log would seem to have existed already.
  created = m.files.count(path) == 0;
  if (created && is_directory(m, path)) return failed(m, "Is a directory");
  // Inserts an empty file when the path is new and leaves the bytes of an existing one alone, so
  // the caller can still examine the log before truncating it.
  m.files[path];
  f.handle = 0;
  f.name = path;
  return true;
}

bool memory_write_log(void* context, disk_file& f, const char* text) {
  std::vector<std::uint8_t>& file = disk_of(context).files[f.name];
  // Appends at the present end, so after a truncate to 0 the next message starts the file again.
  // The terminating zero is not stored.
  file.insert(file.end(), text, text + std::strlen(text));
  return true;
}

bool memory_close(void*, disk_file& f) {
  f.handle = -1;
  return true;
}

std::ptrdiff_t memory_read_at(void* context, disk_file& f, std::uint64_t offset, std::uint8_t* out,
                              std::size_t n) {
  const std::vector<std::uint8_t>& file = disk_of(context).files[f.name];
  // Also keeps the subtraction below from wrapping. In a file of 10 bytes, a read of 5 at offset 8
  // gets 2, and one at offset 10 gets 0.
  if (offset >= file.size()) return 0;
  const std::size_t from = static_cast<std::size_t>(offset);
  const std::size_t got = std::min(n, file.size() - from);
  std::memcpy(out, file.data() + from, got);
  return static_cast<std::ptrdiff_t>(got);
}

std::size_t memory_write_at(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                            std::size_t n) {
  std::vector<std::uint8_t>& file = disk_of(context).files[f.name];
  const std::size_t from = static_cast<std::size_t>(offset);
  // Grows the file but never shrinks it; a gap is filled with zeros. Writing 2 bytes at offset 6
  // of a 4-byte file makes it 8 long, with bytes 4 and 5 zero.
  if (file.size() < from + n) file.resize(from + n);
  std::memcpy(file.data() + from, bytes, n);
  return n;
}

bool memory_truncate(void* context, disk_file& f, std::uint64_t size) {
  disk_of(context).files[f.name].resize(static_cast<std::size_t>(size));
  return true;
}

// Memory has nothing to make durable and no other process to wait for.
bool memory_sync(void*, disk_file&) { return true; }
bool memory_sync_directory(void*, const std::string&) { return true; }
disk_lock_result memory_lock(void*, disk_file&, bool, unsigned) { return disk_lock_result::locked; }
bool memory_forget_cache(void*, disk_file&) { return true; }
bool memory_sync_directory_in(void*, const disk_file&) { return true; }

bool memory_entry_exists(void* context, const std::string& path) {
  const memory_disk& m = disk_of(context);
  return m.files.count(path) != 0 || is_directory(m, path);
}

bool memory_list_directory(void* context, const std::string& dir, std::vector<std::string>& names) {
  const memory_disk& m = disk_of(context);
  if (!is_directory(m, dir)) return failed(disk_of(context), "No such file or directory");
  const std::string prefix = entries_of(dir);
  names.clear();
  for (auto it = m.files.lower_bound(prefix); it != m.files.end(); ++it) {
    // Keys with the same prefix stand together in the sorted map, so the first that lacks it ends
    // the directory.
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = it->first.substr(prefix.size());
    // Keeps the part up to the next separator, so a file deeper down yields its subdirectory's
    // name. For "game", the keys "game/a", "game/sub/x" and "game/sub/y" give "a", "sub", "sub";
    // equal names are neighbours, so comparing with the last one drops the repeat.
    const std::string name = rest.substr(0, rest.find(path_separator));
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return true;
}

std::string memory_find_data_file(void* context, const std::string& dir, const char* name) {
  std::string exact = compose_path(dir, name);
  // An exact match wins even when other entries differ from it only in case.
  if (memory_entry_exists(context, exact)) return exact;
  std::vector<std::string> names;
  if (!memory_list_directory(context, dir, names)) return exact;
  const std::string found = only_match_ignoring_case(names, name);
  return found.empty() ? exact : compose_path(dir, found.c_str());
}

// A directory of the map is its path: there are no links to follow.
bool memory_open_directory(void* context, const std::string& path, disk_file& dir,
                           std::vector<disk_link>& links) {
  memory_disk& m = disk_of(context);
  links.clear();
  if (m.files.count(path) != 0) return failed(m, "Not a directory");
  if (!is_directory(m, path)) return failed(m, "No such file or directory");
  dir.handle = 0;
  dir.name = path;
  return true;
}

std::string memory_find_in(void* context, const disk_file& dir, const char* name) {
  const std::string path = memory_find_data_file(context, dir.name, name);
  // Cuts off the directory's name and the one separator after it: "game/SHIP.DAT" in "game" is cut
  // at 5 and gives "SHIP.DAT". This relies on compose_path joining the two with a single
  // separator.
  return path.substr(dir.name.size() + 1);
}

bool memory_open_update_in(void* context, const disk_file& dir, const std::string& name, disk_file& f) {
  return open_existing(context, compose_path(dir.name, name.c_str()), f);
}

// A file's identity is its path: the map has no other names for it.
disk_entry memory_examine(void* context, const std::string& path, bool) {
  const memory_disk& m = disk_of(context);
  disk_entry e;
  e.kind = m.files.count(path) != 0 ? disk_kind::file
           : is_directory(m, path)  ? disk_kind::directory
                                    : disk_kind::missing;
  e.index = std::hash<std::string>{}(path);
  // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so a bare name is
  // taken whole.
  if (e.kind != disk_kind::missing) e.name = path.substr(path.find_last_of(path_separator) + 1);
  return e;
}

disk_entry memory_examine_open(void* context, disk_file& f) { return memory_examine(context, f.name, true); }

disk_entry memory_examine_in(void* context, const disk_file& dir, const std::string& name) {
  return memory_examine(context, compose_path(dir.name, name.c_str()), false);
}

std::uint64_t memory_user(void*) { return 0; }

// A directory of the map needs no making: it is there once a file is.
bool memory_make_directory(void* context, const std::string& path) {
  if (disk_of(context).files.count(path) != 0) return failed(disk_of(context), "Not a directory");
  return true;
}

// The name is had before the file is made (as posix_create_new has it).
bool memory_create_new(void* context, const std::string& path, disk_file& f) {
  memory_disk& m = disk_of(context);
  if (memory_entry_exists(context, path)) return failed(disk_of(context), "File exists");
  f.name = path;
  // The parent is not checked, since this insertion is what brings a directory into being.
  m.files[path];
  f.handle = 0;
  return true;
}

bool memory_rename(void* context, const std::string& from, const std::string& to, bool replace) {
  memory_disk& m = disk_of(context);
  const auto it = m.files.find(from);
  if (it == m.files.end()) return failed(m, "No such file or directory");
  // Tested before anything is moved, so a refusal leaves both entries as they were.
  if (!replace && memory_entry_exists(context, to)) return failed(disk_of(context), "File exists");
  // The bytes are taken out first because erase destroys the entry. Renaming a file to its own
  // path with `replace` thus puts the same content back.
  std::vector<std::uint8_t> content = std::move(it->second);
  m.files.erase(it);
  m.files[to] = std::move(content);
  return true;
}

bool memory_remove(void* context, const std::string& path) {
  // The failure is recorded only when nothing was erased. Removing a directory's last file makes
  // the directory disappear too.
  return disk_of(context).files.erase(path) != 0 || failed(disk_of(context), "No such file or directory");
}

bool memory_remove_in(void* context, const disk_file& dir, const std::string& name) {
  return memory_remove(context, compose_path(dir.name, name.c_str()));
}

// Memory keeps no owners.
bool memory_give_to(void*, disk_file&, std::uint64_t) { return true; }

std::string memory_error_text(void* context) { return disk_of(context).last_error; }

bool memory_free_space(void* context, const std::string&, std::uint64_t& bytes) {
  memory_disk& m = disk_of(context);
  // Without a set value the call fails and `bytes` stays untouched. Writing to files does not
  // lower the figure.
  if (!m.free_bytes) return failed(m, "the free space is not known");
  bytes = *m.free_bytes;
  return true;
}

}  // namespace

// The table points at `m` and does not own it, so `m` must outlive the table and its copies.
disk_interface memory_disk_interface(memory_disk& m) {
  // Only `context` has a default value; the function pointers start indeterminate, so a function
  // added to disk_interface must be assigned here as well.
  disk_interface d;
  d.context = &m;
  d.open_directory = memory_open_directory;
  d.find_in = memory_find_in;
  d.examine_in = memory_examine_in;
  d.open_log = memory_open_log;
  d.write_log = memory_write_log;
  d.close_log = memory_close;
  d.open_update = open_existing;
  d.open_read = open_existing;
  d.open_update_in = memory_open_update_in;
  d.forget_cache = memory_forget_cache;
  d.sync_directory_in = memory_sync_directory_in;
  d.remove_in = memory_remove_in;
  d.give_to = memory_give_to;
  d.read_at = memory_read_at;
  d.write_at = memory_write_at;
  d.close = memory_close;
  d.truncate = memory_truncate;
  d.sync = memory_sync;
  d.sync_directory = memory_sync_directory;
  d.lock = memory_lock;
  d.examine_open = memory_examine_open;
  d.user = memory_user;
  d.find_data_file = memory_find_data_file;
  d.entry_exists = memory_entry_exists;
  d.examine = memory_examine;
  d.list_directory = memory_list_directory;
  d.free_space = memory_free_space;
  d.make_directory = memory_make_directory;
  d.create_new = memory_create_new;
  d.rename = memory_rename;
  d.remove = memory_remove;
  d.error_text = memory_error_text;
  return d;
}
