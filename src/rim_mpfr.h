// The steps of the wrap in MPFR, each correctly rounded: the one sequence
// that the product's fallback (wrap_offset_mpfr), the tests and the
// whole-domain search all take, step by step, so that each can look at
// what a step gave. An extended result is a 64-bit variable rounded to
// nearest even, a stored double a 53-bit variable set from it (the second
// rounding). The variables' limbs live in the struct, so nothing is
// allocated. (The 256-bit reference, proof/rim_reference.h, is another
// evaluation on purpose.)
#ifndef RIMWRAP_RIM_MPFR_H
#define RIMWRAP_RIM_MPFR_H

#include <cstdint>
// After <cstdint>, so that MPFR declares its intmax_t functions.
#include <mpfr.h>

#include "rim_internal.h"

struct mpfr_steps {
  static constexpr int limbs64 = (64 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  static constexpr int limbs53 = (53 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  // The extended values: the quotient, the arc sine, the sum of the
  // quadrant rule, the sine, the cosine and a product.
  mpfr_t q64, asin64, rule64, sine, cosine, product;
  // The stored doubles: q, asin(q) and angolo after the rule.
  mpfr_t q, asin_angolo, angolo;
  mp_limb_t space64[6][limbs64], space53[3][limbs53];
};

// Sets up the variables (no clearing is needed).
void mpfr_steps_init(mpfr_steps* m);
// q = dy / range, for range > 0 and |dy| <= range below 2^53.
void mpfr_step_quotient(mpfr_steps* m, std::int64_t dy, std::int64_t range);
// asin64 and asin_angolo from q.
void mpfr_step_asin(mpfr_steps* m);
// angolo: the quadrant rule (1 to 4; 0 leaves the angle) on asin_angolo.
void mpfr_step_rule(mpfr_steps* m, int rule);
// The extended sine and cosine of angolo.
void mpfr_step_sin_cos(mpfr_steps* m);
// The truncated offsets r1 * cosine and r1 * sine, for 0 <= r1 < 2^53.
rim_offset mpfr_step_products(mpfr_steps* m, std::int64_t r1);

#endif  // RIMWRAP_RIM_MPFR_H
