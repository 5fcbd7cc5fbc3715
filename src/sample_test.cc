// Sample games: what sample.h promises of them.
#include "sample.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Occupied slots of a few seeds: about one slot in eight empty, every ship
// less than 1600 from (2000, 2000), about one in six 1000 or more from it,
// both records at the same place, and each seed its own game.
TEST(Sample, ShipsLieWhereTheHeaderSays) {
  for (const std::uint64_t seed : {1u, 7u, 12345u}) {
    const sample_game g = make_sample(seed);
    ASSERT_EQ(g.ships.size(), static_cast<std::size_t>(slot_count));
    ASSERT_EQ(g.positions.size(), static_cast<std::size_t>(slot_count));
    int occupied = 0, far = 0;
    for (std::size_t i = 0; i < g.ships.size(); ++i) {
      const ship& s = g.ships[i];
      if (s.race == 0) continue;
      ++occupied;
      const std::int64_t dx = s.x - 2000, dy = s.y - 2000;
      EXPECT_LT(dx * dx + dy * dy, 1600 * 1600) << "seed " << seed << " slot " << i + 1;
      far += dx * dx + dy * dy >= 1000 * 1000;
      EXPECT_EQ(g.positions[i].x, s.x);
      EXPECT_EQ(g.positions[i].y, s.y);
      EXPECT_EQ(g.positions[i].race, s.race);
    }
    EXPECT_GT(occupied, 400) << "seed " << seed;
    EXPECT_LT(occupied, 475) << "seed " << seed;
    EXPECT_GT(far, occupied / 10) << "seed " << seed;
    EXPECT_LT(far, occupied / 4) << "seed " << seed;
  }
}

TEST(Sample, TheSameSeedGivesTheSameGame) {
  const sample_game a = make_sample(7), b = make_sample(7), c = make_sample(8);
  EXPECT_EQ(ship_file_image(slot_count, a.ships), ship_file_image(slot_count, b.ships));
  EXPECT_EQ(shipxy_file_image(a.positions), shipxy_file_image(b.positions));
  EXPECT_NE(ship_file_image(slot_count, a.ships), ship_file_image(slot_count, c.ships));
}

}  // namespace
