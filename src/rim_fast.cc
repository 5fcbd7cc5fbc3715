// The geometry's fast path: every step of c_out_of_range with exact
// integer arithmetic where the step is rational, and certified
// approximations where it is not: the first stage's (rim_first.cc) where
// they decide, and the double-double ones here where they do not. See
// wrap_offset_fast.
//
// Dekker's product and Veltkamp's split are exact, and the error bounds
// that the certification rests on hold, only when every double operation is
// rounded as written. A fused multiply-add that a compiler forms when it
// contracts a product and a sum would break them; so every inexact product
// that feeds a sum is held (rim_dd.h), here as there, and the arithmetic is
// the same bit for bit under any contraction setting, GCC's and clang's
// -ffp-contract=fast included. Behind that construction stand, as a second
// guard, the pragmas of rim_no_contraction.h, the build's -ffp-contract=off
// and the self-test at the end of this file: where a compiler evaluates in
// a wider format or rounds otherwise than to nearest (as -ffast-math
// does), it fails, and MPFR decides every step of the run.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "rim_dd.h"
#include "rim_internal.h"
#include "rim_no_contraction.h"

namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// pi / 2 as the sum of three doubles (about 160 bits; checked against MPFR
// by the tests).
constexpr double half_pi_1 = 0x1.921fb54442d18p+0;
constexpr double half_pi_2 = 0x1.1a62633145c07p-54;
constexpr double half_pi_3 = -0x1.f1976b7ed8fbcp-110;
constexpr dd half_pi{half_pi_1, half_pi_2};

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

// Certified rounding to 64 bits. `v` approximates a nonzero real number x
// with |v - x| <= 2^-80 |x|. The 64-bit value nearest x is the one nearest
// v, unless a midpoint between two neighbours of the 64-bit grid lies
// within that distance of v; then the approximation cannot decide, and the
// answer is false.
//
// v is scaled so that its leading bit is 2^103 and summed into a 128-bit
// integer M (error below 2 units from dropping bits of lo). The error bound
// is then below (M >> 80) + 1 units, so 3 + (M >> 80) units of distance
// between the discarded bits and the half-way point decide the rounding.
// Near a power of two the grid changes spacing, but the nearest midpoint
// on the finer side is 2^38 units away, far beyond the bound. `room` takes
// the least, over the calls, of how many bits the distance has beyond the
// margin: how close the values came to a rounding they could not decide.
bool certify_rn64(dd v, ext* out, int* room) {
  if (v.hi == 0) return false;
  const bool negative = v.hi < 0;
  if (negative) v = neg(v);
  std::uint64_t m = 0;
  int e = 0;
  decompose(v.hi, &m, &e);
  const int scale = 103 - (e + 52);  // v.hi's leading bit to 2^103
  i128 acc = 0;
  add_scaled(&acc, v.hi, scale);
  add_scaled(&acc, v.lo, scale);
  const auto big = static_cast<u128>(acc);
  const int sh = bit_width(big) - 64;
  if (sh < 30) return false;
  const u128 rest = big & ((u128{1} << sh) - 1), half = u128{1} << (sh - 1);
  const u128 margin = (big >> 80) + 3;
  const u128 distance = rest > half ? rest - half : half - rest;
  if (distance <= margin) return false;
  *room = std::min(*room, bit_width(distance) - bit_width(margin));
  u128 top = big >> sh;
  int exp = sh - scale;
  if (rest > half) ++top;
  if (top >> 64 != 0) {
    top >>= 1;
    ++exp;
  }
  *out = {static_cast<std::uint64_t>(top), exp, negative};
  return true;
}

// The approximations. Each bound is a relative error in units of u^2 =
// 2^-106, from the operation bounds of rim_dd.h; its figure stands once,
// in fast_bound (rim_internal.h), and a static_assert after each
// derivation checks that its sum stays within that figure. The tests
// measure each against MPFR.

// The coefficients of the arc sine series, asin x = x * sum c_k x^(2k),
// c_k = (2k)! / (4^k (k!)^2 (2k + 1)). a_k = a_(k-1) (2k - 1) / (2k) is one
// mul_d and one div_d by exact small integers, so rel(a_k) <= k (3.01 +
// 4.01)u^2 = 7.02k u^2, and c_k one more div_d: rel(c_k) <= (7.02k +
// 4.01)u^2, at most 144.5u^2 for k <= 20 (fast_bound::asin_coefficient;
// about 2^-98.8). c_0 = 1 is exact.
constexpr int asin_terms = 21;
struct asin_table {
  dd c[asin_terms];
};
constexpr asin_table make_asin_table() {
  asin_table t{};
  dd a{1, 0};  // (2k)! / (4^k (k!)^2)
  for (int k = 0; k < asin_terms; ++k) {
    if (k > 0) a = div_d(mul_d(a, 2.0 * k - 1), 2.0 * k);
    t.c[k] = div_d(a, 2.0 * k + 1);
  }
  return t;
}
constexpr asin_table asin_coefficients = make_asin_table();
static_assert((dd_bound::mul_d + dd_bound::div_d) * (asin_terms - 1) + dd_bound::div_d <=
              fast_bound::asin_coefficient);

// 1 / n! for the sine and cosine series: n div_d by exact integers, so
// rel <= 4.01n u^2, at most 120.3u^2 for n <= 30
// (fast_bound::inverse_factorial). 1/0! and 1/1! are exact.
constexpr int fact_terms = 32;
struct fact_table {
  dd inv[fact_terms];
};
constexpr fact_table make_fact_table() {
  fact_table t{};
  dd f{1, 0};
  for (int n = 0; n < fact_terms; ++n) {
    if (n > 0) f = div_d(f, n);
    t.inv[n] = f;
  }
  return t;
}
constexpr fact_table inv_fact = make_fact_table();
static_assert(dd_bound::div_d * 30 <= fast_bound::inverse_factorial);

// sin(asin(x) / 2) = x / sqrt(2 (1 + sqrt(1 - x^2))), for |x| <= 1/2, at
// compile time (so with the compile-time square root). Line by line, for
// an exact x:
//   mul(x, x)                    8.01
//   1 - x^2 (>= 3/4): x^2's error shrinks by x^2 / (1 - x^2) <= 1/3:
//                                8.01 / 3 + 3.01 = 5.68
//   c = dd_sqrt: 5.68 / 2 + 10.6 = 13.44
//   1 + c (c <= 1, both positive): 13.44 / 2 + 3.01 = 9.73
//   times 2                      exact
//   dd_sqrt: 9.73 / 2 + 10.6 = 15.47
//   div(x, that): 15.47 + 15.01 = 30.48
// No cancellation anywhere. An input error a of x comes out at most
// 1.08 a: d ln h / d ln x = 1 + x^2 / (2 c (1 + c)) <= 1.077 for |x| <= 1/2.
constexpr dd halve_angle(dd x) {
  const dd one{1, 0};
  const dd c = dd_sqrt(add(one, neg(mul(x, x))));
  return div(x, dd_sqrt(mul_d(add(one, c), 2)));
}

// x * sum c_k x^(2k) over the first `terms` coefficients, by Horner's
// scheme, for an exact x with |x| <= 0.1306; every term has the sign of x.
// t = mul(x, x) has 8.01u^2. Each step s_k = c_k + t s_(k+1) adds two
// positive values: its error is rel(c_k) (<= 145u^2) on c_k, rel(s_(k+1))
// + 8.01 (t) + 8.01 (the mul) on t s_(k+1), and 3.01 (the add). The part
// t s_(k+1) / s_k is at most t / (1 - t) <= 0.0174 (the c_k decrease), so
// rel(s_k) <= 145 + 3.01 + 0.0174 (rel(s_(k+1)) + 16.02), whose fixed
// point bounds every step: 150.92u^2. The last mul(s, x): 8.01 more,
// 158.93u^2, within 159u^2
// (fast_bound::asin_series) for the sum as computed; the terms left out
// are bounded where it is called.
constexpr dd asin_sum(dd x, int terms) {
  const dd t = mul(x, x);
  dd s = asin_coefficients.c[terms - 1];
  for (int k = terms - 2; k >= 0; --k) s = add(mul(s, t), asin_coefficients.c[k]);
  return mul(s, x);
}
static_assert((fast_bound::asin_coefficient + dd_bound::add + 0.0174 * 2 * dd_bound::mul) / (1 - 0.0174) +
                  dd_bound::mul <=
              fast_bound::asin_series);

// asin(x) for |x| <= 1/2, for the table below: halved twice, asin x =
// 4 asin(x2), where x2 = sin(asin(x) / 4), |x2| <= sin(pi/24) < 0.1306:
//   x1 = halve_angle(x)          30.48
//   x2 = halve_angle(x1): 1.08 * 30.48 + 30.48 = 63.4
//   asin_sum(x2, 21): 159, and the error of x2 times d ln asin / d ln x
//   <= 1 + x2^2 / 3 <= 1.0058: 63.8; the 21 terms leave out less than
//   c_21 x2^42 / (1 - x2^2) < 2^-123 of the sum: 0.01
//   times 4                      exact
// So within 222.8u^2 (fast_bound::asin_point).
constexpr dd asin_halved(dd x) { return mul_d(asin_sum(halve_angle(halve_angle(x)), asin_terms), 4); }
// halve_angle's bound, line by line as above, and asin_halved's.
constexpr double halve_angle_bound =
    (((dd_bound::mul / 3 + dd_bound::add) / 2 + dd_bound::sqrt_compile_time) / 2 + dd_bound::add) / 2 +
    dd_bound::sqrt_compile_time + dd_bound::div;
static_assert(fast_bound::asin_series + 1.0058 * (1.08 * halve_angle_bound + halve_angle_bound) + 0.01 <=
              fast_bound::asin_point);

// asin(i/64) and sqrt(1 - (i/64)^2) for i = 0..32, made at compile time:
// the first within fast_bound::asin_point; the second an exact square
// (two_prod), add 3.01, dd_sqrt 3.01 / 2 + 10.6: 12.11u^2
// (fast_bound::cos_point).
constexpr int table_steps = 64;
struct point_table {
  dd asin_x0[table_steps / 2 + 1], cos_x0[table_steps / 2 + 1];
};
constexpr point_table make_point_table() {
  point_table t{};
  for (int i = 0; i <= table_steps / 2; ++i) {
    const double x0 = static_cast<double>(i) / table_steps;
    t.asin_x0[i] = i == 0 ? dd{0, 0} : asin_halved({x0, 0});
    t.cos_x0[i] = dd_sqrt(add({1, 0}, neg(two_prod(x0, x0))));
  }
  return t;
}
constexpr point_table points = make_point_table();
static_assert(dd_bound::add / 2 + dd_bound::sqrt_compile_time <= fast_bound::cos_point);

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
    r = add(half_pi, neg(mul_d(add(base, {y.lo / c, 0}), 2)));
  }
  return q < 0 ? neg(r) : r;
}
static_assert(2 * (1.103 * dd_bound::sqrt + 0.2 + 3.47 + fast_bound::asin_small + dd_bound::add) + 0.24 +
                  dd_bound::add <=
              fast_bound::asin);

// x - k pi/2 for a double 0 < |x| <= 7, with k the nearest whole number to
// x * 2/pi (up to the roundings of kf, which leave |r| <= pi/4 + 2^-50):
//   k * pi_1 is exact (two_prod); x - its high part is exact, both lying
//   on the grid of the smaller one's last place and their difference
//   below 1; so r1 = x - k pi_1 exactly (two_sum);
//   minus two_prod(k, pi_2), exact: the add's 3.01 of |r| (1 + 2^-50);
//   minus RN(k pi_3) (|k| <= 4, |pi_3| < 2^-109): the product's rounding
//   at most 2^-160 absolutely, the add's 3.01 of |r|;
//   pi_1 + pi_2 + pi_3 lies within 2^-161 of pi/2, so k times it within
//   2^-159 of k pi/2.
// No double lies closer to k pi/2 than 2^-56 for k = 1..4 (the tests
// measure the nearest ones), so the absolute 1.5 * 2^-159 is at most
// 12u^2 of |r|: within 6.02 + 12 = 18.02u^2 (fast_bound::reduction).
// For k = 0, r = x exactly.
dd dd_reduce(double x, int* k_out) {
  const double kf = held(x * two_over_pi) + (x < 0 ? -0.5 : 0.5);
  const int k = static_cast<int>(kf);  // toward zero: nearest multiple
  dd r{x, 0};
  if (k != 0) {
    const double kd = k;
    const dd p1 = two_prod(kd, half_pi_1);
    r = two_sum(x - p1.hi, -p1.lo);
    r = add(r, neg(two_prod(kd, half_pi_2)));
    r = add(r, {held(-kd * half_pi_3), 0});
  }
  *k_out = k;
  return r;
}
static_assert(2 * dd_bound::add + 12 <= fast_bound::reduction);

// sin and cos of a double 0 < |x| <= 7: the reduced r (above), then the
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

const double fast_half_pi[3] = {half_pi_1, half_pi_2, half_pi_3};

dd fast_probe_asin_coefficient(int k) { return asin_coefficients.c[k]; }
dd fast_probe_inverse_factorial(int n) { return inv_fact.inv[n]; }
dd fast_probe_asin_point(int i) { return points.asin_x0[i]; }
dd fast_probe_cos_point(int i) { return points.cos_x0[i]; }
dd fast_probe_asin_series(dd x, int terms) { return asin_sum(x, terms); }
dd fast_probe_sqrt(dd a) { return dd_sqrt(a); }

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

// q = dy / range: from the double quotient where the first stage decides
// it, and otherwise as the quotient of two whole numbers computed to 66
// bits or more with a sticky bit for the remainder, then rounded to 64 and
// to 53 bits as integers. Then angolo = asin(q): the first stage's, or the
// double-double arc sine certified by certify_rn64 and rounded to 53 bits.
// False where neither stage can certify the arc sine.
bool fast_quotient(std::int64_t dy, std::int64_t range, fast_steps* st) {
  // q = dy / range.
  const auto n = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const auto d = static_cast<std::uint64_t>(range);
  st->q = 0;
  st->rule_rounded_twice = false;
  if (n == d) {
    st->q = dy < 0 ? -1.0 : 1.0;
  } else if (n != 0 && !first_quotient(dy, range, &st->q)) {
    const int k = 67 + static_cast<int>(std::bit_width(d)) - static_cast<int>(std::bit_width(n));
    const u128 num = u128{n} << k;
    u128 quot = num / d;
    if (num % d != 0) quot |= 1;
    st->q = round_twice(quot, -k, dy < 0);
  }

  // angolo = asin(q), stored.
  st->room = 128;
  st->first_slack = 0x1p1000;
  st->asin = {0, 0, false};
  st->asin_angolo = 0;
  st->asin_stage = 0;
  if (st->q == 0) return true;
  if (first_asin(st->q, &st->asin_angolo, &st->first_slack)) {
    st->asin_stage = 1;
    return true;
  }
  st->asin_stage = 2;
  if (!certify_rn64(dd_asin(st->q), &st->asin, &st->room)) return false;
  st->asin_angolo = round_twice(st->asin.m, st->asin.e, st->asin.negative);
  return true;
}

// The quadrant rule on the stored arc sine: the first stage's two_sum
// where it decides, and otherwise as a sum of two doubles formed exactly on
// the 2^-69 grid and rounded to 64 and then 53 bits. Then the sine and
// cosine: the first stage's, or the double-double ones, certified. False
// where neither stage can certify them.
bool fast_rule(int rule, fast_steps* st) {
  // The quadrant rule, from a double constant and the stored angolo.
  double angolo = st->asin_angolo;
  if (!first_rule(rule, angolo, &angolo)) {
    const double constant = rule == 2 ? two_pi_d : pi_d;
    const double term = rule == 2 ? -angolo : angolo;
    if (term != 0) {
      std::uint64_t m = 0;
      int e = 0;
      decompose(term < 0 ? -term : term, &m, &e);
      if (e < -69) return false;  // not reached: |angolo| > 2^-17
    }
    i128 sum = 0;
    add_scaled(&sum, constant, 69);
    add_scaled(&sum, term, 69);
    angolo = sum < 0 ? round_twice(static_cast<u128>(-sum), -69, true)
                     : round_twice(static_cast<u128>(sum), -69, false);
    st->rule_rounded_twice = angolo != constant + term;
  }
  st->angolo = angolo;

  // The sine and the cosine.
  st->sin_cos_stage = 0;
  if (angolo == 0) {
    st->sine = {0, 0, false};  // sin 0 = 0, cos 0 = 1, exactly
    st->cosine = {std::uint64_t{1} << 63, -63, false};
    return true;
  }
  st->sin_cos_stage = 1;
  if (first_sin_cos(angolo, &st->sine, &st->cosine, &st->first_slack)) return true;
  st->sin_cos_stage = 2;
  dd sine{}, cosine{};
  dd_sin_cos(angolo, &sine, &cosine);
  return certify_rn64(sine, &st->sine, &st->room) && certify_rn64(cosine, &st->cosine, &st->room);
}

// The steps of c_out_of_range, exactly, each decided by the first stage
// (rim_first.cc) where its bound can, and by the double-double one here
// where not:
//  - q = dy / range: the double quotient, where its remainder shows that
//    rounding to 64 bits first cannot change it; otherwise the quotient of
//    two whole numbers, computed to 66 bits or more with a sticky bit for
//    the remainder, then rounded to 64 and to 53 bits as integers;
//  - angolo = asin(q): the first stage's arc sine, certified for the
//    rounding to 64 and then 53 bits (error below first_bound::asin, about
//    2^-61.9); otherwise the double-double one, certified by certify_rn64
//    (error below fast_bound::asin, under 2^-93.8, claimed 2^-80), then
//    rounded to 53;
//  - the quadrant rules: the exact sum of two doubles (two_sum), where its
//    low part shows that rounding to 64 bits first cannot change the
//    double; otherwise, as the sum is a whole multiple of 2^-69 (|angolo|
//    >= asin(1/range) > 2^-17), formed exactly as a 128-bit integer and
//    rounded to 64 and then 53 bits;
//  - sin and cos of the double angolo: the first stage's (errors below
//    first_bound::sine and first_bound::cosine, about 2^-72.2 and 2^-82),
//    certified for the rounding to 64 bits; otherwise double-double,
//    certified (error below fast_bound::sin_cos, under 2^-99.5, claimed
//    2^-80);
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

namespace {

// The self-test of the double-double steps, run once at the first use of
// the fast path. Each case is an operation whose exact result is known and
// which contraction (a fused Dekker product or split), evaluation in a
// wider format, or a rounding mode other than to nearest even would
// change.
bool dd_steps_pass() {
  // volatile, so that the compiler cannot fold them at compile time, where
  // its own arithmetic would stand in for the machine's.
  volatile double one = 1, up = 0x1.8p-53, tie = 0x1p-53, a = 1 + 0x1p-27 + 0x1p-52;
  // 1 + 1.5 * 2^-53 lies above the midpoint of 1 and 1 + 2^-52; 1 + 2^-53 on
  // it, which goes to the even 1. Toward zero, down or up would differ.
  const dd s1 = two_sum(one, up), s2 = two_sum(-one, -up), s3 = two_sum(one, tie);
  const bool sums = s1.hi == 1 + 0x1p-52 && s1.lo == -0x1p-54 && s2.hi == -1 - 0x1p-52 && s2.lo == 0x1p-54 &&
                    s3.hi == 1 && s3.lo == 0x1p-53;
  // (1 + 2^-27 + 2^-52)^2 = (1 + 2^-26 + 2^-51) + (2^-54 + 2^-78 + 2^-104):
  // the first part is the rounded product, the second its exact error.
  const dd p = two_prod(a, a);
  const bool product = p.hi == 1 + 0x1p-26 + 0x1p-51 && p.lo == 0x1p-54 + 0x1p-78 + 0x1p-104;
  // Veltkamp's halves of a: t = (2^27 + 1) a rounds to 2^27 + 2 + 2^-25,
  // t - a to 2^27 + 1 + 2^-25, so the high half is 1 and the low one
  // 2^-27 + 2^-52. Fused, t - a is exact and the halves come out a and 0.
  const dd h = split(a);
  const bool halves = h.hi == 1 && h.lo == 0x1p-27 + 0x1p-52;
  return sums && product && halves;
}

// The whole approximations of both stages on a few arguments, bit for bit: every double
// operation on their paths is rounded on its own by IEEE 754, so these are
// the results of every correct build on every platform (the tests check
// them against MPFR within the bounds). A compiler that fuses any product
// into a sum on these paths changes the last bits of some of them.
struct asin_check {
  double q;
  dd asin;
};
struct sin_cos_check {
  double x;
  dd sine, cosine;
};
constexpr asin_check asin_checks[] = {
    {0x1.1b374d05845dbp-1, {0x1.2c1b9df34aea3p-1, -0x1.c3b2c0f2f4f84p-56}},
    {0x1.5p-3, {0x1.5186a00ade974p-3, 0x1.4d5f66b2b5c3cp-59}},
    {-0x1.fffffffffffffp-1, {-0x1.921fb50442d18p+0, -0x1.1a6263269b15cp-54}},
};
constexpr sin_cos_check sin_cos_checks[] = {
    {0x1p+0, {0x1.aed548f090ceep-1, 0x1.06374f484e28p-59}, {0x1.14a280fb5068cp-1, -0x1.b71edcc9344bcp-55}},
    {0x1.4p+1,
     {0x1.326af0dcfcab1p-1, -0x1.fd42734161658p-55},
     {-0x1.9a2f7ef858b7dp-1, -0x1.587cfaa17e973p-56}},
    {0x1.f6b2619f36532p+1,
     {-0x1.6a284a3e04fbp-1, 0x1.916e62d042407p-55},
     {-0x1.69eb80049f067p-1, -0x1.b45b34d39c8p-60}},
    {0x1.6p+2, {-0x1.693c94e0ab057p-1, 0x1.49447d34a5e8bp-56}, {0x1.6ad6c3c07d448p-1, 0x1.598876a8e32f8p-57}},
};

// The first stage's approximations (rim_first.cc), the same way: each
// path of the arc sine (a table point, the series below 1/128, the
// half-angle above 1/2) and of the sine and cosine.
constexpr asin_check first_asin_checks[] = {
    {0x1.1b374d05845dbp-1, {0x1.2c1b9df34aea3p-1, -0x1.c3950433c297p-56}},
    {0x1.5p-3, {0x1.5186a00ade974p-3, 0x1.4d6p-59}},
    {-0x1.fffffffffffffp-1, {-0x1.921fb50442d18p+0, -0x1.1a6263269b15cp-54}},
    {0x1.8p-9, {0x1.80002400091cdp-9, -0x1.31p-68}},
};
constexpr sin_cos_check first_sin_cos_checks[] = {
    {0x1p+0, {0x1.aed548f090ceep-1, 0x1.06374f48p-59}, {0x1.14a280fb5068cp-1, -0x1.b71edcc98p-55}},
    {0x1.4p+1, {0x1.326af0dcfcab1p-1, -0x1.fd42734p-55}, {-0x1.9a2f7ef858b7dp-1, -0x1.587cfa9cp-56}},
    {0x1.f6b2619f36532p+1,
     {-0x1.6a284a3e04fbp-1, 0x1.916e62d0428p-55},
     {-0x1.69eb80049f067p-1, -0x1.b45b34d3ap-60}},
    {0x1.6p+2, {-0x1.693c94e0ab057p-1, 0x1.49447d34a5ecp-56}, {0x1.6ad6c3c07d448p-1, 0x1.598876a8e334p-57}},
    {0x1.8p-11, {0x1.7ffffdc00001p-11, 0x1.99999p-66}, {0x1.fffff7000006cp-1, -0x1.0333332p-72}},
};

bool same(dd a, dd b) { return a.hi == b.hi && a.lo == b.lo; }

// Each approximation on its checks: `asin` and `sin_cos` are the
// functions of one stage.
template <typename Asin, typename SinCos, std::size_t A, std::size_t S>
bool stage_passes(Asin asin, SinCos sin_cos, const asin_check (&as)[A], const sin_cos_check (&scs)[S]) {
  for (const asin_check& c : as) {
    volatile double q = c.q;  // computed at run time, not folded
    if (!same(asin(q), c.asin)) return false;
  }
  for (const sin_cos_check& c : scs) {
    volatile double x = c.x;
    dd s{}, co{};
    sin_cos(x, &s, &co);
    if (!same(s, c.sine) || !same(co, c.cosine)) return false;
  }
  return true;
}

bool approximations_pass() {
  return stage_passes(dd_asin, dd_sin_cos, asin_checks, sin_cos_checks) &&
         stage_passes(first_asin_value, first_sin_cos_value, first_asin_checks, first_sin_cos_checks);
}

}  // namespace

bool fast_path_self_test() { return dd_steps_pass() && approximations_pass(); }

bool fast_path_trusted() {
  static const bool trusted = fast_path_self_test();
  return trusted;
}
