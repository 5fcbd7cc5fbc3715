// Which stage answers each step of c_out_of_range's fast path, and how its
// answer is certified: the first stage (rim_first.cc) where its bound
// decides the rounding, the double-double one (rim_fast.cc) where not, and
// MPFR (rim.cc) where neither can. Ziv's strategy: cheap where the bound
// decides, which is nearly always, and the slower stage only where it does
// not. The certified roundings here are the same for both stages; each
// stage gives its approximation and the margin its bound proves.
//
// As in the stages' files, every inexact product that feeds a sum is held
// (rim_dd.h), and the pragmas and the self-test stand behind it.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rim_dd.h"
#include "rim_internal.h"
#include "rim_no_contraction.h"

namespace {

// What a rounding rounds, for its meter: the margin it takes, the function
// and the argument.
struct rounding_of {
  margin which;
  function of;
  double argument;
};

// Keeps what a rounding saw in the meter's slot for its margin: its
// distance from the boundary and the error margin it had to exceed (in
// units of `unit`, made absolute), `toward`, the side of the boundary
// (+1 above the value, -1 below), and on a certified value the least
// slack `ratio` (first stage) or room (second).
void see(stage_meter* meter, const rounding_of& what, dd value, double unit, double distance,
         double margin_units, double toward, double ratio, bool certified) {
  if (meter == nullptr) return;
  meter->seen[static_cast<int>(what.which)] = {
      true, certified, what.of, what.argument, value, distance * unit, margin_units * unit, toward};
  if (!certified) return;
  if (what.which < margin::second_asin)
    meter->first_slack = std::min(meter->first_slack, ratio);
  else
    meter->room = std::min(meter->room, std::ilogb(distance) - std::ilogb(margin_units));
}

// Certified rounding to a 64-bit significand, for both stages. `v` is
// normalised (|v.lo| <= ulp(v.hi) / 2) and lies within rel |x| of a
// nonzero real x. The 64-bit grid at v.hi has 2^11 points to each 53-bit
// ulp, so t = v.lo / (ulp / 2^11) is exact and v = v.hi + t units; the
// nearest 64-bit value is v.hi + k units for k the whole number nearest t,
// unless t lies within the error bound of a half, measured in the same
// units: below rel (m 2^11 + 2^11) for v.hi = m ulp. Then the 64-bit
// significand is m 2^11 + k, from 2^63 to 2^64 - 2^10. Just below a power
// of two (v.hi = 2^52 ulp, v.lo < 0) the grid is twice as fine: the units
// are halved, v.hi is 2^64 of them, and the significand 2^64 + k (k < 0)
// with the exponent one lower, or v.hi itself for k = 0. That case is
// common: the cosine of an angle within 2^-50 of a multiple of pi, the
// sine of one near an odd multiple of pi/2.
bool round_64(dd v, double rel, const rounding_of& what, ext* out, stage_meter* meter) {
  if (v.hi == 0) return false;
  const bool negative = v.hi < 0;
  if (negative) v = neg(v);
  bool power_of_two = false;
  double unit = grid53(v.hi, &power_of_two) * 0x1p-11;
  const bool below = power_of_two && v.lo < 0;
  if (below) unit *= 0.5;
  const double t = v.lo / unit;  // exact, |t| <= 2^11
  const double whole = std::trunc(t);
  const double frac = t - whole;  // exact
  const double distance = std::fabs(0.5 - std::fabs(frac));
  const double margin_units = held(rel * (v.hi / unit + 0x1p11)) * (1 + 0x1p-40);
  const bool certified = distance > margin_units;
  if (meter != nullptr) {
    const double up = (std::fabs(frac) < 0.5) == (frac >= 0) ? 1 : -1;  // for |v|
    see(meter, what, negative ? neg(v) : v, unit, distance, margin_units, negative ? -up : up,
        distance / margin_units, certified);
  }
  if (!certified) return false;
  auto k = static_cast<std::int64_t>(whole);
  if (std::fabs(frac) > 0.5) k += frac > 0 ? 1 : -1;
  std::uint64_t m = 0;
  int e = 0;
  decompose(v.hi, &m, &e);
  if (below && k < 0)
    *out = {std::uint64_t{0} - static_cast<std::uint64_t>(-k), e - 12, negative};  // 2^64 + k
  else
    *out = {(m << 11) + static_cast<std::uint64_t>(k), e - 11, negative};
  return true;
}

// Certified rounding to a 64-bit significand and then to 53 bits, for the
// first stage's arc sine: rounding to 64 bits first is not certified on
// its own, since only the stored double matters and a 64-bit midpoint
// lies within reach 2^11 times as often. `v` as above. Rounding x to 64
// bits and that to 53 changes the 53-bit result only at a 64-bit midpoint
// next to a 53-bit midpoint; the nearest 53-bit midpoints to v lie ulp / 2
// from v.hi. So where v's distance from them, ulp / 2 - |v.lo|, exceeds
// rel |x| plus half a 64-bit ulp (ulp / 2^12), every x within reach rounds
// to v.hi. In units of the ulp, v.lo / ulp is exact and rel |x| < rel
// (m + 1) for v.hi = m ulp. A power of two with v.lo < 0 has the finer
// grid below; that rare case is left to the next stage.
bool round_53_twice(dd v, double rel, const rounding_of& what, double* out, stage_meter* meter) {
  const bool negative = v.hi < 0;
  if (negative) v = neg(v);
  bool power_of_two = false;
  const double ulp = grid53(v.hi, &power_of_two);
  if (power_of_two && v.lo < 0) return false;
  const double t = std::fabs(v.lo / ulp);  // exact: a power of two
  const double margin_units = held(rel * (v.hi / ulp + 1) * (1 + 0x1p-40)) + 0x1p-12;
  const double distance = 0.5 - t;  // exact for t >= 1/4, and far enough for t < 1/4
  const bool certified = distance > margin_units;
  if (meter != nullptr) {
    // The meter takes the error's part of the margin and the distance from
    // the band of half a 64-bit ulp about the midpoint: the exact value
    // past that band would round wrongly.
    const double up = v.lo >= 0 ? 1 : -1;  // the nearest midpoint, for |v|
    see(meter, what, negative ? neg(v) : v, ulp, distance - 0x1p-12, margin_units - 0x1p-12,
        negative ? -up : up, distance / margin_units, certified);
  }
  if (!certified) return false;
  *out = negative ? -v.hi : v.hi;
  return true;
}

// The sine and cosine of a double 0 < angolo <= 7 by the first stage, each
// rounded to 64 bits. After a swap the sine of x is the cosine of r, so
// each result is certified with the bound of the function of r it came
// from.
bool first_sin_cos(double angolo, ext* sine, ext* cosine, stage_meter* meter) {
  dd s{}, c{};
  const bool swapped = (first_sin_cos_value(angolo, &s, &c) & 1) != 0;
  const double sine_bound = swapped ? first_bound::cosine : first_bound::sine;
  const double cosine_bound = swapped ? first_bound::sine : first_bound::cosine;
  const margin sine_margin = swapped ? margin::first_cosine : margin::first_sine;
  const margin cosine_margin = swapped ? margin::first_sine : margin::first_cosine;
  return round_64(s, sine_bound, {sine_margin, function::sin, angolo}, sine, meter) &&
         round_64(c, cosine_bound, {cosine_margin, function::cos, angolo}, cosine, meter);
}

// The same by the double-double stage, with its certified margin.
bool second_sin_cos(double angolo, ext* sine, ext* cosine, stage_meter* meter) {
  dd s{}, c{};
  dd_sin_cos(angolo, &s, &c);
  return round_64(s, fast_bound::certified, {margin::second_sine, function::sin, angolo}, sine, meter) &&
         round_64(c, fast_bound::certified, {margin::second_cosine, function::cos, angolo}, cosine, meter);
}

}  // namespace

// q = dy / range: the first stage's double quotient where its remainder
// decides, otherwise the exact quotient. Then angolo = asin(q): the first
// stage's arc sine, certified for the rounding to 64 and then 53 bits
// with first_bound::asin; otherwise the double-double one, certified to
// 64 bits with fast_bound::certified and rounded to 53.
bool fast_quotient(std::int64_t dy, std::int64_t range, fast_steps* st, stage_meter* meter) {
  const std::int64_t n = dy < 0 ? -dy : dy;
  st->q = 0;
  if (n == range)
    st->q = dy < 0 ? -1.0 : 1.0;
  else if (n != 0 && !first_quotient(dy, range, &st->q))
    st->q = exact_quotient(dy, range);

  st->asin = {0, 0, false};
  st->asin_angolo = 0;
  st->asin_stage = stage::none;
  if (st->q == 0) return true;
  st->asin_stage = stage::first;
  if (round_53_twice(first_asin_value(st->q), first_bound::asin, {margin::first_asin, function::asin, st->q},
                     &st->asin_angolo, meter))
    return true;
  st->asin_stage = stage::second;
  if (!round_64(dd_asin(st->q), fast_bound::certified, {margin::second_asin, function::asin, st->q},
                &st->asin, meter))
    return false;
  st->asin_angolo = stored(st->asin);
  return true;
}

// The quadrant rule on the stored arc sine: the first stage's two_sum
// where it decides, the exact sum otherwise. Then the sine and cosine:
// the first stage's, or the double-double ones. False where neither stage
// can certify them.
bool fast_rule(int rule, fast_steps* st, stage_meter* meter) {
  double angolo = st->asin_angolo;
  bool twice = false;
  if (!first_rule(rule, angolo, &angolo)) angolo = exact_rule(rule, st->asin_angolo, &twice);
  if (meter != nullptr) meter->rule_rounded_twice = twice;
  st->angolo = angolo;

  st->sin_cos_stage = stage::none;
  if (angolo == 0) {
    st->sine = {0, 0, false};  // sin 0 = 0, cos 0 = 1, exactly
    st->cosine = {std::uint64_t{1} << 63, -63, false};
    return true;
  }
  st->sin_cos_stage = stage::first;
  if (first_sin_cos(angolo, &st->sine, &st->cosine, meter)) return true;
  st->sin_cos_stage = stage::second;
  return second_sin_cos(angolo, &st->sine, &st->cosine, meter);
}

// The steps of c_out_of_range, exactly, each decided by the first stage
// where its bound can, and by the double-double one where not:
//  - q = dy / range: the double quotient, where its remainder shows that
//    rounding to 64 bits first cannot change it; otherwise the quotient of
//    two whole numbers, computed to 66 bits or more with a sticky bit for
//    the remainder, then rounded to 64 and to 53 bits as integers;
//  - angolo = asin(q): the first stage's arc sine, certified for the
//    rounding to 64 and then 53 bits (error below first_bound::asin, about
//    2^-61.9); otherwise the double-double one (error below
//    fast_bound::asin, under 2^-93.8), certified with the margin
//    fast_bound::certified (2^-80), then rounded to 53;
//  - the quadrant rules: the exact sum of two doubles (two_sum), where its
//    low part shows that rounding to 64 bits first cannot change the
//    double; otherwise, as the sum is a whole multiple of 2^-69 (|angolo|
//    >= asin(1/range) > 2^-17), formed exactly as a 128-bit integer and
//    rounded to 64 and then 53 bits;
//  - sin and cos of the double angolo: the first stage's (errors below
//    first_bound::sine and first_bound::cosine, about 2^-72.2 and 2^-82),
//    certified for the rounding to 64 bits; otherwise double-double
//    (error below fast_bound::sin_cos, under 2^-99.5), certified with
//    fast_bound::certified;
//  - r1 times the 64-bit sine or cosine: an exact integer product rounded
//    to 64 bits and truncated toward zero, as integers.
// So every result is the correctly rounded one as soon as the
// certifications succeed; where one cannot, the answer is false and
// wrap_offset_mpfr decides. Nothing here depends on the size of dy and
// range beyond |dy| <= range < 2^17 (the quotient's dividend of at most
// 84 bits, the 2^-69 grid of the rules), so positions far apart, with
// ranges up to 92,680, take the same steps under the same certificate.
bool wrap_offset_fast(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1, rim_offset* out) {
  if (!fast_path_trusted()) return false;
  fast_steps st{};
  if (!fast_quotient(dy, range, &st) || !fast_rule(rule, &st)) return false;
  *out = {truncated_product(r1, st.cosine), truncated_product(r1, st.sine)};
  return true;
}
