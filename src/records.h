// The two ship files and their records.
//
// "ship.hst" is a 16-bit count followed by one 107-byte `ship` record per
// slot; "shipxy.hst" is one 8-byte `shipxy` record per slot. Every integer is
// a 16-bit signed two's complement value stored little-endian, fields follow
// one another with no filler, and character fields are raw bytes that are
// carried unchanged. The byte layout lives in one place below, in
// for_each_field, and is checked at compile time.
#ifndef RIMWRAP_RECORDS_H
#define RIMWRAP_RECORDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr char ship_file_name[] = "ship.hst";
inline constexpr char shipxy_file_name[] = "shipxy.hst";
// The log of a run, beside them in the game's directory.
inline constexpr char log_file_name[] = "rimwrap.log";

inline constexpr int slot_count = 500;
inline constexpr std::size_t ship_header_size = 2;  // the count `nsh`
inline constexpr std::size_t ship_size = 107;
inline constexpr std::size_t shipxy_size = 8;
// The bytes of the 500 slots of each file, the count included: all that a
// run or a listing reads of it.
inline constexpr std::size_t ship_file_used = ship_header_size + slot_count * ship_size;  // 53,502
inline constexpr std::size_t shipxy_file_used = slot_count * shipxy_size;                 // 4,000

// The rim: centre (`x`, `y`) and radius `r1`. `r2` is never set or read.
struct coord {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t r1 = 0;
  std::int16_t r2 = 0;
};

// A position.
struct newcoord {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct ship {
  std::int16_t id;
  std::int16_t race;  // 0 marks an empty slot
  char friendlyCode[3];
  std::int16_t warp;
  std::int16_t dxWaypoint;
  std::int16_t dyWaypoint;
  std::int16_t x;
  std::int16_t y;
  std::int16_t engine;
  std::int16_t hull;
  std::int16_t beam;
  std::int16_t nBeams;
  std::int16_t bays;
  std::int16_t tube;
  std::int16_t fightsTorps;
  std::int16_t nTubes;
  std::int16_t mission;
  std::int16_t primaryEnemy;
  std::int16_t towShipId;
  std::int16_t damage;
  std::int16_t crew;
  std::int16_t clans;
  char sName[20];
  std::int16_t fuel;
  std::int16_t tritanium;
  std::int16_t duranium;
  std::int16_t molybdenum;
  std::int16_t supplies;
  std::int16_t unloadNeut;
  std::int16_t unloadTrit;
  std::int16_t unloadDura;
  std::int16_t unloadMoly;
  std::int16_t unloadClan;
  std::int16_t unloadSup;
  std::int16_t unloadPlanetId;
  std::int16_t transferNeut;
  std::int16_t transferTrit;
  std::int16_t transferDura;
  std::int16_t transferMoly;
  std::int16_t transferClan;
  std::int16_t transferSup;
  std::int16_t transferShipId;
  std::int16_t interceptShipId;
  std::int16_t mCredits;
};

// In "shipxy.hst" `race` follows the position; in "ship.hst" it precedes it.
struct shipxy {
  std::int16_t x;
  std::int16_t y;
  std::int16_t race;
  std::int16_t mass;
};

using ship_bytes = std::array<std::uint8_t, ship_size>;
using shipxy_bytes = std::array<std::uint8_t, shipxy_size>;

// Calls f(offset, field) for every field of a record, in file order, with the
// field's byte offset inside the record. This is the whole byte layout.
template <class Ship, class F>
constexpr void for_each_field(Ship& s, F&& f) {
  f(0, s.id);
  f(2, s.race);
  f(4, s.friendlyCode);
  f(7, s.warp);
  f(9, s.dxWaypoint);
  f(11, s.dyWaypoint);
  f(13, s.x);
  f(15, s.y);
  f(17, s.engine);
  f(19, s.hull);
  f(21, s.beam);
  f(23, s.nBeams);
  f(25, s.bays);
  f(27, s.tube);
  f(29, s.fightsTorps);
  f(31, s.nTubes);
  f(33, s.mission);
  f(35, s.primaryEnemy);
  f(37, s.towShipId);
  f(39, s.damage);
  f(41, s.crew);
  f(43, s.clans);
  f(45, s.sName);
  f(65, s.fuel);
  f(67, s.tritanium);
  f(69, s.duranium);
  f(71, s.molybdenum);
  f(73, s.supplies);
  f(75, s.unloadNeut);
  f(77, s.unloadTrit);
  f(79, s.unloadDura);
  f(81, s.unloadMoly);
  f(83, s.unloadClan);
  f(85, s.unloadSup);
  f(87, s.unloadPlanetId);
  f(89, s.transferNeut);
  f(91, s.transferTrit);
  f(93, s.transferDura);
  f(95, s.transferMoly);
  f(97, s.transferClan);
  f(99, s.transferSup);
  f(101, s.transferShipId);
  f(103, s.interceptShipId);
  f(105, s.mCredits);
}

template <class Shipxy, class F>
constexpr void for_each_xy_field(Shipxy& s, F&& f) {
  f(0, s.x);
  f(2, s.y);
  f(4, s.race);
  f(6, s.mass);
}

// The layout is gapless and adds up to the record size: each offset is the
// sum of the sizes before it.
namespace records_detail {
struct layout_check {
  std::size_t next = 0;
  std::size_t fields = 0;
  bool contiguous = true;
  template <class T>
  constexpr void operator()(std::size_t offset, T& field) {
    contiguous = contiguous && offset == next;
    next = offset + sizeof field;
    ++fields;
  }
};
constexpr layout_check check_ship() {
  layout_check c;
  ship s{};
  for_each_field(s, c);
  return c;
}
constexpr layout_check check_shipxy() {
  layout_check c;
  shipxy s{};
  for_each_xy_field(s, c);
  return c;
}
}  // namespace records_detail

static_assert(records_detail::check_ship().contiguous);
static_assert(records_detail::check_ship().next == ship_size);
static_assert(records_detail::check_ship().fields == 44);
static_assert(records_detail::check_shipxy().contiguous);
static_assert(records_detail::check_shipxy().next == shipxy_size);
static_assert(records_detail::check_shipxy().fields == 4);

ship decode_ship(const ship_bytes& bytes);
ship_bytes encode_ship(const ship& s);
shipxy decode_shipxy(const shipxy_bytes& bytes);
shipxy_bytes encode_shipxy(const shipxy& s);

// Whole file images: the count and the ship records, or the position
// records, one after another.
std::vector<std::uint8_t> ship_file_image(std::int16_t nsh, const std::vector<ship>& ships);
std::vector<std::uint8_t> shipxy_file_image(const std::vector<shipxy>& positions);

// Little-endian 16-bit access, independent of the host's byte order.
constexpr std::int16_t load_i16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
constexpr void store_i16(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

#endif  // RIMWRAP_RECORDS_H
