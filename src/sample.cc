#include "sample.h"

#include <cstdio>
#include <cstring>

#include "prng.h"

namespace {

// A field value in lo..hi.
std::int16_t in16(prng& rng, int lo, int hi) { return static_cast<std::int16_t>(rng.in(lo, hi)); }

const char* const name_parts[] = {"Nova",  "Orion", "Vega",   "Rigel",  "Lyra",  "Draco",
                                  "Hydra", "Cetus", "Aquila", "Corvus", "Lupus", "Pavo"};

// An offset from the centre whose distance d lies in [lo, hi), found by
// trying points of the square about the centre: integers only, so that a
// seed gives the same game on every host and with every math library.
void offset_between(prng& rng, std::int64_t lo, std::int64_t hi, std::int64_t& dx, std::int64_t& dy) {
  for (;;) {
    dx = rng.in(1 - hi, hi - 1);
    dy = rng.in(1 - hi, hi - 1);
    const std::int64_t d2 = dx * dx + dy * dy;
    if (d2 >= lo * lo && d2 < hi * hi) return;
  }
}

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
    // Distances mostly below 1000, about one ship in six from 1000 to 1600.
    std::int64_t dx = 0, dy = 0;
    if (rng.below(6) == 0)
      offset_between(rng, 1000, 1600, dx, dy);
    else
      offset_between(rng, 0, 1000, dx, dy);
    s.id = static_cast<std::int16_t>(i + 1);
    s.race = in16(rng, 1, 11);
    s.x = static_cast<std::int16_t>(2000 + dx);
    s.y = static_cast<std::int16_t>(2000 + dy);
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
