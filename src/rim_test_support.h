// What the geometry's bound tests share (rim_fast_test.cc,
// rim_first_test.cc): the arguments that the tool hands the approximations
// for a (dy, range, rule) triple, each step in MPFR, and random triples.
#ifndef RIMWRAP_RIM_TEST_SUPPORT_H
#define RIMWRAP_RIM_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <random>
// After <cstdint>, so that MPFR declares its intmax_t functions.
#include <mpfr.h>

#include "rim_internal.h"

// q, and the angle after the quadrant rule, of a (dy, range, rule) triple.
struct angles {
  double q, angolo;
};
inline angles triple_angles(long dy, long range, int rule) {
  mpfr_t e, d;
  mpfr_init2(e, 64);
  mpfr_init2(d, 53);
  mpfr_set_si(e, dy, MPFR_RNDN);
  mpfr_div_si(e, e, range, MPFR_RNDN);
  mpfr_set(d, e, MPFR_RNDN);
  const double q = mpfr_get_d(d, MPFR_RNDN);
  mpfr_asin(e, d, MPFR_RNDN);
  mpfr_set(d, e, MPFR_RNDN);
  if (rule == 1 || rule == 4) mpfr_add_d(e, d, pi_d, MPFR_RNDN);
  if (rule == 2) mpfr_d_sub(e, two_pi_d, d, MPFR_RNDN);
  if (rule == 3) mpfr_neg(e, d, MPFR_RNDN);
  mpfr_set(d, e, MPFR_RNDN);
  const double angolo = mpfr_get_d(d, MPFR_RNDN);
  mpfr_clear(e);
  mpfr_clear(d);
  return {q, angolo};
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

#endif  // RIMWRAP_RIM_TEST_SUPPORT_H
