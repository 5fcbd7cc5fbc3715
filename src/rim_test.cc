#include "rim.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

namespace {

constexpr coord rim{2000, 2000, 1000, 0};
constexpr newcoord untouched{-4321, 4321};

struct wrap_case {
  std::int16_t x, y;
  int answer;
  newcoord fin;
};

// Positions about the rim centred on (2000, 2000) with radius 1000: on the
// rim, less than one unit beyond it, on every axis and in every quadrant,
// and at whole distances where the last unit depends on the roundings.
const wrap_case rim_cases[] = {
    {2000, 2000, 0, untouched},    {3000, 2000, 0, untouched},    {3000, 2001, 0, untouched},
    {3000, 2044, 0, untouched},    {3000, 2045, 1, {1002, 1956}}, {3100, 2000, 1, {1000, 2000}},
    {2000, 3200, 1, {2000, 1000}}, {900, 2000, 1, {3000, 2000}},  {2000, 800, 1, {2000, 3000}},
    {2800, 2800, 1, {1294, 1293}}, {3500, 500, 1, {1294, 2707}},  {1100, 3500, 1, {2514, 1143}},
    {2048, 3200, 1, {2000, 1000}}, {3200, 3600, 1, {1400, 1201}}, {800, 400, 1, {2599, 2800}},
};

TEST(Rim, WrapsToTheLastUnit) {
  for (const wrap_case& c : rim_cases) {
    newcoord fin = untouched;
    EXPECT_EQ(c_out_of_range(&rim, c.x, c.y, &fin), c.answer) << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(fin.x, c.fin.x) << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(fin.y, c.fin.y) << "(" << c.x << ", " << c.y << ")";
  }
}

// A position beyond its rim, and where it is wrapped to.
struct wrapped_case {
  coord rim;
  std::int16_t x, y;
  newcoord fin;
};

// Each case answers 1 and wraps to its position.
void expect_wrapped(std::initializer_list<wrapped_case> cases) {
  for (const wrapped_case& c : cases) {
    newcoord fin = untouched;
    EXPECT_EQ(c_out_of_range(&c.rim, c.x, c.y, &fin), 1) << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(fin.x, c.fin.x) << "r1 " << c.rim.r1 << " (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(fin.y, c.fin.y) << "r1 " << c.rim.r1 << " (" << c.x << ", " << c.y << ")";
  }
}

// Whole-offset cases that the C library's long double functions got wrong
// by one unit (found by rim_search; the expected positions are the
// reference's, the steps rounded correctly at every stage).
TEST(Rim, WholeOffsetsToTheLastUnit) {
  expect_wrapped({
      // exact y offset -124; the product is a hair above it.
      {{0, 0, 2427, 0}, 4848, 248, {-2423, -123}},
      {{1000, 1000, 2427, 0}, 5848, 1248, {-1423, 877}},
      {{0, 0, 3349, 0}, -6578, -1264, {3288, 631}},     // rule 3
      {{0, 0, 4797, 0}, -8830, 17036, {2207, -4258}},   // rule 2
      {{0, 0, 4797, 0}, 8830, 17036, {-2207, -4258}},   // rule 4
      {{0, 0, 9790, 0}, 16355, -10766, {-8177, 5383}},  // rule 1
      {{0, 0, 92, 0}, -16616, -20164, {58, 70}},        // a small radius
  });
}

// A wrapped position is on or inside the rim, never beyond it.
TEST(Rim, WrappedPositionsAreInsideTheRim) {
  for (const wrap_case& c : rim_cases) {
    if (c.answer == 0) continue;
    newcoord again = untouched;
    EXPECT_EQ(c_out_of_range(&rim, c.fin.x, c.fin.y, &again), 0) << "(" << c.fin.x << ", " << c.fin.y << ")";
    EXPECT_EQ(again.x, untouched.x);
    EXPECT_EQ(again.y, untouched.y);
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> v(-32768, 32767);
  std::uniform_int_distribution<int> r(0, 2000);
  for (int i = 0; i < 100000; ++i) {
    const coord c{static_cast<std::int16_t>(v(rng) / 4), static_cast<std::int16_t>(v(rng) / 4),
                  static_cast<std::int16_t>(r(rng)), 0};
    newcoord fin;
    if (c_out_of_range(&c, static_cast<std::int16_t>(v(rng) / 2), static_cast<std::int16_t>(v(rng) / 2),
                       &fin) == 0)
      continue;
    newcoord again = untouched;
    ASSERT_EQ(c_out_of_range(&c, fin.x, fin.y, &again), 0)
        << "rim (" << c.x << ", " << c.y << ") r " << c.r1 << " gave (" << fin.x << ", " << fin.y << ")";
  }
}

TEST(Rim, RadiusZeroMovesEverythingButTheCentreOntoIt) {
  const coord zero{2000, 2000, 0, 0};
  for (const auto& [x, y] :
       {std::pair<std::int16_t, std::int16_t>{2500, 2500}, {2001, 2000}, {1999, 1999}, {2000, 2001}}) {
    newcoord fin = untouched;
    EXPECT_EQ(c_out_of_range(&zero, x, y, &fin), 1);
    EXPECT_EQ(fin.x, 2000);
    EXPECT_EQ(fin.y, 2000);
  }
  newcoord fin = untouched;
  EXPECT_EQ(c_out_of_range(&zero, 2000, 2000, &fin), 0);
  EXPECT_EQ(fin.x, untouched.x);
}

// A negative radius (a typed 40000 reads as -25536) describes no circle.
TEST(Rim, NegativeRadiusMovesNothing) {
  for (const std::int16_t r : {std::int16_t{-1}, std::int16_t{-25536}, std::int16_t{-32768}}) {
    const coord c{2000, 2000, r, 0};
    for (const auto& [x, y] :
         {std::pair<std::int16_t, std::int16_t>{2000, 2000}, {9000, 9000}, {-32768, 32767}}) {
      newcoord fin = untouched;
      EXPECT_EQ(c_out_of_range(&c, x, y, &fin), 0) << "radius " << r;
      EXPECT_EQ(fin.x, untouched.x);
      EXPECT_EQ(fin.y, untouched.y);
    }
  }
}

// Far from the centre the differences and the distance no longer fit in 16
// bits; they are taken exactly, and a wrapped position that does not fit is
// held at the end of the range.
TEST(Rim, BeyondSixteenBits) {
  expect_wrapped({
      // dx = -60000: on the far side lies x = 40000, held at 32767.
      {{30000, 0, 10000, 0}, -30000, 0, {32767, 0}},
      {{-30000, 0, 10000, 0}, 30000, 0, {-32768, 0}},
      {{0, 30000, 10000, 0}, 0, -30000, {0, 32767}},
      // the truncated distance 46340 does not fit in 16 bits.
      {{0, 0, 32767, 0}, -32768, -32768, {23169, 23170}},
      {{0, 0, 32767, 0}, -32768, 0, {32767, 0}},
  });
}

}  // namespace

// The integer square root at and beside perfect squares, small and up to
// (2^31 - 1)^2, where the double root of s is no longer exact and the
// corrections decide.
TEST(Rim, IntegerSquareRootIsExact) {
  for (const std::int64_t r : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{1131},
                               std::int64_t{92680}, std::int64_t{134217727}, std::int64_t{134217729},
                               std::int64_t{1} << 30, (std::int64_t{1} << 31) - 1}) {
    const std::int64_t s = r * r;
    EXPECT_EQ(isqrt(s), r) << "s = " << s;
    if (r > 0) {
      EXPECT_EQ(isqrt(s - 1), r - 1) << "s = " << s - 1;
    }
    EXPECT_EQ(isqrt(s + 2 * r), r) << "s = " << s + 2 * r;
  }
}
