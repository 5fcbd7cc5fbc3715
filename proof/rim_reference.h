// An independent evaluation of the rim test for the tests and the search:
// every step computed in MPFR at 256 bits and then rounded to the step's
// format (64 bits for an extended result, then 53 where a double is
// stored), round to nearest even, truncation toward zero. It shares no code
// with rim.cc.
#ifndef RIMWRAP_RIM_REFERENCE_H
#define RIMWRAP_RIM_REFERENCE_H

#include <cstdint>
// After <cstdint>, so that MPFR declares its intmax_t functions.
#include <mpfr.h>

#include "records.h"

int reference_out_of_range(const coord& start, std::int16_t x, std::int16_t y, newcoord& fin);

// The same steps split for a search over many radii: the direction of the
// wrapped position depends only on dy, `range` and the quadrant rule, the
// radius enters only the two products. Set up once, reuse for any number
// of directions and radii; one per thread.
struct reference_direction {
  mpfr_t wide, wide2;   // 256-bit working values
  mpfr_t asin_angolo;   // the stored double asin(q) for the current (dy, range)
  mpfr_t angolo;        // the stored double after the quadrant rule
  mpfr_t sine, cosine;  // their 64-bit extended values
  mpfr_t product;       // a 64-bit extended product
};

struct reference_offset {
  std::int64_t x, y;
};

void reference_init(reference_direction& d);
void reference_clear(reference_direction& d);
// q = dy / range and angolo = asin(q), for range > 0 and |dy| <= range.
void reference_set_quotient(reference_direction& d, std::int64_t dy, std::int64_t range);
// The quadrant rule (1 to 4) applied to the angle of the last quotient, and
// the sine and cosine of the result.
void reference_set_rule(reference_direction& d, int rule);
// The truncated offsets r1 * cosine and r1 * sine of the current direction.
reference_offset reference_offsets(reference_direction& d, std::int64_t r1);

#endif  // RIMWRAP_RIM_REFERENCE_H
