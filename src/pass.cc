#include "pass.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admission.h"
#include "escape.h"
#include "messages.h"
#include "number_args.h"
#include "paths.h"
#include "records.h"
#include "rim.h"

namespace {

using msg::exit_ok;
using msg::exit_read;
using msg::exit_setup;
using msg::exit_write;

// The log of a run. `held` is every message the log took whole, `kept`
// those of them that standard error does not have: should the close fail,
// they go to standard error then. `errors` is the run's standard error, as
// its owner gives it. Both texts have their room from the start (a run
// writes two messages at most), so that no message needs memory once the
// run has begun to change the game.
struct run_log {
  const disk_interface* disk = nullptr;
  const run_errors* errors = nullptr;
  disk_file file;
  std::string held;
  std::string kept;
};

void say(const run_log& log, const char* text) { log.errors->write(log.errors->context, text); }

// Writes a message to the log; one that the log does not take whole goes to
// standard error as well, unless `on_stderr` says it is there already. The
// part of it the log did take (a disk that filled up in the middle of it)
// is cut off again, so that the log never holds a torn line: it is emptied
// and given back the messages it held whole.
void log_message(run_log& log, const char* text, bool on_stderr = false) {
  const disk_interface& disk = *log.disk;
  if (disk.write_log(disk.context, log.file, text)) {
    log.held += text;
    if (!on_stderr) log.kept += text;
    return;
  }
  if (disk.truncate(disk.context, log.file, 0) && !log.held.empty())
    disk.write_log(disk.context, log.file, log.held.c_str());
  if (!on_stderr) say(log, text);
}

// Closes the log; when the close fails, what the log was to hold is
// reported on standard error instead.
void close_log(run_log& log) {
  if (!log.disk->close_log(log.disk->context, log.file)) say(log, log.kept.c_str());
  log.kept.clear();
}

// A sequential reader over an open file that fetches large blocks but
// never asks for a byte past `limit`, so nothing after slot 500 is read.
// `offset` is the logical position: the bytes handed out so far.
// `failed` is set by a read that failed, or that gave fewer bytes than the
// file holds (see refill): nothing more is read then, so that no record is
// ever taken from another place than its own.
struct reader {
  const disk_interface* disk = nullptr;
  disk_file file;
  std::size_t limit = 0;
  std::size_t offset = 0;
  std::size_t fetched = 0;  // the file offset just past the buffer's end
  std::size_t begin = 0;
  std::size_t end = 0;
  bool failed = false;
  bool short_count = false;  // the last read gave fewer bytes than asked
  std::uint8_t buffer[1 << 16];
};

// Refills the buffer with what remains of the file up to the limit. False
// at the end of the file and on a failure, which also sets `failed`: an
// error of the system, a count larger than asked, or a read that finds
// bytes after one that gave fewer than asked. A file yields the whole of
// what was asked up to its end; a count short of that, followed by more
// bytes, is a read the system cut short, whose bytes the run does not
// trust with a rewrite of the file. A short count followed by the end of
// the file is that end, where a file holds fewer than 500 slots.
[[nodiscard]] bool refill(reader& r) {
  if (r.failed) return false;
  const std::size_t left = r.limit - r.fetched;
  const std::size_t want = left < sizeof r.buffer ? left : sizeof r.buffer;
  if (want == 0) return false;
  const std::ptrdiff_t got = r.disk->read_at(r.disk->context, r.file, r.fetched, r.buffer, want);
  if (got == 0) return false;
  if (got < 0 || static_cast<std::size_t>(got) > want || r.short_count) {
    r.failed = true;
    return false;
  }
  r.begin = 0;
  r.end = static_cast<std::size_t>(got);
  r.fetched += r.end;
  r.short_count = r.end < want;
  return true;
}

// Reads exactly n bytes; a partial item counts as no item at all. False
// at the end of the file (the reader's `failed` unset) and on a failure
// of the read (set).
[[nodiscard]] bool read_item(reader& r, std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (r.begin == r.end && !refill(r)) return false;
    std::size_t take = r.end - r.begin;
    if (take > n - done) take = n - done;
    std::memcpy(out + done, r.buffer + r.begin, take);
    r.begin += take;
    r.offset += take;
    done += take;
  }
  return true;
}

// Writes a record over its old bytes `old` at `at`, in one write. A record
// taken only in part is put back as it was: the bytes already written get
// their old values again, so that the file holds the old record or the new
// one, never a mix, as far as the system takes the repair.
bool write_record(reader& r, std::uint64_t at, const std::uint8_t* bytes, const std::uint8_t* old,
                  std::size_t n) {
  const std::size_t taken = r.disk->write_at(r.disk->context, r.file, at, bytes, n);
  if (taken == n) return true;
  if (taken > 0) r.disk->write_at(r.disk->context, r.file, at, old, taken);
  return false;
}

// A slot that the pass moves: both records as read and as they are to be,
// and the ship record as it is between the two steps of its rewrite (warp
// and waypoint cleared, the position still the old one).
struct slot_move {
  std::uint64_t ship_at = 0;
  std::uint64_t shipxy_at = 0;
  ship_bytes old_ship{}, cleared_ship{}, new_ship{};
  shipxy_bytes old_xy{}, new_xy{};
};

// Everything one run holds, allocated per run (never on the stack, which is
// small in the browser page, and never in static storage, so that runs do
// not share it): the two readers with their buffers and the moves found.
// At most 500 moves: the memory of a run is bounded whatever the files.
struct run_state {
  reader ships;
  reader positions;
  std::vector<slot_move> moves;
};

// The outcome of reading the slots: how the reading ended (0, or 2 with its
// message) and the slots to move, found before it ended.
struct read_outcome {
  int code = exit_ok;
  const char* message = nullptr;
};

// The read message of a file that ended before a record was whole; for a
// read that failed, the moves found are dropped too, so that nothing is
// written: a file that cannot be read is no ground for changing either.
[[nodiscard]] read_outcome read_stopped(run_state& run, const reader& r, const char* message) {
  if (r.failed) run.moves.clear();
  return {exit_read, message};
}

// Reads the 500 slots of both files in step, the position record first,
// and collects the occupied ships beyond the rim with both of their records
// as they are to be written: the wrapped position in both, warp and
// waypoint cleared. Stops at the first record that cannot be read whole;
// where the file ends there, the moves found before it are kept, to be
// written all the same; where a read failed, none is. The count at the
// head of ship.hst is stepped over and never used, but a read of it that
// fails is a read failure of ship.hst like any other (a file too short to
// hold the count is not: its first ship record cannot be read then).
[[nodiscard]] read_outcome read_slots(run_state& run, const coord& start, bool wrap) {
  std::uint8_t nsh[ship_header_size];
  if (!read_item(run.ships, nsh, sizeof nsh) && run.ships.failed)
    return read_stopped(run, run.ships, msg::read_ship);

  for (int i = 1; i <= slot_count; ++i) {
    slot_move m;
    m.shipxy_at = run.positions.offset;
    if (!read_item(run.positions, m.old_xy.data(), m.old_xy.size()))
      return read_stopped(run, run.positions, msg::read_shipxy);
    m.ship_at = run.ships.offset;
    if (!read_item(run.ships, m.old_ship.data(), m.old_ship.size()))
      return read_stopped(run, run.ships, msg::read_ship);
    if (!wrap) continue;

    ship allship = decode_ship(m.old_ship);
    newcoord fin;
    if (allship.race == 0 || c_out_of_range(&start, allship.x, allship.y, &fin) != 1) continue;

    shipxy is_ship = decode_shipxy(m.old_xy);
    is_ship.x = fin.x;
    is_ship.y = fin.y;
    allship.x = fin.x;
    allship.y = fin.y;
    allship.warp = 0;
    allship.dxWaypoint = 0;
    allship.dyWaypoint = 0;
    m.new_xy = encode_shipxy(is_ship);
    m.new_ship = encode_ship(allship);
    allship.x = decode_ship(m.old_ship).x;
    allship.y = decode_ship(m.old_ship).y;
    m.cleared_ship = encode_ship(allship);
    run.moves.push_back(m);
  }
  return {};
}

// Writes one record of every move, from `from` to `to` (members of
// slot_move), in slot order; false at the first that fails. An
// `intermediate` step skips the records it would not change (a ship with
// no warp and no waypoint has nothing to clear), and `written` tells
// whether it wrote any.
template <typename Bytes>
bool write_all(reader& r, const std::vector<slot_move>& moves, std::uint64_t slot_move::*at,
               Bytes slot_move::*from, Bytes slot_move::*to, bool intermediate, bool& written) {
  written = false;
  for (const slot_move& m : moves) {
    if (intermediate && m.*from == m.*to) continue;
    written = true;
    if (!write_record(r, m.*at, (m.*to).data(), (m.*from).data(), (m.*to).size())) return false;
  }
  return true;
}

// Writes the moves in an order that a rerun after a power cut at any moment
// heals, with a sync of the file between the steps, so that no step begins
// before the one before it is on the disk:
//   1. every new position record, then a sync of shipxy.hst;
//   2. every ship record with its warp and waypoint cleared but its old
//      position, then a sync of ship.hst (skipped where nothing changes);
//   3. every ship record with its new position, then a sync of ship.hst.
// A rerun decides from the ship record's position alone. Up to step 3 that
// is the old position, so the rerun moves the ship again, to the same place,
// and writes the same bytes. A new position in a ship record beside an old
// position record, or beside the old warp and waypoint, would stand on the
// rim and never be moved again: that is why the position comes last, in
// its own step. A disk writes a sector whole but may keep one sector of a
// write and not the next, and the warp and waypoint of some slots lie in
// another sector than their position (slot 154 at 4096-byte sectors; nine
// slots at 512), so clearing them in the same write as the position would
// leave such a tear. A failed write or sync is a write failure of that
// file: its message, exit code 3.
read_outcome write_moves(run_state& run) {
  const disk_interface& disk = *run.ships.disk;
  bool written = false;
  if (!write_all(run.positions, run.moves, &slot_move::shipxy_at, &slot_move::old_xy, &slot_move::new_xy,
                 false, written) ||
      !disk.sync(disk.context, run.positions.file))
    return {exit_write, msg::write_shipxy};
  if (!write_all(run.ships, run.moves, &slot_move::ship_at, &slot_move::old_ship, &slot_move::cleared_ship,
                 true, written) ||
      (written && !disk.sync(disk.context, run.ships.file)))
    return {exit_write, msg::write_ship};
  if (!write_all(run.ships, run.moves, &slot_move::ship_at, &slot_move::cleared_ship, &slot_move::new_ship,
                 false, written) ||
      !disk.sync(disk.context, run.ships.file))
    return {exit_write, msg::write_ship};
  return {};
}

// How long a run waits for another run's lock on ship.hst before it gives
// up: long enough for any run (a run takes milliseconds), short enough
// that a turn script is not held for good by a run that hangs.
constexpr unsigned lock_wait_ms = 30000;

// Everything a run has open, and what it knows of it: the game directory,
// the log and the two ship files (in `state`, allocated per run, never on
// the stack, which is small in the browser page, and never in static
// storage, so that runs do not share it).
struct run_context {
  const disk_interface& disk;
  const run_errors& errors;
  run_log log;
  bool log_created = false;
  disk_entry log_identity;
  disk_file dir;
  disk_entry dir_entry;
  std::unique_ptr<run_state> state;
};

// One line on the run's standard error that says why a file was refused or
// could not be used: "rimwrap: PATH: CAUSE". The path is shown safely
// (escape.h): a control byte in it (a newline in a directory name) becomes
// \xHH, so that the line stays one line; a control byte of the cause
// becomes a blank.
void report_cause(const run_context& r, const std::string& path, const std::string& cause) {
  std::string line = "rimwrap: " + show_text(path) + ": ";
  for (const char c : cause) line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  line += '\n';
  r.errors.write(r.errors.context, line.c_str());
}

// Closes every file the run holds, the log first, then ship.hst, shipxy.hst
// and the directory. A log whose close fails hands what it was to hold to
// standard error unless `quietly`.
void close_all(run_context& r, bool quietly = false) {
  const disk_interface& disk = r.disk;
  if (r.log.file.handle != -1) {
    if (quietly) {
      disk.close_log(disk.context, r.log.file);
      r.log.kept.clear();
    } else {
      close_log(r.log);
    }
  }
  if (r.state) {
    for (reader* rd : {&r.state->ships, &r.state->positions})
      if (rd->file.handle != -1) disk.close(disk.context, rd->file);
  }
  if (r.dir.handle != -1) disk.close(disk.context, r.dir);
}

// Ends a run whose log cannot be had: message 1 on standard error.
int log_failed(run_context& r) {
  r.errors.write(r.errors.context, msg::log_failed);
  close_all(r, true);
  return exit_setup;
}

// Opens the game directory once, every file of the run then relative to
// it. A symbolic link on the way whose owner could not change the game it
// leads to is refused (admission.h), with the link named.
bool open_game_directory(run_context& r, const std::string& dir) {
  const disk_interface& disk = r.disk;
  std::vector<disk_link> links;
  if (!disk.open_directory(disk.context, dir, r.dir, links)) return false;  // message 1 says it
  // A directory whose owner cannot be told could not be judged: message 1.
  r.dir_entry = disk.examine_open(disk.context, r.dir);
  if (r.dir_entry.kind != disk_kind::directory) return false;
  std::size_t culprit = 0;
  const refusal why = directory_refusal(links, disk.user(disk.context), r.dir_entry.owner, culprit);
  if (why == refusal::none) return true;
  report_cause(r, links[culprit].path, refusal_cause(why));
  return false;
}

// What came of opening a ship file: its path as messages show it, its name
// in the directory, and why it is not open (a refusal, or the table's
// cause; neither for a file that is missing).
struct ship_open {
  std::string path;
  std::string name;
  bool opened = false;
  refusal why = refusal::none;
  std::string cause;
};

// Opens a ship file for a reader that starts at its first byte: by its
// name as the directory holds it, never through a link.
ship_open open_ship_file(run_context& r, reader& rd, const char* name, std::size_t limit) {
  const disk_interface& disk = r.disk;
  ship_open o;
  o.name = disk.find_in(disk.context, r.dir, name);
  o.path = compose_path(r.dir.name, o.name.c_str());
  const disk_entry by_name = disk.examine_in(disk.context, r.dir, o.name);
  if (by_name.kind == disk_kind::missing) return o;
  o.why = entry_refusal(by_name, true);
  if (o.why != refusal::none) return o;
  rd.disk = &disk;
  rd.limit = limit;
  rd.offset = rd.fetched = rd.begin = rd.end = 0;
  rd.failed = rd.short_count = false;
  o.opened = disk.open_update_in(disk.context, r.dir, o.name, rd.file);
  return o;
}

// Takes the run's lock on ship.hst, waiting for another run to end.
void lock_ship_file(run_context& r, ship_open& o) {
  if (!o.opened) return;
  const disk_interface& disk = r.disk;
  o.why = lock_refusal(disk.lock(disk.context, r.state->ships.file, true, lock_wait_ms));
  if (o.why == refusal::lock_failed) o.cause = "cannot be locked: " + disk.error_text(disk.context);
}

// The refusal of an open ship file, once the log is known: it must still
// be the file its name holds, with that one name, and neither the log nor
// the other ship file.
void admit_ship_file(run_context& r, reader& rd, ship_open& o, const disk_entry* ship) {
  if (!o.opened || o.why != refusal::none) return;
  const disk_interface& disk = r.disk;
  const disk_entry opened = disk.examine_open(disk.context, rd.file);
  o.why = ship_refusal(opened, disk.examine_in(disk.context, r.dir, o.name), r.log_identity, ship);
}

// A ship file that cannot be used ends the run with its two messages. One
// that is refused for what it is (a link above all) has its cause on
// standard error; one that is missing, or is no file, or cannot be opened,
// is said by the message alone.
int ship_failed(run_context& r, const ship_open& o, const char* message) {
  if (o.why != refusal::none && o.why != refusal::not_a_file)
    report_cause(r, o.path, o.cause.empty() ? refusal_cause(o.why) : o.cause);
  log_message(r.log, message);
  log_message(r.log, msg::aborted);
  close_all(r);
  return exit_setup;
}

// The log made the game directory owner's (admission.h): one this run has
// just made is given to the owner; another file under its name is not
// written but its name removed, and a new log made in its place, for the
// owner. A file under the name again by then (a link planted once more) is
// refused.
refusal make_log_owners(run_context& r, const std::string& name) {
  const disk_interface& disk = r.disk;
  if (!r.log_created) {
    disk.close_log(disk.context, r.log.file);
    if (!disk.remove_in(disk.context, r.dir, name) ||
        !disk.open_log(disk.context, r.dir, name, r.log.file, r.log_created))
      return refusal::not_owners;
    if (!r.log_created) return refusal::swapped;
  }
  if (!disk.give_to(disk.context, r.log.file, r.dir_entry.owner)) return refusal::not_owners;
  r.log_identity = disk.examine_open(disk.context, r.log.file);
  return refusal::none;
}

// Opens the log in the game directory, never through a link, and makes
// sure that its name holds the file opened and no other name does
// (admission.h): a hard link planted there, even for a moment, cannot
// send the run's messages to a file elsewhere.
bool open_run_log(run_context& r) {
  const disk_interface& disk = r.disk;
  const std::string name = disk.find_in(disk.context, r.dir, log_file_name);
  const std::string path = compose_path(r.dir.name, name.c_str());
  const disk_entry by_name = disk.examine_in(disk.context, r.dir, name);
  refusal why = by_name.kind == disk_kind::missing ? refusal::none : entry_refusal(by_name, false);
  if (why == refusal::none) {
    // A log that cannot be opened (a directory, a FIFO, a directory that
    // may not be written) is message 1 alone; one that is refused for
    // what it is, a link above all, says so.
    if (!disk.open_log(disk.context, r.dir, name, r.log.file, r.log_created)) return false;
    r.log_identity = disk.examine_open(disk.context, r.log.file);
    if (log_must_be_made_owners(r.log_identity, disk.user(disk.context), r.dir_entry.owner))
      why = make_log_owners(r, name);
    if (why == refusal::none) why = log_refusal(r.log_identity, disk.examine_in(disk.context, r.dir, name));
  }
  if (why == refusal::none) return true;
  if (why != refusal::not_a_file)
    report_cause(r, path, std::string("refused as the log: ") + refusal_cause(why));
  return false;
}

// Makes both ship files read from the disk itself: each is synced, so that
// whatever an earlier run left unwritten is written now or fails here, and
// its cached pages dropped, so that what a failed write left in the cache
// is not taken for what the disk holds. A file that fails this cannot be
// read as it stands on the disk: its read message.
read_outcome read_from_disk(run_state& run) {
  const disk_interface& disk = *run.ships.disk;
  if (!disk.forget_cache(disk.context, run.ships.file)) return {exit_read, msg::read_ship};
  if (!disk.forget_cache(disk.context, run.positions.file)) return {exit_read, msg::read_shipxy};
  return {};
}

// The run once both ship files are open, locked and examined: read every
// slot, write the moves in their order, and end with the run's message.
// The log's emptying is made durable before the first ship-file write, so
// that a power cut can never leave an earlier run's success message over
// a game this run is changing; after the last message the log is synced
// (and the directory, where the log is new) in a run that wrote. A run
// that moves nobody has its files synced all the same (read_from_disk), so
// its success message never stands over data that an earlier run left in
// the cache alone.
int wrap_pass(run_context& r, const coord& start, bool wrap) {
  const disk_interface& disk = r.disk;
  run_log& log = r.log;
  run_state& run = *r.state;
  read_outcome outcome = read_from_disk(run);
  if (outcome.code == exit_ok) outcome = read_slots(run, start, wrap);
  if (!run.moves.empty()) {
    if (!disk.sync(disk.context, log.file)) {
      report_cause(r, log.file.name, "cannot be synced: " + disk.error_text(disk.context));
      return exit_setup;  // with message 1, by the caller
    }
    const read_outcome written = write_moves(run);
    if (written.code != exit_ok) outcome = written;
  }
  log_message(log, outcome.code == exit_ok ? msg::done : outcome.message);
  if (!run.moves.empty()) {
    const bool durable =
        disk.sync(disk.context, log.file) && (!r.log_created || disk.sync_directory_in(disk.context, r.dir));
    if (!durable) {
      // The message may not outlive a power cut: standard error has it too.
      say(log, outcome.code == exit_ok ? msg::done : outcome.message);
      log.kept.clear();
    }
  }
  return outcome.code;
}

// The usage error: message 3 on standard error (after the line that names
// a bad argument, where one is), message 2 in the log.
int usage_failed(run_context& r, const std::string& bad_argument) {
  if (!bad_argument.empty()) r.errors.write(r.errors.context, ("rimwrap: " + bad_argument + "\n").c_str());
  r.errors.write(r.errors.context, msg::usage);
  log_message(r.log, msg::usage, true);
  close_all(r);
  return exit_setup;
}

}  // namespace

int rimwrap_run(const disk_interface& disk, const run_errors& errors, int argc, const char* const* argv) {
  // Without a directory there is nowhere to put a log.
  if (argc < 2) {
    errors.write(errors.context, msg::usage);
    return exit_setup;
  }
  run_context r{disk, errors, {}, false, {}, {}, {}, nullptr};
  r.log.disk = &disk;
  r.log.errors = &errors;
  r.log.held.reserve(256);
  r.log.kept.reserve(256);
  const std::string dir = argv[1];
  // An empty directory argument names no directory: it is never taken for
  // the root of the file system, where "" and the separator would lead.
  if (dir.empty()) return log_failed(r);

  // The rim is read before anything is opened: a number that is not one is
  // refused, never taken for 0. The pass without changes ignores its four.
  std::string bad_argument;
  std::optional<coord> start;
  if (argc == 5) start = read_wrap_rim(argv[2], argv[3], argv[4], bad_argument);
  if (argc == 6) start = coord{};

  if (!open_game_directory(r, dir)) return log_failed(r);
  r.state = std::make_unique<run_state>();

  // ship.hst and its lock first: a run that waits for another touches
  // nothing of the game, not even the log, until that run is done, and one
  // that gives up leaves the other run's log as it is.
  ship_open ship = open_ship_file(r, r.state->ships, ship_file_name, ship_file_used);
  lock_ship_file(r, ship);
  if (ship.why == refusal::lock_timed_out) {
    report_cause(r, ship.path, refusal_cause(ship.why));
    close_all(r);
    return exit_setup;
  }

  if (!open_run_log(r) || !disk.truncate(disk.context, r.log.file, 0)) return log_failed(r);
  if (!start) return usage_failed(r, bad_argument);

  admit_ship_file(r, r.state->ships, ship, nullptr);
  if (!ship.opened || ship.why != refusal::none) return ship_failed(r, ship, msg::no_ship);
  const disk_entry ship_identity = disk.examine_open(disk.context, r.state->ships.file);
  ship_open shipxy = open_ship_file(r, r.state->positions, shipxy_file_name, shipxy_file_used);
  admit_ship_file(r, r.state->positions, shipxy, &ship_identity);
  if (!shipxy.opened || shipxy.why != refusal::none) return ship_failed(r, shipxy, msg::no_shipxy);

  const int code = wrap_pass(r, *start, argc == 5);
  if (code == exit_setup) return log_failed(r);
  close_all(r);
  return code;
}
