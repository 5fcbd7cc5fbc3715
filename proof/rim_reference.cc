/*
 * Recomputes the rim test step by step, working at 256 bits and rounding wherever the modelled
 * arithmetic rounds. The calls build on each other: the quotient gives a stored angle, the rule
 * turns it into a sine and cosine, and the offsets scale these by a radius. Each stage keeps its
 * result in the direction, so one quotient serves several rules and one rule many radii; wide and
 * wide2 are scratch that every stage overwrites.
 */
#include "rim_reference.h"

namespace {

constexpr mpfr_prec_t wide_bits = 256;
constexpr mpfr_prec_t extended = 64;
constexpr mpfr_prec_t dbl = 53;

std::int64_t saturate(std::int64_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// Rounds a 256-bit value to an extended result: a 64-bit significand.
void to_extended(mpfr_t ext, const mpfr_t wide) {
  mpfr_set_prec(ext, extended);
  mpfr_set(ext, wide, MPFR_RNDN);
}

// Rounds a 256-bit value first to 64 bits and then that to a double, as an
// extended result that is stored.
void to_stored_double(mpfr_t d, const mpfr_t wide) {
  mpfr_t ext;
  mpfr_init2(ext, extended);
  // The two roundings can differ from one: 1 + 2^-53 + 2^-80 becomes 1 + 2^-53 at 64 bits, then
  // ties to 1, where direct rounding to 53 bits gives 1 + 2^-52.
  mpfr_set(ext, wide, MPFR_RNDN);
  mpfr_set(d, ext, MPFR_RNDN);
  mpfr_clear(ext);
}

}  // namespace

void reference_init(reference_direction& d) {
  mpfr_init2(d.wide, wide_bits);
  mpfr_init2(d.wide2, wide_bits);
  mpfr_init2(d.asin_angolo, dbl);
  mpfr_init2(d.angolo, dbl);
  mpfr_init2(d.sine, extended);
  mpfr_init2(d.cosine, extended);
  mpfr_init2(d.product, extended);
}

void reference_clear(reference_direction& d) {
  mpfr_clear(d.wide);
  mpfr_clear(d.wide2);
  mpfr_clear(d.asin_angolo);
  mpfr_clear(d.angolo);
  mpfr_clear(d.sine);
  mpfr_clear(d.cosine);
  mpfr_clear(d.product);
}

void reference_set_quotient(reference_direction& d, std::int64_t dy, std::int64_t range) {
  mpfr_set_sj(d.wide, dy, MPFR_RNDN);
  mpfr_set_sj(d.wide2, range, MPFR_RNDN);
  mpfr_div(d.wide, d.wide, d.wide2, MPFR_RNDN);
  mpfr_t q;
  mpfr_init2(q, dbl);
  to_stored_double(q, d.wide);
  mpfr_asin(d.wide, q, MPFR_RNDN);
  to_stored_double(d.asin_angolo, d.wide);
  mpfr_clear(q);
}

void reference_set_rule(reference_direction& d, int rule) {
  mpfr_t pi, two_pi;
  mpfr_init2(pi, dbl);
  mpfr_init2(two_pi, dbl);
  // Pi enters as a double, not at 256 bits, so its own rounding error is part of the result.
  mpfr_set_str(pi, "3.141592653589793", 10, MPFR_RNDN);
  mpfr_set_str(two_pi, "6.283185307179586", 10, MPFR_RNDN);
  switch (rule) {
    case 1:
    case 4:
      mpfr_add(d.wide, pi, d.asin_angolo, MPFR_RNDN);
      to_stored_double(d.angolo, d.wide);
      break;
    case 2:
      mpfr_sub(d.wide, two_pi, d.asin_angolo, MPFR_RNDN);
      to_stored_double(d.angolo, d.wide);
      break;
    case 3:
      mpfr_neg(d.angolo, d.asin_angolo, MPFR_RNDN);
      break;
    default:
      mpfr_set(d.angolo, d.asin_angolo, MPFR_RNDN);
  }
  mpfr_clear(pi);
  mpfr_clear(two_pi);
  mpfr_sin_cos(d.wide, d.wide2, d.angolo, MPFR_RNDN);
  to_extended(d.sine, d.wide);
  to_extended(d.cosine, d.wide2);
}

reference_offset reference_offsets(reference_direction& d, std::int64_t r1) {
  mpfr_set_sj(d.wide2, r1, MPFR_RNDN);
  mpfr_mul(d.wide, d.wide2, d.cosine, MPFR_RNDN);
  // Rounding to 64 bits before truncating matters: a product less than 2^-55 below 1000 becomes
  // 1000 here, and would otherwise truncate to 999.
  mpfr_set(d.product, d.wide, MPFR_RNDN);
  const std::int64_t x = mpfr_get_sj(d.product, MPFR_RNDZ);
  mpfr_mul(d.wide, d.wide2, d.sine, MPFR_RNDN);
  mpfr_set(d.product, d.wide, MPFR_RNDN);
  const std::int64_t y = mpfr_get_sj(d.product, MPFR_RNDZ);
  return {x, y};
}

int reference_out_of_range(const coord& start, std::int16_t x, std::int16_t y, newcoord& fin) {
  const std::int64_t x0 = start.x, y0 = start.y, r1 = start.r1;
  if (r1 < 0) return 0;
  const std::int64_t dx = x - x0, dy = y - y0;

  reference_direction d;
  reference_init(d);
  // The truncated distance: the square root of the exact sum, toward zero.
  mpfr_set_sj(d.wide, dx * dx + dy * dy, MPFR_RNDN);
  // With radius 1000 and dx = 1000, dy = 44 gives 1000.97, cut to 1000 and not beyond the rim; dy
  // = 45 gives 1001 and is.
  mpfr_sqrt(d.wide, d.wide, MPFR_RNDZ);
  const std::int64_t range = mpfr_get_sj(d.wide, MPFR_RNDZ);
  int answer = 0;
  // As r1 is not negative, range is at least 1 here, so the quotient never divides by zero and one
  // of the four rules applies.
  if (r1 < range) {
    reference_set_quotient(d, dy, range);
    // The rules as the coordinates decide them, tried in their order.
    int rule = 0;
    if (x >= x0 && y < y0)
      rule = 1;
    else if (x <= x0 && y > y0)
      rule = 2;
    else if (x < x0 && y <= y0)
      rule = 3;
    else if (x > x0 && y >= y0)
      rule = 4;
    reference_set_rule(d, rule);
    const reference_offset off = reference_offsets(d, r1);
    // Clamped before narrowing, so a sum of 33000 is stored as 32767 and does not turn negative.
    fin.y = static_cast<std::int16_t>(saturate(off.y + y0));
    fin.x = static_cast<std::int16_t>(saturate(off.x + x0));
    answer = 1;
  }
  reference_clear(d);
  return answer;
}
