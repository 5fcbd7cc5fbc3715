// The geometry's first stage: the approximations of each step of
// c_out_of_range in double arithmetic with a little more, and the exact
// checks of the quotient and the quadrant rule, which rim_stages.cc
// certifies with this stage's bounds and leaves to the double-double stage
// (rim_fast.cc) where they cannot decide. The approximations aim at what
// each step needs, not at double-double: the stored angle is a double, so
// the arc sine has only to decide a rounding to 53 bits (after one to 64),
// and the sine and cosine one to 64 bits.
//
// As in rim_fast.cc, every inexact product that feeds a sum is held
// (rim_dd.h), so that no compiler can fuse it into a multiply-add, and the
// arithmetic is the same bit for bit under any contraction setting; the
// pragmas (rim_no_contraction.h) and the self-test stand behind it here
// too.
#include <cmath>
#include <cstdint>

#include "rim_dd.h"
#include "rim_first_tables.h"
#include "rim_internal.h"
#include "rim_no_contraction.h"

namespace {

using first_tables::asin_expansion;
using first_tables::half_pi_50;
using first_tables::sin_cos;

__extension__ typedef __int128 i128;

// The coefficients of asin x = x + x^3 (c1 + c2 x^2 + ... + c5 x^8) + ...,
// c_k = (2k)! / (4^k (k!)^2 (2k + 1)), each rounded to a double.
constexpr double asin_c1 = 1.0 / 6, asin_c2 = 3.0 / 40, asin_c3 = 5.0 / 112, asin_c4 = 35.0 / 1152,
                 asin_c5 = 63.0 / 2816;

}  // namespace

// ------------------------------------------------------------ the quotient

// q = dy / range rounded to 64 bits and then to 53, for 0 < |dy| < range
// below 2^17. The double quotient q0 is the exact value rounded once to 53
// bits (IEEE 754 division); rounding to 64 first changes that only where
// the exact value lies within half a 64-bit ulp (2^-12 ulp) of a 53-bit
// midpoint, half an ulp from q0. For q0 = M 2^E the remainder
// rho = |dy| 2^-E - M range is an exact integer, and |dy| / range - q0 =
// rho 2^E / range; so where 4096 |rho| < 2047 range the exact value lies
// within (1/2 - 2^-12) ulp of q0, and q0 is the answer. At a power of two
// with the exact value below it, the grid is finer; both that and the
// near-midpoint cases are left to the exact division.
bool first_quotient(std::int64_t dy, std::int64_t range, double* q) {
  const std::int64_t n = dy < 0 ? -dy : dy;
  const double q0 = static_cast<double>(n) / static_cast<double>(range);
  std::uint64_t m = 0;
  int e = 0;
  decompose(q0, &m, &e);  // q0 >= 2^-17, so -70 <= e <= -53
  const i128 rho = (static_cast<i128>(n) << -e) - static_cast<i128>(m) * range;
  const i128 size = rho < 0 ? -rho : rho;
  if (4096 * size >= 2047 * static_cast<i128>(range)) return false;
  if (m == std::uint64_t{1} << 52 && rho < 0) return false;
  *q = dy < 0 ? -q0 : q0;
  return true;
}

// -------------------------------------------------------------- the arc sine

// asin a for a double 0 <= a <= 1/2 (1 + 2^-40), within
// first_bound::asin_small relatively.
//
// With i the whole number nearest 64 a and x0 = i / 64, h = a - x0 is exact
// (Sterbenz: x0 / 2 <= a <= 2 x0 for i >= 1) and |h| <= 1/128 (1 + 2^-40).
// For i >= 1, asin a = A0 + A1 h + h^2 (A2 + A3 h + ... + A10 h^8) + R,
// |R| <= first_tables::asin_truncation asin a, with the expansion's
// coefficients from the table (A0, A1 double-doubles within 2^-107, the
// rest doubles within u). A0 + A1.hi h is summed exactly (two_prod,
// two_sum), and the rest, below T = 2^-13.7 asin a in size (the greatest
// of (A2 h^2 + A3 h^3 ...) / asin(x0 + h) over the table, at i = 1 and
// h = -1/128), in doubles: the coefficients' roundings u T, Horner's
// (each step a product and a sum, the terms falling by 2^-6 or more) 2.1u
// T, h^2's u T, the product's u T, the sum of the small parts (A0.lo, the
// low part of A1.hi h and A1.lo h, each below 2u asin a: 3u^2) and the
// last add u T: 6.1u T + 3u^2 + R. With T = 2^-13.7 that is 2^-64.1, and
// R <= 2^-71: first_bound::asin_small = 2^-63.9 (margin kept below).
//
// For i = 0, a < 1/128 (1 + 2^-40): asin a = a + a^3 P(a^2) + R with P
// the first five terms of the series (R below 2^-84.5 a); the correction
// a^3 P is below 2^-16.5 a, with P's coefficients' rounding u, its Horner
// (terms falling by 2^-14) 1.1u, a^2's u, a * a^2's u, the product's u:
// 5.1u 2^-16.5 = 2^-66.2; a + it is summed exactly.
dd first_asin_small(double a) {
  const int i = nearest_index(a * first_tables::asin_steps);  // the product is exact
  if (i == 0) {
    const double z = held(a * a);
    const double p =
        asin_c1 + held(z * (asin_c2 + held(z * (asin_c3 + held(z * (asin_c4 + held(z * asin_c5)))))));
    return fast_two_sum(a, held(held(a * z) * p));
  }
  const first_tables::asin_point& pt = asin_expansion[i];
  const double h = a - held(i * (1.0 / first_tables::asin_steps));  // exact
  double t = pt.tail[first_tables::asin_tail_terms - 1];
  for (int n = first_tables::asin_tail_terms - 2; n >= 0; --n) t = held(t * h) + pt.tail[n];
  const dd p = two_prod(pt.a1.hi, h);
  const dd s = two_sum(pt.a0.hi, p.hi);
  const double small = (pt.a0.lo + p.lo) + held(pt.a1.lo * h);
  return fast_two_sum(s.hi, s.lo + (small + held(held(h * h) * t)));
}

// asin q for a double |q| <= 1, within first_bound::asin relatively.
// first_asin_small for |q| <= 1/2. Above, asin q = pi/2 - 2 asin(y) for
// y = sqrt(w), w = (1 - |q|) / 2 (exact: Sterbenz, and a halving):
//   y0 = RN(sqrt w), and e = (w - y0^2) / (2 y0) with y0^2 exact
//   (two_prod), w - y0^2's high part exact (Sterbenz): y0 + e lies within
//   2^-104 y of y (the correction's rounding 2u |e| <= 2u^2 y, Newton's
//   remainder e^2 / (2 y) <= u^2 y);
//   asin(y0 + e) = asin(y0) + e s + E, s = 1/sqrt(1 - y0^2) by five terms
//   of its series in y0^2 <= 1/4 (within 2^-11.4 of s, and 2^-50 more from
//   the roundings), |E| <= e^2 / 2 ... below 2^-106 y: the product e s is
//   then within 2^-11.3 |e| s <= 2^-11.3 u 1.155 y = 2^-64.1 y;
//   asin(y0) by first_asin_small within first_bound::asin_small;
//   2 (asin y0 + e s) is at most pi/3, so the subtraction from pi/2 (a
//   double-double within 2^-107) at most doubles these errors relative to
//   the result, which is at least pi/6: 2 (2^-63.9 + 2^-64.1 y / asin y)
//   with y / asin y <= 1 gives 2^-62.0, and the final sums add 4u^2.
// So first_bound::asin = 2^-61.9 holds for every q (first_asin_small's
// 2^-63.9 below 1/2). q = 1 gives pi/2 exactly as the table's double-double.
dd first_asin_value(double q) {
  const double a = std::fabs(q);
  dd r{};
  if (a <= 0.5) {
    r = first_asin_small(a);
  } else {
    const double w = held((1 - a) * 0.5);
    if (w == 0) {
      r = first_tables::half_pi_dd;
    } else {
      const double y0 = std::sqrt(w);
      const dd sq = two_prod(y0, y0);
      const double e = ((w - sq.hi) - sq.lo) / (2 * y0);
      const double z = held(y0 * y0);
      const double s = 1 + held(z * (0.5 + held(z * (0.375 + held(z * (0.3125 + held(z * 0.2734375)))))));
      const dd b = first_asin_small(y0);
      const dd d = two_sum(first_tables::half_pi_dd.hi, held(-2 * b.hi));
      r = fast_two_sum(d.hi, d.lo + (first_tables::half_pi_dd.lo - held(2 * (b.lo + held(e * s)))));
    }
  }
  return q < 0 ? neg(r) : r;
}
// The derivations' sums, with u = 2^-53: first_asin_small's two paths,
// and first_asin_value's above 1/2.
constexpr double u1 = 0x1p-53;
static_assert(6.1 * u1 * first_tables::asin_tail_size + 3 * u1 * u1 + first_tables::asin_truncation <=
              first_bound::asin_small);
static_assert(5.1 * u1 * 0x1.6ap-17 <= first_bound::asin_small);  // 2^-16.5
static_assert(2 * (first_bound::asin_small + 0x1.e6p-65) + 4 * u1 * u1 <= first_bound::asin);

// ---------------------------------------------------------- the quadrant rule

// The quadrant rule on the stored arc sine a (a double with |a| <= pi/2):
// the sum of a double constant (pi or 2 pi) and +-a, rounded to 64 bits and
// then to 53. two_sum gives the sum s exactly as s.hi + s.lo, s.hi its
// rounding to 53 bits; rounding to 64 first changes that only where s lies
// within half a 64-bit ulp of a 53-bit midpoint, that is where |s.lo| is
// within 2^-12 ulp of ulp / 2. The sums are positive (at least pi / 2).
// False there, and at a power of two with s.lo < 0, where the grid below
// is finer.
bool first_rule(int rule, double a, double* angolo) {
  if (rule == 3) {
    *angolo = -a;
    return true;
  }
  if (rule != 1 && rule != 2 && rule != 4) {
    *angolo = a;
    return true;
  }
  const dd s = rule == 2 ? two_sum(two_pi_d, -a) : two_sum(pi_d, a);
  bool power_of_two = false;
  const double ulp = grid53(s.hi, &power_of_two);
  if (power_of_two && s.lo < 0) return false;
  if (!(std::fabs(s.lo / ulp) < 0.5 - 0x1p-11)) return false;
  *angolo = s.hi;
  return true;
}

// ------------------------------------------------------- the sine and cosine

// sin x and cos x for a double 0 < x <= 7, the sine within
// first_bound::sine and the cosine within first_bound::cosine, relatively.
//
// The reduction: k = quarter_turns(x), shared with the double-double
// stage (so that |r| <= pi/4 + 2^-50), r = x - k pi/2 with pi/2 =
// half_pi_50[0] + half_pi_50[1] + half_pi_50[2] (within 2^-159.8): the
// first two parts have 50 bits, so k half_pi_50[0] and k half_pi_50[1] are
// exact for k <= 4, each one product, where the double-double stage's
// closer splitting needs two_prod; x - k half_pi_50[0] is exact
// (Sterbenz); its sum with -k half_pi_50[1] is exact (two_sum); the low
// part less RN(k half_pi_50[2]) rounds once (u^2 |r|) and the product once
// (2^-157), and the constant's own error is below 2^-157.8. No double lies
// closer to k pi/2 than measured::reduction_distance (2^-53.9) for k =
// 1..4, so r = rh + rl is within 2^-105.9 + 2^-102.5 < 2^-99.9 of x - k
// pi/2, relatively (first_reduction); for k = 0, r = x exactly.
//
// Then with i the whole number nearest 512 |r| (0..402), S + C the table's
// sin(i/512) and cos(i/512) (each a double-double within 2^-107), and h =
// |r| - i/512 = hh + hl (hh exact by Sterbenz, hl = rl, |h| <= H = 2^-10
// (1 + 2^-40)):
//   sin |r| = S cos h + C sin h = S - S A + C h - C B,
//   cos |r| = C cos h - S sin h = C - C A - S h + S B,
// with A = 1 - cos h = hh^2 / 2 - hh^4 / 24 + hh^6 / 720 + hh hl + ... and
// B = h - sin h = hh^3 / 6 - hh^5 / 120 + hh^7 / 5040 + hh^2 hl / 2 + ...
// (the terms left out below 2^-95 of A and of B). hh^2 = zh + zl exactly
// (two_prod), so A = zh / 2 + Al: zh / 2 exact, Al = zl / 2 + hh hl -
// zh^2 / 24 + ... below 2^-44.5 with an error below 2^-96 (2^-52 of it).
// The large terms S, C h and S zh / 2 (or C, S h and C zh / 2) are summed
// exactly (two_prod, two_sum); what is left is summed in doubles.
//
// The sine. Relative to sin |r| >= 2^-10 (1 - 2^-20) for i >= 1, and to
// |h| for i = 0: S / sin|r| <= 2.0001, C / sin|r| <= 1024.1, C B / sin|r|
// <= H^2 / 6 (1 + 2^-19) = 2^-22.58; so
//   B in doubles (hh zh: u, 1/6 rounded: u, the bracket: u, the product:
//   u, zh's own error: u, the hh^2 hl term's add: u): 6u of 2^-22.58,
//   2^-73.0; C.hi B's rounding u, 2^-75.6;
//   the sum of the small parts (the exact sums' and products' low parts,
//   S.lo, C.lo h, C.hi hl, S.lo zh / 2, S.hi Al: each below 4u, their sum
//   below 12u): 12u^2, and S.hi Al's own rounding, 2^-96;
//   C.lo B and S.lo Al, left out: 2^-75.6 and 2^-96;
//   the two sums with C.hi B (below 2^-22.57): 2u of it, 2^-74.6;
//   the reduction: r cot r <= 1 times 2^-99.9; the tables: 2^-105;
//   the series left out: 2^-95.
// Together 2^-73.0 + 2^-75.6 + 2^-75.6 + 2^-74.6 + ... < 2^-72.2
// (first_bound::sine).
//
// The cosine, relative to cos |r| >= 0.7071: C / cos|r| <= 1.4143, S h and
// S B far below: the only sizeable term left to doubles is S B, below
// 2^-32.5 of cos |r| with 6u (2^-82.9); the rest as for the sine, below
// 2^-90: first_bound::cosine = 2^-82.
//
// Then sin x and cos x follow from k mod 4 by swaps and negations, exact.
// Returns k.
int first_sin_cos_value(double x, dd* sine, dd* cosine) {
  const int k = quarter_turns(x);
  const double kd = k;
  dd r = two_sum(x - held(kd * half_pi_50[0]), -held(kd * half_pi_50[1]));
  r = fast_two_sum(r.hi, r.lo - held(kd * half_pi_50[2]));
  const bool negative = r.hi < 0;
  if (negative) r = neg(r);
  const int i = nearest_index(r.hi * first_tables::sin_steps);         // the product is exact
  const double hh = r.hi - held(i * (1.0 / first_tables::sin_steps));  // exact
  const double hl = r.lo;
  const first_tables::sin_cos_point& pt = sin_cos[i];
  const dd S = pt.sine, C = pt.cosine;

  const dd z = two_prod(hh, hh);
  const double half_z = 0.5 * z.hi;  // exact
  const double al =
      (held(0.5 * z.lo) + held(hh * hl)) - held(z.hi * held(z.hi * (1.0 / 24 - held(z.hi * (1.0 / 720)))));
  const double b = held(held(hh * z.hi) * (1.0 / 6 - held(z.hi * (1.0 / 120 - held(z.hi * (1.0 / 5040)))))) +
                   held(half_z * hl);

  // sin |r| = S.hi + C.hi hh - S.hi zh/2 + (the rest).
  const dd sp = two_prod(C.hi, hh), sa = two_prod(S.hi, half_z);
  const dd s1 = two_sum(S.hi, sp.hi), s2 = two_sum(s1.hi, -sa.hi);
  const double s_small = ((((s1.lo + s2.lo) + (sp.lo - sa.lo)) + S.lo) + held(C.lo * hh)) +
                         ((held(C.hi * hl) - held(S.lo * half_z)) - held(S.hi * al));
  dd sin_r = fast_two_sum(s2.hi, s_small - held(C.hi * b));

  // cos |r| = C.hi - S.hi hh - C.hi zh/2 + (the rest).
  const dd cp = two_prod(S.hi, hh), ca = two_prod(C.hi, half_z);
  const dd c1 = two_sum(C.hi, -cp.hi), c2 = two_sum(c1.hi, -ca.hi);
  const double c_small = ((((c1.lo + c2.lo) - (cp.lo + ca.lo)) + C.lo) - held(S.lo * hh)) -
                         ((held(S.hi * hl) + held(C.lo * half_z)) + held(C.hi * al));
  const dd cos_r = fast_two_sum(c2.hi, c_small + held(S.hi * b));

  if (negative) sin_r = neg(sin_r);
  by_quadrant(k, sin_r, cos_r, sine, cosine);
  return k;
}
// The sine's sum: C B's share (2^-22.58 of the sine) with the 6u of B,
// its product, the left-out C.lo B and the two sums; the small parts; the
// reduction, the tables and the series left out. The cosine's: S B's
// share (2^-32.5) with 6u, and the rest below 2^-90.
constexpr double c_b_share = 0x1.56p-23, first_reduction = 0x1.07p-100;
static_assert(0x1.13p-106 + (0x1p-157 + 0x1.2p-158) / measured::reduction_distance <= first_reduction);
static_assert((6 + 1 + 1 + 2) * u1 * c_b_share + 100 * u1 * u1 + first_reduction + 0x1p-105 + 0x1p-95 <=
              first_bound::sine);
static_assert(6 * u1 * 0x1.6ap-33 + 0x1p-90 <= first_bound::cosine);
