// The wrapped offsets of the rim test, evaluated step by step with every
// rounding correct. c_out_of_range (rim.h) uses them; the tests, the
// whole-domain search and the benchmark call them directly, so that the
// fast evaluation can be checked against the multiple-precision one.
#ifndef RIMWRAP_RIM_EXACT_H
#define RIMWRAP_RIM_EXACT_H

#include <cstdint>

#include "rim_dd.h"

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
// double-double approximations of the arc sine, sine and cosine (the rule
// and its bound are beside the code in rim_fast.cc). Returns false, leaving
// `out` alone, where a certification fails; whether it does depends on dy,
// range and the rule only, never on r1.
bool wrap_offset_fast(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1, rim_offset* out);

// The approximations of the fast path, for the tests of their error bounds:
// asin(q) for |q| <= 1, and sin x, cos x for 0 < |x| <= 7.
dd dd_asin(double q);
void dd_sin_cos(double x, dd* sine, dd* cosine);

#endif  // RIMWRAP_RIM_EXACT_H
