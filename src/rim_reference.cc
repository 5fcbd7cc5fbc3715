#include "rim_reference.h"

#include <mpfr.h>

namespace {

constexpr mpfr_prec_t extended = 64;
constexpr mpfr_prec_t dbl = 53;

// An MPFR number with its precision, freed at the end of the scope.
struct num {
  explicit num(mpfr_prec_t p) { mpfr_init2(v, p); }
  ~num() { mpfr_clear(v); }
  num(const num&) = delete;
  num& operator=(const num&) = delete;
  mpfr_t v;
};

// Rounds an extended value to the nearest double.
void store_double(num& d, const num& e) { mpfr_set(d.v, e.v, MPFR_RNDN); }

long saturate(long v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// The truncated product r1 * f(angolo), f evaluated to 64 bits and the
// product rounded to 64 bits before truncation toward zero.
long offset(long r1, const num& angolo, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  num value(extended);
  f(value.v, angolo.v, MPFR_RNDN);
  num product(extended);
  mpfr_mul_si(product.v, value.v, r1, MPFR_RNDN);
  return mpfr_get_si(product.v, MPFR_RNDZ);
}

}  // namespace

int reference_out_of_range(const coord& start, std::int16_t x, std::int16_t y, newcoord& fin) {
  const long x0 = start.x, y0 = start.y, r1 = start.r1;
  if (r1 < 0) return 0;
  const long dx = x - x0, dy = y - y0;

  // The truncated distance: the square root of the exact sum, toward zero.
  num s(80);
  mpfr_set_si(s.v, dx * dx + dy * dy, MPFR_RNDN);
  num root(80);
  mpfr_sqrt(root.v, s.v, MPFR_RNDZ);
  const long range = mpfr_get_si(root.v, MPFR_RNDZ);
  if (r1 >= range) return 0;

  num q_ext(extended), q(dbl);
  num num_dy(extended), num_range(extended);
  mpfr_set_si(num_dy.v, dy, MPFR_RNDN);
  mpfr_set_si(num_range.v, range, MPFR_RNDN);
  mpfr_div(q_ext.v, num_dy.v, num_range.v, MPFR_RNDN);
  store_double(q, q_ext);

  num a_ext(extended), angolo(dbl);
  mpfr_asin(a_ext.v, q.v, MPFR_RNDN);
  store_double(angolo, a_ext);

  num pi(dbl), two_pi(dbl);
  mpfr_set_d(pi.v, 3.141592653589793, MPFR_RNDN);
  mpfr_set_d(two_pi.v, 6.283185307179586, MPFR_RNDN);
  if (x >= x0 && y < y0) {
    mpfr_add(a_ext.v, pi.v, angolo.v, MPFR_RNDN);
    store_double(angolo, a_ext);
  }
  if (x <= x0 && y > y0) {
    mpfr_sub(a_ext.v, two_pi.v, angolo.v, MPFR_RNDN);
    store_double(angolo, a_ext);
  }
  if (x < x0 && y <= y0) mpfr_neg(angolo.v, angolo.v, MPFR_RNDN);
  if (x > x0 && y >= y0) {
    mpfr_add(a_ext.v, pi.v, angolo.v, MPFR_RNDN);
    store_double(angolo, a_ext);
  }

  fin.y = static_cast<std::int16_t>(saturate(offset(r1, angolo, mpfr_sin) + y0));
  fin.x = static_cast<std::int16_t>(saturate(offset(r1, angolo, mpfr_cos) + x0));
  return 1;
}
