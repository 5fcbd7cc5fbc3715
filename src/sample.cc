#include "sample.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

// splitmix64: small, and the same sequence everywhere, unlike the standard
// library's distributions.
struct prng {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  std::int16_t in(int lo, int hi) { return static_cast<std::int16_t>(lo + below(hi - lo + 1)); }
};

const char* const name_parts[] = {"Nova",  "Orion", "Vega",   "Rigel",  "Lyra",  "Draco",
                                  "Hydra", "Cetus", "Aquila", "Corvus", "Lupus", "Pavo"};

}  // namespace

sample_game make_sample(std::uint64_t seed) {
  prng rng{seed};
  sample_game g;
  g.ships.assign(slot_count, ship{});
  g.positions.assign(slot_count, shipxy{});
  for (int i = 0; i < slot_count; ++i) {
    ship& s = g.ships[static_cast<std::size_t>(i)];
    shipxy& p = g.positions[static_cast<std::size_t>(i)];
    if (rng.below(8) == 0) continue;  // an empty slot
    // Distances mostly inside radius 1000, about one ship in six beyond it.
    const double turn = static_cast<double>(rng.below(36000)) * (std::numbers::pi / 18000.0);
    const double dist = rng.below(6) == 0 ? 1000 + rng.below(600) : rng.below(1000);
    s.id = static_cast<std::int16_t>(i + 1);
    s.race = rng.in(1, 11);
    s.x = static_cast<std::int16_t>(2000 + std::lround(dist * std::cos(turn)));
    s.y = static_cast<std::int16_t>(2000 + std::lround(dist * std::sin(turn)));
    std::memcpy(s.friendlyCode, "abc", 3);
    s.friendlyCode[0] = static_cast<char>('a' + rng.below(26));
    s.warp = rng.in(0, 9);
    s.dxWaypoint = rng.in(-200, 200);
    s.dyWaypoint = rng.in(-200, 200);
    s.engine = rng.in(1, 9);
    s.hull = rng.in(1, 105);
    s.beam = rng.in(0, 10);
    s.nBeams = rng.in(0, 10);
    s.tube = rng.in(0, 10);
    s.nTubes = rng.in(0, 10);
    s.mission = rng.in(0, 10);
    s.damage = rng.in(0, 99);
    s.crew = rng.in(1, 2000);
    s.fuel = rng.in(0, 1200);
    s.tritanium = rng.in(0, 500);
    s.duranium = rng.in(0, 500);
    s.molybdenum = rng.in(0, 500);
    s.supplies = rng.in(0, 500);
    s.mCredits = rng.in(0, 10000);
    char name[21];
    std::snprintf(name, sizeof name, "%s %d", name_parts[rng.below(12)], i + 1);
    std::memset(s.sName, ' ', sizeof s.sName);
    std::memcpy(s.sName, name, std::strlen(name));
    p = shipxy{s.x, s.y, s.race, rng.in(50, 2000)};
  }
  return g;
}
