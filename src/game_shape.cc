#include "game_shape.h"

#include <algorithm>

#include "records.h"

namespace {

// What a ship of this format looks like, generously: races are 1 to 11
// (0 an empty slot), ids slot numbers well under a thousand, places within
// a few maps' widths of the usual 1000 to 3000. One odd slot is a host's
// business; a quarter of the slots, and at least ten, is no game.
constexpr int race_hi = 11;
constexpr int id_lo = 1, id_hi = 999;
constexpr int place_lo = -10000, place_hi = 20000;
constexpr int nonsense_least = 10;

bool place_makes_sense(std::int16_t x, std::int16_t y) {
  return x >= place_lo && x <= place_hi && y >= place_lo && y <= place_hi;
}

// The slots of one file that hold no ship of this format, by cause, and
// the first of them as an example.
struct tally {
  int race_lo = 1;  // the least race of a slot in use
  int judged = 0, bad = 0, races = 0, ids = 0, places = 0;
  int first = 0;
  std::string example;
  bool no_game() const { return bad >= nonsense_least && bad * 4 >= judged; }
  void count(int slot, bool race_ok, bool id_ok, bool place_ok, std::string what) {
    ++judged;
    races += !race_ok;
    ids += !id_ok;
    places += !place_ok;
    if (race_ok && id_ok && place_ok) return;
    if (bad++ == 0) first = slot, example = std::move(what);
  }
};

// Every occupied slot of ship.hst: its race, its id and its place.
tally ship_slots(std::span<const std::uint8_t> b) {
  tally t;
  for (std::size_t at = ship_header_size, slot = 1; at + ship_size <= b.size(); at += ship_size, ++slot) {
    ship_bytes r;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), ship_size, r.begin());
    const ship s = decode_ship(r);
    if (s.race == 0) continue;
    t.count(static_cast<int>(slot), s.race >= 1 && s.race <= race_hi, s.id >= id_lo && s.id <= id_hi,
            place_makes_sense(s.x, s.y),
            "race " + std::to_string(s.race) + ", id " + std::to_string(s.id) + ", at (" +
                std::to_string(s.x) + ", " + std::to_string(s.y) + ")");
  }
  return t;
}

// Every slot of shipxy.hst but the empty ones (all zero): its race and
// place.
tally shipxy_slots(std::span<const std::uint8_t> b) {
  tally t;
  t.race_lo = 0;
  for (std::size_t at = 0, slot = 1; at + shipxy_size <= b.size(); at += shipxy_size, ++slot) {
    shipxy_bytes r;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), shipxy_size, r.begin());
    const shipxy p = decode_shipxy(r);
    if (p.x == 0 && p.y == 0 && p.race == 0 && p.mass == 0) continue;
    t.count(
        static_cast<int>(slot), p.race >= t.race_lo && p.race <= race_hi, true, place_makes_sense(p.x, p.y),
        "race " + std::to_string(p.race) + ", at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
  }
  return t;
}

// "3 of 412 occupied slots hold no ship of this format (races outside 1 to
// 11 in 2, ...; slot 7: race 23512, id -3201, at (12345, -3000))".
std::string tally_words(const tally& t, const char* slots) {
  std::string by;
  const auto add = [&](int n, const std::string& what) {
    if (n > 0) by += (by.empty() ? "" : ", ") + what + " in " + std::to_string(n);
  };
  add(t.races, "races outside " + std::to_string(t.race_lo) + " to " + std::to_string(race_hi));
  add(t.ids, "ids outside " + std::to_string(id_lo) + " to " + std::to_string(id_hi));
  add(t.places, "places outside " + std::to_string(place_lo) + " to " + std::to_string(place_hi));
  return std::to_string(t.bad) + " of " + std::to_string(t.judged) + " " + slots +
         " hold no ship of this format (" + by + "; slot " + std::to_string(t.first) + ": " + t.example + ")";
}

// The bytes after slot 500, when there is at least a record's worth: a
// file that holds more than the format's slots.
std::uint64_t tail_of(const shape_file& f, std::size_t used, std::size_t record) {
  return f.length >= used + record ? f.length - used : 0;
}

std::string tail_words(const shape_file& f, std::size_t used, std::uint64_t tail) {
  return "holds " + std::to_string(f.length) + " bytes where the format has " + std::to_string(used) + ", " +
         std::to_string(tail) + " after slot 500";
}

// One file's findings: a problem when its slots make no sense, which then
// carries its length and count too; otherwise a warning for each of them.
void judge(std::vector<shape_finding>& out, const char* file, const tally& t, const char* slots,
           std::uint64_t tail, const std::string& length_words, const std::string& count_words) {
  const std::string would =
      "rimwrap would still run on it: it reads the first 500 slots as ships, moves every occupied one whose "
      "place lies beyond the rim onto it (in both files)";
  if (t.no_game()) {
    std::string cause = "cannot be a game of this format: ";
    if (tail > 0) cause += "it " + length_words + ", and ";
    cause += tally_words(t, slots);
    if (!count_words.empty()) cause += ", and " + count_words;
    cause += "; " + would;
    cause += tail > 0 ? " and leaves the bytes after slot 500 as they are" : "";
    out.push_back({shape_severity::problem, shape_reason::records_make_no_sense, file, cause,
                   std::string("put back the game's own ") + file + "; wrap nothing made from these files"});
    return;
  }
  if (!count_words.empty())
    out.push_back(
        {shape_severity::warning, shape_reason::count_out_of_range, file,
         count_words +
             ": rimwrap reads the first 500 slots and never looks at the count, leaving it as it is",
         "check the game with the host program, which may read the count"});
  if (tail > 0)
    out.push_back({shape_severity::warning, shape_reason::longer_than_format, file,
                   length_words +
                       ": rimwrap reads the first 500 slots and never looks at the bytes after slot 500, "
                       "leaving them as they are",
                   std::string("check that it is the game's own ") + file + "; rimwrap wraps its 500 slots"});
}

}  // namespace

std::vector<shape_finding> game_shape(const shape_file& ship, const shape_file& shipxy) {
  std::vector<shape_finding> out;
  std::string count_words;
  if (ship.bytes.size() >= ship_header_size) {
    const std::int16_t count = load_i16(ship.bytes.data());
    if (count < 0 || count > slot_count)
      count_words =
          "its count says " + std::to_string(count) + ", outside 0 to " + std::to_string(slot_count);
  }
  const std::uint64_t ship_tail = tail_of(ship, ship_file_used, ship_size);
  judge(out, ship_file_name, ship_slots(ship.bytes), "occupied slots", ship_tail,
        tail_words(ship, ship_file_used, ship_tail), count_words);
  const std::uint64_t xy_tail = tail_of(shipxy, shipxy_file_used, shipxy_size);
  judge(out, shipxy_file_name, shipxy_slots(shipxy.bytes), "slots in use", xy_tail,
        tail_words(shipxy, shipxy_file_used, xy_tail), "");
  return out;
}

std::uint64_t measured_length(const disk_interface& disk, const std::string& path, std::uint64_t known) {
  disk_file f;
  if (!disk.open_read(disk.context, path, f)) return known;
  bool failed = false;
  // Whether the file has a byte at `at`.
  const auto has = [&](std::uint64_t at) {
    std::uint8_t b = 0;
    const std::ptrdiff_t n = disk.read_at(disk.context, f, at, &b, 1);
    failed = failed || n < 0;
    return n > 0;
  };
  std::uint64_t lo = known, hi = known;  // a byte at lo - 1 (or lo = known), none at hi
  if (has(known)) {
    lo = known + 1;
    // Doubling steps past the end, then halving back to it.
    for (std::uint64_t step = 4096; !failed; step *= 2) {
      hi = lo + step;
      if (!has(hi - 1) || step > (std::uint64_t{1} << 60)) break;
      lo = hi;
    }
    while (!failed && hi - lo > 1) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      (has(mid - 1) ? lo : hi) = mid;
    }
  }
  disk.close(disk.context, f);
  return failed ? known : lo;
}
