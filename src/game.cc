#include "game.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads at most `limit` bytes of a file; false with `error` set when the
// file cannot be opened or read.
bool read_prefix(const disk_interface& disk, const std::string& path, std::size_t limit,
                 std::vector<std::uint8_t>& out, std::string& error) {
  disk_file f;
  if (!disk.open_read(disk.context, path, f)) {
    error = path + ": " + disk.error_text(disk.context);
    return false;
  }
  out.resize(limit);
  std::size_t got = 0;
  bool failed = false;
  while (got < limit) {
    const std::ptrdiff_t n = disk.read_at(disk.context, f, got, out.data() + got, limit - got);
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  disk.close(disk.context, f);
  out.resize(got);
  if (failed) error = path + ": read error";
  return !failed;
}

}  // namespace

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
  if (!read_prefix(disk, ship_path, ship_file_used, ships, g.error) ||
      !read_prefix(disk, xy_path, shipxy_file_used, xy, g.error)) {
    g.unreadable = true;
    return g;
  }
  const std::size_t ship_records =
      ships.size() < ship_header_size ? 0 : (ships.size() - ship_header_size) / ship_size;
  const std::size_t xy_records = xy.size() / shipxy_size;
  const std::size_t slots = std::min(ship_records, xy_records);
  for (std::size_t i = 0; i < slots; ++i) {
    ship_bytes sb;
    std::memcpy(sb.data(), ships.data() + ship_header_size + i * ship_size, ship_size);
    shipxy_bytes xb;
    std::memcpy(xb.data(), xy.data() + i * shipxy_size, shipxy_size);
    g.ships.push_back(decode_ship(sb));
    g.positions.push_back(decode_shipxy(xb));
  }
  if (xy_records < static_cast<std::size_t>(slot_count)) {
    g.error = xy_path + ": holds only " + std::to_string(xy_records) + " complete records of 500";
  } else if (ship_records < static_cast<std::size_t>(slot_count)) {
    g.error = ship_path + ": holds only " + std::to_string(ship_records) + " complete records of 500";
  }
  return g;
}
