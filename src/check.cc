#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "escape.h"
#include "game_shape.h"
#include "listing.h"
#include "messages.h"
#include "paths.h"
#ifndef _WIN32
#include <unistd.h>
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
  std::vector<std::string> names;  // the directory's entries, when listable
  bool listable = false;
  check_report report;

  void problem(const std::string& subject, const std::string& cause, const std::string& remedy) {
    report.findings.push_back({true, subject, cause, remedy});
  }
  void warning(const std::string& subject, const std::string& cause, const std::string& remedy) {
    report.findings.push_back({false, subject, cause, remedy});
  }
  std::optional<bool> may_write(const std::string& path) const {
    return probes.may_write ? probes.may_write(path) : std::nullopt;
  }
};

// The directory itself: false when there is none to look into.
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
      c.problem(c.dir, "cannot be examined: " + c.disk.error_text(c.disk.context),
                "let this user search every folder on the way (chmod +x)");
      return false;
    default:
      c.problem(c.dir, "not a directory", "give the folder that holds ship.hst and shipxy.hst");
      return false;
  }
  c.listable = c.disk.list_directory(c.disk.context, c.dir, c.names);
  if (!c.listable)
    c.warning(c.dir, "cannot be listed: " + c.disk.error_text(c.disk.context),
              "let this user read it (chmod u+r); until then names in other cases, such as SHIP.HST, are "
              "not found");
  return true;
}

// The log: a regular file of its own, or none, where the directory takes
// a new one. Returns its identity when it is a file.
std::optional<disk_entry> check_log(checker& c) {
  const std::string path = c.disk.find_data_file(c.disk.context, c.dir, log_file_name);
  const disk_entry e = c.disk.examine(c.disk.context, path, false);
  switch (e.kind) {
    case disk_kind::missing:
      if (c.may_write(c.dir) == false)
        c.problem(c.dir, "may not be written, and rimwrap must create rimwrap.log in it",
                  "let this user write it (chmod u+w), or run rimwrap as its owner");
      return std::nullopt;
    case disk_kind::link:
      c.problem(path,
                "a symbolic link: rimwrap writes its log only to a file of its own, never through a link",
                "remove the link (rm); rimwrap creates the log");
      return std::nullopt;
    case disk_kind::directory:
      c.problem(path, "a directory, not a file", "rename or remove it; rimwrap creates the log");
      return std::nullopt;
    case disk_kind::other:
      c.problem(path, "a named pipe, socket or device, not a regular file",
                "remove it; rimwrap creates the log");
      return std::nullopt;
    case disk_kind::unknown:
      c.problem(path, "cannot be examined: " + c.disk.error_text(c.disk.context),
                "let this user read the directory");
      return std::nullopt;
    case disk_kind::file:
      break;
  }
  if (e.links > 1) {
    c.problem(
        path,
        "has " + std::to_string(e.links) + " hard links: rimwrap writes its log only to a file of its own",
        "remove it (rm); rimwrap creates a new one");
  } else if (c.may_write(path) == false) {
    c.problem(path, "may not be written", "let this user write it (chmod u+w), or remove it");
  }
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

// What a ship file is, as rimwrap opens it: a regular file, reached by a
// link only where the run may follow it. Returns its identity when rimwrap
// could use it, so that its bytes can be looked at.
std::optional<disk_entry> check_entry(checker& c, const std::string& path, const char* name) {
  const disk_entry own = c.disk.examine(c.disk.context, path, false);
  const bool is_ship = std::string_view(name) == ship_file_name;
  if (own.kind == disk_kind::missing) {
    c.problem(path,
              std::string("missing: rimwrap says \"") +
                  std::string(msg::quoted(is_ship ? msg::no_ship : msg::no_shipxy)) + "\"",
              std::string("put the game's ") + name + " here");
    return std::nullopt;
  }
  const disk_entry e = c.disk.examine(c.disk.context, path, true);
  switch (e.kind) {
    case disk_kind::file:
      break;
    case disk_kind::missing:
      c.problem(path, "a symbolic link to nothing",
                "make it lead to the game's file, or put the file in its place");
      return std::nullopt;
    case disk_kind::directory:
      c.problem(path, "a directory, not a file", std::string("put the game's ") + name + " in its place");
      return std::nullopt;
    case disk_kind::other:
      c.problem(path,
                "a named pipe, socket or device, not a regular file: it holds no game, and rimwrap never "
                "waits on a pipe",
                std::string("put the game's ") + name + " in its place");
      return std::nullopt;
    default:
      c.problem(path, "cannot be examined: " + c.disk.error_text(c.disk.context),
                "let this user search the directory and what the name leads to");
      return std::nullopt;
  }
  // As rimwrap decides: a run as another user than the directory's owner
  // changes no file of a third user that a link, symbolic or hard, brings in.
  const std::uint64_t owner = c.dir_entry.owner;
  if (c.disk.user(c.disk.context) != owner && e.owner != owner) {
    const bool linked = own.kind == disk_kind::link || !same_file(own, e);
    if (linked) {
      c.problem(path,
                "a link to a file of another user than the game directory's owner: rimwrap, run as a "
                "third user, refuses to change it",
                "put the file itself in the directory, owned by the directory's owner");
      return std::nullopt;
    }
    if (e.links > 1) {
      c.problem(
          path,
          "a file with more than one hard link, of another user than the game directory's owner: "
          "rimwrap, run as a third user, refuses to change it",
          "make it a file of its own (cp it aside and mv the copy back), owned by the directory's owner");
      return std::nullopt;
    }
  }
  return e;
}

// Whether rimwrap could open the file for reading and writing. Asked of
// the probe where there is one, so that the file is not even opened for
// writing (a program watching it would see a write's close); otherwise by
// an open for update, which changes nothing either.
bool check_writable(checker& c, const std::string& path) {
  const char* remedy = "let this user write it (chmod u+w), or run rimwrap as its owner";
  if (c.probes.may_write) {
    if (c.may_write(path) != false) return true;
    c.problem(path, "may not be written by this user, and rimwrap opens it for reading and writing", remedy);
    return false;
  }
  disk_file f;
  if (!c.disk.open_update(c.disk.context, path, f)) {
    c.problem(path, "cannot be opened for reading and writing: " + c.disk.error_text(c.disk.context), remedy);
    return false;
  }
  c.disk.close(c.disk.context, f);
  return true;
}

// Up to `limit` bytes of a file, read only; false when it cannot be read.
bool read_prefix(checker& c, const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
  disk_file f;
  if (!c.disk.open_read(c.disk.context, path, f)) {
    c.problem(path, "cannot be read: " + c.disk.error_text(c.disk.context),
              "let this user read it (chmod u+r)");
    return false;
  }
  out.assign(limit, 0);
  std::size_t got = 0;
  bool failed = false;
  while (got < limit) {
    const std::ptrdiff_t n = c.disk.read_at(c.disk.context, f, got, out.data() + got, limit - got);
    failed = n < 0;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  c.disk.close(c.disk.context, f);
  out.resize(got);
  if (failed)
    c.problem(path, "a read error after " + std::to_string(got) + " bytes", "copy the game off that disk");
  return !failed;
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
  if (!c.disk.lock(c.disk.context, f, false, 0)) {
    const std::string why = c.disk.error_text(c.disk.context);
    if (why == disk_lock_timed_out) {
      c.problem(path, "a run of rimwrap holds it (its lock) right now",
                "wait for that run to end; a run takes a moment, so one that holds it longer hangs (ps -C "
                "rimwrap)");
    } else {
      c.problem(path, "cannot be locked: " + why,
                "move the game to a file system that takes locks (not NFS without them)");
    }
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

}  // namespace

check_probes check_platform_probes() {
  check_probes p;
#ifndef _WIN32
  p.may_write = [](const std::string& path) -> std::optional<bool> {
    if (access(path.c_str(), W_OK) == 0) return true;
    if (errno == EACCES || errno == EROFS || errno == EPERM) return false;
    return std::nullopt;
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
  checker c{disk, probes, dir, {}, {}, false, {}};
  if (!check_directory(c)) return c.report;
  const std::optional<disk_entry> log = check_log(c);

  std::vector<std::uint8_t> bytes[2];
  bool readable[2] = {false, false};
  std::optional<disk_entry> identity[2];
  const char* const file_names[2] = {ship_file_name, shipxy_file_name};
  const std::size_t limits[2] = {ship_file_used, shipxy_file_used};
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    check_case(c, file_names[i]);
    paths[i] = disk.find_data_file(disk.context, dir, file_names[i]);
    identity[i] = check_entry(c, paths[i], file_names[i]);
    if (!identity[i]) continue;
    const auto same = [&](const std::optional<disk_entry>& o) { return o && same_file(*o, *identity[i]); };
    if (same(log)) {
      c.problem(paths[i], "the same file as rimwrap.log", "put the game's own file in its place");
      continue;
    }
    if (i == 1 && same(identity[0])) {
      c.problem(paths[i], "the same file as ship.hst", "put the game's own shipxy.hst in its place");
      continue;
    }
    check_writable(c, paths[i]);
    readable[i] = read_prefix(c, paths[i], limits[i], bytes[i]);
    if (readable[i])
      check_length(c, paths[i], file_names[i], bytes[i].size(), i == 0 ? ship_header_size : 0,
                   i == 0 ? ship_size : shipxy_size);
  }
  if (identity[0]) check_lock(c, paths[0]);
  // Free space the seam cannot tell is not judged.
  std::uint64_t free = 0;
  if (disk.free_space(disk.context, dir, free) && free < space_needed)
    c.problem(dir, "only " + std::to_string(free) + " bytes free on its file system",
              "make room: a run may need up to " + std::to_string(space_needed) +
                  " bytes (its log, and the rewrites on a copy-on-write file system)");
  if (readable[0] && readable[1]) {
    std::vector<ship> ships;
    std::vector<shipxy> positions;
    const std::vector<std::uint8_t>& sb = bytes[0];
    for (std::size_t at = ship_header_size; at + ship_size <= sb.size(); at += ship_size) {
      ship_bytes r;
      std::copy(sb.begin() + static_cast<std::ptrdiff_t>(at),
                sb.begin() + static_cast<std::ptrdiff_t>(at + ship_size), r.begin());
      ships.push_back(decode_ship(r));
    }
    for (std::size_t at = 0; at + shipxy_size <= bytes[1].size(); at += shipxy_size) {
      shipxy_bytes r;
      std::copy(bytes[1].begin() + static_cast<std::ptrdiff_t>(at),
                bytes[1].begin() + static_cast<std::ptrdiff_t>(at + shipxy_size), r.begin());
      positions.push_back(decode_shipxy(r));
    }
    const std::int16_t count = sb.size() >= ship_header_size ? load_i16(sb.data()) : 0;
    check_records(c, paths[0], paths[1], ships, positions, count);
    // Whether the files can be a game at all (game_shape.h).
    for (const shape_finding& f : game_shape({measured_length(disk, paths[0], sb.size()), sb},
                                             {measured_length(disk, paths[1], bytes[1].size()), bytes[1]}))
      c.report.findings.push_back({f.severity == shape_severity::problem,
                                   f.file == ship_file_name ? paths[0] : paths[1], f.cause, f.remedy});
    if (rim) {
      if (ships.size() > positions.size()) ships.resize(positions.size());
      const listing l = make_listing(ships, rim);
      c.report.summary = listing_summary(l) + "; rimwrap would move " + std::to_string(l.beyond) +
                         (l.beyond == 1 ? " ship" : " ships") + " onto the rim";
    }
  }
  return c.report;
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
