#include "decimal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// printf's own conversion, for what the exact integer path below cannot
// hold: infinities, NaN, and magnitudes of 2^53 and more.
void append_by_printf(std::string& out, double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  out += buf;
}

// The digits of n, at least `min_digits` of them (zeros in front), written
// from the end of a buffer and appended at once.
void append_digits(std::string& out, std::uint64_t n, int min_digits) {
  char buf[24];
  char* first = buf + sizeof buf;
  do {
    *--first = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (buf + sizeof buf - first < min_digits) *--first = '0';
  out.append(first, buf + sizeof buf);
}

}  // namespace

// A finite double below 2^53 in magnitude is m * 2^e with an integer m
// below 2^53; v * 10^decimals is then m * 10^decimals / 2^-e, whose
// numerator fits 64 bits for up to 3 decimals (and for more when m is
// small). Its rounding is an integer division with the remainder compared
// with the half: exact, as printf's is.
void append_fixed(std::string& out, double v, int decimals) {
  if (decimals < 0 || decimals > 9 || !std::isfinite(v) || std::fabs(v) >= 9007199254740992.0) {
    append_by_printf(out, v, decimals);
    return;
  }
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;  // a subnormal's exponent
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  const std::uint64_t scale = powers_of_ten[decimals];
  std::uint64_t scaled = 0;  // |v| * 10^decimals, rounded
  if (m == 0) {
    scaled = 0;
  } else if (e >= 0) {
    const std::uint64_t whole = m << e;  // below 2^53: the decimals are zeros
    if (whole > UINT64_MAX / scale) {
      append_by_printf(out, v, decimals);
      return;
    }
    scaled = whole * scale;
  } else {
    if (m > UINT64_MAX / scale) {
      append_by_printf(out, v, decimals);
      return;
    }
    const std::uint64_t n = m * scale;
    const int shift = -e;
    if (shift > 64) {
      scaled = 0;  // n < 2^64 <= the half
    } else if (shift == 64) {
      scaled = n > (std::uint64_t{1} << 63) ? 1 : 0;
    } else {
      const std::uint64_t q = n >> shift, rest = n & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      scaled = q + ((rest > half || (rest == half && (q & 1) != 0)) ? 1 : 0);
    }
  }
  if (negative) out += '-';
  append_digits(out, scaled / scale, 1);
  if (decimals > 0) {
    out += '.';
    append_digits(out, scaled % scale, decimals);
  }
}

// The format's text is copied up to each "%"; "%.Nf" takes the next value.
// The text between conversions is appended a run at a time.
void append_formatted(std::string& out, const char* format, const double* values, int count) {
  int next = 0;
  const char* p = format;
  while (*p != '\0') {
    const char* run = p;
    while (*p != '\0' && *p != '%') ++p;
    out.append(run, p);
    if (*p == '\0') break;
    if (p[1] == '%') {
      out += '%';
      p += 2;
    } else if (p[1] == '.' && p[2] >= '0' && p[2] <= '9' && p[3] == 'f' && next < count) {
      append_fixed(out, values[next++], p[2] - '0');
      p += 4;
    } else {
      out += *p++;
    }
  }
}
