#include "rim_long_double.h"

#include <cmath>

// The steps in long double, with the double stores where the tool makes
// them, and the C library's asin, sin and cos.
rim_offset long_double_offset(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1) {
  const double q = static_cast<double>(static_cast<long double>(dy) / static_cast<long double>(range));
  double angolo = static_cast<double>(std::asin(static_cast<long double>(q)));
  if (rule == 1 || rule == 4) angolo = static_cast<double>(static_cast<long double>(pi_d) + angolo);
  if (rule == 2) angolo = static_cast<double>(static_cast<long double>(two_pi_d) - angolo);
  if (rule == 3) angolo = -angolo;
  const long double radius = static_cast<long double>(r1);
  return {static_cast<std::int64_t>(radius * std::cos(static_cast<long double>(angolo))),
          static_cast<std::int64_t>(radius * std::sin(static_cast<long double>(angolo)))};
}
