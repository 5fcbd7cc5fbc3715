#include "rim.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "rim_internal.h"
// After <cstdint>, so that MPFR declares its intmax_t functions.
#include <mpfr.h>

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

// Every step with MPFR's correct rounding: an extended result is a 64-bit
// variable set with round to nearest even, a stored double is a 53-bit
// variable set from it (the second rounding). dy, range and r1 are whole
// numbers below 2^53, so converting them to double is exact. The numbers
// live on the stack; nothing is allocated.
rim_offset wrap_offset_mpfr(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1) {
  MPFR_DECL_INIT(ext, 64);
  MPFR_DECL_INIT(ext2, 64);
  MPFR_DECL_INIT(angolo, 53);

  mpfr_set_d(ext, static_cast<double>(dy), MPFR_RNDN);
  mpfr_div_d(ext, ext, static_cast<double>(range), MPFR_RNDN);
  mpfr_set(angolo, ext, MPFR_RNDN);  // q
  mpfr_asin(ext, angolo, MPFR_RNDN);
  mpfr_set(angolo, ext, MPFR_RNDN);

  if (rule == 1 || rule == 4) {
    mpfr_add_d(ext, angolo, pi_d, MPFR_RNDN);
    mpfr_set(angolo, ext, MPFR_RNDN);
  } else if (rule == 2) {
    mpfr_d_sub(ext, two_pi_d, angolo, MPFR_RNDN);
    mpfr_set(angolo, ext, MPFR_RNDN);
  } else if (rule == 3) {
    mpfr_neg(angolo, angolo, MPFR_RNDN);
  }

  mpfr_sin_cos(ext, ext2, angolo, MPFR_RNDN);
  mpfr_mul_d(ext, ext, static_cast<double>(r1), MPFR_RNDN);
  mpfr_mul_d(ext2, ext2, static_cast<double>(r1), MPFR_RNDN);
  return {static_cast<std::int64_t>(mpfr_get_sj(ext2, MPFR_RNDZ)),
          static_cast<std::int64_t>(mpfr_get_sj(ext, MPFR_RNDZ))};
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
