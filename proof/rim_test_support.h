// What the geometry's bound tests share (src/rim_fast_test.cc,
// src/rim_first_test.cc, proof/rim_reference_test.cc): the arguments that
// the tool hands the approximations for a (dy, range, rule) triple, by the
// MPFR steps (rim_mpfr.h), random triples, and the meter of an
// approximation's relative error against its bound.
#ifndef RIMWRAP_RIM_TEST_SUPPORT_H
#define RIMWRAP_RIM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "rim_internal.h"
#include "rim_mpfr.h"

// q, and the angle after the quadrant rule, of a (dy, range, rule) triple.
struct angles {
  double q, angolo;
};
inline angles triple_angles(long dy, long range, int rule) {
  mpfr_steps m;
  mpfr_steps_init(&m);
  mpfr_step_quotient(&m, dy, range);
  mpfr_step_asin(&m);
  mpfr_step_rule(&m, rule);
  return {mpfr_get_d(m.q, MPFR_RNDN), mpfr_get_d(m.angolo, MPFR_RNDN)};
}

// The angles of a random triple of the whole domain (ranges up to 92,680,
// differences up to 65,535), with the i-th of a run's rules alternating
// between the two that the sign of dy allows.
inline angles random_angles(std::mt19937_64& rng, int i) {
  std::uniform_int_distribution<long> range(2, 92680);
  const long r = range(rng);
  const long dy = std::uniform_int_distribution<long>(-std::min(r, 65535L), std::min(r, 65535L))(rng);
  return triple_angles(dy, r, dy < 0 ? 1 + 2 * (i % 2) : 2 + 2 * (i % 2));
}

// An exact value in MPFR at `bits` (128 unless a case cancels more), and
// the relative error of a double-double against it.
struct exact_value {
  mpfr_t exact, v;
  explicit exact_value(mpfr_prec_t bits = 128) {
    mpfr_inits2(bits, exact, v, static_cast<mpfr_ptr>(nullptr));
  }
  ~exact_value() { mpfr_clears(exact, v, static_cast<mpfr_ptr>(nullptr)); }
  exact_value(const exact_value&) = delete;
  exact_value& operator=(const exact_value&) = delete;

  // a as an MPFR value: exact, 128 bits hold both parts.
  static void set_dd(mpfr_t to, dd a) {
    mpfr_set_d(to, a.hi, MPFR_RNDN);
    mpfr_add_d(to, to, a.lo, MPFR_RNDN);
  }
  // |a - exact| / |exact|, with `exact` set.
  double error(dd a) {
    set_dd(v, a);
    mpfr_sub(v, v, exact, MPFR_RNDN);
    if (mpfr_zero_p(v)) return 0;
    mpfr_div(v, v, exact, MPFR_RNDN);
    return std::fabs(mpfr_get_d(v, MPFR_RNDN));
  }
};

// The largest relative error of one approximation, kept against its bound
// (relative too) and printed with the margin left at the end.
struct bound_meter {
  const char* what;
  double bound;
  double max = 0;
  void see(double error, const char* detail = "") {
    max = std::max(max, error);
    // MPFR's own 128-bit rounding adds at most 2^-128 to a measurement.
    EXPECT_LE(error, bound + 0x1p-126) << what << " " << detail;
  }
  ~bound_meter() {
    if (max > 0)
      std::printf("%-40s largest 2^%.2f, bound 2^%.2f: margin %.2f bits\n", what, std::log2(max),
                  std::log2(bound), std::log2(bound / max));
    else
      std::printf("%-40s exact on every case, bound 2^%.2f\n", what, std::log2(bound));
  }
};

#endif  // RIMWRAP_RIM_TEST_SUPPORT_H
