// Every reading of a number from text: the two ways the programs read
// their number arguments, side by side. rimwrap reads the rim's numbers
// leniently, as it always has; rimview, the page and the helper programs
// read strictly, so that a mistyped number is an error and never a guess.
#ifndef RIMWRAP_NUMBER_ARGS_H
#define RIMWRAP_NUMBER_ARGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.h"

// Reads a decimal integer the way the game's tools always have: leading
// white space, one optional sign, then digits up to the first non-digit. The
// digits wrap around in 32 bits and the result is reduced modulo 65536 into
// -32768..32767. Nothing is ever rejected; no digits give 0.
std::int16_t parse_int16(const char* text);

// What a text is as a strict whole number: an optional sign and at least
// one digit, nothing else (no blank, no exponent); `fits` when its value
// lies in 64 bits, which is then `value`.
struct whole_number {
  bool well_formed = false;
  bool fits = false;
  std::int64_t value = 0;
};
whole_number read_whole_number(std::string_view text);

// A whole number from lo to hi, and nothing else: unlike rimwrap's reading,
// "12abc" is no number. Any number of digits is merely out of range, on
// every host.
std::optional<std::int64_t> parse_number(std::string_view text, std::int64_t lo, std::int64_t hi);

// The rim from the texts of X, Y and RADIUS (centre from -32768 to 32767,
// radius from 0 to 32767), or nothing with `error` saying which one is
// wrong, as rimview says it.
std::optional<coord> parse_rim(const std::string& x, const std::string& y, const std::string& radius,
                               std::string& error);

#endif  // RIMWRAP_NUMBER_ARGS_H
