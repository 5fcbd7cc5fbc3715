// Makes the games for the cross-platform check: each a full data directory
// of 500 slots and a rim, with the positions where a last-unit difference
// between builds would show. Among every game's ships beyond the rim:
//  - whole distances (scaled Pythagorean triples) whose hypotenuse divides
//    the radius, so both wrapped offsets are whole numbers exactly;
//  - positions whose truncated distance `range` and y difference give a
//    whole y offset (range / gcd(range, |dy|) divides the radius), and the
//    same for x (range^2 - dy^2 a square dx'^2, range / gcd(range, dx')
//    dividing the radius), with the real x difference anywhere that keeps
//    that `range`;
//  - distances just past the radius, the ends of the 16-bit range, and
//    plain random positions;
// and every other byte of the records random, 0x0A, 0x0D and 0x1A often.
//
//   same_bytes_games OUTDIR COUNT
//
// writes OUTDIR/game-NN/ship.hst, shipxy.hst and rim (the line "X Y RADIUS")
// and prints how many slots of each kind it made.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "number_args.h"
#include "prng.h"
#include "records.h"
#include "rim.h"

namespace {

bool fits16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// Primitive Pythagorean triples (a, b, c) with c up to a bound.
struct triple {
  std::int64_t a, b, c;
};
std::vector<triple> primitive_triples(std::int64_t max_c) {
  std::vector<triple> out;
  for (std::int64_t m = 2; m * m < max_c; ++m) {
    for (std::int64_t n = 1; n < m; ++n) {
      if ((m - n) % 2 == 0 || std::gcd(m, n) != 1) continue;
      const std::int64_t c = m * m + n * n;
      if (c <= max_c) out.push_back({m * m - n * n, 2 * m * n, c});
    }
  }
  return out;
}

std::vector<std::int64_t> divisors(std::int64_t r) {
  std::vector<std::int64_t> d;
  for (std::int64_t k = 1; k <= r; ++k)
    if (r % k == 0) d.push_back(k);
  return d;
}

// A field byte: often one of the bytes that a text-mode stream would change.
char field_byte(prng& rng) {
  static const char special[] = {'\x0A', '\x0D', '\x1A', '\x00', '\xFF'};
  return rng.below(3) == 0 ? special[rng.below(5)] : static_cast<char>(rng.below(256));
}

std::int16_t field_value(prng& rng) {
  const auto lo = static_cast<std::uint8_t>(field_byte(rng));
  const auto hi = static_cast<std::uint8_t>(field_byte(rng));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

struct counts {
  int whole_distance = 0, whole_y = 0, whole_x = 0, edge = 0, random = 0, empty = 0;
};

struct rim {
  std::int64_t x, y, r;
};

// The generators of a position beyond the rim, one per kind. Each draws
// from `rng` an offset (dx, dy) from the rim's centre, with the signs sx, sy
// drawn for this attempt, and returns false when this attempt found none.

// A whole distance: a scaled Pythagorean triple, its hypotenuse (mostly) a
// divisor of the radius, so that both wrapped offsets are whole numbers.
bool whole_distance(prng& rng, const rim& c, const std::vector<triple>& triples, std::int64_t sx,
                    std::int64_t sy, std::int64_t& dx, std::int64_t& dy) {
  const triple& t = triples[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(triples.size())))];
  if (c.r % t.c != 0 && rng.below(8) != 0) return false;
  const std::int64_t k = (c.r / t.c) + 1 + rng.below(1 + 3000 / t.c);
  const bool swap = rng.below(2) != 0;
  dx = sx * k * (swap ? t.b : t.a);
  dy = sy * k * (swap ? t.a : t.b);
  return true;
}

// A whole y offset: range = m*t, dy = t*j, gcd(m, j) = 1, m divides the
// radius; dx anywhere that keeps the truncated distance at `range`.
bool whole_y(prng& rng, const rim& c, const std::vector<std::int64_t>& divs, std::int64_t sx, std::int64_t sy,
             std::int64_t& dx, std::int64_t& dy) {
  const std::int64_t m = divs[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(divs.size())))];
  if (m < 2) return false;
  const std::int64_t t = (c.r / m) + 1 + rng.below(1 + 4000 / m);
  const std::int64_t j = rng.in(0, m - 1);
  if (std::gcd(m, j) != 1 && j != 0) return false;
  const std::int64_t range = m * t;
  dy = sy * t * j;
  const std::int64_t lo = range * range - dy * dy;
  const std::int64_t hi = (range + 1) * (range + 1) - 1 - dy * dy;
  const std::int64_t dx_lo = isqrt(lo) + (isqrt(lo) * isqrt(lo) < lo ? 1 : 0);
  const std::int64_t dx_hi = isqrt(hi);
  if (dx_lo > dx_hi) return false;
  dx = sx * rng.in(dx_lo, dx_hi);
  return true;
}

// A whole x offset: (dx', dy, range) a scaled triple whose range / gcd
// (mostly) divides the radius, with the real dx anywhere that keeps the
// truncated distance at `range`.
bool whole_x(prng& rng, const rim& c, const std::vector<triple>& triples, std::int64_t sx, std::int64_t sy,
             std::int64_t& dx, std::int64_t& dy) {
  const triple& t = triples[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(triples.size())))];
  const std::int64_t k = (c.r / t.c) + 1 + rng.below(1 + 3000 / t.c);
  const std::int64_t range = k * t.c;
  const bool swap = rng.below(2) != 0;
  const std::int64_t dxp = k * (swap ? t.b : t.a);
  if (c.r % (range / std::gcd(range, dxp)) != 0 && rng.below(4) != 0) return false;
  dy = sy * k * (swap ? t.a : t.b);
  const std::int64_t hi = (range + 1) * (range + 1) - 1 - dy * dy;
  dx = sx * rng.in(dxp, isqrt(hi));
  return true;
}

// The edge: on the rim or one past it on an axis, or at the ends of the
// 16-bit range.
void edge(prng& rng, const rim& c, std::int64_t sx, std::int64_t sy, std::int64_t& dx, std::int64_t& dy) {
  const std::int64_t which = rng.below(4);
  if (which == 0) {
    dx = sx * (c.r + rng.below(2));
    dy = 0;
  } else if (which == 1) {
    dx = 0;
    dy = sy * (c.r + rng.below(2));
  } else {
    dx = (rng.below(2) ? 32767 : -32768) - c.x;
    dy = (which == 2 ? rng.in(-32768, 32767) : (rng.below(2) ? 32767 : -32768)) - c.y;
  }
}

// Anywhere on the map.
void anywhere(prng& rng, const rim& c, std::int64_t& dx, std::int64_t& dy) {
  dx = rng.in(-32768, 32767) - c.x;
  dy = rng.in(-32768, 32767) - c.y;
}

// Fills every field of a slot's records with random bytes.
void random_records(prng& rng, ship& s, shipxy& p) {
  for_each_field(s, [&](std::size_t, auto& field) {
    if constexpr (sizeof field == 2) {
      field = field_value(rng);
    } else {
      for (char& b : field) b = field_byte(rng);
    }
  });
  p.race = field_value(rng);
  p.mass = field_value(rng);
}

// The kinds of slot, by the number drawn from 0 to 15.
enum kind_of_slot { k_whole_distance, k_whole_y, k_whole_x, k_edge, k_anywhere, k_empty };
kind_of_slot kind_from(std::int64_t n) {
  return n < 5    ? k_whole_distance
         : n < 8  ? k_whole_y
         : n < 11 ? k_whole_x
         : n < 13 ? k_edge
         : n < 15 ? k_anywhere
                  : k_empty;
}

// A position of the given kind that fits 16 bits, in up to 200 attempts;
// anywhere when there is none about this rim.
void place(prng& rng, const rim& c, kind_of_slot kind, const std::vector<triple>& triples,
           const std::vector<std::int64_t>& divs, std::int64_t& dx, std::int64_t& dy) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::int64_t sx = rng.below(2) ? 1 : -1, sy = rng.below(2) ? 1 : -1;
    bool found = true;
    switch (kind) {
      case k_whole_distance:
        found = whole_distance(rng, c, triples, sx, sy, dx, dy);
        break;
      case k_whole_y:
        found = whole_y(rng, c, divs, sx, sy, dx, dy);
        break;
      case k_whole_x:
        found = whole_x(rng, c, triples, sx, sy, dx, dy);
        break;
      case k_edge:
        edge(rng, c, sx, sy, dx, dy);
        break;
      case k_anywhere:
      case k_empty:
        anywhere(rng, c, dx, dy);
        break;  // an empty slot: a position far beyond
    }
    if (found && fits16(c.x + dx) && fits16(c.y + dy)) return;
  }
  anywhere(rng, c, dx, dy);
}

// One game: its rim and 500 slots.
void make_game(std::uint64_t seed, const rim& c, const std::vector<triple>& triples, std::vector<ship>& ships,
               std::vector<shipxy>& positions, counts& n) {
  prng rng{seed};
  const std::vector<std::int64_t> divs = c.r > 0 ? divisors(c.r) : std::vector<std::int64_t>{1};
  ships.assign(slot_count, ship{});
  positions.assign(slot_count, shipxy{});
  for (int slot = 0; slot < slot_count; ++slot) {
    ship& s = ships[static_cast<std::size_t>(slot)];
    shipxy& p = positions[static_cast<std::size_t>(slot)];
    random_records(rng, s, p);
    const kind_of_slot kind = kind_from(rng.below(16));
    std::int64_t dx = 0, dy = 0;
    place(rng, c, kind, triples, divs, dx, dy);
    s.x = static_cast<std::int16_t>(c.x + dx);
    s.y = static_cast<std::int16_t>(c.y + dy);
    p.x = rng.below(10) == 0 ? field_value(rng) : s.x;  // now and then a position record of its own
    p.y = rng.below(10) == 0 ? field_value(rng) : s.y;
    if (kind == k_empty) {
      s.race = 0;
      ++n.empty;
      continue;
    }
    if (s.race == 0) s.race = static_cast<std::int16_t>(rng.in(1, 11));
    int* const count[] = {&n.whole_distance, &n.whole_y, &n.whole_x, &n.edge, &n.random};
    ++*count[kind];
  }
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace

// Rims with radii that many hypotenuses divide (65 = 5 * 13, 1105 = 5 * 13 *
// 17), 2427, about which (4848, 248) has a whole y offset, at centres from the
// middle of the map to near its ends, and two that move all or nothing.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: same_bytes_games OUTDIR COUNT\n", stderr);
    return 1;
  }
  const std::string out = argv[1];
  // Read strictly: a mistyped count would make no games, and the check that
  // compares them would pass on nothing.
  const auto count_read = parse_number(argv[2], 1, 100000);
  if (!count_read) {
    std::fprintf(stderr, "same_bytes_games: bad COUNT '%s': expected a whole number from 1 to 100000\n",
                 argv[2]);
    return 1;
  }
  const int count = static_cast<int>(*count_read);
  const rim rims[] = {{0, 0, 2427},         {2000, 2000, 1000},  {2000, 2000, 1105},
                      {0, 0, 65},           {-1500, 3000, 2210}, {1000, -1000, 1300},
                      {30000, 30000, 1105}, {-30000, 2000, 845}, {0, 0, 5525},
                      {2500, 2500, 325},    {0, 0, 0},           {100, 100, 1}};
  const std::vector<triple> triples = primitive_triples(6000);
  counts n;
  for (int g = 0; g < count; ++g) {
    const rim& c = rims[static_cast<std::size_t>(g) % (sizeof rims / sizeof rims[0])];
    std::vector<ship> ships;
    std::vector<shipxy> positions;
    make_game(0x5EED0000u + static_cast<std::uint64_t>(g), c, triples, ships, positions, n);
    if (g == 0) {  // (4848, 248) about (0, 0) with radius 2427: a y offset of exactly -124
      ships[0].x = 4848;
      ships[0].y = 248;
      ships[0].race = 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/game-%02d", g);
    const std::string dir = out + name;
    std::filesystem::create_directories(dir);
    prng rng{static_cast<std::uint64_t>(g)};
    const auto nsh = static_cast<std::int16_t>(rng.in(0, 500));
    std::ofstream rim_file(dir + "/rim");
    rim_file << c.x << ' ' << c.y << ' ' << c.r << '\n';
    if (!write_file(dir + "/ship.hst", ship_file_image(nsh, ships)) ||
        !write_file(dir + "/shipxy.hst", shipxy_file_image(positions)) || !rim_file) {
      std::fprintf(stderr, "same_bytes_games: cannot write %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::printf(
      "%d games: %d ships at whole distances, %d with a whole y offset, %d with a whole x offset, "
      "%d at the edges, %d anywhere, %d empty slots\n",
      count, n.whole_distance, n.whole_y, n.whole_x, n.edge, n.random, n.empty);
  return 0;
}
