#include "pass.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "escape.h"
#include "messages.h"
#include "number_args.h"
#include "records.h"
#include "rim.h"

namespace {

using msg::exit_ok;
using msg::exit_read;
using msg::exit_setup;
using msg::exit_write;

// The log of a run. `kept` is what the log holds so far and standard error
// does not: should the close fail, it goes to standard error then.
struct run_log {
  const disk_interface* disk = nullptr;
  disk_file file;
  std::string kept;
};

// Writes a message to the log; one that the log does not take whole goes to
// standard error as well, unless `on_stderr` says it is there already.
void log_message(run_log& log, const char* text, bool on_stderr = false) {
  if (log.disk->write_log(log.disk->context, log.file, text)) {
    if (!on_stderr) log.kept += text;
  } else if (!on_stderr) {
    std::fputs(text, stderr);
  }
}

// Closes the log; when the close fails, what the log was to hold is
// reported on standard error instead.
void close_log(run_log& log) {
  if (!log.disk->close_log(log.disk->context, log.file)) std::fputs(log.kept.c_str(), stderr);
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

// Opens a ship file for a reader that starts at its first byte.
bool open_reader(const disk_interface& disk, reader& r, const std::string& path, std::size_t limit) {
  r.disk = &disk;
  r.limit = limit;
  r.offset = r.fetched = r.begin = r.end = 0;
  r.failed = r.short_count = false;
  return disk.open_update(disk.context, path, r.file);
}

// How long a run waits for another run's lock on ship.hst before it gives
// up: long enough for any run (a run takes milliseconds), short enough
// that a turn script is not held for good by a run that hangs.
constexpr unsigned lock_wait_ms = 30000;

// One line on standard error that says why a file was refused or could not
// be used: "rimwrap: PATH: CAUSE". The path is shown safely (escape.h): a
// control byte in it (a newline in a directory name) becomes \xHH, so that
// the line stays one line; a control byte of the cause becomes a blank.
void report_cause(const std::string& path, const std::string& cause) {
  std::string line = "rimwrap: " + show_text(path) + ": ";
  for (const char c : cause) line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

// Why an open ship file may not be changed by this run, or "" when it may.
// It must not be the log or the other ship file. And where the run acts
// as another user than the owner of the game directory (root running a
// player's turn), it changes no file that the owner could not change: a
// file of another user reached through a symbolic link, or through a second
// hard link planted in the directory, is refused. `entry` is the path's
// own entry, not followed; a link shows there as another file than the one
// opened.
std::string refusal(const disk_interface& disk, const std::string& dir, const std::string& path, disk_file& f,
                    const disk_entry& log, const disk_entry* other) {
  const disk_entry opened = disk.examine_open(disk.context, f);
  if (opened.kind != disk_kind::file && opened.kind != disk_kind::other)
    return "cannot be examined: " + disk.error_text(disk.context);
  if (same_file(opened, log)) return "the same file as rimwrap.log";
  if (other != nullptr && same_file(opened, *other)) return "the same file as ship.hst";
  const disk_entry owner_of = disk.examine(disk.context, dir, true);
  if (disk.user(disk.context) == owner_of.owner || opened.owner == owner_of.owner) return "";
  const disk_entry entry = disk.examine(disk.context, path, false);
  if (!same_file(entry, opened)) return "a link to a file of another user than the game directory's owner";
  if (opened.links > 1)
    return "a file with more than one hard link, of another user than the game directory's owner";
  return "";
}

// Opens a ship file, examines it and, for ship.hst, takes the run's lock;
// false with the cause reported on standard error when it is refused.
bool open_ship_file(const disk_interface& disk, const std::string& dir, reader& r, const char* name,
                    std::size_t limit, const disk_entry& log, const disk_entry* other, disk_entry& identity) {
  const std::string path = disk.find_data_file(disk.context, dir, name);
  if (!open_reader(disk, r, path, limit)) return false;
  std::string why = refusal(disk, dir, path, r.file, log, other);
  if (why.empty() && other == nullptr && !disk.lock(disk.context, r.file, true, lock_wait_ms))
    why = "cannot be locked: " + disk.error_text(disk.context);
  if (why.empty()) {
    identity = disk.examine_open(disk.context, r.file);
    return true;
  }
  report_cause(path, why);
  disk.close(disk.context, r.file);
  return false;
}

// Ends a run whose log cannot be had: message 1 on standard error.
int log_failed(const disk_interface& disk, run_log& log) {
  std::fputs(msg::log_failed, stderr);
  if (log.file.handle != -1) disk.close_log(disk.context, log.file);
  return exit_setup;
}

// The run once both ship files are open, locked and examined: read every
// slot, write the moves in their order, and end with the run's message.
// The log's emptying is made durable before the first ship-file write, so
// that a power cut can never leave an earlier run's success message over
// a game this run is changing; after the last message the log is synced
// (and the directory, where the log is new) in a run that wrote.
int wrap_pass(run_log& log, run_state& run, const std::string& dir, bool log_created, const coord& start,
              bool wrap) {
  const disk_interface& disk = *log.disk;
  read_outcome outcome = read_slots(run, start, wrap);
  if (!run.moves.empty()) {
    if (!disk.sync(disk.context, log.file)) {
      report_cause(log.file.name, "cannot be synced: " + disk.error_text(disk.context));
      return exit_setup;  // with message 1, by the caller
    }
    // Nothing is allocated from the first write on, so that memory running
    // out cannot stop a run that has begun to change the game: the room for
    // the message kept for standard error is had now.
    log.kept.reserve(log.kept.size() + sizeof msg::done);
    const read_outcome written = write_moves(run);
    if (written.code != exit_ok) outcome = written;
  }
  log_message(log, outcome.code == exit_ok ? msg::done : outcome.message);
  if (!run.moves.empty()) {
    const bool durable =
        disk.sync(disk.context, log.file) && (!log_created || disk.sync_directory(disk.context, dir));
    if (!durable) {
      // The message may not outlive a power cut: standard error has it too.
      std::fputs(outcome.code == exit_ok ? msg::done : outcome.message, stderr);
      log.kept.clear();
    }
  }
  return outcome.code;
}

}  // namespace

int rimwrap_run(const disk_interface& disk, int argc, const char* const* argv) {
  // Without a directory there is nowhere to put a log.
  if (argc < 2) {
    std::fputs(msg::usage, stderr);
    return exit_setup;
  }
  const std::string dir = argv[1];
  run_log log;
  log.disk = &disk;
  // An empty directory argument names no directory: it is never taken for
  // the root of the file system, where "" and the separator would lead.
  if (dir.empty()) return log_failed(disk, log);

  const std::string log_path = disk.find_data_file(disk.context, dir, log_file_name);
  bool created = false;
  if (!disk.open_log(disk.context, log_path, log.file, created)) {
    // A log refused for what it is, a link, says so; a directory that is
    // not there, or a log that may not be written, is message 1 alone.
    const std::string why = disk.error_text(disk.context);
    const disk_entry entry = disk.examine(disk.context, log_path, false);
    if (entry.kind == disk_kind::link || (entry.kind == disk_kind::file && entry.links > 1))
      report_cause(log_path, "refused as the log: " + why);
    return log_failed(disk, log);
  }
  const disk_entry log_identity = disk.examine_open(disk.context, log.file);

  coord start;
  if (argc == 5) {
    start.x = parse_int16(argv[2]);
    start.y = parse_int16(argv[3]);
    start.r1 = parse_int16(argv[4]);
  } else if (argc != 6) {
    if (!disk.truncate(disk.context, log.file, 0)) return log_failed(disk, log);
    std::fputs(msg::usage, stderr);
    log_message(log, msg::usage, true);
    close_log(log);
    return exit_setup;
  }

  const std::unique_ptr<run_state> run = std::make_unique<run_state>();
  disk_entry ship_identity;
  if (!open_ship_file(disk, dir, run->ships, ship_file_name, ship_file_used, log_identity, nullptr,
                      ship_identity)) {
    if (!disk.truncate(disk.context, log.file, 0)) return log_failed(disk, log);
    log_message(log, msg::no_ship);
    log_message(log, msg::aborted);
    close_log(log);
    return exit_setup;
  }
  disk_entry shipxy_identity;
  if (!open_ship_file(disk, dir, run->positions, shipxy_file_name, shipxy_file_used, log_identity,
                      &ship_identity, shipxy_identity)) {
    if (!disk.truncate(disk.context, log.file, 0)) {
      disk.close(disk.context, run->ships.file);
      return log_failed(disk, log);
    }
    log_message(log, msg::no_shipxy);
    log_message(log, msg::aborted);
    close_log(log);
    disk.close(disk.context, run->ships.file);
    return exit_setup;
  }

  // The run holds the lock on ship.hst: from here on no other run changes
  // the game or writes the log until this one is done.
  int code = exit_setup;
  if (disk.truncate(disk.context, log.file, 0)) code = wrap_pass(log, *run, dir, created, start, argc == 5);
  if (code == exit_setup) {
    disk.close(disk.context, run->ships.file);
    disk.close(disk.context, run->positions.file);
    return log_failed(disk, log);
  }
  close_log(log);
  disk.close(disk.context, run->ships.file);
  disk.close(disk.context, run->positions.file);
  return code;
}
