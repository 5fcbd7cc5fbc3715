// The geometry's internal header: what rim.cc, its stages (rim_stages.cc,
// rim_first.cc, rim_fast.cc), the tests, the whole-domain search and the
// benchmark share behind c_out_of_range (rim.h). The wrapped offsets are
// evaluated step by step with every rounding correct, by MPFR or by the
// certified fast path, and the fast path's steps are open here so that
// each certified value can be checked against MPFR on its own.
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
// (and 53 where a double is stored; rim_mpfr.h). Always right; a few
// microseconds.
rim_offset wrap_offset_mpfr(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1);

// The stage that decided a value: none where none was needed (q = 0,
// angolo = 0), the first (rim_first.cc) or the double-double one
// (rim_fast.cc); where neither could, the last that tried.
enum class stage : unsigned char { none, first, second };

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
// cosine of `angolo`; and which stage decided the arc sine and which the
// sine and cosine.
struct fast_steps {
  double q;
  ext asin;
  double asin_angolo;
  double angolo;
  ext sine, cosine;
  stage asin_stage, sin_cos_stage;
};

// The margins of the certified roundings, one for each stage and value:
// the first stage's arc sine and its sine and cosine of the reduced
// argument (after a swap of quadrant the sine of the angle is the cosine
// of the reduced argument, and takes its margin), and the double-double
// stage's arc sine, sine and cosine.
enum class margin : unsigned char {
  first_asin,
  first_sine,
  first_cosine,
  second_asin,
  second_sine,
  second_cosine
};
inline constexpr int margins = 6;
// The function a rounded value approximates.
enum class function : unsigned char { asin, sin, cos };

// What one certified rounding saw, in absolute terms: the approximation,
// its distance from the nearest rounding boundary, the error margin it had
// to exceed there (the rounding is certified where the distance is
// larger), and the side of the boundary (+1 above the value, -1 below).
struct rounding_seen {
  bool tried, certified;
  function of;
  double argument;
  dd value;
  double distance, margin, toward;
};

// What the whole-domain search reads of the fast path's decisions, and the
// product never asks for (it passes no meter): each margin's last
// rounding; `room`, the least number of bits by which a double-double
// value's distance from a rounding boundary exceeded its margin (128
// before any); `first_slack`, the least ratio of that distance to the
// margin among the first stage's certified values (2^1000 before any);
// and whether rounding to 64 bits first changed the angle after the rule
// (the rare triples where the double rounding matters there).
struct stage_meter {
  rounding_seen seen[margins] = {};
  int room = 128;
  double first_slack = 0x1p1000;
  bool rule_rounded_twice = false;
};

// The offsets from exact integer arithmetic and certified approximations
// of the arc sine, sine and cosine: the first stage where it decides, the
// double-double one where not (rim_stages.cc). Returns false, leaving
// `out` alone, where a certification fails or the self-test failed in
// this run; whether it does depends on dy, range and the rule only, never
// on r1.
bool wrap_offset_fast(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1, rim_offset* out);

// The quotient and its arc sine, for range > 0 and |dy| <= range below
// 2^17. False where the arc sine cannot be certified. `meter` (none in the
// product) takes what the certified roundings saw.
bool fast_quotient(std::int64_t dy, std::int64_t range, fast_steps* st, stage_meter* meter = nullptr);
// The quadrant rule (0 to 4) applied to st->asin_angolo, and the sine and
// cosine of the result. False where either cannot be certified.
bool fast_rule(int rule, fast_steps* st, stage_meter* meter = nullptr);
// r1 (0..2^16) times an extended value, rounded to 64 bits and truncated
// toward zero.
std::int64_t truncated_product(std::int64_t r1, const ext& v);

// Whether the fast path passed its self-test in this run (run once, at the
// first use of the fast path; rim_self_test.cc): false if contraction into
// fused multiply-adds, excess precision or a rounding mode other than to
// nearest changed any of its results, and then every step is left to MPFR.
bool fast_path_trusted();
// The self-test itself, run anew on each call (for the benchmark).
bool fast_path_self_test();

// Measured facts that bounds rest on, each checked by a test with MPFR
// (rim_fast_test.cc) and taken by the Gappa scripts that need them.
struct measured {
  // No double lies closer than this to k pi/2 for k = 1..4, the multiples
  // that the reductions of angles in (0, 2 pi) take off (k = 0 leaves the
  // angle exact); the least distance is 2^-53.86, at k = 1.
  static constexpr double reduction_distance = 0x1.1p-54;
};

// The relative error bounds of the double-double stage's approximations,
// in units of u^2 = 2^-106, each derived line by line beside its code in
// rim_fast.cc and rim_fast_tables.h (the double-double operations' own are
// dd_bound, rim_dd.h); the tests measure each against MPFR, and Gappa
// proves them (proof/gappa/). `certified` is the margin its certified
// roundings take (2^-80, far wider than the bounds), as a relative error.
struct fast_bound {
  static constexpr double asin_coefficient = 145, inverse_factorial = 121;
  static constexpr double asin_point = 226, cos_point = 12.11;
  static constexpr double asin_series = 159, asin_small = 2216, asin = 4461;
  static constexpr double reduction = 18.1, sin_cos = 87;
  static constexpr double certified = 0x1p-80;
};
static_assert(fast_bound::asin * 0x1p-106 < fast_bound::certified * 0x1p-13 &&
                  fast_bound::sin_cos * 0x1p-106 < fast_bound::certified * 0x1p-19,
              "the certification's margin must be far wider than the bounds");

// The first stage (rim_first.cc): each step in doubles with a little more.
//   first_quotient: q = dy / range rounded to 64 and then 53 bits, for
//     0 < |dy| < range below 2^17, from the double quotient, where its
//     remainder proves the rounding;
//   first_rule: the quadrant rule on the stored arc sine, where the exact
//     sum proves the rounding.
// Each false leaves its output alone.
bool first_quotient(std::int64_t dy, std::int64_t range, double* q);
bool first_rule(int rule, double asin_angolo, double* angolo);

// The first stage's relative error bounds, each derived line by line
// beside its code in rim_first.cc, measured by the tests against MPFR and
// proved by Gappa (proof/gappa/first/): the arc sine below 1/2 and over the
// whole range, the sine and cosine of the reduced argument.
struct first_bound {
  static constexpr double asin_small = 0x1.14p-64, asin = 0x1.14p-62;  // 2^-63.9, 2^-61.9
  static constexpr double sine = 0x1.bep-73, cosine = 0x1p-82;         // 2^-72.2, 2^-82
};
// The first stage's approximations: asin a for 0 <= a <= 1/2, asin q for
// |q| <= 1, and sin x, cos x for 0 < x <= 7 (returning the multiple k of
// pi/2 taken off: for odd k, the sine comes from the cosine of the reduced
// argument and takes its bound).
dd first_asin_small(double a);
dd first_asin_value(double q);
int first_sin_cos_value(double x, dd* sine, dd* cosine);

// The double-double stage's approximations (rim_fast.cc): asin(q) for
// |q| <= 1, and asin x for 0 <= x <= 1/2 (its part below 1/2); sin x,
// cos x for 0 < x <= 7, and the reduced argument x - k pi/2 with its k.
dd dd_asin(double q);
dd dd_asin_small(double x);
void dd_sin_cos(double x, dd* sine, dd* cosine);
dd dd_reduce(double x, int* k);
// The double-double stage's exact steps where the first stage's cannot
// decide: q = dy / range as the quotient of two whole numbers, rounded to
// 64 and then 53 bits; the rounding of an extended value to a stored
// double; and the quadrant rule as an exact sum, rounded likewise (`twice`
// says whether rounding to 64 bits first changed it).
double exact_quotient(std::int64_t dy, std::int64_t range);
double stored(const ext& v);
double exact_rule(int rule, double asin_angolo, bool* twice);

namespace {

// The whole number nearest t >= 0 (up to 2^31), halves up. Exactly: t - i
// is exact for the whole part i (Sterbenz for i >= 1), so |t - i| <= 1/2
// holds for the result, which adding a half and truncating does not
// always give (t just below 1/2 plus 1/2 rounds to 1).
inline int nearest_index(double t) {
  int i = static_cast<int>(t);
  if (t - i >= 0.5) ++i;
  return i;
}

// The multiple k of pi/2 that both stages' reductions take off a double
// 0 < x <= 7: the nearest to x 2/pi up to the product's rounding, so that
// |x - k pi/2| <= pi/4 + 2^-50.
inline int quarter_turns(double x) { return nearest_index(held(x * two_over_pi)); }

}  // namespace

#endif  // RIMWRAP_RIM_INTERNAL_H
