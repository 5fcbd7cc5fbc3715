// An independent evaluation of the rim test for the tests: every step done
// in MPFR with the roundings named explicitly (64-bit significands for the
// extended steps, 53 bits where a value is stored as a double, round to
// nearest, truncation toward zero), sharing no arithmetic with rim.cc.
#ifndef RIMWRAP_RIM_REFERENCE_H
#define RIMWRAP_RIM_REFERENCE_H

#include <cstdint>

#include "records.h"

int reference_out_of_range(const coord& start, std::int16_t x, std::int16_t y, newcoord& fin);

#endif  // RIMWRAP_RIM_REFERENCE_H
