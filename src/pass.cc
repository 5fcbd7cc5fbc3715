#include "pass.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "number_args.h"
#include "records.h"
#include "rim.h"

namespace {

constexpr char log_file_name[] = "rimwrap.log";

constexpr char msg_log_failed[] = "Cannot update rimwrap.log! Prog. Aborted!\n";
constexpr char msg_usage[] = "Error using Rimwrap. Please read doc!\n";
constexpr char msg_no_ship[] = "Cannot found ship.hst file!\n";
constexpr char msg_no_shipxy[] = "Cannot found shipxy.hst file!\n";
constexpr char msg_aborted[] = "Prog. Aborted!\n";
constexpr char msg_read_shipxy[] = "Cannot read shipxy.hst file!\n ";
constexpr char msg_read_ship[] = "Cannot read ship.hst file!\n ";
constexpr char msg_write_shipxy[] = "Cannot write shipxy.hst file!\n ";
constexpr char msg_write_ship[] = "Cannot write ship.hst file!\n ";
constexpr char msg_done[] = "All's gone OK! Thanks using Rimwrap(v1.0) by Korvenlab!\n";

enum exit_code { exit_ok = 0, exit_setup = 1, exit_read = 2, exit_write = 3 };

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
struct reader {
  const disk_interface* disk = nullptr;
  disk_file file;
  std::size_t limit = 0;
  std::size_t offset = 0;
  std::size_t fetched = 0;  // the file offset just past the buffer's end
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint8_t buffer[1 << 16];
};

// Refills the buffer with what remains of the file up to the limit. False at
// the end of the file or on a read error.
bool refill(reader& r) {
  const std::size_t left = r.limit - r.fetched;
  const std::size_t want = left < sizeof r.buffer ? left : sizeof r.buffer;
  if (want == 0) return false;
  const std::ptrdiff_t got = r.disk->read_at(r.disk->context, r.file, r.fetched, r.buffer, want);
  if (got <= 0) return false;
  r.begin = 0;
  r.end = static_cast<std::size_t>(got);
  r.fetched += r.end;
  return true;
}

// Reads exactly n bytes; a partial item counts as no item at all.
bool read_item(reader& r, std::uint8_t* out, std::size_t n) {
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

// Writes a record back over the `n` bytes just read from the reader, whose
// old bytes are `old`. A record taken only in part is put back as it was:
// the bytes already written get their old values again, so that the file
// holds the old record or the new one, never a mix, as far as the system
// takes the repair.
bool write_back(reader& r, const std::uint8_t* bytes, const std::uint8_t* old, std::size_t n) {
  const std::uint64_t at = r.offset - n;
  const std::size_t taken = r.disk->write_at(r.disk->context, r.file, at, bytes, n);
  if (taken == n) return true;
  if (taken > 0) r.disk->write_at(r.disk->context, r.file, at, old, taken);
  return false;
}

void closeall(run_log& log, reader& stream, reader& streamxy) {
  close_log(log);
  stream.disk->close(stream.disk->context, stream.file);
  streamxy.disk->close(streamxy.disk->context, streamxy.file);
}

// Walks the 500 slots of both files in step, the position record first. In
// wrap mode an occupied ship beyond the rim gets the wrapped position in both
// records and its warp and waypoint cleared; each record is written back over
// its own bytes, the position record first. Returns the exit code and writes
// the failure message, if any, to the log.
int record_pass(run_log& log, reader& ships, reader& positions, const coord& start, bool wrap) {
  std::uint8_t nsh[ship_header_size];
  read_item(ships, nsh, sizeof nsh);  // the count is stepped over, never used

  for (int i = 1; i <= slot_count; ++i) {
    shipxy_bytes xy_bytes;
    if (!read_item(positions, xy_bytes.data(), xy_bytes.size())) {
      log_message(log, msg_read_shipxy);
      return exit_read;
    }
    ship_bytes ship_image;
    if (!read_item(ships, ship_image.data(), ship_image.size())) {
      log_message(log, msg_read_ship);
      return exit_read;
    }
    if (!wrap) continue;

    ship allship = decode_ship(ship_image);
    newcoord fin;
    if (allship.race == 0 || c_out_of_range(&start, allship.x, allship.y, &fin) != 1) continue;

    shipxy is_ship = decode_shipxy(xy_bytes);
    is_ship.x = fin.x;
    is_ship.y = fin.y;
    allship.x = fin.x;
    allship.y = fin.y;
    allship.warp = 0;
    allship.dxWaypoint = 0;
    allship.dyWaypoint = 0;

    const shipxy_bytes new_xy = encode_shipxy(is_ship);
    if (!write_back(positions, new_xy.data(), xy_bytes.data(), new_xy.size())) {
      log_message(log, msg_write_shipxy);
      return exit_write;
    }
    const ship_bytes new_ship = encode_ship(allship);
    if (!write_back(ships, new_ship.data(), ship_image.data(), new_ship.size())) {
      log_message(log, msg_write_ship);
      return exit_write;
    }
  }
  return exit_ok;
}

// Opens a ship file for a reader that starts at its first byte.
bool open_reader(const disk_interface& disk, reader& r, const std::string& path, std::size_t limit) {
  r.disk = &disk;
  r.limit = limit;
  r.offset = r.fetched = r.begin = r.end = 0;
  return disk.open_update(disk.context, path, r.file);
}

// Kept in static storage: two record buffers are the pass's whole memory,
// whatever the size of either file.
reader ships;
reader positions;

}  // namespace

int rimwrap_run(const disk_interface& disk, int argc, const char* const* argv) {
  // Without a directory there is nowhere to put a log.
  if (argc < 2) {
    std::fputs(msg_usage, stderr);
    return exit_setup;
  }
  const std::string dir = argv[1];

  run_log log;
  log.disk = &disk;
  bool created = false;
  if (!disk.open_log(disk.context, disk.find_data_file(disk.context, dir, log_file_name), log.file,
                     created) ||
      !disk.truncate(disk.context, log.file, 0)) {
    std::fputs(msg_log_failed, stderr);
    return exit_setup;
  }

  coord start;
  if (argc == 5) {
    start.x = parse_int16(argv[2]);
    start.y = parse_int16(argv[3]);
    start.r1 = parse_int16(argv[4]);
  } else if (argc != 6) {
    std::fputs(msg_usage, stderr);
    log_message(log, msg_usage, true);
    close_log(log);
    return exit_setup;
  }

  if (!open_reader(disk, ships, disk.find_data_file(disk.context, dir, ship_file_name), ship_file_used)) {
    log_message(log, msg_no_ship);
    log_message(log, msg_aborted);
    close_log(log);
    return exit_setup;
  }
  if (!open_reader(disk, positions, disk.find_data_file(disk.context, dir, shipxy_file_name),
                   shipxy_file_used)) {
    log_message(log, msg_no_shipxy);
    log_message(log, msg_aborted);
    close_log(log);
    disk.close(disk.context, ships.file);
    return exit_setup;
  }

  const int code = record_pass(log, ships, positions, start, argc == 5);
  if (code == exit_ok) log_message(log, msg_done);
  closeall(log, ships, positions);
  return code;
}
