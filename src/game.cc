#include "game.h"

#include <algorithm>
#include <cstring>

namespace {

// How long rimview waits for a run of rimwrap to let go of ship.hst. A run
// holds its lock for the whole of its pass, a fraction of a second on any
// disk, so a lock held longer is another program's, or a stopped run's.
constexpr unsigned read_lock_wait_ms = 5000;

// Opens a file for reading only; false with `error` set.
[[nodiscard]] bool open_file(const disk_interface& disk, const std::string& path, disk_file& f,
                             std::string& error) {
  if (disk.open_read(disk.context, path, f)) return true;
  error = path + ": " + disk.error_text(disk.context);
  return false;
}

// Reads both files while holding a shared lock on ship.hst, the lock that
// rimwrap holds exclusively for its whole pass: so the game read is the one
// before a run or the one after it, never one half-written. The lock goes
// with the close of ship.hst, after the read of both.
[[nodiscard]] bool read_locked(const disk_interface& disk, const std::string& ship_path,
                               const std::string& xy_path, std::vector<std::uint8_t>& ships,
                               std::vector<std::uint8_t>& xy, std::string& error) {
  disk_file sf, xf;
  if (!open_file(disk, ship_path, sf, error)) return false;
  bool ok = disk.lock(disk.context, sf, false, read_lock_wait_ms) == disk_lock_result::locked;
  if (!ok) error = ship_path + ": cannot be locked for reading: " + disk.error_text(disk.context);
  ok = ok && read_prefix(disk, sf, ship_path, ship_file_used, ships, error);
  if (ok && open_file(disk, xy_path, xf, error)) {
    ok = read_prefix(disk, xf, xy_path, shipxy_file_used, xy, error);
    disk.close(disk.context, xf);
  } else {
    ok = false;
  }
  disk.close(disk.context, sf);
  return ok;
}

}  // namespace

bool read_prefix(const disk_interface& disk, disk_file& f, const std::string& path, std::size_t limit,
                 std::vector<std::uint8_t>& out, std::string& error) {
  out.resize(limit);
  std::size_t got = 0;
  bool failed = false;
  while (got < limit) {
    const std::ptrdiff_t n = disk.read_at(disk.context, f, got, out.data() + got, limit - got);
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  if (failed) error = path + ": read error after " + std::to_string(got) + " bytes";
  return !failed;
}

game_records decode_game(const std::vector<std::uint8_t>& ship_file,
                         const std::vector<std::uint8_t>& shipxy_file) {
  game_records g;
  if (ship_file.size() >= ship_header_size) g.count = load_i16(ship_file.data());
  for (std::size_t at = ship_header_size; at + ship_size <= ship_file.size(); at += ship_size) {
    ship_bytes r;
    std::memcpy(r.data(), ship_file.data() + at, ship_size);
    g.ships.push_back(decode_ship(r));
  }
  for (std::size_t at = 0; at + shipxy_size <= shipxy_file.size(); at += shipxy_size) {
    shipxy_bytes r;
    std::memcpy(r.data(), shipxy_file.data() + at, shipxy_size);
    g.positions.push_back(decode_shipxy(r));
  }
  return g;
}

game load_game(const disk_interface& disk, const std::string& dir) {
  game g;
  const disk_kind kind = disk.examine(disk.context, dir, true).kind;
  if (kind != disk_kind::directory) {
    g.error = dir + (kind == disk_kind::missing   ? ": no such directory"
                     : kind == disk_kind::unknown ? ": cannot be examined: " + disk.error_text(disk.context)
                                                  : ": not a directory");
    g.unreadable = true;
    return g;
  }
  std::vector<std::uint8_t> ships, xy;
  const std::string ship_path = disk.find_data_file(disk.context, dir, ship_file_name);
  const std::string xy_path = disk.find_data_file(disk.context, dir, shipxy_file_name);
  if (!read_locked(disk, ship_path, xy_path, ships, xy, g.error)) {
    g.unreadable = true;
    return g;
  }
  game_records records = decode_game(ships, xy);
  const std::size_t ship_records = records.ships.size(), xy_records = records.positions.size();
  const std::size_t slots = std::min(ship_records, xy_records);
  records.ships.resize(slots);
  records.positions.resize(slots);
  g.ships = std::move(records.ships);
  g.positions = std::move(records.positions);
  if (xy_records < static_cast<std::size_t>(slot_count)) {
    g.error = xy_path + ": holds only " + std::to_string(xy_records) + " complete records of 500";
  } else if (ship_records < static_cast<std::size_t>(slot_count)) {
    g.error = ship_path + ": holds only " + std::to_string(ship_records) + " complete records of 500";
  }
  return g;
}
