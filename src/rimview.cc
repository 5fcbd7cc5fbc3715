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

#include "check.h"
#include "disk.h"
#include "escape.h"
#include "game.h"
#include "listing.h"
#include "map.h"
#include "number_args.h"
#include "out_of_memory.h"
#include "output_file.h"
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
const char usage_check[] =
    "usage: rimview check DIR [X Y RADIUS]\n"
    "Looks at everything rimwrap relies on in DIR (the directory, the log, both\n"
    "ship files, their lengths and agreement, a run holding them, the free space)\n"
    "and prints one line for each finding, with its cause and what to do; with a\n"
    "rim also what rimwrap would do. Exit code 0 when rimwrap would run cleanly,\n"
    "1 when it would not, 2 for a usage error.\n";
const char usage_all[] =
    "usage: rimview COMMAND ...\n"
    "  rimview list DIR [X Y RADIUS] [--csv]             list the ships, and what a rim will do\n"
    "  rimview map DIR X Y RADIUS -o FILE.svg [--after]  draw it\n"
    "  rimview sample DIR [--seed N]                     make a sample game to try\n"
    "  rimview check DIR [X Y RADIUS]                    why rimwrap would fail, if it would\n"
    "  rimview COMMAND --help                            help for one command\n"
    "  rimview --version\n"
    "Options may stand anywhere after the command; -- ends them.\n";

// Writes a message to standard error; on Windows through put_text, so that
// a console shows the folder names in it as they are.
void put_error(const std::string& text) {
#ifdef _WIN32
  put_text(stderr, text);
#else
  std::fputs(text.c_str(), stderr);
#endif
}

// Every message is one line that a terminal only shows: the arguments and
// paths in it have their control bytes written as \xHH (show_text).
int fail(int code, const std::string& message) {
  put_error("rimview: " + show_text(message) + "\n");
  return code;
}

int usage_error(const std::string& message, const char* usage) {
  put_error("rimview: " + show_text(message) + "\n" + usage);
  return exit_usage;
}

// An optional sign and digits, whatever their number: a negative number is
// an argument, never an option, so that one out of range is named as such.
bool is_whole_number(const std::string& text) { return read_whole_number(text).well_formed; }

// Splits off the options; what is left are the positional arguments. "--"
// ends the options: every argument after it is positional, so that a
// directory named "-x" can be given.
struct parsed {
  std::vector<std::string> args;
  bool csv = false;
  bool after = false;
  bool help = false;
  std::optional<std::string> out;
  std::optional<std::string> seed;
  std::string error;
};

// `rimview check -h ...`: as rimwrap takes it, -h is a directory's name
// unless it is the only argument after the command and no directory of
// that name exists. For the other commands it is always the help.
bool check_command = false;
const char* short_help_path = "-h";
bool short_help_is_directory(int argc, int at) {
  if (!check_command) return false;
  if (argc > 3 || at != 2) return true;
  const disk_interface& disk = disk_platform();
  return disk.examine(disk.context, short_help_path, true).kind == disk_kind::directory;
}

parsed parse_options(int argc, char** argv) {
  parsed p;
  bool options_ended = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_ended) {
      p.args.push_back(a);
    } else if (a == "--") {
      options_ended = true;
    } else if (a == "-h" && short_help_is_directory(argc, i)) {
      p.args.push_back(a);
    } else if (a == "--help" || a == "-h") {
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
  std::string error;
  if (!make_directories(disk, dir, error)) return fail(exit_usage, error);
  for (const char* name : {ship_file_name, shipxy_file_name}) {
    const std::string path = disk.find_data_file(disk.context, dir, name);
    if (disk.entry_exists(disk.context, path))
      return fail(exit_usage, path + " exists: a sample never overwrites a game");
  }
  const sample_game s = make_sample(seed);
  const std::vector<new_file> files = {{ship_file_name, ship_file_image(slot_count, s.ships)},
                                       {shipxy_file_name, shipxy_file_image(s.positions)}};
  if (!create_files(disk, dir, files, error)) return fail(exit_usage, error);
  return exit_ok;
}

// rimview check: its findings on standard output; exit code 0 when rimwrap
// would run cleanly, 1 when it would not, 2 for a usage error.
constexpr int check_exit_usage = 2;
int cmd_check(const parsed& p) {
  if (p.help) return std::fputs(usage_check, stdout), exit_ok;
  if (!p.error.empty()) return usage_error(p.error, usage_check), check_exit_usage;
  if (p.out || p.seed || p.csv || p.after)
    return usage_error("check takes no -o, --seed, --csv or --after", usage_check), check_exit_usage;
  if (p.args.size() != 1 && p.args.size() != 4)
    return usage_error("check needs DIR, and X Y RADIUS for a rim", usage_check), check_exit_usage;
  // A rim is read as rimwrap reads it; one that rimwrap refuses, or takes
  // to mean something else than a host would, is a problem of the check.
  std::optional<coord> rim;
  std::optional<check_finding> rim_problem;
  if (p.args.size() == 4) rim_problem = check_rim(p.args[1], p.args[2], p.args[3], rim);
  check_report report = check_game(disk_platform(), check_platform_probes(), p.args[0], rim);
  if (rim_problem) report.findings.insert(report.findings.begin(), *rim_problem);
  std::fputs(check_text(report, p.args[0]).c_str(), stdout);
  return report.clean() ? exit_ok : 1;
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
                      : command == "check"  ? usage_check
                                            : nullptr;
  if (usage == nullptr) return usage_error("unknown command '" + command + "'", usage_all);
  check_command = command == "check";
  const parsed p = parse_options(argc, argv);
  if (command == "check") return cmd_check(p);
  if (!p.error.empty()) return usage_error(p.error, usage);
  if (command == "list") return cmd_list(p);
  if (command == "map") return cmd_map(p);
  return cmd_sample(p);
}

// Whether the command prints to standard output when it succeeds.
bool prints(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string command = argv[1];
  if (command == "list" || command == "check" || command == "--help" || command == "-h" ||
      command == "--version")
    return true;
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
// The command line in UTF-16, so that any folder name arrives whole. Memory
// running out anywhere ends the run with out_of_memory's line and code.
int wmain(int argc, wchar_t** wargv) {
  guard_library_allocations("rimview");
  return with_memory_guard("rimview", [&] { return rimview_main(argc, utf8_arguments(argc, wargv)); });
}
#else
int main(int argc, char** argv) {
  guard_library_allocations("rimview");
  return with_memory_guard("rimview", [&] { return rimview_main(argc, argv); });
}
#endif
