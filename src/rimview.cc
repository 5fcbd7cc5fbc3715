// rimview: shows what a rim will do to a game before rimwrap does it, and
// makes sample games to try it on. It never writes a ship file of a game.
//
//   rimview list DIR [X Y RADIUS] [--csv]
//   rimview map DIR X Y RADIUS -o FILE.svg
//   rimview sample DIR [--seed N]
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"
#include "game.h"
#include "listing.h"
#include "map.h"
#include "number_args.h"
#include "paths.h"
#include "records.h"
#include "rim.h"
#include "sample.h"
#ifdef _WIN32
#include "text_win32.h"
#endif

namespace {

enum exit_code { exit_ok = 0, exit_usage = 1, exit_data = 2 };

// Standard output was closed when rimview started (it is the null device
// now): whatever is printed there is lost, and is reported so.
bool stdout_was_closed = false;

const char usage_list[] =
    "usage: rimview list DIR [X Y RADIUS] [--csv]\n"
    "One row per occupied slot of the game in DIR: slot, id, race, name, x, y.\n"
    "With a rim (centre X Y, radius RADIUS) also the distance from the centre,\n"
    "cut to a whole number, and for a ship beyond the rim where rimwrap will put it.\n"
    "--csv writes comma-separated values with a header line and no summary.\n";
const char usage_map[] =
    "usage: rimview map DIR X Y RADIUS -o FILE.svg [--after]\n"
    "Draws the game in DIR and the rim as an SVG picture for any browser: each\n"
    "ship beyond the rim as a hollow mark where it is, a faint line and a full\n"
    "mark where rimwrap will put it. --after draws the game as rimwrap will\n"
    "leave it, on the same frame as the picture without it.\n";
const char usage_sample[] =
    "usage: rimview sample DIR [--seed N]\n"
    "Writes a synthetic game (ship.hst, shipxy.hst: 500 slots) into DIR, which is\n"
    "created if needed. The same seed gives the same game. Existing ship files are\n"
    "never overwritten.\n";
const char usage_all[] =
    "usage: rimview COMMAND ...\n"
    "  rimview list DIR [X Y RADIUS] [--csv]             list the ships, and what a rim will do\n"
    "  rimview map DIR X Y RADIUS -o FILE.svg [--after]  draw it\n"
    "  rimview sample DIR [--seed N]                     make a sample game to try\n"
    "  rimview COMMAND --help                            help for one command\n"
    "  rimview --version\n";

// Writes a message to standard error; on Windows through put_text, so that
// a console shows the folder names in it as they are.
void put_error(const std::string& text) {
#ifdef _WIN32
  put_text(stderr, text);
#else
  std::fputs(text.c_str(), stderr);
#endif
}

int fail(int code, const std::string& message) {
  put_error("rimview: " + message + "\n");
  return code;
}

int usage_error(const std::string& message, const char* usage) {
  put_error("rimview: " + message + "\n" + usage);
  return exit_usage;
}

// An optional sign and digits, whatever their number: a negative number is
// an argument, never an option, so that one out of range is named as such.
bool is_whole_number(const std::string& text) { return read_whole_number(text).well_formed; }

// Splits off the options; what is left are the positional arguments.
struct parsed {
  std::vector<std::string> args;
  bool csv = false;
  bool after = false;
  bool help = false;
  std::optional<std::string> out;
  std::optional<std::string> seed;
  std::string error;
};

parsed parse_options(int argc, char** argv) {
  parsed p;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      p.help = true;
    } else if (a == "--csv") {
      p.csv = true;
    } else if (a == "--after") {
      p.after = true;
    } else if (a == "-o" || a == "--seed") {
      if (i + 1 == argc) {
        p.error = a + " needs a value";
        return p;
      }
      (a == "-o" ? p.out : p.seed) = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' && !is_whole_number(a)) {
      p.error = "unknown option " + a;
      return p;
    } else {
      p.args.push_back(a);
    }
  }
  return p;
}

int cmd_list(const parsed& p) {
  if (p.help) return std::fputs(usage_list, stdout), exit_ok;
  if (p.out || p.seed || p.after) return usage_error("list takes no -o, --seed or --after", usage_list);
  if (p.args.size() != 1 && p.args.size() != 4)
    return usage_error("list needs DIR, and X Y RADIUS for a rim", usage_list);
  std::optional<coord> rim;
  if (p.args.size() == 4) {
    std::string error;
    rim = parse_rim(p.args[1], p.args[2], p.args[3], error);
    if (!rim) return usage_error(error, usage_list);
  }
  const game g = load_game(disk_platform(), p.args[0]);
  if (g.unreadable) return fail(exit_data, g.error);

  const listing l = make_listing(g.ships, rim);
  std::fputs((p.csv ? listing_csv(l) : listing_table(l)).c_str(), stdout);
  std::fflush(stdout);
  if (!g.error.empty()) return fail(exit_data, g.error);
  return exit_ok;
}

// The files of a game: a map written over one of them destroys the game.
const char* const game_file_names[] = {ship_file_name, shipxy_file_name, "rimwrap.log"};

bool is_game_file_name(const std::string& name) {
  for (const char* g : game_file_names) {
    if (equal_ignoring_case(name.c_str(), g)) return true;
  }
  return false;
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

bool same_file(const disk_entry& a, const disk_entry& b) {
  return a.volume == b.volume && a.index == b.index;
}

// Why writing a picture to `out` could harm a game, or "" when it cannot.
// Refused: a game file's name in any case, anywhere; a target that is the
// same file as one of the game's (by identity, so through links, other
// spellings and drive letters); a target that is no plain file; and
// whenever that cannot be made sure of. A link at the target is replaced,
// never followed, but one that leads to a game file is refused all the same.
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

// Writes `n` bytes from the start of the new file `f` and closes it; false
// with `error` naming `name` and the first failure, of the write or the
// close. The caller removes the file then.
bool write_and_close(const disk_interface& disk, disk_file& f, const std::string& name,
                     const std::uint8_t* data, std::size_t n, std::string& error) {
  bool ok = disk.write_at(disk.context, f, 0, data, n) == n;
  if (!ok) error = name + ": " + disk.error_text(disk.context);
  if (!disk.close(disk.context, f) && ok) {
    ok = false;
    error = name + ": " + disk.error_text(disk.context);
  }
  return ok;
}

// Writes `text` to a new file beside `out` and renames it over `out` when
// it is complete: an existing picture is replaced whole or not at all, and
// a link at `out` is replaced, not followed. False with `error` set; the
// new file is then removed.
bool write_replacing(const disk_interface& disk, const std::string& out, const std::string& text,
                     std::string& error) {
  disk_file f;
  std::string temp;
  for (int i = 0; i < 1000; ++i) {
    temp = directory_part(out) + "." + base_name(out) + "." + std::to_string(i) + ".tmp";
    if (disk.create_new(disk.context, temp, f)) break;
    if (!disk.entry_exists(disk.context, temp)) {
      error = temp + ": " + disk.error_text(disk.context);
      return false;
    }
    temp.clear();
  }
  if (temp.empty()) {
    error = out + ": no free name for a new file beside it";
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  bool ok = write_and_close(disk, f, out, data, text.size(), error);
  if (ok && !disk.rename(disk.context, temp, out, true)) {
    ok = false;
    error = out + ": " + disk.error_text(disk.context);
  }
  if (!ok) disk.remove(disk.context, temp);
  return ok;
}

int cmd_map(const parsed& p) {
  if (p.help) return std::fputs(usage_map, stdout), exit_ok;
  if (p.args.size() != 4 || !p.out) return usage_error("map needs DIR X Y RADIUS and -o FILE.svg", usage_map);
  if (p.seed || p.csv) return usage_error("map takes no --seed or --csv", usage_map);
  std::string error;
  const std::optional<coord> rim = parse_rim(p.args[1], p.args[2], p.args[3], error);
  if (!rim) return usage_error(error, usage_map);
  const disk_interface& disk = disk_platform();
  const std::string refusal = output_refusal(disk, p.args[0], *p.out);
  if (!refusal.empty()) return fail(exit_usage, "will not write the map over " + *p.out + ": " + refusal);
  const game g = load_game(disk, p.args[0]);
  if (g.unreadable) return fail(exit_data, g.error);
  const std::string svg = render_map(g.ships, *rim, p.after ? map_view::after : map_view::before);
  if (!write_replacing(disk, *p.out, svg, error)) return fail(exit_usage, "cannot write the map: " + error);
  if (!g.error.empty()) return fail(exit_data, g.error);
  return exit_ok;
}

// Writes a whole file under a new name; false with `error` set, the file
// then removed.
bool write_new(const disk_interface& disk, const std::string& path, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
  disk_file f;
  if (!disk.create_new(disk.context, path, f)) {
    error = path + ": " + disk.error_text(disk.context);
    return false;
  }
  const bool ok = write_and_close(disk, f, path, bytes.data(), bytes.size(), error);
  if (!ok) disk.remove(disk.context, path);
  return ok;
}

// Writes both files of a sample game under new names and gives them their
// own names at the end, never over an existing entry: a failure anywhere
// leaves no part of a game behind.
bool write_game(const disk_interface& disk, const std::string& dir, const sample_game& s,
                std::string& error) {
  const std::string ship_path = compose_path(dir, ship_file_name);
  const std::string xy_path = compose_path(dir, shipxy_file_name);
  const std::string ship_temp = compose_path(dir, ".ship.hst.new");
  const std::string xy_temp = compose_path(dir, ".shipxy.hst.new");
  // Left by a run that was stopped half way, if at all.
  disk.remove(disk.context, ship_temp);
  disk.remove(disk.context, xy_temp);
  if (!write_new(disk, ship_temp, ship_file_image(slot_count, s.ships), error)) return false;
  if (!write_new(disk, xy_temp, shipxy_file_image(s.positions), error)) {
    disk.remove(disk.context, ship_temp);
    return false;
  }
  if (!disk.rename(disk.context, ship_temp, ship_path, false)) {
    error = ship_path + ": " + disk.error_text(disk.context);
  } else if (!disk.rename(disk.context, xy_temp, xy_path, false)) {
    error = xy_path + ": " + disk.error_text(disk.context);
    disk.remove(disk.context, ship_path);
  } else {
    return true;
  }
  disk.remove(disk.context, ship_temp);
  disk.remove(disk.context, xy_temp);
  return false;
}

int cmd_sample(const parsed& p) {
  if (p.help) return std::fputs(usage_sample, stdout), exit_ok;
  if (p.args.size() != 1 || p.out || p.csv || p.after) return usage_error("sample needs DIR", usage_sample);
  std::uint64_t seed = 1;
  if (p.seed) {
    const auto n = parse_number(*p.seed, 0, 2147483647);
    if (!n)
      return usage_error("bad seed '" + *p.seed + "': expected a whole number from 0 to 2147483647",
                         usage_sample);
    seed = static_cast<std::uint64_t>(*n);
  }
  const std::string& dir = p.args[0];
  const disk_interface& disk = disk_platform();
  if (!disk.make_directory(disk.context, dir))
    return fail(exit_usage, dir + ": " + disk.error_text(disk.context));
  for (const char* name : {ship_file_name, shipxy_file_name}) {
    const std::string path = disk.find_data_file(disk.context, dir, name);
    if (disk.entry_exists(disk.context, path))
      return fail(exit_usage, path + " exists: a sample never overwrites a game");
  }
  std::string error;
  if (!write_game(disk, dir, make_sample(seed), error)) return fail(exit_usage, error);
  return exit_ok;
}

// Runs the command; what it prints goes to standard output.
int run_command(int argc, char** argv) {
  if (argc < 2) return std::fputs(usage_all, stderr), exit_usage;
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return std::fputs(usage_all, stdout), exit_ok;
  if (command == "--version") return std::puts("rimview " RIMWRAP_VERSION), exit_ok;
  // The command first, so that an unknown one is named as such, whatever
  // options follow it, and each option error shows its own command's usage.
  const char* usage = command == "list"     ? usage_list
                      : command == "map"    ? usage_map
                      : command == "sample" ? usage_sample
                                            : nullptr;
  if (usage == nullptr) return usage_error("unknown command '" + command + "'", usage_all);
  const parsed p = parse_options(argc, argv);
  if (!p.error.empty()) return usage_error(p.error, usage);
  if (command == "list") return cmd_list(p);
  if (command == "map") return cmd_map(p);
  return cmd_sample(p);
}

// Whether the command prints to standard output when it succeeds.
bool prints(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string command = argv[1];
  if (command == "list" || command == "--help" || command == "-h" || command == "--version") return true;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// Output that does not reach standard output (a full device, a closed
// descriptor, an error at the flush or the close) is reported, and the
// exit code is then not 0.
int rimview_main(int argc, char** argv) {
  stdout_was_closed = (disk_start_process(false) & 2u) != 0;
  if (stdout_was_closed && prints(argc, argv))
    return fail(exit_usage, "cannot write standard output: it is closed");
  errno = 0;
  int code = run_command(argc, argv);
  const bool failed = std::ferror(stdout) != 0;
  const int flushed = std::fflush(stdout);
  const int error = errno;
  if (failed || flushed != 0 || std::fclose(stdout) != 0) {
    const int why = errno != 0 ? errno : error;
    std::fprintf(stderr, "rimview: cannot write standard output: %s\n",
                 why != 0 ? std::strerror(why) : "write error");
    if (code == exit_ok) code = exit_usage;
  }
  return code;
}

}  // namespace

#ifdef _WIN32
// The command line in UTF-16, so that any folder name arrives whole.
int wmain(int argc, wchar_t** wargv) { return rimview_main(argc, utf8_arguments(argc, wargv)); }
#else
int main(int argc, char** argv) { return rimview_main(argc, argv); }
#endif
