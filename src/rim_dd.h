// Double-double arithmetic: a value as the unevaluated sum hi + lo of two
// doubles with |lo| <= ulp(hi) / 2, about 106 bits. Used by the geometry's
// fast path to approximate the arc sine, sine and cosine with a known error
// bound; its results are certified there before they are used.
//
// The operations are the error-free transformations of Knuth and Dekker and
// the double-word algorithms analysed by Joldes, Muller and Popescu ("Tight
// and rigorous error bounds for basic building blocks of double-word
// arithmetic", ACM TOMS 44, 2017). With u = 2^-53 their relative errors
// are at most: add 3u^2 + 13u^3, mul 7u^2, mul_d 2u^2, div_d 3u^2. They need
// every double operation rounded to nearest double: no wider evaluation
// (FLT_EVAL_METHOD 0) and no fused multiply-add (the build passes
// -ffp-contract=off), so Dekker's product stays exact.
#ifndef RIMWRAP_RIM_DD_H
#define RIMWRAP_RIM_DD_H

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0, "double-double arithmetic needs double operations rounded to double");

struct dd {
  double hi, lo;
};

// s + e = a + b exactly.
constexpr dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// s + e = a + b exactly, for |a| >= |b| (or a = 0).
constexpr dd fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: hi + lo = a with each half of at most 26 bits.
constexpr dd split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// p + e = a * b exactly (Dekker), for products far from overflow and
// underflow, as all values here are.
constexpr dd two_prod(double a, double b) {
  const double p = a * b;
  const dd x = split(a), y = split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

constexpr dd neg(dd a) { return {-a.hi, -a.lo}; }

// The accurate double-word sum (Joldes-Muller-Popescu, Algorithm 6).
constexpr dd add(dd a, dd b) {
  const dd s = two_sum(a.hi, b.hi);
  const dd t = two_sum(a.lo, b.lo);
  const dd v = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(v.hi, t.lo + v.lo);
}

// Double-word times double (Algorithm 9).
constexpr dd mul_d(dd a, double b) {
  const dd c = two_prod(a.hi, b);
  return fast_two_sum(c.hi, a.lo * b + c.lo);
}

// Double-word times double-word (Algorithm 10, no fma needed).
constexpr dd mul(dd a, dd b) {
  const dd c = two_prod(a.hi, b.hi);
  const double t = a.hi * b.lo + a.lo * b.hi;
  return fast_two_sum(c.hi, c.lo + t);
}

// Double-word divided by double (Algorithm 15).
constexpr dd div_d(dd a, double b) {
  const double th = a.hi / b;
  const dd p = two_prod(th, b);
  const double dh = a.hi - p.hi;
  const double dt = dh - p.lo;
  const double d = dt + a.lo;
  return fast_two_sum(th, d / b);
}

// Double-word divided by double-word (Algorithm 17): relative error at
// most 15u^2 + 56u^3.
constexpr dd div(dd a, dd b) {
  const double th = a.hi / b.hi;
  const dd r = mul_d(b, th);
  const double ph = a.hi - r.hi;
  const double dl = a.lo - r.lo;
  const double dh = ph + dl;
  const double d = dh / b.hi;
  return fast_two_sum(th, d);
}

#endif  // RIMWRAP_RIM_DD_H
