// The geometry's internal header: what rim.cc, its fast path (rim_fast.cc),
// the tests, the whole-domain search and the benchmark share behind
// c_out_of_range (rim.h). The wrapped offsets are evaluated step by step
// with every rounding correct, by MPFR or by the certified fast path, and
// the fast path's steps are open here so that each certified value can be
// checked against MPFR on its own.
#ifndef RIMWRAP_RIM_INTERNAL_H
#define RIMWRAP_RIM_INTERNAL_H

#include <cstdint>

#include "rim_dd.h"

// The double nearest to pi, and exactly twice it: the constants of the
// quadrant rules.
inline constexpr double pi_d = 3.141592653589793;
inline constexpr double two_pi_d = 6.283185307179586;
static_assert(two_pi_d == 2 * pi_d);
// The double nearest to 2 / pi, for both stages' multiple of pi / 2 in
// their argument reductions (its rounding and the product's widen the
// reduced |r| <= pi/4 by at most 2^-50, which their bounds allow for).
inline constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// The offsets of the wrapped position from the rim's centre, truncated
// toward zero (not yet held to 16 bits).
struct rim_offset {
  std::int64_t x, y;
};

// The quadrant rule (1 to 4) that applies to a position at (dx, dy) from the
// centre, by the signs of dx and dy; 0 for the centre itself.
int quadrant_rule(std::int64_t dx, std::int64_t dy);

// The offsets for dy, the truncated distance `range` (> 0, >= |dy|), the
// quadrant rule and the radius r1 (>= 0), every step in MPFR at 64 bits
// (and 53 where a double is stored). Always right; a few microseconds.
rim_offset wrap_offset_mpfr(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1);

// The same offsets from exact integer arithmetic and certified
// approximations of the arc sine, sine and cosine: a first stage in
// doubles with a little more (rim_first.cc), and double-double ones where
// it cannot decide (rim_fast.cc; each rule and bound beside its code).
// Returns false, leaving
// `out` alone, where a certification fails or the fast path's self-test
// failed in this run; whether it does depends on dy, range and the rule
// only, never on r1.
bool wrap_offset_fast(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1, rim_offset* out);

// An extended value: (-1)^negative * m * 2^e with a 64-bit significand m
// (m = 0 for zero).
struct ext {
  std::uint64_t m;
  int e;
  bool negative;
};

// The certified values of the fast path's steps for one direction:
// q = dy / range stored as a double; asin(q) stored as the double
// `asin_angolo`, and as an extended value where the double-double stage
// decided it; `angolo` after the quadrant rule; the extended sine and
// cosine of `angolo`. Which stage decided the arc sine and which the sine
// and cosine (1 the first, 2 the double-double one, 0 where none was
// needed: q = 0 or angolo = 0). `room`, the least number of bits by which
// a double-double value's distance from a rounding boundary exceeded its
// error margin (128 before any), and `first_slack`, the least ratio of
// that distance to the margin among the first stage's values (above 1
// where certified; 2^1000 before any): the search finds the hardest cases
// of each stage by them, and by the two below.
struct fast_steps {
  double q;
  ext asin;
  double asin_angolo;
  double angolo;
  ext sine, cosine;
  int asin_stage, sin_cos_stage;
  int room;
  double first_slack;
  // Whether rounding to 64 bits first changed the angle after the rule:
  // the rare triples where the double rounding matters there.
  bool rule_rounded_twice;
};

// The quotient and its arc sine, for range > 0 and |dy| <= range below
// 2^17. False where the arc sine cannot be certified.
bool fast_quotient(std::int64_t dy, std::int64_t range, fast_steps* st);
// The quadrant rule (0 to 4) applied to st->asin_angolo, and the sine and
// cosine of the result. False where either cannot be certified.
bool fast_rule(int rule, fast_steps* st);
// r1 (0..2^16) times an extended value, rounded to 64 bits and truncated
// toward zero.
std::int64_t truncated_product(std::int64_t r1, const ext& v);

// Whether the double-double steps passed their self-test in this run (run
// once, at the first use of the fast path): false if contraction into fused
// multiply-adds, excess precision or a rounding mode other than to nearest
// changed any of their results, and then every step is left to MPFR.
bool fast_path_trusted();
// The self-test itself, run anew on each call (for the benchmark).
bool fast_path_self_test();

// The relative error bounds of the fast path's approximations, in units of
// u^2 = 2^-106, each derived line by line beside its code in rim_fast.cc
// (the double-double operations' own are dd_bound, rim_dd.h). The
// certification assumes 2^-80; the tests measure each against MPFR.
struct fast_bound {
  static constexpr double asin_coefficient = 145, inverse_factorial = 121;
  static constexpr double asin_point = 226, cos_point = 12.11;
  static constexpr double asin_series = 159, asin_small = 2216, asin = 4461;
  static constexpr double reduction = 18.1, sin_cos = 87;
};
static_assert(fast_bound::asin * 0x1p-106 < 0x1p-93 && fast_bound::sin_cos * 0x1p-106 < 0x1p-99,
              "the certification's 2^-80 needs a wide margin");

// The first stage (rim_first.cc): each step in doubles with a little more,
// decided where a bound proves the rounding, and otherwise left to the
// double-double stage below. Each false leaves its output alone.
//   first_quotient: q = dy / range rounded to 64 and then 53 bits, for
//     0 < |dy| < range below 2^17, from the double quotient;
//   first_asin: the stored arc sine of a double 0 < |q| <= 1;
//   first_rule: the quadrant rule on the stored arc sine;
//   first_sin_cos: the sine and cosine of a double 0 < angolo <= 7, each
//     rounded to 64 bits.
// `slack` takes the least ratio of a certified value's distance from its
// rounding boundary to its error margin.
bool first_quotient(std::int64_t dy, std::int64_t range, double* q);
bool first_asin(double q, double* angolo, double* slack);
bool first_rule(int rule, double asin_angolo, double* angolo);
bool first_sin_cos(double angolo, ext* sine, ext* cosine, double* slack);

// The first stage's relative error bounds, each derived line by line
// beside its code in rim_first.cc and measured by the tests against MPFR:
// the arc sine below 1/2 and over the whole range, the sine and cosine of
// the reduced argument (after a swap of quadrant, the sine of the angle is
// the cosine of the reduced argument).
struct first_bound {
  static constexpr double asin_small = 0x1.14p-64, asin = 0x1.14p-62;  // 2^-63.9, 2^-61.9
  static constexpr double sine = 0x1.bep-73, cosine = 0x1p-82;         // 2^-72.2, 2^-82
};
// The first stage's approximations, for the tests of their bounds: asin a
// for 0 <= a <= 1/2, asin q for |q| <= 1, and sin x, cos x for 0 < x <= 7
// (returning the multiple k of pi/2 taken off: for odd k, the sine comes
// from the cosine of the reduced argument and takes its bound).
dd first_asin_small(double a);
dd first_asin_value(double q);
int first_sin_cos_value(double x, dd* sine, dd* cosine);

// The approximations of the fast path, for the tests of their error bounds:
// asin(q) for |q| <= 1, and asin x for 0 <= x <= 1/2 (its part below 1/2);
// sin x, cos x for 0 < |x| <= 7, and the reduced argument x - k pi/2 with
// its k.
dd dd_asin(double q);
dd dd_asin_small(double x);
void dd_sin_cos(double x, dd* sine, dd* cosine);
dd dd_reduce(double x, int* k);
// The tables and the pieces they are made of: c_k of the arc sine series
// (k < 21), 1 / n! (n < 32), asin(i/64) and sqrt(1 - (i/64)^2) (i <= 32),
// the series itself over `terms` coefficients, and the run-time root.
dd fast_probe_asin_coefficient(int k);
dd fast_probe_inverse_factorial(int n);
dd fast_probe_asin_point(int i);
dd fast_probe_cos_point(int i);
dd fast_probe_asin_series(dd x, int terms);
dd fast_probe_sqrt(dd a);
// pi / 2 as the sum of three doubles, as the reduction uses it.
extern const double fast_half_pi[3];

#endif  // RIMWRAP_RIM_INTERNAL_H
