#include "rim.h"

#include <cmath>
#include <cstdint>
#include <limits>

// The last unit of a wrapped position depends on evaluating each step in the
// x87 80-bit extended format; a tool that silently used another format would
// differ from the game's own results at about one position in a thousand.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "rimwrap needs long double to be the x87 80-bit extended format "
              "(64-bit significand), as GCC and Clang give on x86 and x86-64: "
              "the wrapped positions depend on it to the last unit");

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;
static_assert(two_pi == 2 * pi);

// The largest r with r * r <= s. A long double holds every s below 2^64
// exactly, so its square root is at most one unit off and is corrected here.
std::int64_t isqrt(std::int64_t s) {
  auto r = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(s)));
  while (r > 0 && r * r > s) --r;
  while ((r + 1) * (r + 1) <= s) ++r;
  return r;
}

// Truncates toward zero and saturates into the 16-bit range.
std::int16_t to_i16(std::int64_t v) {
  if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  if (v < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(v);
}

// Rounds an extended value to double, as storing it in a double does.
double to_double(long double v) { return static_cast<double>(v); }

}  // namespace

std::int64_t truncated_distance(const coord& start, std::int16_t x, std::int16_t y) {
  const std::int64_t dx = x - std::int64_t{start.x};
  const std::int64_t dy = y - std::int64_t{start.y};
  return isqrt(dx * dx + dy * dy);
}

// The steps, in the formats that decide the last unit:
//  - the differences, their squares and the truncated distance `range` are
//    exact whole numbers (wider than 16 bits, so that no input overflows);
//  - q = dy / range is divided in extended precision and rounded to double;
//  - `angolo` = asin(q) in extended precision, rounded to double, then turned
//    into the direction of the wrapped position by the quadrant rules, each
//    formed in extended precision and rounded to double again;
//  - r1 * sin and r1 * cos are extended products truncated toward zero
//    directly, never rounded to double first.
// The quadrant rules compare the coordinates, never the angle.
std::int16_t c_out_of_range(const coord* start, std::int16_t x, std::int16_t y, newcoord* fin) {
  const std::int64_t x0 = start->x;
  const std::int64_t y0 = start->y;
  const std::int64_t r1 = start->r1;
  if (r1 < 0) return 0;

  const std::int64_t dy = y - y0;
  const std::int64_t range = truncated_distance(*start, x, y);
  if (r1 >= range) return 0;

  const double q = to_double(static_cast<long double>(dy) / static_cast<long double>(range));
  double angolo = to_double(std::asin(static_cast<long double>(q)));

  if (x >= x0 && y < y0) angolo = to_double(static_cast<long double>(pi) + angolo);
  if (x <= x0 && y > y0) angolo = to_double(static_cast<long double>(two_pi) - angolo);
  if (x < x0 && y <= y0) angolo = -angolo;
  if (x > x0 && y >= y0) angolo = to_double(static_cast<long double>(pi) + angolo);

  const long double radius = static_cast<long double>(r1);
  const long double off_y = radius * std::sin(static_cast<long double>(angolo));
  const long double off_x = radius * std::cos(static_cast<long double>(angolo));
  fin->y = to_i16(static_cast<std::int64_t>(off_y) + y0);
  fin->x = to_i16(static_cast<std::int64_t>(off_x) + x0);
  return 1;
}
