#include "number_args.h"

#include <charconv>

#include "escape.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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

std::optional<std::int64_t> read_rim_number(std::string_view text, std::int64_t lo, std::int64_t hi) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return parse_number(text, lo, hi);
}

namespace {

// The three numbers, the first bad one named with the range it must lie
// in; the argument is shown safely (a control byte as \xHH).
std::optional<coord> read_rim(const std::string_view (&texts)[3], std::int64_t radius_lo,
                              std::string& error) {
  const char* names[] = {"X", "Y", "RADIUS"};
  std::int16_t v[3];
  for (int i = 0; i < 3; ++i) {
    const std::int64_t lo = i == 2 ? radius_lo : -32768;
    const auto n = read_rim_number(texts[i], lo, 32767);
    if (!n) {
      error = std::string("bad ") + names[i] + " '" + show_text(std::string(texts[i])) +
              "': expected a whole number from " + std::to_string(lo) + " to 32767";
      return std::nullopt;
    }
    v[i] = static_cast<std::int16_t>(*n);
  }
  return coord{v[0], v[1], v[2], 0};
}

}  // namespace

std::optional<coord> parse_rim(const std::string& x, const std::string& y, const std::string& radius,
                               std::string& error) {
  const std::string_view texts[3] = {x, y, radius};
  return read_rim(texts, 0, error);
}

std::optional<coord> read_wrap_rim(const char* x, const char* y, const char* radius, std::string& error) {
  const std::string_view texts[3] = {x, y, radius};
  return read_rim(texts, -32768, error);
}
