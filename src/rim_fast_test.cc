// Each error bound stated beside the fast path's code (dd_bound in
// rim_dd.h, fast_bound in rim_internal.h) measured against MPFR at 128
// bits: the double-double operations on random operands, every entry of
// the tables, the series, the argument reduction and the measured fact it
// rests on (measured::reduction_distance), and the arc sine, sine
// and cosine on the hardest arguments known and on random ones. Each
// measured error must lie within its bound; the margins are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <vector>
// After <cstdint>, so that MPFR declares its intmax_t functions.
#include <mpfr.h>

#include "rim_fast_tables.h"
#include "rim_first_tables.h"
#include "rim_internal.h"
#include "rim_test_support.h"

namespace {

constexpr double u2 = 0x1p-106;

// A random double-double with |lo| <= u |hi|: hi of either sign with an
// exponent in [lo_exp, hi_exp).
dd random_dd(std::mt19937_64& rng, int lo_exp, int hi_exp) {
  std::uniform_real_distribution<double> m(1, 2), l(-1, 1);
  std::uniform_int_distribution<int> e(lo_exp, hi_exp - 1);
  const double hi = std::ldexp(m(rng), e(rng)) * (rng() % 2 == 0 ? 1 : -1);
  const dd v = fast_two_sum(hi, hi * 0x1p-53 * l(rng));
  return v;
}

TEST(FastPathBounds, DoubleDoubleOperations) {
  exact_value m;
  std::mt19937_64 rng(21);
  bound_meter w_add{"add", dd_bound::add * u2}, w_add_cancel{"add, cancelling", dd_bound::add * u2};
  bound_meter w_mul{"mul", dd_bound::mul * u2}, w_mul_d{"mul_d", dd_bound::mul_d * u2};
  bound_meter w_div_d{"div_d", dd_bound::div_d * u2}, w_div{"div", dd_bound::div * u2};
  bound_meter w_sqrt{"dd_sqrt (run time)", dd_bound::sqrt * u2};
  mpfr_t b;
  mpfr_init2(b, 128);
  for (int i = 0; i < 200000; ++i) {
    const dd x = random_dd(rng, -4, 4), y = random_dd(rng, -4, 4);
    m.set_dd(m.exact, x);
    m.set_dd(b, y);
    mpfr_add(m.exact, m.exact, b, MPFR_RNDN);
    if (!mpfr_zero_p(m.exact)) w_add.see(m.error(add(x, y)));
    // Nearly opposite operands: the sum cancels most of their bits.
    const dd z = add(neg(x), {std::ldexp(x.hi, -30) * (i % 2 ? 1 : -1), 0});
    m.set_dd(m.exact, x);
    m.set_dd(b, z);
    mpfr_add(m.exact, m.exact, b, MPFR_RNDN);
    if (!mpfr_zero_p(m.exact)) w_add_cancel.see(m.error(add(x, z)));

    m.set_dd(m.exact, x);
    m.set_dd(b, y);
    mpfr_mul(m.exact, m.exact, b, MPFR_RNDN);
    w_mul.see(m.error(mul(x, y)));
    m.set_dd(m.exact, x);
    mpfr_div(m.exact, m.exact, b, MPFR_RNDN);
    w_div.see(m.error(div(x, y)));

    m.set_dd(m.exact, x);
    mpfr_mul_d(m.exact, m.exact, y.hi, MPFR_RNDN);
    w_mul_d.see(m.error(mul_d(x, y.hi)));
    m.set_dd(m.exact, x);
    mpfr_div_d(m.exact, m.exact, y.hi, MPFR_RNDN);
    w_div_d.see(m.error(div_d(x, y.hi)));

    const dd a = x.hi < 0 ? neg(x) : x;
    m.set_dd(m.exact, a);
    mpfr_sqrt(m.exact, m.exact, MPFR_RNDN);
    w_sqrt.see(m.error(dd_sqrt(a)));
  }
  mpfr_clear(b);
}

// Every entry of the four tables made at compile time, against its value.
TEST(FastPathBounds, Tables) {
  exact_value m;
  mpfr_t t;
  mpfr_init2(t, 128);
  {
    bound_meter w{"asin series coefficients c_k", fast_bound::asin_coefficient * u2};
    for (unsigned k = 0; k < 21; ++k) {
      // (2k)! / (4^k (k!)^2 (2k + 1))
      mpfr_fac_ui(m.exact, 2 * k, MPFR_RNDN);
      mpfr_fac_ui(t, k, MPFR_RNDN);
      mpfr_sqr(t, t, MPFR_RNDN);
      mpfr_div(m.exact, m.exact, t, MPFR_RNDN);
      mpfr_div_2ui(m.exact, m.exact, 2 * k, MPFR_RNDN);
      mpfr_div_ui(m.exact, m.exact, 2 * k + 1, MPFR_RNDN);
      w.see(m.error(asin_coefficients.c[k]), "c_k");
    }
  }
  {
    bound_meter w{"inverse factorials 1/n!", fast_bound::inverse_factorial * u2};
    for (unsigned n = 0; n < 32; ++n) {
      mpfr_fac_ui(t, n, MPFR_RNDN);
      mpfr_ui_div(m.exact, 1, t, MPFR_RNDN);
      w.see(m.error(inv_fact.inv[n]), "1/n!");
    }
  }
  {
    bound_meter wa{"table asin(i/64)", fast_bound::asin_point * u2};
    bound_meter wc{"table sqrt(1 - (i/64)^2)", fast_bound::cos_point * u2};
    for (int i = 1; i <= 32; ++i) {
      mpfr_set_d(t, i / 64.0, MPFR_RNDN);
      mpfr_asin(m.exact, t, MPFR_RNDN);
      wa.see(m.error(points.asin_x0[i]), "asin point");
      mpfr_sqr(t, t, MPFR_RNDN);
      mpfr_ui_sub(t, 1, t, MPFR_RNDN);
      mpfr_sqrt(m.exact, t, MPFR_RNDN);
      wc.see(m.error(points.cos_x0[i]), "cos point");
    }
  }
  mpfr_clear(t);
}

// The arc sine series as computed against the same partial sum with exact
// coefficients, for the arguments that each caller gives it.
TEST(FastPathBounds, ArcSineSeries) {
  exact_value m;
  mpfr_t c, x, t;
  mpfr_inits2(128, c, x, t, static_cast<mpfr_ptr>(nullptr));
  bound_meter w{"asin series (21 and 10 terms)", fast_bound::asin_series * u2};
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> arg(-0.1306, 0.1306);
  for (int i = 0; i < 20000; ++i) {
    const int terms = i % 2 == 0 ? 21 : 10;
    const double xd = i < 4 ? (i % 2 ? -0.1306 : 0.1306) : arg(rng) / (terms == 10 ? 14 : 1);
    if (xd == 0) continue;
    mpfr_set_d(x, xd, MPFR_RNDN);
    mpfr_set_zero(m.exact, 1);
    mpfr_set_ui(c, 1, MPFR_RNDN);  // (2k)! / (4^k (k!)^2)
    mpfr_set(t, x, MPFR_RNDN);     // x^(2k + 1)
    for (unsigned k = 0; k < static_cast<unsigned>(terms); ++k) {
      if (k > 0) {
        mpfr_mul_ui(c, c, 2 * k - 1, MPFR_RNDN);
        mpfr_div_ui(c, c, 2 * k, MPFR_RNDN);
        mpfr_mul(t, t, x, MPFR_RNDN);
        mpfr_mul(t, t, x, MPFR_RNDN);
      }
      mpfr_t term;
      mpfr_init2(term, 128);
      mpfr_mul(term, c, t, MPFR_RNDN);
      mpfr_div_ui(term, term, 2 * k + 1, MPFR_RNDN);
      mpfr_add(m.exact, m.exact, term, MPFR_RNDN);
      mpfr_clear(term);
    }
    w.see(m.error(asin_sum({xd, 0}, terms)), "series");
  }
  mpfr_clears(c, x, t, static_cast<mpfr_ptr>(nullptr));
}

// The facts the reductions' bounds rest on: both stages' splittings of
// pi/2 into three doubles (the double-double stage's within 2^-161, the
// first stage's within 2^-159 with its first two parts of 50 bits, so that
// k times them is exact for k <= 4), and how close a double comes to
// k pi/2 for the k that the angles in (0, 2 pi] give: k = 0 leaves the
// angle exact, and for k = 1..4 the nearest double to k pi/2 must lie at
// least measured::reduction_distance away.
TEST(FastPathBounds, ReductionConstants) {
  mpfr_t pi2, s, d;
  mpfr_inits2(256, pi2, s, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi2, MPFR_RNDN);
  mpfr_div_2ui(pi2, pi2, 1, MPFR_RNDN);
  struct splitting {
    const char* stage;
    const double* parts;
    double within;
    int leading_bits;
  };
  for (const splitting& c : {splitting{"double-double", first_tables::half_pi_53, 0x1p-161, 53},
                             splitting{"first", first_tables::half_pi_50, 0x1p-159, 50}}) {
    mpfr_set_d(s, c.parts[0], MPFR_RNDN);
    mpfr_add_d(s, s, c.parts[1], MPFR_RNDN);
    mpfr_add_d(s, s, c.parts[2], MPFR_RNDN);
    mpfr_sub(d, s, pi2, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    EXPECT_LE(mpfr_get_d(d, MPFR_RNDU), c.within) << c.stage << " stage's pi/2 as three doubles";
    for (int part = 0; part < 2 && c.leading_bits < 53; ++part) {
      std::uint64_t m = 0;
      int e = 0;
      decompose(c.parts[part], &m, &e);
      EXPECT_EQ(m % (std::uint64_t{1} << (53 - c.leading_bits)), 0u)
          << c.stage << " stage's part " << part << " has more than " << c.leading_bits << " bits";
    }
  }
  EXPECT_EQ(quarter_turns(two_pi_d), 4) << "the largest angle takes off more than 4 pi/2";
  double least = 1;
  int at = 0;
  for (int k = 1; k <= 4; ++k) {
    mpfr_mul_ui(s, pi2, static_cast<unsigned>(k), MPFR_RNDN);
    const double nearest = mpfr_get_d(s, MPFR_RNDN);  // the closest double
    mpfr_sub_d(d, s, nearest, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    const double distance = mpfr_get_d(d, MPFR_RNDD);
    EXPECT_GE(distance, measured::reduction_distance) << "the double nearest " << k << " pi/2";
    if (distance < least) {
      least = distance;
      at = k;
    }
  }
  std::printf(
      "the nearest double to k pi/2, k = 1..4: 2^%.2f away at k = %d; measured::reduction_distance 2^%.2f\n",
      std::log2(least), at, std::log2(measured::reduction_distance));
  mpfr_clears(pi2, s, d, static_cast<mpfr_ptr>(nullptr));
}

// The arc sine, the reduction, the sine and the cosine on the hardest
// arguments known (those of the whole-domain audit with the least margin),
// the doubles nearest the multiples of pi/2, the switches of method, and
// random ones.
TEST(FastPathBounds, ArcSineSineCosine) {
  exact_value m, wide(256);
  mpfr_t x;
  mpfr_init2(x, 128);
  bound_meter w_small{"asin below 1/2", fast_bound::asin_small * u2}, w_asin{"asin", fast_bound::asin * u2};
  bound_meter w_red{"reduction x - k pi/2", fast_bound::reduction * u2},
      w_sc{"sin and cos", fast_bound::sin_cos * u2};

  const angles hard_asin = triple_angles(13039, 23572, 4);
  const angles hard_sin = triple_angles(-502, 31738, 1);
  const angles hard_cos = triple_angles(-25173, 29418, 1);
  // With the arguments of the self-test (rim_fast.cc), whose constants are
  // the results of this build whenever fast_path_trusted() holds.
  std::vector<double> qs = {hard_asin.q, 0.5,      std::nextafter(0.5, 1.0), 1.0, 1.0 / 92680,
                            1.0 / 128,   0x1.5p-3, -0x1.fffffffffffffp-1};
  std::vector<double> xs = {
      hard_sin.angolo, hard_cos.angolo, hard_asin.angolo, 1.0, 2.5, 0x1.f6b2619f36532p+1, 5.5};
  for (int k = 1; k <= 4; ++k) {
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul_ui(x, x, static_cast<unsigned>(k), MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
    double near = mpfr_get_d(x, MPFR_RNDN);
    for (int j = 0; j < 3; ++j) near = std::nextafter(near, 0.0);
    for (int j = 0; j < 7; ++j, near = std::nextafter(near, 8.0)) xs.push_back(near);
  }
  std::mt19937_64 rng(23);
  for (int i = 0; i < 100000; ++i) {
    const angles a = random_angles(rng, i);
    qs.push_back(a.q);
    if (a.angolo != 0) xs.push_back(a.angolo);
  }

  for (const double q : qs) {
    mpfr_set_d(x, q, MPFR_RNDN);
    mpfr_asin(m.exact, x, MPFR_RNDN);
    if (q == 0) continue;
    const double error = m.error(dd_asin(q));
    w_asin.see(error, "asin");
    if (std::fabs(q) <= 0.5) {
      mpfr_abs(m.exact, m.exact, MPFR_RNDN);
      w_small.see(m.error(dd_asin_small(std::fabs(q))), "asin small");
    }
    if (q == hard_asin.q) std::printf("asin at dy 13039, range 23572 (q %a): %.3f u^2\n", q, error / u2);
  }
  for (const double xv : xs) {
    int k = 0;
    const dd r = dd_reduce(xv, &k);
    mpfr_const_pi(wide.exact, MPFR_RNDN);
    mpfr_mul_si(wide.exact, wide.exact, k, MPFR_RNDN);
    mpfr_div_2ui(wide.exact, wide.exact, 1, MPFR_RNDN);
    mpfr_d_sub(wide.exact, xv, wide.exact, MPFR_RNDN);
    w_red.see(wide.error(r), "reduction");

    dd s{}, c{};
    dd_sin_cos(xv, &s, &c);
    mpfr_set_d(x, xv, MPFR_RNDN);
    mpfr_sin(m.exact, x, MPFR_RNDN);
    const double us = m.error(s);
    w_sc.see(us, "sin");
    mpfr_cos(m.exact, x, MPFR_RNDN);
    const double uc = m.error(c);
    w_sc.see(uc, "cos");
    if (xv == hard_sin.angolo) std::printf("sin at dy -502, range 31738, rule 1: %.3f u^2\n", us / u2);
    if (xv == hard_cos.angolo) std::printf("cos at dy -25173, range 29418, rule 1: %.3f u^2\n", uc / u2);
  }
  mpfr_clear(x);
}

// The part of the arc sine below 1/2 on its own, with its table switches.
TEST(FastPathBounds, ArcSineBelowOneHalf) {
  exact_value m;
  mpfr_t x;
  mpfr_init2(x, 128);
  bound_meter w{"asin below 1/2, alone", fast_bound::asin_small * u2};
  std::vector<double> xs;
  for (int i = 0; i <= 64; ++i) {
    const double mid = (2 * i + 1) / 128.0;  // the switch between table points
    for (const double v : {mid, std::nextafter(mid, 0.0), std::nextafter(mid, 1.0), i / 64.0})
      if (v > 0 && v <= 0.5) xs.push_back(v);
  }
  std::mt19937_64 rng(24);
  std::uniform_real_distribution<double> any(0, 0.5);
  for (int i = 0; i < 100000; ++i) xs.push_back(any(rng));
  for (const double v : xs) {
    if (v == 0) continue;
    mpfr_set_d(x, v, MPFR_RNDN);
    mpfr_asin(m.exact, x, MPFR_RNDN);
    w.see(m.error(dd_asin_small(v)));
  }
  mpfr_clear(x);
}

}  // namespace

namespace {

// The self-test passes in every build the project makes, the one with
// contraction forced on included: a fast path turned off without a sign
// would only be slow, so the tests say it.
TEST(FastPath, SelfTestPasses) {
  EXPECT_TRUE(fast_path_self_test());
  EXPECT_TRUE(fast_path_trusted());
}

// Directions where a build that fuses products into sums certified wrong
// values (ranges 32760 to 32767; dy -16912, range 32767, rule 1 among
// them): here the fast path certifies them, and gives MPFR's offsets at
// every radius.
TEST(FastPath, DirectionsThatContractionBreaks) {
  long checked = 0;
  for (std::int64_t range = 32760; range <= 32767; ++range) {
    for (std::int64_t dy = -16912; dy <= -16900; ++dy) {
      rim_offset fast{};
      if (!wrap_offset_fast(dy, range, 1, 1, &fast)) continue;
      for (std::int64_t r1 = 1; r1 < 2048; ++r1) {
        ASSERT_TRUE(wrap_offset_fast(dy, range, 1, r1, &fast));
        const rim_offset slow = wrap_offset_mpfr(dy, range, 1, r1);
        ASSERT_TRUE(fast.x == slow.x && fast.y == slow.y)
            << "dy " << dy << " range " << range << " r1 " << r1 << ": fast (" << fast.x << ", " << fast.y
            << "), MPFR (" << slow.x << ", " << slow.y << ")";
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100000);
}

}  // namespace
