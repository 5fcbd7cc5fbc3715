// The geometry's fast path: every step of c_out_of_range with exact
// integer arithmetic where the step is rational, and double-double
// approximations, certified, where it is not. See wrap_offset_fast.
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "rim_dd.h"
#include "rim_exact.h"

namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// pi / 2 as the sum of three doubles (about 160 bits; checked against MPFR
// by the tests).
constexpr double half_pi_1 = 0x1.921fb54442d18p+0;
constexpr double half_pi_2 = 0x1.1a62633145c07p-54;
constexpr double half_pi_3 = -0x1.f1976b7ed8fbcp-110;
constexpr dd half_pi{half_pi_1, half_pi_2};

// 2^e as a double, for -1022 <= e <= 1023.
double pow2(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52); }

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

// An extended value: (-1)^negative * m * 2^e with a 64-bit significand m.
struct ext {
  std::uint64_t m;
  int e;
  bool negative;
};

// Splits a finite nonzero double into its significand and exponent.
void decompose(double d, std::uint64_t* m, int* e) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  *m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  *e = biased - 1075;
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
// on the finer side is 2^38 units away, far beyond the bound.
bool certify_rn64(dd v, ext* out) {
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

// The coefficients of the arc sine series, asin x = x * sum c_k x^(2k),
// c_k = (2k)! / (4^k (k!)^2 (2k + 1)), each within 2^-100 of its value
// (a chain of at most 3k double-word operations of error 3u^2 each).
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

// 1 / n! for the sine and cosine series.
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

// A double within an ulp or two of sqrt(a), for 1/16 <= a <= 4, by Newton's
// iteration from 1; only for the tables made at compile time, where
// std::sqrt is not available.
constexpr double newton_sqrt(double a) {
  double s = 1;
  for (int i = 0; i < 8; ++i) s = 0.5 * (s + a / s);
  return s;
}

// sqrt(a) for a double-double a >= 0, to about 2^-103 relative: a double
// close to the root (at run time the correctly rounded square root, which
// IEEE 754 requires of every platform) and one Newton correction from the
// residual a - s^2, which two_prod gives exactly.
constexpr dd dd_sqrt(dd a) {
  if (a.hi == 0) return {0, 0};
  const double s = std::is_constant_evaluated() ? newton_sqrt(a.hi) : std::sqrt(a.hi);
  const dd p = two_prod(s, s);
  const double r = ((a.hi - p.hi) - p.lo) + a.lo;
  return fast_two_sum(s, r / (2 * s));
}

// sin(asin(x) / 2) = x / sqrt(2 (1 + sqrt(1 - x^2))), for |x| <= 1/2:
// no cancellation anywhere (1 - x^2 >= 3/4), six operations of at most
// 15u^2 each, so within 2^-99 of its value.
constexpr dd halve_angle(dd x) {
  const dd one{1, 0};
  const dd c = dd_sqrt(add(one, neg(mul(x, x))));
  return div(x, dd_sqrt(mul_d(add(one, c), 2)));
}

// x * sum c_k x^(2k) over the first `terms` coefficients, by Horner's
// scheme. All terms are positive, so its errors add up to at most
// `terms` * 10u^2 of the value.
constexpr dd asin_sum(dd x, int terms) {
  const dd t = mul(x, x);
  dd s = asin_coefficients.c[terms - 1];
  for (int k = terms - 2; k >= 0; --k) s = add(mul(s, t), asin_coefficients.c[k]);
  return mul(s, x);
}

// asin(x) for |x| <= 1/2, for the table below: halved twice, asin x =
// 4 asin(x''), where |x''| <= sin(pi/24) < 0.1306; then the series, whose
// 21 terms leave a remainder below 2^-120 of the sum (each term is at most
// x''^2 < 2^-5.8 of the one before). With the halvings' 2^-98, within
// 2^-96 of its value.
constexpr dd asin_halved(dd x) { return mul_d(asin_sum(halve_angle(halve_angle(x)), asin_terms), 4); }

// asin(i/64) and sqrt(1 - (i/64)^2) for i = 0..32, made at compile time,
// within 2^-96 and 2^-102 of their values.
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

// asin(x) for a double 0 <= x <= 1/2, within 2^-94 of its value. With x0
// the nearest multiple of 1/64, asin x = asin x0 + asin y for
// y = sin(asin x - asin x0) = x sqrt(1 - x0^2) - x0 sqrt(1 - x^2), and
// |y| <= 1.16/128 < 0.0091, so 10 terms of the series leave a remainder
// below 2^-125. y is formed with an absolute error near 2^-104, which is
// below 2^-97 of asin x once x0 > 0 (then asin x >= 1/128); for x0 = 0,
// y = x exactly. The sum asin x0 + asin y cancels at most a factor 3.
dd asin_small(double x) {
  const int i = static_cast<int>(x * table_steps + 0.5);
  const double x0 = static_cast<double>(i) / table_steps;
  const dd c = dd_sqrt(add({1, 0}, neg(two_prod(x, x))));
  const dd y = i == 0 ? dd{x, 0} : add(mul_d(points.cos_x0[i], x), neg(mul_d(c, x0)));
  return add(points.asin_x0[i], asin_sum(y, 10));
}

}  // namespace

// asin(q) for a double |q| <= 1, within 2^-92 of its value: asin_small for
// |q| <= 1/2, and above asin q = pi/2 - 2 asin(y) with y = sqrt((1 - q) / 2)
// <= 1/2, where 1 - q is exact (Sterbenz) and y is good to 2^-103. The
// result is at least pi/6 and 2 asin y at most pi/3, so the subtraction at
// most doubles the relative error.
dd dd_asin(double q) {
  const double a = q < 0 ? -q : q;
  dd r{};
  if (a <= 0.5) {
    r = asin_small(a);
  } else {
    const dd y = dd_sqrt({(1 - a) * 0.5, 0});
    // asin(y.hi + y.lo) = asin(y.hi) + y.lo / sqrt(1 - y.hi^2) + O(y.lo^2),
    // with |y.lo| <= 2^-54 y.hi: the second-order term is below 2^-108 y.
    const double c = std::sqrt(1 - y.hi * y.hi);
    const dd base = asin_small(y.hi);
    r = add(half_pi, neg(mul_d(add(base, {y.lo / c, 0}), 2)));
  }
  return q < 0 ? neg(r) : r;
}

// sin and cos of a double 0 < |x| <= 7, each within 2^-90 of its value.
// Reduction: x - k pi/2 with pi/2 to 160 bits; k * pi_1 is exact
// (two_prod) and x - its high part exact by Sterbenz's lemma, so the
// reduced r is known to 2^-157 absolutely plus 2^-103 relatively. No double
// below 7 lies closer to a multiple of pi/2 than 2^-62 (the nearest are
// pi_d and pi_d/2 themselves, about 2^-53 away; the continued fraction of
// 2/pi bounds all others), so the relative error of r stays below 2^-94.
// Then the Taylor series of sin and cos for |r| <= pi/4 + 2^-50: 15 terms
// leave remainders below 2^-110; the alternating sums lose at most a factor
// cosh(pi/4)/cos(pi/4) < 2 to cancellation.
void dd_sin_cos(double x, dd* sine, dd* cosine) {
  const double kf = x * 0.6366197723675814 + (x < 0 ? -0.5 : 0.5);
  const int k = static_cast<int>(kf);  // toward zero: nearest multiple
  dd r{x, 0};
  if (k != 0) {
    const double kd = k;
    const dd p1 = two_prod(kd, half_pi_1);
    r = two_sum(x - p1.hi, -p1.lo);
    r = add(r, neg(two_prod(kd, half_pi_2)));
    r = add(r, {-kd * half_pi_3, 0});
  }
  const dd t = mul(r, r);
  dd s = inv_fact.inv[29];
  dd c = inv_fact.inv[30];
  for (int n = 27; n >= 1; n -= 2) s = add(neg(mul(s, t)), inv_fact.inv[n]);
  for (int n = 28; n >= 0; n -= 2) c = add(neg(mul(c, t)), inv_fact.inv[n]);
  s = mul(s, r);
  const int quadrant = ((k % 4) + 4) % 4;
  switch (quadrant) {
    case 0:
      *sine = s;
      *cosine = c;
      break;
    case 1:
      *sine = c;
      *cosine = neg(s);
      break;
    case 2:
      *sine = neg(s);
      *cosine = neg(c);
      break;
    default:
      *sine = neg(c);
      *cosine = s;
      break;
  }
}

// The steps of c_out_of_range, exactly:
//  - q = dy / range: the quotient of two whole numbers, computed to 66 bits
//    or more with a sticky bit for the remainder, then rounded to 64 and to
//    53 bits as integers;
//  - angolo = asin(q): the double-double approximation, certified by
//    certify_rn64 (error below 2^-92, claimed 2^-80), then rounded to 53;
//  - the quadrant rules: the sum of two doubles is a whole multiple of
//    2^-69 (|angolo| >= asin(1/range) > 2^-17), so it is formed exactly as
//    a 128-bit integer and rounded to 64 and then 53 bits;
//  - sin and cos of the double angolo: double-double, certified (error
//    below 2^-90, claimed 2^-80);
//  - r1 times the 64-bit sine or cosine: an exact integer product rounded
//    to 64 bits and truncated toward zero, as integers.
// So every result is the correctly rounded one as soon as the two
// certifications succeed; where either cannot, the answer is false and
// wrap_offset_mpfr decides.
bool wrap_offset_fast(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1, rim_offset* out) {
  // q = dy / range.
  const auto n = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const auto d = static_cast<std::uint64_t>(range);
  double q = 0;
  if (n == d) {
    q = dy < 0 ? -1.0 : 1.0;
  } else if (n != 0) {
    const int k = 67 + static_cast<int>(std::bit_width(d)) - static_cast<int>(std::bit_width(n));
    const u128 num = u128{n} << k;
    u128 quot = num / d;
    if (num % d != 0) quot |= 1;
    q = round_twice(quot, -k, dy < 0);
  }

  // angolo = asin(q), stored.
  double angolo = 0;
  if (q != 0) {
    ext a{};
    if (!certify_rn64(dd_asin(q), &a)) return false;
    angolo = round_twice(a.m, a.e, a.negative);
  }

  // The quadrant rule, from a double constant and the stored angolo.
  if (rule == 3) {
    angolo = -angolo;
  } else if (rule == 1 || rule == 2 || rule == 4) {
    const double constant = rule == 2 ? two_pi : pi;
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
  }

  // The products with the sine and the cosine.
  if (angolo == 0) {
    *out = {r1, 0};  // sin 0 = 0, cos 0 = 1, exactly
    return true;
  }
  dd sine{}, cosine{};
  dd_sin_cos(angolo, &sine, &cosine);
  ext s{}, c{};
  if (!certify_rn64(sine, &s) || !certify_rn64(cosine, &c)) return false;
  *out = {truncated_product(r1, c), truncated_product(r1, s)};
  return true;
}
