#include "decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "prng.h"

namespace {

std::string by_printf(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string fixed(double v, int decimals) {
  std::string s;
  append_fixed(s, v, decimals);
  return s;
}

// The values where a rounding goes wrong first: exact ties in binary (x.5,
// x.25, x.125, x.0625 at each precision), the numbers just beside them,
// zeros of both signs, what rounds to minus zero, the ends of the exact
// path and what lies beyond it.
TEST(Decimal, TiesZerosAndEndsAsPrintf) {
  const double cases[] = {0.0,
                          -0.0,
                          0.5,
                          1.5,
                          2.5,
                          -0.5,
                          -2.5,
                          0.25,
                          0.75,
                          -0.125,
                          0.375,
                          1.0625,
                          2.0625,
                          0.0005,
                          0.0015,
                          1e-300,
                          -1e-300,
                          4.9e-324,
                          0.4999999999999999,
                          123456.7890125,
                          9007199254740991.0,
                          9007199254740992.0,
                          1e300,
                          -32768.0,
                          32767.5,
                          720.0 / 3,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::nan("")};
  for (const double v : cases) {
    for (int d = 0; d <= 9; ++d) {
      EXPECT_EQ(fixed(v, d), by_printf(v, d)) << v << " with " << d << " decimals";
      EXPECT_EQ(fixed(std::nextafter(v, 1e308), d), by_printf(std::nextafter(v, 1e308), d)) << v << " up";
      EXPECT_EQ(fixed(std::nextafter(v, -1e308), d), by_printf(std::nextafter(v, -1e308), d)) << v << " down";
    }
  }
}

// Random values of the sizes the map prints (game coordinates and their
// fractions of a pixel) and of every size: the same text as printf's.
TEST(Decimal, RandomValuesAsPrintf) {
  prng rng{20261222};
  for (int i = 0; i < 400000; ++i) {
    const int d = static_cast<int>(rng.below(10));
    const double scale = std::ldexp(1.0, static_cast<int>(rng.below(140)) - 70);
    const double v = (static_cast<double>(rng.next()) / 18446744073709551616.0 - 0.5) * scale;
    const double grid = std::round(v * 8) / 8;  // many exact ties
    ASSERT_EQ(fixed(v, d), by_printf(v, d)) << v << " with " << d;
    ASSERT_EQ(fixed(grid, d), by_printf(grid, d)) << grid << " with " << d;
  }
}

TEST(Decimal, FormatTakesEachValueInTurn) {
  const double v[] = {1.5, -2.25, 3};
  std::string s = "<";
  append_formatted(s, "a=\"%.0f\" b=\"%.2f\" 100%% %.1f %d %.3", v, 3);
  EXPECT_EQ(s, "<a=\"2\" b=\"-2.25\" 100% 3.0 %d %.3");
  // More specifiers than values: the rest are kept as text.
  s.clear();
  append_formatted(s, "%.0f %.0f", v, 1);
  EXPECT_EQ(s, "2 %.0f");
}

}  // namespace
