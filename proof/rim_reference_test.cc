// The tool's rim test against the MPFR evaluation of the same steps, on
// positions chosen where the last unit is at stake: whole distances, where
// the offsets are whole numbers in exact arithmetic, the edge of the rim,
// the ends of the 16-bit range, and random positions.
#include "rim_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "rim.h"
#include "rim_internal.h"
#include "rim_test_support.h"

namespace {

struct differ {
  long cases = 0;
  long moved = 0;
  std::vector<std::string> mismatches;

  void check(const coord& rim, int x, int y) {
    const auto px = static_cast<std::int16_t>(x);
    const auto py = static_cast<std::int16_t>(y);
    newcoord ours{-1111, 1111};
    newcoord ref{-1111, 1111};
    const int a = c_out_of_range(&rim, px, py, &ours);
    const int b = reference_out_of_range(rim, px, py, ref);
    ++cases;
    moved += b;
    if (a != b || ours.x != ref.x || ours.y != ref.y) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "rim (%d, %d) r %d, position (%d, %d): tool %d (%d, %d), reference %d (%d, %d)", rim.x,
                    rim.y, rim.r1, px, py, a, ours.x, ours.y, b, ref.x, ref.y);
      mismatches.emplace_back(line);
    }
  }

  void report(const char* what) const {
    std::printf("%s: %ld positions, %ld beyond the rim, %zu mismatches\n", what, cases, moved,
                mismatches.size());
    for (std::size_t i = 0; i < mismatches.size() && i < 50; ++i)
      std::printf("  %s\n", mismatches[i].c_str());
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, the first: " << mismatches.front();
  }
};

std::int16_t i16(long v) { return static_cast<std::int16_t>(v); }

// A centre that keeps centre + (dx, dy) inside the 16-bit range.
int centre_for(std::mt19937& rng, int d) {
  std::uniform_int_distribution<int> c(-32768 - std::min(d, 0), 32767 - std::max(d, 0));
  return c(rng);
}

// Every primitive Pythagorean triple with hypotenuse up to 3000, scaled to
// every distance up to 32000, in all eight directions; the radii include
// the multiples of the hypotenuse, where the wrapped offsets are whole.
TEST(Reference, WholeDistances) {
  differ d;
  std::mt19937 rng(1);
  for (int m = 2; m * m < 3000; ++m) {
    for (int n = 1; n < m; ++n) {
      if ((m - n) % 2 == 0 || std::gcd(m, n) != 1) continue;
      const int a = m * m - n * n, b = 2 * m * n, c = m * m + n * n;
      if (c > 3000) break;
      for (int k = 1; k * c <= 32000; ++k) {
        const int range = k * c;
        std::uniform_int_distribution<int> any_radius(0, range - 1);
        const int radii[] = {c * std::max(1, k / 2), c * (k - 1), any_radius(rng), range - 1};
        const int dirs[8][2] = {{a, b}, {-a, b}, {a, -b}, {-a, -b}, {b, a}, {-b, a}, {b, -a}, {-b, -a}};
        for (const auto& dir : dirs) {
          const int dx = dir[0] * k, dy = dir[1] * k;
          const int x0 = centre_for(rng, dx), y0 = centre_for(rng, dy);
          for (const int r : radii) {
            if (r >= range) continue;
            d.check({i16(x0), i16(y0), i16(r), 0}, x0 + dx, y0 + dy);
          }
        }
      }
    }
  }
  // Whole distances on the axes.
  for (int dist = 1; dist <= 32000; dist += 7) {
    for (const auto& [ux, uy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int dx = ux * dist, dy = uy * dist;
      const int x0 = centre_for(rng, dx), y0 = centre_for(rng, dy);
      d.check({i16(x0), i16(y0), i16(dist / 2), 0}, x0 + dx, y0 + dy);
    }
  }
  d.report("whole distances");
}

TEST(Reference, TableAndSmallRadii) {
  differ d;
  const int table[][2] = {{2000, 2000}, {3000, 2000}, {3000, 2001}, {3000, 2044}, {3000, 2045},
                          {3100, 2000}, {2000, 3200}, {900, 2000},  {2000, 800},  {2800, 2800},
                          {3500, 500},  {1100, 3500}, {2048, 3200}, {3200, 3600}, {800, 400}};
  for (const auto& p : table) d.check({2000, 2000, 1000, 0}, p[0], p[1]);
  // The reference itself lands on the side of the whole number that the
  // roundings decide, where a double evaluation would not.
  newcoord ref;
  ASSERT_EQ(reference_out_of_range({2000, 2000, 1000, 0}, 800, 400, ref), 1);
  EXPECT_EQ(ref.x, 2599);
  EXPECT_EQ(ref.y, 2800);
  ASSERT_EQ(reference_out_of_range({2000, 2000, 1000, 0}, 3200, 3600, ref), 1);
  EXPECT_EQ(ref.x, 1400);
  EXPECT_EQ(ref.y, 1201);
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> v(-32768, 32767);
  std::uniform_int_distribution<int> near(-50, 50);
  for (int i = 0; i < 100000; ++i) {
    const coord rim{i16(v(rng) / 2), i16(v(rng) / 2), i16(i % 2), 0};
    d.check(rim, i % 3 == 0 ? v(rng) : rim.x + near(rng), i % 3 == 0 ? v(rng) : rim.y + near(rng));
  }
  d.report("table, radius 0 and 1");
}

// Positions one unit inside and outside the rim in every direction.
TEST(Reference, EdgeOfTheRim) {
  differ d;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> turn(0, 2 * M_PI);
  std::uniform_int_distribution<int> centre(-16000, 16000);
  std::uniform_int_distribution<int> radius(1, 16000);
  for (int i = 0; i < 100000; ++i) {
    const int x0 = centre(rng), y0 = centre(rng);
    const int r = std::min(radius(rng), 32767 - std::max(std::abs(x0), std::abs(y0)));
    const double t = turn(rng);
    for (const int step : {-1, 0, 1, 2}) {
      const int x = x0 + static_cast<int>(std::lround((r + step) * std::cos(t)));
      const int y = y0 + static_cast<int>(std::lround((r + step) * std::sin(t)));
      if (x < -32768 || x > 32767 || y < -32768 || y > 32767) continue;
      d.check({i16(x0), i16(y0), i16(r), 0}, x, y);
    }
  }
  d.report("edge of the rim");
}

// The ends of the 16-bit range, for centres, radii and positions, inside and
// outside the limits where the exact differences are needed.
TEST(Reference, EndsOfTheRange) {
  differ d;
  const int ends[] = {-32768, -32767, -16384, -1, 0, 1, 16383, 32766, 32767};
  const int radii[] = {0, 1, 2, 100, 16383, 32766, 32767};
  for (const int x0 : ends)
    for (const int y0 : ends)
      for (const int r : radii)
        for (const int x : ends)
          for (const int y : ends) d.check({i16(x0), i16(y0), i16(r), 0}, x, y);
  d.report("ends of the range");
}

TEST(Reference, Random) {
  differ d;
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> v(-32768, 32767);
  std::uniform_int_distribution<int> centre(-8000, 8000);
  std::uniform_int_distribution<int> radius(0, 20000);
  for (int i = 0; i < 300000; ++i) {
    const coord rim{i16(centre(rng)), i16(centre(rng)), i16(radius(rng)), 0};
    d.check(rim, v(rng), v(rng));
  }
  d.report("random");
}

// The fast path's approximations against MPFR at 256 bits (the meter of
// rim_test_support.h): each must lie within its claimed bound, 2^-80 of the
// value, by a wide margin (the analysis beside the code gives 2^-90 or
// better); this checks 2^-86.
double log2_error(exact_value& e, dd v) {
  const double error = e.error(v);
  return error == 0 ? -1000 : std::log2(error);
}

// Arguments where the approximations change method or lose the most:
// the ends, the table points i/64 and the switch at 1/2 with their
// neighbours, 1/range for the largest ranges, and random ones.
std::vector<double> asin_arguments() {
  std::vector<double> qs = {1.0, 0.5, 1.0 / 92681, 1.0 / 32767, 1.0 - 1.0 / 32767, 0x1.fffffffffffffp-1};
  for (int i = 1; i <= 64; ++i) {
    const double x0 = i / 64.0;
    qs.push_back(x0);
    qs.push_back(std::nextafter(x0, 0.0));
    if (i < 64) qs.push_back(std::nextafter(x0, 2.0));
    qs.push_back(x0 - 1.0 / 128);
    qs.push_back(std::nextafter(x0 - 1.0 / 128, 0.0));
  }
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> dy(1, 32767);
  for (int i = 0; i < 200000; ++i) {
    const int range = std::uniform_int_distribution<int>(1, 46341)(rng);
    qs.push_back(static_cast<double>(dy(rng) % range + 1) / (range + 1));
  }
  const std::size_t n = qs.size();
  for (std::size_t i = 0; i < n; ++i) qs.push_back(-qs[i]);
  return qs;
}

TEST(FastPath, ArcSineWithinItsBound) {
  exact_value e(256);
  double worst = -1000;
  for (const double q : asin_arguments()) {
    mpfr_set_d(e.v, q, MPFR_RNDN);
    mpfr_asin(e.exact, e.v, MPFR_RNDN);
    const double err = log2_error(e, dd_asin(q));
    worst = std::max(worst, err);
    ASSERT_LT(err, -86) << "asin(" << q << ")";
  }
  std::printf("asin: the largest relative error is 2^%.1f\n", worst);
}

TEST(FastPath, SineAndCosineWithinTheirBound) {
  // The doubles nearest the multiples of pi/2 up to 2 pi and their
  // neighbours (the reduction's hardest cases), and every stored angle
  // the quadrant rules can make from random quotients.
  std::vector<double> xs;
  mpfr_t m;
  mpfr_init2(m, 256);
  for (int k = 1; k <= 4; ++k) {
    mpfr_const_pi(m, MPFR_RNDN);
    mpfr_mul_si(m, m, k, MPFR_RNDN);
    mpfr_div_si(m, m, 2, MPFR_RNDN);
    double x = mpfr_get_d(m, MPFR_RNDN);
    for (int j = 0; j < 4; ++j) x = std::nextafter(x, 0.0);
    for (int j = 0; j < 9; ++j, x = std::nextafter(x, 8.0)) xs.push_back(x);
  }
  mpfr_clear(m);
  std::mt19937_64 rng(6);
  std::uniform_real_distribution<double> any(1e-5, 2 * M_PI);
  for (int i = 0; i < 200000; ++i) xs.push_back(any(rng));
  exact_value e(256);
  double worst = -1000;
  for (const double x : xs) {
    dd s{}, c{};
    dd_sin_cos(x, &s, &c);
    mpfr_set_d(e.v, x, MPFR_RNDN);
    mpfr_sin(e.exact, e.v, MPFR_RNDN);
    const double es = log2_error(e, s);
    mpfr_set_d(e.v, x, MPFR_RNDN);
    mpfr_cos(e.exact, e.v, MPFR_RNDN);
    const double ec = log2_error(e, c);
    worst = std::max({worst, es, ec});
    ASSERT_LT(es, -86) << "sin(" << x << ")";
    ASSERT_LT(ec, -86) << "cos(" << x << ")";
  }
  std::printf("sin, cos: the largest relative error is 2^%.1f\n", worst);
}

// A direction and radius as the tool sees them, and a position at the
// centre (0, 0) that has them.
struct direction_case {
  std::int64_t dy, range, r1;
  int rule;
};

// Random directions over the whole input range (differences up to 65535,
// distances up to 92681), half of them at radii where an offset is whole.
std::vector<direction_case> direction_cases(int n, unsigned seed) {
  std::vector<direction_case> cs;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-65535, 65535);
  while (static_cast<int>(cs.size()) < n) {
    const std::int64_t dx = d(rng), dy = d(rng);
    const std::int64_t range = [&] {
      std::int64_t r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
      while (r * r > dx * dx + dy * dy) --r;
      while ((r + 1) * (r + 1) <= dx * dx + dy * dy) ++r;
      return r;
    }();
    if (range < 2) continue;
    const std::int64_t g = range / std::gcd(range, std::abs(dy));
    std::int64_t r1 =
        std::uniform_int_distribution<std::int64_t>(0, std::min<std::int64_t>(range - 1, 32767))(rng);
    if (cs.size() % 2 == 0 && g < range) r1 = g * std::max<std::int64_t>(1, r1 / g);
    if (r1 >= range || r1 > 32767) continue;
    cs.push_back({dy, range, r1, quadrant_rule(dx, dy)});
  }
  return cs;
}

// Wherever the fast path certifies its result, it is the MPFR result.
TEST(FastPath, AgreesWithMpfrWhereItCertifies) {
  long certified = 0, fell_back = 0;
  for (const direction_case& c : direction_cases(300000, 8)) {
    rim_offset fast{};
    if (!wrap_offset_fast(c.dy, c.range, c.rule, c.r1, &fast)) {
      ++fell_back;
      continue;
    }
    ++certified;
    const rim_offset slow = wrap_offset_mpfr(c.dy, c.range, c.rule, c.r1);
    ASSERT_TRUE(fast.x == slow.x && fast.y == slow.y)
        << "dy " << c.dy << " range " << c.range << " rule " << c.rule << " r1 " << c.r1 << ": fast ("
        << fast.x << ", " << fast.y << "), MPFR (" << slow.x << ", " << slow.y << ")";
  }
  std::printf("fast path: %ld certified, %ld left to MPFR\n", certified, fell_back);
  EXPECT_GT(certified, 299000);
}

// The MPFR evaluation alone, as every fallback uses it, against the
// reference.
TEST(SlowPath, AgreesWithTheReference) {
  reference_direction ref;
  reference_init(ref);
  for (const direction_case& c : direction_cases(20000, 9)) {
    const rim_offset slow = wrap_offset_mpfr(c.dy, c.range, c.rule, c.r1);
    reference_set_quotient(ref, c.dy, c.range);
    reference_set_rule(ref, c.rule);
    const reference_offset want = reference_offsets(ref, c.r1);
    ASSERT_TRUE(slow.x == want.x && slow.y == want.y)
        << "dy " << c.dy << " range " << c.range << " rule " << c.rule << " r1 " << c.r1;
  }
  reference_clear(ref);
}

// Directions the fast path cannot certify exist (about one in 10,000), and
// c_out_of_range gives the reference's result on them through MPFR.
TEST(FastPath, FallbacksAreDecidedByMpfr) {
  int found = 0;
  for (std::int64_t range = 20000; range < 32768 && found < 8; ++range) {
    for (std::int64_t dy = 1; dy <= range && found < 8; dy += 97) {
      rim_offset unused{};
      if (wrap_offset_fast(dy, range, 4, 1, &unused)) continue;
      ++found;
      std::int64_t dx = static_cast<std::int64_t>(std::sqrt(static_cast<double>(range * range - dy * dy)));
      while (dx * dx + dy * dy < range * range) ++dx;
      if (dx == 0) dx = 1;
      const std::int64_t g = range / std::gcd(range, dy);
      for (const std::int64_t r1 : {g < range ? g : range / 2, range / 3, range - 1}) {
        const coord rim{0, 0, static_cast<std::int16_t>(r1), 0};
        newcoord ours{}, theirs{};
        ASSERT_EQ(c_out_of_range(&rim, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy), &ours),
                  1);
        reference_out_of_range(rim, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy), theirs);
        EXPECT_TRUE(ours.x == theirs.x && ours.y == theirs.y)
            << "r1 " << r1 << " (" << dx << ", " << dy << ")";
      }
    }
  }
  EXPECT_EQ(found, 8) << "no direction left to MPFR was found to test";
}

}  // namespace
