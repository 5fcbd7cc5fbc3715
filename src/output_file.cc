#include "output_file.h"

#include "paths.h"
#include "records.h"

namespace {

// The files of a game: a map written over one of them destroys the game.
const char* const game_file_names[] = {ship_file_name, shipxy_file_name, log_file_name};

bool is_game_file_name(const std::string& name) {
  for (const char* g : game_file_names) {
    if (equal_ignoring_case(name.c_str(), g)) return true;
  }
  return false;
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// The last part of a path and what stands before it ("" for a bare name).
std::size_t last_separator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\:");
#else
  return path.find_last_of('/');
#endif
}
std::string base_name(const std::string& path) {
  const std::size_t at = last_separator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}
std::string directory_part(const std::string& path) {
  const std::size_t at = last_separator(path);
  return at == std::string::npos ? "" : path.substr(0, at + 1);
}

// Sets `error` to `name` and the table's reason for its last failure;
// false, for the caller to return.
bool failed(const disk_interface& disk, const std::string& name, std::string& error) {
  error = name + ": " + disk.error_text(disk.context);
  return false;
}

// Creates a new file beside `path` under a name of its own (".NAME.N.tmp",
// the first N free), never over an existing entry; `temp` is its path.
bool create_beside(const disk_interface& disk, const std::string& path, disk_file& f, std::string& temp,
                   std::string& error) {
  for (int i = 0; i < 1000; ++i) {
    temp = directory_part(path) + "." + base_name(path) + "." + std::to_string(i) + ".tmp";
    if (disk.create_new(disk.context, temp, f)) return true;
    if (!disk.entry_exists(disk.context, temp)) return failed(disk, temp, error);
  }
  error = path + ": no free name for a new file beside it";
  return false;
}

// Writes `n` bytes from the start of the new file `f`, makes them durable
// and closes it; false with `error` naming `name` and the first failure, of
// the write, the sync or the close. The caller removes the file then.
bool write_sync_close(const disk_interface& disk, disk_file& f, const std::string& name,
                      const std::uint8_t* data, std::size_t n, std::string& error) {
  bool ok = disk.write_at(disk.context, f, 0, data, n) == n || failed(disk, name, error);
  ok = ok && (disk.sync(disk.context, f) || failed(disk, name, error));
  if (!disk.close(disk.context, f) && ok) ok = failed(disk, name, error);
  return ok;
}

// Where the entries of `path` begin to be directories that may be made:
// past a root "/", and on Windows past a drive "C:\", a share
// "\\server\share\" or a "\\?\" prefix, which no mkdir makes.
std::size_t first_makeable(const std::string& path) {
  std::size_t at = 0;
#ifdef _WIN32
  const auto skip_part = [&] {
    while (at < path.size() && !is_separator(path[at])) ++at;
    while (at < path.size() && is_separator(path[at])) ++at;
  };
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    at = 2;
    if (path.size() > 3 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
      at = 4;
      if (path.compare(at, 4, "UNC\\") == 0) {
        at += 4;
        skip_part();  // server
        skip_part();  // share
      }
    } else {
      skip_part();  // server
      skip_part();  // share
    }
  }
  if (path.size() >= at + 2 && path[at + 1] == ':') at += 2;
#endif
  while (at < path.size() && is_separator(path[at])) ++at;
  return at;
}

// The files a step has made and not yet kept: removed when the step ends
// without keeping them, on every way out, memory running out included (an
// allocation that fails throws through the step to the program's guard,
// out_of_memory.h). `temps` are the new files under their temporary
// names, the first `placed` of which have their names in `paths` now.
// Removing allocates nothing, so the removal itself cannot fail so.
struct made_files {
  const disk_interface& disk;
  const std::vector<std::string>& temps;
  const std::vector<std::string>& paths;
  std::size_t placed = 0;
  bool kept = false;
  made_files(const disk_interface& d, const std::vector<std::string>& t, const std::vector<std::string>& p)
      : disk(d), temps(t), paths(p) {}
  made_files(const made_files&) = delete;
  made_files& operator=(const made_files&) = delete;
  ~made_files() {
    if (kept) return;
    for (std::size_t i = 0; i < temps.size(); ++i)
      disk.remove(disk.context, i < placed ? paths[i] : temps[i]);
  }
};

}  // namespace

std::string output_refusal(const disk_interface& disk, const std::string& dir, const std::string& out) {
  std::string name = base_name(out);
#ifdef _WIN32
  // Windows drops trailing dots and blanks: "ship.hst." is ship.hst.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ') && name != "." && name != "..")
    name.pop_back();
#endif
  if (name.empty() || name == "." || name == "..") return "it names a directory";
  if (is_game_file_name(name)) return "ship.hst, shipxy.hst and rimwrap.log are the files of a game";
  const disk_entry at = disk.examine(disk.context, out, false);
  // The name the entry really has, behind a short name such as SHIPXY~1.HST.
  if (is_game_file_name(at.name)) return "ship.hst, shipxy.hst and rimwrap.log are the files of a game";
  if (at.kind == disk_kind::directory) return "it is a directory";
  if (at.kind == disk_kind::other) return "it is a FIFO, socket or device, not a file";
  if (at.kind == disk_kind::unknown) return "it cannot be examined: " + disk.error_text(disk.context);
  if (at.kind == disk_kind::missing) return "";
  const disk_entry target = disk.examine(disk.context, out, true);
  if (target.kind == disk_kind::unknown) return "where it leads cannot be examined";
  if (target.kind == disk_kind::missing) return "";
  std::vector<std::string> names;
  if (!disk.list_directory(disk.context, dir, names))
    return "the game's directory cannot be listed to make sure it is none of the game's files: " +
           disk.error_text(disk.context);
  for (const std::string& n : names) {
    if (!is_game_file_name(n)) continue;
    const disk_entry g = disk.examine(disk.context, compose_path(dir, n.c_str()), true);
    if (g.kind == disk_kind::unknown)
      return "the game's " + n + " cannot be examined to make sure it is not that file";
    if (g.kind != disk_kind::missing && same_file(g, target)) return "it is the game's " + n;
  }
  return "";
}

bool write_replacing(const disk_interface& disk, const std::string& out, const std::string& text,
                     std::string& error) {
  // Every name is had before the new file is made: from then on nothing is
  // allocated but an error's text, and made_files removes the file however
  // the step ends before its rename.
  const std::string dir = directory_part(out);
  std::vector<std::string> temps, paths = {out};
  temps.reserve(1);
  made_files made(disk, temps, paths);
  disk_file f;
  std::string temp;
  if (!create_beside(disk, out, f, temp, error)) return false;
  temps.push_back(std::move(temp));
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!write_sync_close(disk, f, out, data, text.size(), error)) return false;
  if (!disk.rename(disk.context, temps[0], out, true)) return failed(disk, out, error);
  made.kept = true;
  // The new picture is in place, and a power cut leaves the old one or the
  // new one whole under its name whatever happens now; the directory's sync
  // only makes the new name last sooner. A directory that may be written but
  // not read (mode 0300) cannot be opened to be synced, so its failure is
  // not the picture's.
  disk.sync_directory(disk.context, dir);
  return true;
}

bool make_directories(const disk_interface& disk, const std::string& path, std::string& error) {
  std::size_t at = first_makeable(path);
  std::string parent = path.substr(0, at);
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string prefix = path.substr(0, end);
    if (disk.examine(disk.context, prefix, true).kind != disk_kind::directory) {
      if (!disk.make_directory(disk.context, prefix) || !disk.sync_directory(disk.context, parent))
        return failed(disk, path, error);
    }
    parent = prefix;
    at = end;
    while (at < path.size() && is_separator(path[at])) ++at;
  }
  return true;
}

bool create_files(const disk_interface& disk, const std::string& dir, const std::vector<new_file>& files,
                  std::string& error) {
  // Every name is had before the first file is made (see write_replacing).
  std::vector<std::string> temps, paths;
  temps.reserve(files.size());
  for (const new_file& nf : files) paths.push_back(compose_path(dir, nf.name));
  made_files made(disk, temps, paths);
  for (std::size_t i = 0; i < files.size(); ++i) {
    disk_file f;
    std::string temp;
    if (!create_beside(disk, paths[i], f, temp, error)) return false;
    temps.push_back(std::move(temp));
    if (!write_sync_close(disk, f, paths[i], files[i].bytes.data(), files[i].bytes.size(), error))
      return false;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!disk.rename(disk.context, temps[i], paths[i], false)) return failed(disk, paths[i], error);
    made.placed = i + 1;
  }
  if (!disk.sync_directory(disk.context, dir)) return failed(disk, dir, error);
  made.kept = true;
  return true;
}
