// Every reading of a number from text. The rim's numbers are read by one
// rule for rimwrap, rimview, its check and the page (read_rim_number): a
// whole decimal number, with the blanks and line ends that scripts and
// batch files hand over around it, so that a mistyped number is an error
// and never a guess. The helper programs read plain strict numbers.
#ifndef RIMWRAP_NUMBER_ARGS_H
#define RIMWRAP_NUMBER_ARGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.h"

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

// A number of the rim: optional blanks (space, tab) before, an optional
// sign, at least one digit, optional blanks, CR or LF after, and a value
// from lo to hi. Anything else (no digits, letters, a comma, a point, a
// blank inside) is nothing.
std::optional<std::int64_t> read_rim_number(std::string_view text, std::int64_t lo, std::int64_t hi);

// The rim from the texts of X, Y and RADIUS (centre from -32768 to 32767,
// radius from 0 to 32767), or nothing with `error` saying which one is
// wrong, as rimview says it.
std::optional<coord> parse_rim(const std::string& x, const std::string& y, const std::string& radius,
                               std::string& error);

// The rim as rimwrap takes it: each number from -32768 to 32767, a negative
// radius included (a rim that moves no ship: rim.h). Nothing,
// with `error` naming the argument and what was expected, otherwise.
std::optional<coord> read_wrap_rim(const char* x, const char* y, const char* radius, std::string& error);

#endif  // RIMWRAP_NUMBER_ARGS_H
