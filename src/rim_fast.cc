// The geometry's double-double stage: the arc sine, sine and cosine to
// about 2^-94 and 2^-99 (each bound derived beside its code), for the
// values the first stage (rim_first.cc) cannot decide, and the exact
// integer steps: the quotient and the quadrant rule where the first
// stage's doubles cannot decide their rounding, and the products with r1.
// rim_stages.cc certifies each value and chooses the stage.
//
// Dekker's product and Veltkamp's split are exact, and the error bounds
// that the certification rests on hold, only when every double operation is
// rounded as written. A fused multiply-add that a compiler forms when it
// contracts a product and a sum would break them; so every inexact product
// that feeds a sum is held (rim_dd.h), here as there, and the arithmetic is
// the same bit for bit under any contraction setting, GCC's and clang's
// -ffp-contract=fast included. Behind that construction stand, as a second
// guard, the pragmas of rim_no_contraction.h, the build's -ffp-contract=off
// and the self-test (rim_self_test.cc): where a compiler evaluates in a
// wider format or rounds otherwise than to nearest (as -ffast-math does),
// it fails, and MPFR decides every step of the run.
#include <bit>
#include <cmath>
#include <cstdint>

#include "rim_dd.h"
#include "rim_fast_tables.h"
#include "rim_first_tables.h"
#include "rim_internal.h"
#include "rim_no_contraction.h"

namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

using first_tables::half_pi_53;
using first_tables::half_pi_dd;

int bit_width(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return static_cast<int>(high != 0 ? 64 + std::bit_width(high)
                                    : std::bit_width(static_cast<std::uint64_t>(v)));
}

// Rounds m * 2^e to at most `bits` significant bits, to nearest even,
// moving the dropped places into e. Rounding up may carry into one more
// bit (m becomes a power of two), which is still the exact rounded value.
void round_to_bits(u128* m, int* e, int bits) {
  const int w = bit_width(*m);
  if (w <= bits) return;
  const int sh = w - bits;
  const u128 rest = *m & ((u128{1} << sh) - 1), half = u128{1} << (sh - 1);
  *m >>= sh;
  *e += sh;
  if (rest > half || (rest == half && (*m & 1) != 0)) ++*m;
}

// The exact value m * 2^e (m > 0, at most 127 bits) rounded to a 64-bit
// significand and that rounded to 53 bits, both to nearest even: an
// extended result stored as a double. m may carry a sticky bit in its
// lowest place when it has at least two bits below the 64 kept.
double round_twice(u128 m, int e, bool negative) {
  round_to_bits(&m, &e, 64);
  round_to_bits(&m, &e, 53);
  const double v = static_cast<double>(static_cast<std::uint64_t>(m)) * pow2(e);
  return negative ? -v : v;
}

// Adds d * 2^s, truncated toward zero to a whole number, to acc.
void add_scaled(i128* acc, double d, int s) {
  if (d == 0) return;
  std::uint64_t m = 0;
  int e = 0;
  decompose(d < 0 ? -d : d, &m, &e);
  e += s;
  u128 v = 0;
  if (e >= 0)
    v = u128{m} << e;
  else if (e > -64)
    v = m >> -e;
  *acc += d < 0 ? -static_cast<i128>(v) : static_cast<i128>(v);
}

}  // namespace

// asin(x) for a double 0 <= x <= 1/2. With x0 = i/64 the nearest multiple
// of 1/64 (x * 64 is exact), asin x = asin x0 + asin y for
// y = sin(asin x - asin x0) = x sqrt(1 - x0^2) - x0 sqrt(1 - x^2), and
// |x - x0| <= 1/128, so |y| <= 1.16/128 < 0.0091. Line by line:
//   c = dd_sqrt(1 - x^2), x^2 exact: 3.01 / 2 + 5.3 = 6.81
//   A = mul_d(cos_x0, x): 12.11 + 3.01 = 15.12, |A| <= 1/2
//   B = mul_d(c, x0): 6.81 + 3.01 = 9.82, |B| <= 1/2
//   y = A - B: absolutely at most (15.12 + 9.82) / 2 + 3.01 * 0.0091
//   = 12.5u^2 (the subtraction cancels, so the error is absolute)
//   asin_sum(y, 10): 159 relative; 12.5u^2 absolute from y (times
//   1 / sqrt(1 - y^2) < 1.0001); ten terms leave out less than 2^-130
//   asin x0 + asin y: asin x0's 226 relative; the add's 3.01.
// For i = 0, y = x exactly and the table's 0 is exact: 159u^2. For i >= 1,
// x >= 1/128, so asin x >= 1/128 and the absolute 12.51u^2 is at most
// 1601.3u^2 of asin x; asin x0 <= 2.0001 asin x (x >= x0 / 2; the ratio
// is greatest at i = 1, x = 1/128: asin(1/64) / asin(1/128) = 2.000061),
// so the table's error is at most 452.1u^2 of asin x; |asin y| <= 1.0001
// asin x, so the series' is at most 159.1u^2. Together with the add:
// 452.1 + 159.1 + 1601.3 + 3.01 = 2215.5u^2 (fast_bound::asin_small).
dd dd_asin_small(double x) {
  const int i = static_cast<int>(held(x * table_steps) + 0.5);  // exact either way
  const double x0 = static_cast<double>(i) / table_steps;
  const dd c = dd_sqrt(add({1, 0}, neg(two_prod(x, x))));
  const dd y = i == 0 ? dd{x, 0} : add(mul_d(points.cos_x0[i], x), neg(mul_d(c, x0)));
  return add(points.asin_x0[i], asin_sum(y, 10));
}
// dd_asin_small's bound: the table, the series, y's absolute error
// (A's and B's halves, the subtraction's add, the left-out terms, times
// 1.0001 and then 128 to make it relative) and the add.
constexpr double asin_small_y_error =
    ((fast_bound::cos_point + dd_bound::mul_d) + (dd_bound::add / 2 + dd_bound::sqrt + dd_bound::mul_d)) / 2 +
    dd_bound::add * 0.0091;
static_assert(2.0001 * fast_bound::asin_point + 1.0001 * fast_bound::asin_series +
                  128 * (asin_small_y_error * 1.0001 + 0.01) + dd_bound::add <=
              fast_bound::asin_small);

// asin(q) for a double |q| <= 1: dd_asin_small for |q| <= 1/2, within
// 2216u^2. Above, asin q = pi/2 - 2 asin(y) with y = sqrt((1 - q) / 2) <=
// 1/2, where 1 - q and the halving are exact (Sterbenz), so:
//   y = dd_sqrt: 5.3 relative, which asin turns into at most 1.103 * 5.3 =
//   5.85 (d ln asin / d ln y <= 1.103 for y <= 1/2);
//   asin(y.hi + y.lo) = asin(y.hi) + y.lo / sqrt(1 - y.hi^2) + R with
//   |y.lo| <= u y.hi and |R| <= y.hi y.lo^2 / (2 (1 - y.hi^2)^1.5), at most
//   0.2u^2 of asin(y.hi); c = sqrt(1 - y.hi^2) in three double operations
//   is within 2u, so y.lo / c comes with 3u of an addend of at most
//   1.155u y.hi: 3.47u^2 of asin(y.hi);
//   dd_asin_small(y.hi): 2216; the add: 3.01
// So 2 asin y (the doubling exact) within 2228.5u^2. pi/2 as two doubles
// is within 2^-109 absolutely, and asin q >= pi/6 where 2 asin y <= pi/3,
// so the subtraction doubles the error of 2 asin y and adds 0.24u^2 and
// the add's 3.01: 4460.3u^2 (fast_bound::asin, about 2^-93.9).
dd dd_asin(double q) {
  const double a = q < 0 ? -q : q;
  dd r{};
  if (a <= 0.5) {
    r = dd_asin_small(a);
  } else {
    const dd y = dd_sqrt({(1 - a) * 0.5, 0});
    const double c = std::sqrt(1 - held(y.hi * y.hi));
    const dd base = dd_asin_small(y.hi);
    r = add(half_pi_dd, neg(mul_d(add(base, {y.lo / c, 0}), 2)));
  }
  return q < 0 ? neg(r) : r;
}
static_assert(2 * (1.103 * dd_bound::sqrt + 0.2 + 3.47 + fast_bound::asin_small + dd_bound::add) + 0.24 +
                  dd_bound::add <=
              fast_bound::asin);

// x - k pi/2 for a double 0 < x <= 7, with k = quarter_turns(x) (shared
// with the first stage; |r| <= pi/4 + 2^-50) and pi/2 as half_pi_53 (p1 +
// p2 + p3, within 2^-163 of pi/2). The first stage's cheaper reduction
// (rim_first.cc) cannot serve here: its 50-bit splitting leaves 2^-156 of
// pi/2 out and its last sum rounds once more, 2^-99.9 of r in all, where
// this stage's sine and cosine need 18.1u^2 = 2^-101.8.
//   k * p1 is exact (two_prod); x - its high part is exact, both lying
//   on the grid of the smaller one's last place and their difference
//   below 1; so r1 = x - k p1 exactly (two_sum);
//   minus two_prod(k, p2), exact: the add's 3.01 of |r| (1 + 2^-50);
//   minus RN(k p3) (k <= 4, |p3| < 2^-109): the product's rounding at
//   most 2^-160 absolutely, the add's 3.01 of |r|;
//   p1 + p2 + p3 lies within 2^-161 of pi/2, so k times it within 2^-159
//   of k pi/2.
// No double lies closer to k pi/2 than measured::reduction_distance for
// k = 1..4, so the absolute 1.5 * 2^-159 is at most 3u^2 of |r| (12u^2 at
// 2^-56): within 6.02 + 12 = 18.02u^2 (fast_bound::reduction). For k = 0,
// r = x exactly.
dd dd_reduce(double x, int* k_out) {
  const int k = quarter_turns(x);
  dd r{x, 0};
  if (k != 0) {
    const double kd = k;
    const dd p1 = two_prod(kd, half_pi_53[0]);
    r = two_sum(x - p1.hi, -p1.lo);
    r = add(r, neg(two_prod(kd, half_pi_53[1])));
    r = add(r, {held(-kd * half_pi_53[2]), 0});
  }
  *k_out = k;
  return r;
}
static_assert(1.5 * 0x1p-159 / measured::reduction_distance <= 12 * 0x1p-106 &&
              2 * dd_bound::add + 12 <= fast_bound::reduction);

// sin and cos of a double 0 < x <= 7: the reduced r (above), then the
// Taylor series for |r| <= pi/4 + 2^-50, t = r^2 <= 0.617, by Horner's
// scheme; each step s_k = c_k - t s_(k+1) subtracts, but loses little:
//   t = mul(r, r): 8.01; the coefficients 1/n!: 121, 1/0! and 1/1! exact;
//   sine, 15 terms: for k >= 1, t c_(k+1) / c_k <= t / 20 <= 0.031, so
//   c_k / s_k <= 1.032 and t s_(k+1) / s_k <= 0.032: rel(s_k) <= 121 *
//   1.032 + 3.01 + 0.032 (rel(s_(k+1)) + 16.02), fixed point 132.7; at
//   k = 0 (c_0 exact) t s_1 / s_0 <= 0.1146: 0.1146 (132.7 + 16.02) + 3.01
//   = 20.06; mul by r: 8.01, 28.06; the terms left out, below 2^-122 of
//   the sum: 0.01;
//   cosine, 16 terms: for k >= 1, t / 12 <= 0.0514: c_k / s_k <= 1.0542,
//   t s_(k+1) / s_k <= 0.0542, fixed point 139; at k = 0 (c_0 exact)
//   t s_1 / s_0 <= 0.446: 0.446 (139 + 16.02) + 3.01 = 72.2; left out,
//   below 2^-125;
//   r's own error 18.02 comes out times r cot r <= 1 in the sine and
//   r tan r <= 0.786 in the cosine.
// So the sine series within 28.07 + 18.02 = 46.1u^2, the cosine series
// within 72.2 + 14.2 = 86.4u^2; the quadrant swaps and negations are
// exact: both results within fast_bound::sin_cos (about 2^-99.5).
void dd_sin_cos(double x, dd* sine, dd* cosine) {
  int k = 0;
  const dd r = dd_reduce(x, &k);
  const dd t = mul(r, r);
  dd s = inv_fact.inv[29];
  dd c = inv_fact.inv[30];
  for (int n = 27; n >= 1; n -= 2) s = add(neg(mul(s, t)), inv_fact.inv[n]);
  for (int n = 28; n >= 0; n -= 2) c = add(neg(mul(c, t)), inv_fact.inv[n]);
  s = mul(s, r);
  by_quadrant(k, s, c, sine, cosine);
}
// The sine's and the cosine's bounds: the fixed points of the Horner steps,
// the step at k = 0, the last mul (the sine only), the terms left out, and
// the reduced argument's error times r cot r or r tan r.
constexpr double sine_steps =
    (fast_bound::inverse_factorial * 1.032 + dd_bound::add + 0.032 * 2 * dd_bound::mul) / (1 - 0.032);
constexpr double cosine_steps =
    (fast_bound::inverse_factorial * 1.0542 + dd_bound::add + 0.0542 * 2 * dd_bound::mul) / (1 - 0.0542);
static_assert(0.1146 * (sine_steps + 2 * dd_bound::mul) + dd_bound::add + dd_bound::mul + 0.01 +
                  fast_bound::reduction <=
              fast_bound::sin_cos);
static_assert(0.446 * (cosine_steps + 2 * dd_bound::mul) + dd_bound::add + 0.786 * fast_bound::reduction <=
              fast_bound::sin_cos);

// r1 * v rounded to 64 bits and truncated toward zero: the product is a
// whole number of at most 80 bits times 2^e, so both steps are exact
// integer operations.
std::int64_t truncated_product(std::int64_t r1, const ext& v) {
  u128 p = u128{static_cast<std::uint64_t>(r1)} * v.m;
  if (p == 0) return 0;
  int e = v.e;
  round_to_bits(&p, &e, 64);
  std::int64_t whole = 0;
  if (e >= 0)
    whole = static_cast<std::int64_t>(p << e);
  else if (e > -128)
    whole = static_cast<std::int64_t>(p >> -e);
  return v.negative ? -whole : whole;
}

// q = dy / range as the quotient of two whole numbers computed to 66 bits
// or more with a sticky bit for the remainder, then rounded to 64 and to
// 53 bits as integers.
double exact_quotient(std::int64_t dy, std::int64_t range) {
  const auto n = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const auto d = static_cast<std::uint64_t>(range);
  if (n == 0) return 0;
  const int k = 67 + static_cast<int>(std::bit_width(d)) - static_cast<int>(std::bit_width(n));
  const u128 num = u128{n} << k;
  u128 quot = num / d;
  if (num % d != 0) quot |= 1;
  return round_twice(quot, -k, dy < 0);
}

// An extended value rounded to 53 bits: a stored double.
double stored(const ext& v) { return round_twice(v.m, v.e, v.negative); }

// The quadrant rule on the stored arc sine a as the sum of a double
// constant and +-a, formed exactly as a 128-bit integer on the 2^-69 grid
// (|a| >= asin(1/range) > 2^-17 for q != 0, so the term's last place is
// on it; a = 0 adds nothing) and rounded to 64 and then 53 bits. Rule 3's
// negation and rule 0 are exact.
double exact_rule(int rule, double a, bool* twice) {
  *twice = false;
  if (rule == 3) return -a;
  if (rule != 1 && rule != 2 && rule != 4) return a;
  const double constant = rule == 2 ? two_pi_d : pi_d;
  const double term = rule == 2 ? -a : a;
  i128 sum = 0;
  add_scaled(&sum, constant, 69);
  add_scaled(&sum, term, 69);
  const double angolo = sum < 0 ? round_twice(static_cast<u128>(-sum), -69, true)
                                : round_twice(static_cast<u128>(sum), -69, false);
  *twice = angolo != constant + term;
  return angolo;
}
