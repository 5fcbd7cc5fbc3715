#include "number_args.h"

#include <charconv>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Unsigned arithmetic gives the 32-bit wraparound and the reduction to 16
// bits without any signed overflow.
std::int16_t parse_int16(const char* text) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint32_t value = 0;
  for (; is_digit(*p); ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

// The form is checked by hand, the value read by a conversion that cannot
// throw and reports overflow: the digits are read unsigned so that a sign
// before them is this function's alone, and -2^63 still fits.
whole_number read_whole_number(std::string_view text) {
  whole_number n;
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return n;
  for (std::size_t k = i; k < text.size(); ++k)
    if (!is_digit(text[k])) return n;
  n.well_formed = true;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return n;
  constexpr std::uint64_t top = 1ull << 63;  // the magnitude of the least int64
  if (magnitude > (negative ? top : top - 1)) return n;
  n.fits = true;
  // In unsigned arithmetic, so that negating 2^63 wraps to -2^63 exactly.
  n.value = static_cast<std::int64_t>(negative ? 0u - magnitude : magnitude);
  return n;
}

std::optional<std::int64_t> parse_number(std::string_view text, std::int64_t lo, std::int64_t hi) {
  const whole_number n = read_whole_number(text);
  if (!n.fits || n.value < lo || n.value > hi) return std::nullopt;
  return n.value;
}

// Each number by the strict reader, the first bad one named with the range
// it must lie in.
std::optional<coord> parse_rim(const std::string& x, const std::string& y, const std::string& radius,
                               std::string& error) {
  const char* names[] = {"X", "Y", "RADIUS"};
  const std::string* texts[] = {&x, &y, &radius};
  std::int16_t v[3];
  for (int i = 0; i < 3; ++i) {
    const auto n = parse_number(*texts[i], i == 2 ? 0 : -32768, 32767);
    if (!n) {
      error = std::string("bad ") + names[i] + " '" + *texts[i] + "': expected a whole number " +
              (i == 2 ? "from 0 to 32767" : "from -32768 to 32767");
      return std::nullopt;
    }
    v[i] = static_cast<std::int16_t>(*n);
  }
  return coord{v[0], v[1], v[2], 0};
}
