/*
 * Builds game states in memory, turns them into ship.hst and shipxy.hst bytes, and compares such
 * bytes with what a run left behind. A universe holds parallel ship and position arrays; place()
 * fills a slot in both, and the file images are made from them on demand. Those images go either
 * to a real directory, usually a temp_dir, or to a memory_disk, and come back as game_files for
 * difference().
 */
#include "test_game.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "paths.h"

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, since it would otherwise put the directory at the filesystem
  // root.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rimwrap-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so pattern holds the real name only after
  // this call and is copied to path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor; the
  // directory is then simply left behind.
  std::filesystem::remove_all(path, ec);
}

std::vector<std::string> args_for(const std::string& dir, const std::vector<std::string>& rest) {
  std::vector<std::string> args = {dir};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

ship occupied(std::int16_t id, std::int16_t race, std::int16_t x, std::int16_t y, const char* name) {
  ship s{};
  s.id = id;
  s.race = race;
  s.x = x;
  s.y = y;
  // The name is padded with spaces and gets no terminating zero. It must fit in sName, as the copy
  // below has no bound of its own.
  std::memset(s.sName, ' ', sizeof s.sName);
  std::memcpy(s.sName, name, std::strlen(name));
  return s;
}

// A file that cannot be opened yields empty bytes, the same as an empty file; file_exists() tells
// the two apart.
bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  // A failed open also ends up here, because writing to an unopened stream leaves it in a failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

universe::universe() : ships(slot_count, ship{}), positions(slot_count, shipxy{}) {
  // Empty slots still carry bytes of their own, so that a stray write to
  // one of them shows.
  for (int i = 0; i < slot_count; ++i) {
    ship& s = ships[static_cast<std::size_t>(i)];
    shipxy& p = positions[static_cast<std::size_t>(i)];
    // Ids count from 1 while the vectors count from 0. Index 2 is slot 3, at (9002, -9002) with 14
    // credits and mass 102.
    s.id = static_cast<std::int16_t>(i + 1);
    s.x = static_cast<std::int16_t>(9000 + i);
    s.y = static_cast<std::int16_t>(-9000 - i);
    s.warp = 9;
    s.mCredits = static_cast<std::int16_t>(i * 7);
    p.x = static_cast<std::int16_t>(9000 + i);
    p.y = static_cast<std::int16_t>(-9000 - i);
    p.mass = static_cast<std::int16_t>(100 + i);
  }
}

void universe::place(int slot, std::int16_t x, std::int16_t y, std::int16_t race) {
  ship& s = ships[static_cast<std::size_t>(slot - 1)];
  // Each two-byte field gets a value from its slot and offset, so swapped or shifted fields show
  // up: in slot 2, offset 4 holds 62 + 4 = 66.
  auto v = static_cast<std::int16_t>(slot * 31);
  for_each_field(s, [&](std::size_t offset, auto& field) {
    if constexpr (sizeof field == 2) {
      field = static_cast<std::int16_t>(v + static_cast<std::int16_t>(offset));
    } else {
      for (std::size_t k = 0; k < sizeof field; ++k)
        field[k] = static_cast<char>(0x7A + static_cast<std::size_t>(slot) + k * 13);
    }
  });
  // These assignments must follow the pattern fill, which would overwrite them. They set the
  // values tests rely on, plus extremes such as -32768 fuel and non-ASCII name bytes.
  s.id = static_cast<std::int16_t>(slot);
  s.race = race;
  s.x = x;
  s.y = y;
  s.warp = 7;
  s.dxWaypoint = -12;
  s.dyWaypoint = 34;
  s.friendlyCode[1] = '\0';  // no terminating zero is assumed, embedded ones pass
  s.sName[0] = static_cast<char>(0xFF);
  s.sName[19] = static_cast<char>(0x80);
  s.fuel = -32768;
  s.mCredits = 32767;
  shipxy& p = positions[static_cast<std::size_t>(slot - 1)];
  // Position and race repeat the ship record so that both arrays agree about the slot.
  p = shipxy{x, y, race, static_cast<std::int16_t>(slot + 1000)};
}

void wrap_slot(universe& u, int slot, newcoord fin) {
  wrap_records(u.ships[static_cast<std::size_t>(slot - 1)], u.positions[static_cast<std::size_t>(slot - 1)],
               fin);
}

universe two_to_move() {
  universe u;
  u.place(2, 3100, 2000);
  u.place(5, 2000, 800);
  return u;
}

// Gives the state after a partly finished update, where each argument says how many of the two
// ships, slot 2 first, have had that step. With (2, 1, 0) both positions are final, slot 2 has
// warp and waypoint zeroed, and slot 5 keeps its old ship record.
universe two_after(int positions, int cleared, int ships) {
  universe u = two_to_move();
  universe all = u;
  wrap_slot(all, 2, {1000, 2000});
  wrap_slot(all, 5, {2000, 3000});
  for (const int slot : {2, 5}) {
    const int nth = slot == 2 ? 1 : 2;
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    if (positions >= nth) u.positions[i] = all.positions[i];
    if (cleared >= nth) u.ships[i].warp = u.ships[i].dxWaypoint = u.ships[i].dyWaypoint = 0;
    // Comes after the clearing because it replaces the whole record, including the fields just
    // zeroed.
    if (ships >= nth) u.ships[i] = all.ships[i];
  }
  return u;
}

game_files files_in(const std::string& dir) {
  return {read_file(dir + "/ship.hst"), read_file(dir + "/shipxy.hst")};
}

void put_files(const std::string& dir, const game_files& f) {
  write_file(dir + "/ship.hst", f.ships);
  write_file(dir + "/shipxy.hst", f.positions);
}

std::string log_in(const std::string& dir) { return as_text(read_file(dir + "/rimwrap.log")); }

// An empty result means both files match. If both differ, only ship.hst is reported.
std::string difference(const game_files& expected, const game_files& actual) {
  std::string d = first_difference(expected.ships, actual.ships);
  if (!d.empty()) return "ship.hst: " + d;
  d = first_difference(expected.positions, actual.positions);
  if (!d.empty()) return "shipxy.hst: " + d;
  return "";
}

bytes universe::ship_file() const {
  bytes out = ship_file_image(nsh, ships);
  // The tail follows the generated image, so tests can check that extra bytes at the end of the
  // file survive.
  out.insert(out.end(), ship_tail.begin(), ship_tail.end());
  return out;
}

bytes universe::shipxy_file() const {
  bytes out = shipxy_file_image(positions);
  out.insert(out.end(), shipxy_tail.begin(), shipxy_tail.end());
  return out;
}

void universe::write_to(const std::string& dir) const {
  write_file(dir + "/ship.hst", ship_file());
  write_file(dir + "/shipxy.hst", shipxy_file());
}

// The common length is compared first, so a length message appears only when one input is a prefix
// of the other. {1,2,3} against {1,9} reports offset 1, expected 2, got 9.
std::string first_difference(const bytes& expected, const bytes& actual) {
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (expected[i] != actual[i]) {
      std::ostringstream os;
      os << "first difference at offset " << i << ": expected byte " << int(expected[i]) << ", got "
         << int(actual[i]) << " (lengths " << expected.size() << " and " << actual.size() << ")";
      return os.str();
    }
  }
  if (expected.size() != actual.size()) {
    std::ostringstream os;
    os << "lengths differ: expected " << expected.size() << ", got " << actual.size();
    return os.str();
  }
  return "";
}

memory_disk game_in_memory(const universe& u) {
  memory_disk m;
  // The "game" directory here must match the one files_of() uses to look the files up.
  m.files[compose_path("game", ship_file_name)] = u.ship_file();
  m.files[compose_path("game", shipxy_file_name)] = u.shipxy_file();
  return m;
}

game_files files_of(memory_disk& m) {
  return {m.files[compose_path("game", ship_file_name)], m.files[compose_path("game", shipxy_file_name)]};
}
