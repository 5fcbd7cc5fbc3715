/*
 * Converts records to file bytes and back by passing a loader or a storer to the header's field
 * walks, so both directions share one set of offsets. The image functions encode each record in
 * turn and append it, so a record's index fixes its place.
 */
#include "records.h"

#include <cstring>

namespace {

struct loader {
  const std::uint8_t* bytes;
  void operator()(std::size_t offset, std::int16_t& field) const { field = load_i16(bytes + offset); }
  // N comes from the field's array type: friendlyCode copies exactly 3 bytes, with no terminator
  // added or expected.
  template <std::size_t N>
  void operator()(std::size_t offset, char (&field)[N]) const {
    std::memcpy(field, bytes + offset, N);
  }
};

struct storer {
  std::uint8_t* bytes;
  void operator()(std::size_t offset, const std::int16_t& field) const { store_i16(bytes + offset, field); }
  template <std::size_t N>
  void operator()(std::size_t offset, const char (&field)[N]) const {
    std::memcpy(bytes + offset, field, N);
  }
};

}  // namespace

ship decode_ship(const ship_bytes& bytes) {
  ship s{};
  for_each_field(s, loader{bytes.data()});
  return s;
}

ship_bytes encode_ship(const ship& s) {
  ship_bytes bytes{};
  for_each_field(s, storer{bytes.data()});
  return bytes;
}

shipxy decode_shipxy(const shipxy_bytes& bytes) {
  shipxy s{};
  for_each_xy_field(s, loader{bytes.data()});
  return s;
}

shipxy_bytes encode_shipxy(const shipxy& s) {
  shipxy_bytes bytes{};
  for_each_xy_field(s, storer{bytes.data()});
  return bytes;
}

std::vector<std::uint8_t> ship_file_image(std::int16_t nsh, const std::vector<ship>& ships) {
  // The two header bytes must exist before store_i16 writes them. The count is stored as given,
  // not compared with ships.size().
  std::vector<std::uint8_t> out(ship_header_size);
  store_i16(out.data(), nsh);
  for (const ship& s : ships) {
    const ship_bytes b = encode_ship(s);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::vector<std::uint8_t> shipxy_file_image(const std::vector<shipxy>& positions) {
  std::vector<std::uint8_t> out;
  for (const shipxy& p : positions) {
    const shipxy_bytes b = encode_shipxy(p);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}
