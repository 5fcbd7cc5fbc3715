// The rim test and the wrap-around.
#ifndef RIMWRAP_RIM_H
#define RIMWRAP_RIM_H

#include <cstdint>

#include "records.h"

// Answers 1 when the position (x, y) lies beyond the rim `start`, that is when
// its distance from the centre, truncated to a whole number, exceeds the
// radius `r1`; `fin` then holds the wrapped position: the ship carried through
// the centre and put on the rim on the far side. Answers 0 otherwise and
// leaves `fin` exactly as it was. A negative radius describes no circle, so
// nothing lies beyond it.
std::int16_t c_out_of_range(const coord* start, std::int16_t x, std::int16_t y, newcoord* fin);

// The largest r with r * r <= s, for 0 <= s < 2^62: the integer square
// root, exact. The double root only starts it; the two corrections make the
// result exact whatever that root's rounding.
std::int64_t isqrt(std::int64_t s);

// The distance of (x, y) from the rim's centre, truncated to a whole number:
// the value the rim test compares with the radius.
std::int64_t truncated_distance(const coord& start, std::int16_t x, std::int16_t y);

#endif  // RIMWRAP_RIM_H
