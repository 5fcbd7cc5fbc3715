#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "admission.h"
#include "escape.h"
#include "game.h"
#include "game_shape.h"
#include "listing.h"
#include "messages.h"
#include "number_args.h"
#include "paths.h"
#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

// The free space a run may need: on a copy-on-write file system (btrfs,
// ZFS) each rewritten record takes new blocks, at most both files' worth,
// and an emptied log needs a block for its message.
constexpr std::uint64_t space_needed = ship_file_used + shipxy_file_used + 4096;

// "1 ship", "2 ships".
std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The state of one check: the table, the probes and the findings so far.
struct checker {
  const disk_interface& disk;
  const check_probes& probes;
  std::string dir;
  disk_entry dir_entry;
  disk_file handle;                // the directory, open as rimwrap opens it
  std::vector<std::string> names;  // the directory's entries, when listable
  bool listable = false;
  check_report report;

  void problem(const std::string& subject, const std::string& cause, const std::string& remedy) {
    report.findings.push_back({true, subject, cause, remedy});
  }
  void warning(const std::string& subject, const std::string& cause, const std::string& remedy) {
    report.findings.push_back({false, subject, cause, remedy});
  }
  // The error a write of `path` would meet, 0 for none; nothing where the
  // probe cannot tell.
  std::optional<int> write_error(const std::string& path) const {
    return probes.write_error ? probes.write_error(path) : std::nullopt;
  }
  std::uint64_t user() const { return disk.user(disk.context); }
};

// Remedies in the words of the platform: no POSIX command on Windows.
#ifdef _WIN32
constexpr char read_remedy[] = "let this user read it (its Security settings)";
constexpr char find_a_run[] = "Task Manager shows it";
#else
constexpr char read_remedy[] = "let this user read it (chmod u+r)";
constexpr char find_a_run[] = "ps -C rimwrap";
#endif

// What to do about a file or directory that this user may not write, as
// the user running can do it: a file system mounted read-only is remounted;
// the mode bits are changed by the owner, or the run is made as the owner
// by someone else (root is never stopped by them).
std::string write_remedy(const checker& c, int error, const disk_entry& e, const std::string& path) {
  if (error == EROFS)
    return "its file system is mounted read-only: remount it read-write (mount -o remount,rw), or copy the "
           "game "
           "to a writable disk";
  if (error == EPERM)
    return "lift the attribute that forbids it (lsattr shows it; chattr -i, chattr -a, as root)";
#ifdef _WIN32
  (void)c;
  (void)e;
  (void)path;
  return "clear its read-only attribute (attrib -r), or run rimwrap as a user who may change it";
#else
  if (c.user() == e.owner) return "let yourself write it (chmod u+w " + show_text(path) + ")";
  return "run rimwrap as its owner (user id " + std::to_string(e.owner) +
         "), or as root; or let its owner make it writable for you";
#endif
}

// The words and remedy of `rimview check` for each of rimwrap's refusals
// (admission.h): the cause as rimwrap states it, then what to do.
std::string refusal_remedy(refusal r, const std::string& path) {
  switch (r) {
    case refusal::link_of_another_user:
      return "give rimwrap the game's own path, or run it as the link's owner";
    case refusal::symbolic_link:
      return "put the file itself in the directory in place of the link (cp the file it leads to, then mv it "
             "over the link)";
    case refusal::not_a_file:
      return "put the game's own file in its place";
    case refusal::hard_links:
      return "make it a file of its own: cp " + show_text(path) + " " + show_text(path) + ".new && mv " +
             show_text(path) + ".new " + show_text(path) + " (a backup is best a copy, not a link)";
    case refusal::immutable:
      return "chattr -i " + show_text(path) + " (as root)";
    case refusal::append_only:
      return "chattr -a " + show_text(path) + " (as root)";
    case refusal::not_owners:
      return "remove it (rm " + show_text(path) + "); rimwrap makes a new one for the directory's owner";
    case refusal::same_as_log:
    case refusal::same_as_ship:
      return "put the game's own file in its place";
    case refusal::lock_timed_out:
      return std::string(
                 "wait for that run to end; a run takes a moment, so one that holds it longer hangs (") +
             find_a_run + ")";
    case refusal::lock_failed:
      return "move the game to a file system that takes locks (not NFS without them)";
    case refusal::swapped:
    case refusal::none:
      break;
  }
  return "look at what else changes the game's files while rimwrap runs";
}

// A refusal of rimwrap's as a problem of the check.
void refused(checker& c, const std::string& path, refusal r) {
  c.problem(path, std::string(refusal_cause(r)) + ": rimwrap refuses it", refusal_remedy(r, path));
}

// Why a directory cannot be opened, in a host's words. On Windows a path
// that holds a quote is the backslash trap of its command line.
void directory_unusable(checker& c, const std::string& error) {
#ifdef _WIN32
  if (c.dir.find('"') != std::string::npos) {
    c.problem(c.dir,
              "holds a \": a backslash before a closing quote is read as a quote, so the folder and the rest "
              "of the line arrived as one argument",
              "leave off the last backslash, as in \"C:\\My Games\\orion\"");
    return;
  }
  c.problem(c.dir, "cannot be opened: " + error, "check the path, and that this user may open the folder");
#else
  // Root searches every folder whatever its mode: the cause is elsewhere.
  c.problem(c.dir, "cannot be opened: " + error,
            c.user() == 0 ? "check the path, and the disk it lies on"
                          : "let this user search every folder on the way (chmod +x)");
#endif
}

// The directory itself, opened as rimwrap opens it: false when there is
// none to look into.
bool check_directory(checker& c) {
  if (c.dir.empty()) {
    c.problem("DIR", "an empty argument names no directory",
              "give the game's directory (\".\" for the current one)");
    return false;
  }
  c.dir_entry = c.disk.examine(c.disk.context, c.dir, true);
  switch (c.dir_entry.kind) {
    case disk_kind::directory:
      break;
    case disk_kind::missing:
      c.problem(c.dir, "no such directory", "check the path; rimwrap cannot even open its log there");
      return false;
    case disk_kind::unknown:
      directory_unusable(c, c.disk.error_text(c.disk.context));
      return false;
    default:
      c.problem(c.dir, "not a directory", "give the folder that holds ship.hst and shipxy.hst");
      return false;
  }
  std::vector<disk_link> links;
  if (!c.disk.open_directory(c.disk.context, c.dir, c.handle, links)) {
    directory_unusable(c, c.disk.error_text(c.disk.context));
    return false;
  }
  const bool immutable = c.dir_entry.immutable;  // read by the path, as a place has no attributes
  c.dir_entry = c.disk.examine_open(c.disk.context, c.handle);
  c.dir_entry.immutable = c.dir_entry.immutable || immutable;
  std::size_t culprit = 0;
  const refusal r = directory_refusal(links, c.user(), c.dir_entry.owner, culprit);
  if (r != refusal::none) {
    refused(c, links[culprit].path, r);
    return false;
  }
  c.listable = c.disk.list_directory(c.disk.context, c.dir, c.names);
  if (!c.listable)
    c.warning(c.dir, "cannot be listed: " + c.disk.error_text(c.disk.context),
              std::string(read_remedy) +
                  "; until then names in other cases, such as SHIP.HST, are "
                  "not found");
  return true;
}

// The log: a regular file of its own, or none, where the directory takes
// a new one. Returns its identity when it is a file, and whether rimwrap
// would have to create it.
std::optional<disk_entry> check_log(checker& c, bool& created) {
  const std::string name = c.disk.find_in(c.disk.context, c.handle, log_file_name);
  const std::string path = compose_path(c.dir, name.c_str());
  const disk_entry e = c.disk.examine_in(c.disk.context, c.handle, name);
  created = e.kind == disk_kind::missing;
  if (created) {
    if (c.dir_entry.immutable) {
      c.problem(c.dir, "immutable (chattr +i), and rimwrap must create rimwrap.log in it",
                "chattr -i " + show_text(c.dir) + " (as root)");
    } else if (const std::optional<int> error = c.write_error(c.dir); error && *error != 0) {
      c.problem(c.dir, "may not be written, and rimwrap must create rimwrap.log in it",
                write_remedy(c, *error, c.dir_entry, c.dir));
    }
    return std::nullopt;
  }
  if (e.kind == disk_kind::unknown) {
    c.problem(path, "cannot be examined: " + c.disk.error_text(c.disk.context),
              "let this user read the directory");
    return std::nullopt;
  }
  refusal r = entry_refusal(e, false);
  if (r == refusal::none) r = log_refusal(e, e);
  if (r == refusal::not_a_file) {
    if (e.kind == disk_kind::directory)
      c.problem(path, "a directory, not a file", "rename or remove it; rimwrap creates the log");
    else
      c.problem(path, "a named pipe, socket or device, not a regular file",
                "remove it; rimwrap creates the log");
    return std::nullopt;
  }
  if (r != refusal::none) {
    c.problem(path, std::string(refusal_cause(r)) + ": rimwrap writes its log only to a file of its own",
              r == refusal::immutable || r == refusal::append_only
                  ? refusal_remedy(r, path)
                  : "remove it (rm); rimwrap creates a new one");
    return std::nullopt;
  }
  if (const std::optional<int> error = c.write_error(path); error && *error != 0)
    c.problem(path, "may not be written", write_remedy(c, *error, e, path) + "; or remove it");
  return e;
}

// Names of the directory that equal `name` ignoring case: several of them
// leave rimwrap the lower-case name alone, or none when it is not there.
void check_case(checker& c, const char* name) {
  if (!c.listable) return;
  std::vector<std::string> matches;
  bool exact = false;
  for (const std::string& n : c.names) {
    if (!equal_ignoring_case(n.c_str(), name)) continue;
    matches.push_back(n);
    exact = exact || n == name;
  }
  if (matches.size() < 2) return;
  std::string list;
  for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + show_text(m);
  const std::string path = compose_path(c.dir, name);
  if (exact) {
    c.warning(path, "other names differ from it only in case (" + list + "); rimwrap uses " + name,
              "remove the others, so that nobody takes one of them for the game's");
  } else {
    c.problem(path,
              "several files whose names differ only in case (" + list + "), none of them " + name +
                  ": rimwrap cannot tell which is the game's and takes none",
              "keep the game's one, named " + std::string(name) + ", and remove or rename the others");
  }
}

// What a ship file is, as rimwrap opens it: a regular file of its own in
// the directory, refused or not as admission.h decides. Returns its
// identity when rimwrap could use it, so that its bytes can be looked at.
std::optional<disk_entry> check_entry(checker& c, const std::string& path, const std::string& entry_name,
                                      const char* name, const std::optional<disk_entry>& log,
                                      const disk_entry* ship) {
  const disk_entry e = c.disk.examine_in(c.disk.context, c.handle, entry_name);
  const bool is_ship = std::string_view(name) == ship_file_name;
  switch (e.kind) {
    case disk_kind::missing:
      c.problem(path,
                std::string("missing: rimwrap says \"") +
                    std::string(msg::quoted(is_ship ? msg::no_ship : msg::no_shipxy)) + "\"",
                std::string("put the game's ") + name + " here");
      return std::nullopt;
    case disk_kind::other:
      c.problem(path,
                "a named pipe, socket or device, not a regular file: it holds no game, and rimwrap never "
                "waits on a pipe",
                std::string("put the game's ") + name + " in its place");
      return std::nullopt;
    case disk_kind::unknown:
      c.problem(path, "cannot be examined: " + c.disk.error_text(c.disk.context),
                "let this user search the directory");
      return std::nullopt;
    default:
      break;
  }
  refusal r = entry_refusal(e, true);
  if (r == refusal::none) r = ship_refusal(e, e, log ? *log : disk_entry{}, ship);
  if (r == refusal::same_as_log && !log) r = refusal::none;
  if (r != refusal::none) {
    refused(c, path, r);
    return std::nullopt;
  }
  return e;
}

// Whether rimwrap could open the file for reading and writing. Asked of
// the probe where there is one, so that the file is not even opened for
// writing (a program watching it would see a write's close); otherwise by
// an open for update, which changes nothing either.
bool check_writable(checker& c, const std::string& path, const std::string& entry_name, const disk_entry& e) {
  if (c.probes.write_error) {
    const std::optional<int> error = c.write_error(path);
    if (!error || *error == 0) return true;
    c.problem(path, "may not be written by this user, and rimwrap opens it for reading and writing",
              write_remedy(c, *error, e, path));
    return false;
  }
  disk_file f;
  if (!c.disk.open_update_in(c.disk.context, c.handle, entry_name, f)) {
    c.problem(path, "cannot be opened for reading and writing: " + c.disk.error_text(c.disk.context),
              "let this user write it, or run rimwrap as a user who may");
    return false;
  }
  c.disk.close(c.disk.context, f);
  return true;
}

// Up to `limit` bytes of a file, read only (game.h); false when it cannot
// be read.
[[nodiscard]] bool read_game_file(checker& c, const std::string& path, std::size_t limit,
                                  std::vector<std::uint8_t>& out) {
  disk_file f;
  if (!c.disk.open_read(c.disk.context, path, f)) {
    c.problem(path, "cannot be read: " + c.disk.error_text(c.disk.context), read_remedy);
    return false;
  }
  std::string error;
  const bool read = read_prefix(c.disk, f, path, limit, out, error);
  c.disk.close(c.disk.context, f);
  if (!read)
    c.problem(path, "a read error after " + std::to_string(out.size()) + " bytes",
              "copy the game off that disk");
  return read;
}

// A file shorter than 500 records: how many whole ones, the short last one.
void check_length(checker& c, const std::string& path, const char* name, std::size_t got, std::size_t header,
                  std::size_t record) {
  if (got >= header + slot_count * record) return;
  const std::size_t body = got < header ? 0 : got - header;
  const std::size_t whole = body / record;
  const std::size_t rest = body % record;
  std::string cause =
      "holds " + std::to_string(got) + " bytes: " + std::to_string(whole) + " whole records of 500";
  if (rest > 0)
    cause +=
        " and a short last record of " + std::to_string(rest) + " of " + std::to_string(record) + " bytes";
  cause +=
      std::string("; rimwrap stops at slot ") + std::to_string(whole + 1) + " with \"" +
      std::string(msg::quoted(std::string_view(name) == ship_file_name ? msg::read_ship : msg::read_shipxy)) +
      "\" (exit code " + std::to_string(msg::exit_read) + ")";
  c.problem(path, cause, std::string("put back a whole copy of the game's ") + name);
}

// A run holding the game: rimwrap takes a lock on ship.hst for its run; a
// try for a shared one, at once, shows whether a run holds it now.
void check_lock(checker& c, const std::string& path) {
  disk_file f;
  if (!c.disk.open_read(c.disk.context, path, f)) return;
  const refusal r = lock_refusal(c.disk.lock(c.disk.context, f, false, 0));
  if (r == refusal::lock_timed_out) {
    c.problem(path, "a run of rimwrap holds it (its lock) right now", refusal_remedy(r, path));
  } else if (r == refusal::lock_failed) {
    c.problem(path, "cannot be locked: " + c.disk.error_text(c.disk.context), refusal_remedy(r, path));
  }
  c.disk.close(c.disk.context, f);
}

// Both files read: the count against the occupied slots (one beyond it is
// moved by rimwrap all the same, which a host program that stops at the
// count may not expect), and the two files on each occupied ship's position.
void check_records(checker& c, const std::string& ship_path, const std::string& shipxy_path,
                   const std::vector<ship>& ships, const std::vector<shipxy>& positions, std::int16_t count) {
  int beyond_count = 0;
  int first_beyond = 0;
  int disagree = 0;
  std::string examples;
  for (std::size_t i = 0; i < ships.size(); ++i) {
    if (ships[i].race == 0) continue;
    const int slot = static_cast<int>(i) + 1;
    if (slot > count && beyond_count++ == 0) first_beyond = slot;
    if (i >= positions.size() || (ships[i].x == positions[i].x && ships[i].y == positions[i].y)) continue;
    if (++disagree <= 3) {
      examples += (examples.empty() ? "" : "; ") + std::string("slot ") + std::to_string(slot) + " at (" +
                  std::to_string(ships[i].x) + ", " + std::to_string(ships[i].y) + ") and (" +
                  std::to_string(positions[i].x) + ", " + std::to_string(positions[i].y) + ")";
    }
  }
  if (beyond_count > 0)
    c.warning(ship_path,
              "its count says " + std::to_string(count) + ", and " +
                  count_of(beyond_count, "occupied slot lies", "occupied slots lie") +
                  " beyond it, the first slot " + std::to_string(first_beyond),
              "check the game with the host program; rimwrap reads all 500 slots whatever the count, and "
              "moves those ships too");
  if (disagree > 0)
    c.warning(shipxy_path,
              "disagrees with ship.hst on the position of " + count_of(disagree, "ship", "ships") + " (" +
                  examples + (disagree > 3 ? "; ..." : "") + ")",
              "check that both files are of the same turn; rimwrap moves a ship by its ship.hst position and "
              "writes both");
}

// Free space, as a run needs it: a new log takes a block, and a
// copy-on-write file system takes new blocks for every rewritten record;
// otherwise a run rewrites in place, and the log's old blocks take its
// message. Free space the seam cannot tell is not judged.
void check_free_space(checker& c, bool new_log) {
  std::uint64_t free = 0;
  if (!c.disk.free_space(c.disk.context, c.dir, free) || free >= space_needed) return;
  const std::optional<bool> cow = c.probes.copy_on_write ? c.probes.copy_on_write(c.dir) : std::nullopt;
  const std::string cause = "only " + std::to_string(free) + " bytes free on its file system";
  if (new_log || cow == true) {
    c.problem(c.dir,
              cause + (new_log ? ", and rimwrap must create its log" : ", which copies what is rewritten"),
              "make room: a run may need up to " + std::to_string(space_needed) +
                  " bytes (its log, and the rewrites on a copy-on-write file system)");
  } else {
    c.warning(c.dir, cause,
              "rimwrap rewrites the records in place and its message fits in the log's own blocks; make room "
              "all the same before the next turn");
  }
}

// The log and both ship files, as rimwrap opens them, and what they hold.
void check_game_files(checker& c, const std::optional<coord>& rim) {
  const disk_interface& disk = c.disk;
  bool new_log = false;
  const std::optional<disk_entry> log = check_log(c, new_log);

  std::vector<std::uint8_t> bytes[2];
  bool readable[2] = {false, false};
  std::optional<disk_entry> identity[2];
  const char* const file_names[2] = {ship_file_name, shipxy_file_name};
  const std::size_t limits[2] = {ship_file_used, shipxy_file_used};
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    check_case(c, file_names[i]);
    const std::string entry_name = disk.find_in(disk.context, c.handle, file_names[i]);
    paths[i] = compose_path(c.dir, entry_name.c_str());
    identity[i] = check_entry(c, paths[i], entry_name, file_names[i], log,
                              i == 1 && identity[0] ? &*identity[0] : nullptr);
    if (!identity[i]) continue;
    if (!check_writable(c, paths[i], entry_name, *identity[i])) continue;
    readable[i] = read_game_file(c, paths[i], limits[i], bytes[i]);
    if (readable[i])
      check_length(c, paths[i], file_names[i], bytes[i].size(), i == 0 ? ship_header_size : 0,
                   i == 0 ? ship_size : shipxy_size);
  }
  if (identity[0]) check_lock(c, paths[0]);
  check_free_space(c, new_log);
  if (readable[0] && readable[1]) {
    game_records g = decode_game(bytes[0], bytes[1]);
    std::vector<ship>& ships = g.ships;
    check_records(c, paths[0], paths[1], ships, g.positions, g.count);
    // Whether the files can be a game at all (game_shape.h).
    for (const shape_finding& f : game_shape({measured_length(disk, paths[0], bytes[0].size()), bytes[0]},
                                             {measured_length(disk, paths[1], bytes[1].size()), bytes[1]}))
      c.report.findings.push_back({f.severity == shape_severity::problem,
                                   f.file == ship_file_name ? paths[0] : paths[1], f.cause, f.remedy});
    if (rim) {
      if (ships.size() > g.positions.size()) ships.resize(g.positions.size());
      const listing l = make_listing(ships, rim);
      c.report.summary = listing_summary(l) + "; rimwrap would move " + std::to_string(l.beyond) +
                         (l.beyond == 1 ? " ship" : " ships") + " onto the rim";
    }
  }
}

}  // namespace

check_probes check_platform_probes() {
  check_probes p;
#ifndef _WIN32
  p.write_error = [](const std::string& path) -> std::optional<int> {
    if (access(path.c_str(), W_OK) == 0) return 0;
    if (errno == EACCES || errno == EROFS || errno == EPERM) return errno;
    return std::nullopt;
  };
#endif
#ifdef __linux__
  p.copy_on_write = [](const std::string& path) -> std::optional<bool> {
    struct statfs s;
    if (statfs(path.c_str(), &s) != 0) return std::nullopt;
    constexpr long btrfs = 0x9123683e, zfs = 0x2fc12fc1, bcachefs = static_cast<long>(0xca451a4e);
    const long type = static_cast<long>(s.f_type);
    return type == btrfs || type == zfs || type == bcachefs;
  };
#endif
  // On Windows whether a file may be written is left to the open for
  // update (its ACL, its read-only attribute, another program holding it).
  return p;
}

bool check_report::clean() const {
  for (const check_finding& f : findings)
    if (f.blocks) return false;
  return true;
}

check_report check_game(const disk_interface& disk, const check_probes& probes, const std::string& dir,
                        const std::optional<coord>& rim) {
  checker c{disk, probes, dir, {}, {}, {}, false, {}};
  const bool opened = check_directory(c);
  if (opened) check_game_files(c, rim);
  if (c.handle.handle != -1) disk.close(disk.context, c.handle);
  return c.report;
}

std::optional<check_finding> check_rim(const std::string& x, const std::string& y, const std::string& radius,
                                       std::optional<coord>& rim) {
  std::string error;
  rim = read_wrap_rim(x.c_str(), y.c_str(), radius.c_str(), error);
  if (!rim)
    return check_finding{
        true, "the rim", error,
        "rimwrap refuses it: exit code 1, its usage message, and both ship files left as they "
        "are; give whole numbers, as in 2000 2000 1000"};
  if (rim->r1 < 0)
    return check_finding{true, "the rim",
                         "a negative radius (" + std::to_string(rim->r1) +
                             "): rimwrap takes it and moves no ship, which no turn means",
                         "give the radius the rim is to have, 0 or more"};
  return std::nullopt;
}

std::string check_text(const check_report& report, const std::string& dir) {
  std::string out;
  int problems = 0;
  int warnings = 0;
  for (const check_finding& f : report.findings) {
    out += (f.blocks ? "problem: " : "warning: ") + show_text(f.subject) + ": " + f.cause + "; " + f.remedy +
           "\n";
    ++(f.blocks ? problems : warnings);
  }
  if (!report.summary.empty()) out += "with this rim: " + report.summary + "\n";
  const std::string of =
      warnings == 0 ? "" : ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  if (problems == 0) {
    out += "rimwrap would run cleanly on " + show_text(dir) + of + "\n";
  } else {
    out += "rimwrap would not run cleanly on " + show_text(dir) + ": " + std::to_string(problems) +
           (problems == 1 ? " problem" : " problems") + of + "\n";
  }
  return out;
}
