// The double-double stage's tables and series (rim_fast.cc), made at
// compile time from the operations of rim_dd.h: the coefficients of the
// arc sine series, the inverse factorials of the sine and cosine series,
// and asin(i/64) and sqrt(1 - (i/64)^2) for the arc sine below 1/2. The
// tests read them here, each in their own copy: every definition has
// internal linkage and every operation on their way is rounded on its own
// under any flags (rim_dd.h), so each copy is the same bit for bit.
#ifndef RIMWRAP_RIM_FAST_TABLES_H
#define RIMWRAP_RIM_FAST_TABLES_H

#include "rim_dd.h"
#include "rim_internal.h"

namespace {

// The tables and the series. Each bound, here and in rim_fast.cc, is a
// relative error in units of u^2 = 2^-106, from the operation bounds of
// rim_dd.h; its figure stands once, in fast_bound (rim_internal.h), and a
// static_assert after each derivation checks that its sum stays within
// that figure. The tests measure each against MPFR.

// The coefficients of the arc sine series, asin x = x * sum c_k x^(2k),
// c_k = (2k)! / (4^k (k!)^2 (2k + 1)). a_k = a_(k-1) (2k - 1) / (2k) is one
// mul_d and one div_d by exact small integers, so rel(a_k) <= k (3.01 +
// 4.01)u^2 = 7.02k u^2, and c_k one more div_d: rel(c_k) <= (7.02k +
// 4.01)u^2, at most 144.5u^2 for k <= 20 (fast_bound::asin_coefficient;
// about 2^-98.8). c_0 = 1 is exact.
constexpr int asin_terms = 21;
struct asin_table {
  dd c[asin_terms];
};
constexpr asin_table make_asin_table() {
  asin_table t{};
  dd a{1, 0};  // (2k)! / (4^k (k!)^2)
  for (int k = 0; k < asin_terms; ++k) {
    if (k > 0) a = div_d(mul_d(a, 2.0 * k - 1), 2.0 * k);
    t.c[k] = div_d(a, 2.0 * k + 1);
  }
  return t;
}
constexpr asin_table asin_coefficients = make_asin_table();
static_assert((dd_bound::mul_d + dd_bound::div_d) * (asin_terms - 1) + dd_bound::div_d <=
              fast_bound::asin_coefficient);

// 1 / n! for the sine and cosine series: n div_d by exact integers, so
// rel <= 4.01n u^2, at most 120.3u^2 for n <= 30
// (fast_bound::inverse_factorial). 1/0! and 1/1! are exact.
constexpr int fact_terms = 32;
struct fact_table {
  dd inv[fact_terms];
};
constexpr fact_table make_fact_table() {
  fact_table t{};
  dd f{1, 0};
  for (int n = 0; n < fact_terms; ++n) {
    if (n > 0) f = div_d(f, n);
    t.inv[n] = f;
  }
  return t;
}
constexpr fact_table inv_fact = make_fact_table();
static_assert(dd_bound::div_d * 30 <= fast_bound::inverse_factorial);

// sin(asin(x) / 2) = x / sqrt(2 (1 + sqrt(1 - x^2))), for |x| <= 1/2, at
// compile time (so with the compile-time square root). Line by line, for
// an exact x:
//   mul(x, x)                    8.01
//   1 - x^2 (>= 3/4): x^2's error shrinks by x^2 / (1 - x^2) <= 1/3:
//                                8.01 / 3 + 3.01 = 5.68
//   c = dd_sqrt: 5.68 / 2 + 10.6 = 13.44
//   1 + c (c <= 1, both positive): 13.44 / 2 + 3.01 = 9.73
//   times 2                      exact
//   dd_sqrt: 9.73 / 2 + 10.6 = 15.47
//   div(x, that): 15.47 + 15.01 = 30.48
// No cancellation anywhere. An input error a of x comes out at most
// 1.08 a: d ln h / d ln x = 1 + x^2 / (2 c (1 + c)) <= 1.077 for |x| <= 1/2.
constexpr dd halve_angle(dd x) {
  const dd one{1, 0};
  const dd c = dd_sqrt(add(one, neg(mul(x, x))));
  return div(x, dd_sqrt(mul_d(add(one, c), 2)));
}

// x * sum c_k x^(2k) over the first `terms` coefficients, by Horner's
// scheme, for an exact x with |x| <= 0.1306; every term has the sign of x.
// t = mul(x, x) has 8.01u^2. Each step s_k = c_k + t s_(k+1) adds two
// positive values: its error is rel(c_k) (<= 145u^2) on c_k, rel(s_(k+1))
// + 8.01 (t) + 8.01 (the mul) on t s_(k+1), and 3.01 (the add). The part
// t s_(k+1) / s_k is at most t / (1 - t) <= 0.0174 (the c_k decrease), so
// rel(s_k) <= 145 + 3.01 + 0.0174 (rel(s_(k+1)) + 16.02), whose fixed
// point bounds every step: 150.92u^2. The last mul(s, x): 8.01 more,
// 158.93u^2, within 159u^2
// (fast_bound::asin_series) for the sum as computed; the terms left out
// are bounded where it is called.
constexpr dd asin_sum(dd x, int terms) {
  const dd t = mul(x, x);
  dd s = asin_coefficients.c[terms - 1];
  for (int k = terms - 2; k >= 0; --k) s = add(mul(s, t), asin_coefficients.c[k]);
  return mul(s, x);
}
static_assert((fast_bound::asin_coefficient + dd_bound::add + 0.0174 * 2 * dd_bound::mul) / (1 - 0.0174) +
                  dd_bound::mul <=
              fast_bound::asin_series);

// asin(x) for |x| <= 1/2, for the table below: halved twice, asin x =
// 4 asin(x2), where x2 = sin(asin(x) / 4), |x2| <= sin(pi/24) < 0.1306:
//   x1 = halve_angle(x)          30.48
//   x2 = halve_angle(x1): 1.08 * 30.48 + 30.48 = 63.4
//   asin_sum(x2, 21): 159, and the error of x2 times d ln asin / d ln x
//   <= 1 + x2^2 / 3 <= 1.0058: 63.8; the 21 terms leave out less than
//   c_21 x2^42 / (1 - x2^2) < 2^-123 of the sum: 0.01
//   times 4                      exact
// So within 222.8u^2 (fast_bound::asin_point).
constexpr dd asin_halved(dd x) { return mul_d(asin_sum(halve_angle(halve_angle(x)), asin_terms), 4); }
// halve_angle's bound, line by line as above, and asin_halved's.
constexpr double halve_angle_bound =
    (((dd_bound::mul / 3 + dd_bound::add) / 2 + dd_bound::sqrt_compile_time) / 2 + dd_bound::add) / 2 +
    dd_bound::sqrt_compile_time + dd_bound::div;
static_assert(fast_bound::asin_series + 1.0058 * (1.08 * halve_angle_bound + halve_angle_bound) + 0.01 <=
              fast_bound::asin_point);

// asin(i/64) and sqrt(1 - (i/64)^2) for i = 0..32, made at compile time:
// the first within fast_bound::asin_point; the second an exact square
// (two_prod), add 3.01, dd_sqrt 3.01 / 2 + 10.6: 12.11u^2
// (fast_bound::cos_point).
constexpr int table_steps = 64;
struct point_table {
  dd asin_x0[table_steps / 2 + 1], cos_x0[table_steps / 2 + 1];
};
constexpr point_table make_point_table() {
  point_table t{};
  for (int i = 0; i <= table_steps / 2; ++i) {
    const double x0 = static_cast<double>(i) / table_steps;
    t.asin_x0[i] = i == 0 ? dd{0, 0} : asin_halved({x0, 0});
    t.cos_x0[i] = dd_sqrt(add({1, 0}, neg(two_prod(x0, x0))));
  }
  return t;
}
constexpr point_table points = make_point_table();
static_assert(dd_bound::add / 2 + dd_bound::sqrt_compile_time <= fast_bound::cos_point);

}  // namespace

#endif  // RIMWRAP_RIM_FAST_TABLES_H
