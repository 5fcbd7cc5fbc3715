#include "sample.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "prng.h"

namespace {

// A field value in lo..hi.
std::int16_t in16(prng& rng, int lo, int hi) { return static_cast<std::int16_t>(rng.in(lo, hi)); }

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
    const auto dist = static_cast<double>(rng.below(6) == 0 ? 1000 + rng.below(600) : rng.below(1000));
    s.id = static_cast<std::int16_t>(i + 1);
    s.race = in16(rng, 1, 11);
    s.x = static_cast<std::int16_t>(2000 + std::lround(dist * std::cos(turn)));
    s.y = static_cast<std::int16_t>(2000 + std::lround(dist * std::sin(turn)));
    std::memcpy(s.friendlyCode, "abc", 3);
    s.friendlyCode[0] = static_cast<char>('a' + rng.below(26));
    s.warp = in16(rng, 0, 9);
    s.dxWaypoint = in16(rng, -200, 200);
    s.dyWaypoint = in16(rng, -200, 200);
    s.engine = in16(rng, 1, 9);
    s.hull = in16(rng, 1, 105);
    s.beam = in16(rng, 0, 10);
    s.nBeams = in16(rng, 0, 10);
    s.tube = in16(rng, 0, 10);
    s.nTubes = in16(rng, 0, 10);
    s.mission = in16(rng, 0, 10);
    s.damage = in16(rng, 0, 99);
    s.crew = in16(rng, 1, 2000);
    s.fuel = in16(rng, 0, 1200);
    s.tritanium = in16(rng, 0, 500);
    s.duranium = in16(rng, 0, 500);
    s.molybdenum = in16(rng, 0, 500);
    s.supplies = in16(rng, 0, 500);
    s.mCredits = in16(rng, 0, 10000);
    char name[21];
    std::snprintf(name, sizeof name, "%s %d", name_parts[rng.below(12)], i + 1);
    std::memset(s.sName, ' ', sizeof s.sName);
    std::memcpy(s.sName, name, std::strlen(name));
    p = shipxy{s.x, s.y, s.race, in16(rng, 50, 2000)};
  }
  return g;
}
