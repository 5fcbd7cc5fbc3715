// A plain evaluation of the wrap without correct rounding: the C library's
// long double functions, whose last bit varies with the platform. It is no
// part of the tool; the whole-domain search (--eval long-double) and the geometry
// benchmark measure it beside the correctly rounded one.
#ifndef RIMWRAP_RIM_LONG_DOUBLE_H
#define RIMWRAP_RIM_LONG_DOUBLE_H

#include <cstdint>

#include "rim_internal.h"

// The wrapped offsets for dy, the truncated distance `range`, the quadrant
// rule and the radius r1, as the C library's long double functions give them.
rim_offset long_double_offset(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1);

#endif  // RIMWRAP_RIM_LONG_DOUBLE_H
