#include "rim.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "rim_internal.h"
#include "rim_mpfr.h"

namespace {

// Saturates into the 16-bit range.
std::int16_t to_i16(std::int64_t v) {
  if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  if (v < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(v);
}

}  // namespace

std::int64_t isqrt(std::int64_t s) {
  auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(s)));
  while (r > 0 && r * r > s) --r;
  while ((r + 1) * (r + 1) <= s) ++r;
  return r;
}

std::int64_t truncated_distance(const coord& start, std::int16_t x, std::int16_t y) {
  const std::int64_t dx = x - std::int64_t{start.x};
  const std::int64_t dy = y - std::int64_t{start.y};
  return isqrt(dx * dx + dy * dy);
}

int quadrant_rule(std::int64_t dx, std::int64_t dy) {
  if (dx >= 0 && dy < 0) return 1;
  if (dx <= 0 && dy > 0) return 2;
  if (dx < 0 && dy <= 0) return 3;
  if (dx > 0 && dy >= 0) return 4;
  return 0;
}

void mpfr_steps_init(mpfr_steps* m) {
  mpfr_ptr wide[] = {m->q64, m->asin64, m->rule64, m->sine, m->cosine, m->product};
  mpfr_ptr stored[] = {m->q, m->asin_angolo, m->angolo};
  for (int i = 0; i < 6; ++i) mpfr_custom_init_set(wide[i], MPFR_ZERO_KIND, 0, 64, m->space64[i]);
  for (int i = 0; i < 3; ++i) mpfr_custom_init_set(stored[i], MPFR_ZERO_KIND, 0, 53, m->space53[i]);
}

// dy and range are whole numbers below 2^53, so converting them to double
// is exact.
void mpfr_step_quotient(mpfr_steps* m, std::int64_t dy, std::int64_t range) {
  mpfr_set_d(m->q64, static_cast<double>(dy), MPFR_RNDN);
  mpfr_div_d(m->q64, m->q64, static_cast<double>(range), MPFR_RNDN);
  mpfr_set(m->q, m->q64, MPFR_RNDN);
}

void mpfr_step_asin(mpfr_steps* m) {
  mpfr_asin(m->asin64, m->q, MPFR_RNDN);
  mpfr_set(m->asin_angolo, m->asin64, MPFR_RNDN);
}

// Rules 1 and 4 add the angle to pi, rule 2 subtracts it from 2 pi, each
// extended and then stored; rule 3's negation is exact.
void mpfr_step_rule(mpfr_steps* m, int rule) {
  if (rule == 1 || rule == 4) {
    mpfr_add_d(m->rule64, m->asin_angolo, pi_d, MPFR_RNDN);
    mpfr_set(m->angolo, m->rule64, MPFR_RNDN);
  } else if (rule == 2) {
    mpfr_d_sub(m->rule64, two_pi_d, m->asin_angolo, MPFR_RNDN);
    mpfr_set(m->angolo, m->rule64, MPFR_RNDN);
  } else if (rule == 3) {
    mpfr_neg(m->angolo, m->asin_angolo, MPFR_RNDN);
  } else {
    mpfr_set(m->angolo, m->asin_angolo, MPFR_RNDN);
  }
}

void mpfr_step_sin_cos(mpfr_steps* m) { mpfr_sin_cos(m->sine, m->cosine, m->angolo, MPFR_RNDN); }

// Each product extended, then truncated toward zero (r1 is exact as a
// double).
rim_offset mpfr_step_products(mpfr_steps* m, std::int64_t r1) {
  mpfr_mul_d(m->product, m->cosine, static_cast<double>(r1), MPFR_RNDN);
  const auto x = static_cast<std::int64_t>(mpfr_get_sj(m->product, MPFR_RNDZ));
  mpfr_mul_d(m->product, m->sine, static_cast<double>(r1), MPFR_RNDN);
  return {x, static_cast<std::int64_t>(mpfr_get_sj(m->product, MPFR_RNDZ))};
}

// The steps in their order, on the stack.
rim_offset wrap_offset_mpfr(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1) {
  mpfr_steps m;
  mpfr_steps_init(&m);
  mpfr_step_quotient(&m, dy, range);
  mpfr_step_asin(&m);
  mpfr_step_rule(&m, rule);
  mpfr_step_sin_cos(&m);
  return mpfr_step_products(&m, r1);
}

// The steps, in the formats that decide the last unit:
//  - the differences, their squares and the truncated distance `range` are
//    exact whole numbers (wider than 16 bits, so that no input overflows);
//  - q = dy / range is divided in extended precision and rounded to double;
//  - `angolo` = asin(q) in extended precision, rounded to double, then turned
//    into the direction of the wrapped position by the quadrant rules, each
//    formed in extended precision and rounded to double again;
//  - r1 * sin and r1 * cos are extended products truncated toward zero
//    directly, never rounded to double first.
// "Extended" means the exact value rounded to a 64-bit significand, to
// nearest even, whatever the platform's long double and C library are.
// The quadrant rules compare the coordinates, never the angle.
std::int16_t c_out_of_range(const coord* start, std::int16_t x, std::int16_t y, newcoord* fin) {
  const std::int64_t x0 = start->x;
  const std::int64_t y0 = start->y;
  const std::int64_t r1 = start->r1;
  if (r1 < 0) return 0;

  const std::int64_t range = truncated_distance(*start, x, y);
  if (r1 >= range) return 0;

  // The fast path where it certifies every rounding, MPFR where not.
  const std::int64_t dy = y - y0;
  const int rule = quadrant_rule(x - x0, dy);
  rim_offset off{};
  if (!wrap_offset_fast(dy, range, rule, r1, &off)) off = wrap_offset_mpfr(dy, range, rule, r1);
  fin->y = to_i16(off.y + y0);
  fin->x = to_i16(off.x + x0);
  return 1;
}
