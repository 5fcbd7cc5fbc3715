// The fast path's self-test, run once at the first use of the fast path
// in a run: the double-double steps on cases whose exact results are
// known, and both stages' approximations on a few arguments, bit for bit.
// A build whose compiler contracts products into fused multiply-adds,
// evaluates in a wider format or rounds otherwise than to nearest fails
// it, and then MPFR decides every step of the run. Built with the same
// guards as the stages (rim_no_contraction.h), since the operations it
// tests are the header's inline ones as this file compiles them.
#include <cstddef>

#include "rim_dd.h"
#include "rim_internal.h"
#include "rim_no_contraction.h"

namespace {

// The self-test of the double-double steps, run once at the first use of
// the fast path. Each case is an operation whose exact result is known and
// which contraction (a fused Dekker product or split), evaluation in a
// wider format, or a rounding mode other than to nearest even would
// change.
bool dd_steps_pass() {
  // volatile, so that the compiler cannot fold them at compile time, where
  // its own arithmetic would stand in for the machine's.
  volatile double one = 1, up = 0x1.8p-53, tie = 0x1p-53, a = 1 + 0x1p-27 + 0x1p-52;
  // 1 + 1.5 * 2^-53 lies above the midpoint of 1 and 1 + 2^-52; 1 + 2^-53 on
  // it, which goes to the even 1. Toward zero, down or up would differ.
  const dd s1 = two_sum(one, up), s2 = two_sum(-one, -up), s3 = two_sum(one, tie);
  const bool sums = s1.hi == 1 + 0x1p-52 && s1.lo == -0x1p-54 && s2.hi == -1 - 0x1p-52 && s2.lo == 0x1p-54 &&
                    s3.hi == 1 && s3.lo == 0x1p-53;
  // (1 + 2^-27 + 2^-52)^2 = (1 + 2^-26 + 2^-51) + (2^-54 + 2^-78 + 2^-104):
  // the first part is the rounded product, the second its exact error.
  const dd p = two_prod(a, a);
  const bool product = p.hi == 1 + 0x1p-26 + 0x1p-51 && p.lo == 0x1p-54 + 0x1p-78 + 0x1p-104;
  // Veltkamp's halves of a: t = (2^27 + 1) a rounds to 2^27 + 2 + 2^-25,
  // t - a to 2^27 + 1 + 2^-25, so the high half is 1 and the low one
  // 2^-27 + 2^-52. Fused, t - a is exact and the halves come out a and 0.
  const dd h = split(a);
  const bool halves = h.hi == 1 && h.lo == 0x1p-27 + 0x1p-52;
  return sums && product && halves;
}

// The whole approximations of both stages on a few arguments, bit for bit: every double
// operation on their paths is rounded on its own by IEEE 754, so these are
// the results of every correct build on every platform (the tests check
// them against MPFR within the bounds). A compiler that fuses any product
// into a sum on these paths changes the last bits of some of them.
struct asin_check {
  double q;
  dd asin;
};
struct sin_cos_check {
  double x;
  dd sine, cosine;
};
constexpr asin_check asin_checks[] = {
    {0x1.1b374d05845dbp-1, {0x1.2c1b9df34aea3p-1, -0x1.c3b2c0f2f4f84p-56}},
    {0x1.5p-3, {0x1.5186a00ade974p-3, 0x1.4d5f66b2b5c3cp-59}},
    {-0x1.fffffffffffffp-1, {-0x1.921fb50442d18p+0, -0x1.1a6263269b15cp-54}},
};
constexpr sin_cos_check sin_cos_checks[] = {
    {0x1p+0, {0x1.aed548f090ceep-1, 0x1.06374f484e28p-59}, {0x1.14a280fb5068cp-1, -0x1.b71edcc9344bcp-55}},
    {0x1.4p+1,
     {0x1.326af0dcfcab1p-1, -0x1.fd42734161658p-55},
     {-0x1.9a2f7ef858b7dp-1, -0x1.587cfaa17e973p-56}},
    {0x1.f6b2619f36532p+1,
     {-0x1.6a284a3e04fbp-1, 0x1.916e62d042407p-55},
     {-0x1.69eb80049f067p-1, -0x1.b45b34d39c8p-60}},
    {0x1.6p+2, {-0x1.693c94e0ab057p-1, 0x1.49447d34a5e8bp-56}, {0x1.6ad6c3c07d448p-1, 0x1.598876a8e32f8p-57}},
};

// The first stage's approximations (rim_first.cc), the same way: each
// path of the arc sine (a table point, the series below 1/128, the
// half-angle above 1/2) and of the sine and cosine.
constexpr asin_check first_asin_checks[] = {
    {0x1.1b374d05845dbp-1, {0x1.2c1b9df34aea3p-1, -0x1.c3950433c297p-56}},
    {0x1.5p-3, {0x1.5186a00ade974p-3, 0x1.4d6p-59}},
    {-0x1.fffffffffffffp-1, {-0x1.921fb50442d18p+0, -0x1.1a6263269b15cp-54}},
    {0x1.8p-9, {0x1.80002400091cdp-9, -0x1.31p-68}},
};
constexpr sin_cos_check first_sin_cos_checks[] = {
    {0x1p+0, {0x1.aed548f090ceep-1, 0x1.06374f48p-59}, {0x1.14a280fb5068cp-1, -0x1.b71edcc98p-55}},
    {0x1.4p+1, {0x1.326af0dcfcab1p-1, -0x1.fd42734p-55}, {-0x1.9a2f7ef858b7dp-1, -0x1.587cfa9cp-56}},
    {0x1.f6b2619f36532p+1,
     {-0x1.6a284a3e04fbp-1, 0x1.916e62d0428p-55},
     {-0x1.69eb80049f067p-1, -0x1.b45b34d3ap-60}},
    {0x1.6p+2, {-0x1.693c94e0ab057p-1, 0x1.49447d34a5ecp-56}, {0x1.6ad6c3c07d448p-1, 0x1.598876a8e334p-57}},
    {0x1.8p-11, {0x1.7ffffdc00001p-11, 0x1.99999p-66}, {0x1.fffff7000006cp-1, -0x1.0333332p-72}},
};

bool same(dd a, dd b) { return a.hi == b.hi && a.lo == b.lo; }

// Each approximation on its checks: `asin` and `sin_cos` are the
// functions of one stage.
template <typename Asin, typename SinCos, std::size_t A, std::size_t S>
bool stage_passes(Asin asin, SinCos sin_cos, const asin_check (&as)[A], const sin_cos_check (&scs)[S]) {
  for (const asin_check& c : as) {
    volatile double q = c.q;  // computed at run time, not folded
    if (!same(asin(q), c.asin)) return false;
  }
  for (const sin_cos_check& c : scs) {
    volatile double x = c.x;
    dd s{}, co{};
    sin_cos(x, &s, &co);
    if (!same(s, c.sine) || !same(co, c.cosine)) return false;
  }
  return true;
}

bool approximations_pass() {
  return stage_passes(dd_asin, dd_sin_cos, asin_checks, sin_cos_checks) &&
         stage_passes(first_asin_value, first_sin_cos_value, first_asin_checks, first_sin_cos_checks);
}

}  // namespace

bool fast_path_self_test() { return dd_steps_pass() && approximations_pass(); }

bool fast_path_trusted() {
  static const bool trusted = fast_path_self_test();
  return trusted;
}
