// The wrapped offsets of the rim test, evaluated step by step with every
// rounding correct. c_out_of_range (rim.h) uses them; the tests, the
// whole-domain search and the benchmark call them directly, so that the
// fast evaluation can be checked against the multiple-precision one.
#ifndef RIMWRAP_RIM_EXACT_H
#define RIMWRAP_RIM_EXACT_H

#include <cstdint>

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

#endif  // RIMWRAP_RIM_EXACT_H
