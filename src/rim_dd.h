// Double-double arithmetic: a value as the unevaluated sum hi + lo of two
// doubles with |lo| at most half an ulp of hi (so |lo| <= u |hi|, u =
// 2^-53), about 106 bits: every value here is made so, by an exact sum or
// product whose low part is the rounding error of its high part. Used by the
// geometry's two stages (rim_first.cc, rim_fast.cc) to approximate the arc
// sine, sine and cosine with a known error bound; their results are
// certified (rim_stages.cc) before they are used.
//
// The error bounds. Every double operation is rounded to nearest even on
// its own: RN(x) = x (1 + d) with |d| <= u. Beside each operation stands
// its relative error bound, in units of u^2 = 2^-106, derived from that
// rule alone; `dd_bound` holds the figures, which the tests measure
// against MPFR at 128 bits, and Gappa proves every one again but add's,
// by interval arithmetic on every rounding (proof/gappa/, one script per
// bound, run by proof/check-gappa in the tests); add's is quoted from its
// paper. "rel(x)" is the relative error
// of an input x, and a product of inputs with relative errors a and b has
// at most a + b + ab, which the u^3 slack below covers for every chain
// here.
// u^3-order terms are bounded by 2^-50 of the u^2 term and folded into the
// figures (3u^2 + 6u^3 < 3.01u^2).
//
// The operations are exact or have these bounds only when every double
// operation is rounded as written: no wider evaluation (FLT_EVAL_METHOD 0,
// checked below) and no product fused into a sum that the code does not
// fuse itself. A compiler that contracts (-ffp-contract=fast, or clang's
// and GCC's defaults on a target with a fused multiply-add) may turn any
// product a * b whose value only feeds additions into one fused operation,
// within an expression or, after inlining, across statements and
// functions. So every inexact product here that feeds a sum is taken
// through `held`, which the compiler cannot see into and so cannot fuse
// across; every other product is exact (a power of two, or Dekker's
// partial products of 26-bit halves), and fusing an exact product with a
// sum rounds once where it rounded once before, to the same double. Where
// the target has a fused multiply-add, two_prod takes the error of a
// product from it directly, which is exact and gives the same two doubles
// as Dekker's product. The results are thus those of an evaluation that
// rounds every operation on its own, bit for bit, under any contraction
// setting: by construction, not by a flag. The build's -ffp-contract=off,
// the pragmas of rim_no_contraction.h (for each fast-path file's own
// functions) and the self-test (rim_self_test.cc) stay, behind it.
//
// Everything here has internal linkage: a file that includes this header
// under other floating-point flags gets its own copies, never the linker's
// pick of someone else's.
#ifndef RIMWRAP_RIM_DD_H
#define RIMWRAP_RIM_DD_H

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

static_assert(FLT_EVAL_METHOD == 0, "double-double arithmetic needs double operations rounded to double");

struct dd {
  double hi, lo;
};

// The relative error bounds of the operations below, in units of u^2.
struct dd_bound {
  static constexpr double add = 3.01, mul = 8.01, mul_d = 3.01, div_d = 4.01, div = 15.01;
  // dd_sqrt: its own error, with the correctly rounded double root of run
  // time and with the compile-time Newton root; an input error a adds a / 2.
  static constexpr double sqrt = 5.3, sqrt_compile_time = 10.6;
};

namespace {

// v as it was rounded, through an empty assembly statement that claims to
// change it: the compiler must keep v as a rounded double and cannot fuse
// the operation that made it into a later one. It emits no instruction.
// WebAssembly has no scalar fused multiply-add to contract into; on any
// other target a volatile store and load do the same, more slowly. Constant
// evaluation (the tables made at compile time) rounds every operation on
// its own anyway.
constexpr double held(double v) {
  if (std::is_constant_evaluated()) return v;
#if defined(__x86_64__) || defined(__i386__)
  __asm__("" : "+x"(v));
#elif defined(__aarch64__)
  __asm__("" : "+w"(v));
#elif !defined(__wasm__)
  volatile double kept = v;
  v = kept;
#endif
  return v;
}

// Whether the target has a fused multiply-add that std::fma compiles to.
#if defined(__FMA__) || defined(__aarch64__)
inline constexpr bool hardware_fma = true;
#else
inline constexpr bool hardware_fma = false;
#endif

// s + e = a + b exactly (Knuth), for any two doubles far from overflow.
constexpr dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// s + e = a + b exactly (Dekker), for |a| >= |b| or a = 0; |e| <= u |s|.
constexpr dd fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: hi + lo = a exactly with each half of at most 26 bits
// (t rounds once, and is held so that t - a is not fused with it; t - a
// and t - (t - a) are then exact because each is rounded on its own).
constexpr dd split(double a) {
  const double t = held(134217729.0 * a);  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// p + e = a * b exactly (Dekker), for products far from overflow and
// underflow, as all values here are: the four partial products of the
// halves are exact (26 bits times 26), and so is each sum, in this order;
// p is held, since it is rounded and feeds sums here and in every caller.
// With a fused multiply-add, e = fma(a, b, -p) is the same exact error in
// one operation (at compile time, where std::fma may not be evaluated,
// Dekker's form gives the same).
constexpr dd two_prod(double a, double b) {
  const double p = held(a * b);
  if (hardware_fma && !std::is_constant_evaluated()) return {p, std::fma(a, b, -p)};
  const dd x = split(a), y = split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

constexpr dd neg(dd a) { return {-a.hi, -a.lo}; }

// sin(r + k pi/2) and cos(r + k pi/2) from s = sin r and c = cos r, for any
// whole k: swaps and negations, exact.
inline void by_quadrant(int k, dd s, dd c, dd* sine, dd* cosine) {
  switch (((k % 4) + 4) % 4) {
    case 0:
      *sine = s;
      *cosine = c;
      break;
    case 1:
      *sine = c;
      *cosine = neg(s);
      break;
    case 2:
      *sine = neg(s);
      *cosine = neg(c);
      break;
    default:
      *sine = neg(c);
      *cosine = s;
      break;
  }
}

// 2^e as a double, for -1022 <= e <= 1023.
inline double pow2(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52); }

// Splits a finite nonzero normal double into its significand and exponent:
// |d| = m 2^e with 2^52 <= m < 2^53.
inline void decompose(double d, std::uint64_t* m, int* e) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  *m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  *e = biased - 1075;
}

// The ulp of the 53-bit grid at a positive normal double d: 2^e where d =
// m 2^e, 2^52 <= m < 2^53. Also tells whether d is a power of two, where
// the grid below is twice as fine.
inline double grid53(double d, bool* power_of_two) {
  std::uint64_t m = 0;
  int e = 0;
  decompose(d, &m, &e);
  *power_of_two = m == std::uint64_t{1} << 52;
  return pow2(e);
}

// The accurate double-word sum (Joldes, Muller and Popescu, "Tight and
// rigorous error bounds for basic building blocks of double-word
// arithmetic", ACM TOMS 44, 2017, Algorithm 6): relative error at most
// 3u^2 + 13u^3 < 3.01u^2 of the exact sum a + b, whatever the signs (their
// Theorem for AccurateDWPlusDW; the one operation here whose bound is
// quoted, not derived, and the tests measure it like the others).
constexpr dd add(dd a, dd b) {
  const dd s = two_sum(a.hi, b.hi);
  const dd t = two_sum(a.lo, b.lo);
  const dd v = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(v.hi, t.lo + v.lo);
}

// Double-word times double. With M = |a.hi b|:
//   c.hi + c.lo = a.hi b exactly, |c.lo| <= u M (1 + u);
//   t1 = RN(a.lo b): error <= u |a.lo b| <= u^2 M;
//   t = RN(t1 + c.lo): |t1 + c.lo| <= 2u M (1 + u), error <= 2u^2 M (1 + 2u);
//   fast_two_sum(c.hi, t) is exact (|t| < |c.hi|), and a.lo b is the only
//   other term, taken into t1.
// So the error is at most 3u^2 M (1 + 2u), and the exact product is at
// least M (1 - u): relative error <= 3u^2 + 9u^3 < 3.01u^2.
constexpr dd mul_d(dd a, double b) {
  const dd c = two_prod(a.hi, b);
  return fast_two_sum(c.hi, held(a.lo * b) + c.lo);
}

// Double-word times double-word. With M = |a.hi b.hi|, the exact product
// is a.hi b.hi + a.hi b.lo + a.lo b.hi + a.lo b.lo:
//   c.hi + c.lo = a.hi b.hi exactly, |c.lo| <= u M (1 + u);
//   RN(a.hi b.lo), RN(a.lo b.hi): each term <= u M, error <= u^2 M each;
//   t = RN of their sum (<= 2u M (1 + u)): error <= 2u^2 M (1 + 2u);
//   RN(c.lo + t) (<= 3u M (1 + 2u)): error <= 3u^2 M (1 + 3u);
//   a.lo b.lo, dropped: <= u^2 M;
//   fast_two_sum exact.
// So the error is at most 8u^2 M (1 + 3u), the exact product at least
// M (1 - u)^2: relative error <= 8u^2 + 40u^3 < 8.01u^2.
constexpr dd mul(dd a, dd b) {
  const dd c = two_prod(a.hi, b.hi);
  const double t = held(a.hi * b.lo) + held(a.lo * b.hi);
  return fast_two_sum(c.hi, c.lo + t);
}

// Double-word divided by double. With Q = (a.hi + a.lo) / b:
//   th = RN(a.hi / b);
//   p.hi + p.lo = th b exactly; a.hi - p.hi is exact (Sterbenz: p.hi is
//   within a factor 2 of a.hi), and so is dt = a.hi - th b, the remainder
//   of a correctly rounded quotient, which is a double;
//   d = RN(dt + a.lo), |dt + a.lo| <= 2u |a.hi| (|dt| <= u |a.hi|,
//   |a.lo| <= u |a.hi|): error <= 2u^2 |a.hi|;
//   RN(d / b): error <= u |d / b| <= 2u^2 |a.hi / b| (1 + u);
//   fast_two_sum exact.
// So the error is at most 4u^2 |a.hi / b| (1 + u), and |Q| >= |a.hi / b|
// (1 - u): relative error <= 4u^2 + 9u^3 < 4.01u^2.
constexpr dd div_d(dd a, double b) {
  const double th = a.hi / b;
  const dd p = two_prod(th, b);
  const double dh = a.hi - p.hi;
  const double dt = dh - p.lo;
  const double d = dt + a.lo;
  return fast_two_sum(th, d / b);
}

// Double-word divided by double-word (used only for the tables made at
// compile time). With B = b.hi + b.lo, A = a.hi + a.lo, Q = A / B and th =
// RN(a.hi / b.hi):
//   r = mul_d(b, th) = th B (1 + e), |e| <= 3.01u^2;
//   ph = a.hi - r.hi is exact (Sterbenz);
//   the residual A - th B is at most |a.hi - th b.hi| + |a.lo| + |th b.lo|
//   <= 3u |a.hi| (1 + u);
//   dl = RN(a.lo - r.lo) (<= 2u |a.hi| (1 + 2u)): error <= 2u^2 |a.hi|;
//   dh = RN(ph + dl) = the residual, less th B e, plus dl's error, with
//   error <= u |dh| <= 3u^2 |a.hi| (1 + 2u);
//   d = RN(dh / b.hi): dividing by b.hi instead of B adds u |dh / B|,
//   rounding another u |dh / B|: 6u^2 |Q| (1 + 3u) together;
//   the product's error th B e / B: 3.01u^2 |Q|.
// So the error is at most (2 + 3 + 6 + 3.01)u^2 |Q| (1 + 3u) = 14.01u^2 |Q|
// (1 + 3u) < 15.01u^2 |Q|.
constexpr dd div(dd a, dd b) {
  const double th = a.hi / b.hi;
  const dd r = mul_d(b, th);
  const double ph = a.hi - r.hi;
  const double dl = a.lo - r.lo;
  const double dh = ph + dl;
  const double d = dh / b.hi;
  return fast_two_sum(th, d);
}

// A double within 1.5u + 2^-100 of sqrt(a), relatively, for 1/16 <= a <=
// 4: Newton's iteration from 1 converges quadratically there (the first
// step leaves a relative error of at most 1.125, each further step squares
// it and halves it), so after eight steps only the roundings of the last
// step remain (dd_sqrt counts 2u). Only for the tables made at compile time, where
// std::sqrt is not available.
constexpr double newton_sqrt(double a) {
  double s = 1;
  for (int i = 0; i < 8; ++i) s = 0.5 * (s + a / s);
  return s;
}

// sqrt(A) for a double-double A = a.hi + a.lo >= 0. With s the double root
// of a.hi (s = sqrt(a.hi) (1 + d0), |d0| <= u at run time, the correctly
// rounded square root that IEEE 754 requires; |d0| <= 2u at compile time)
// and e = (A - s^2) / s^2, |e| <= 2|d0| + d0^2 + u (1 + 3|d0|):
//   p.hi + p.lo = s^2 exactly; a.hi - p.hi exact (Sterbenz);
//   RN(that - p.lo) = (a.hi - s^2)(1 + d1), error <= u |a.hi - s^2|;
//   r = RN(that + a.lo), error <= u |A - s^2| (1 + u);
//   RN(r / 2s), error <= u |e| s / 2 (1 + 2u); fast_two_sum exact;
//   the correction (A - s^2) / 2s leaves sqrt(A) - s - s e / 2, at most
//   s e^2 / 8 in size.
// Run time (|e| <= 3u (1 + 2u)): 9/8 + 1 + 3/2 + 3/2 = 5.13u^2 (1 + 4u) <
// 5.3u^2; compile time (|e| <= 5u (1 + 2u), |a.hi - s^2| <= 4u s^2 (1 + u)):
// 25/8 + 2 + 5/2 + 5/2 = 10.13u^2 (1 + 4u) < 10.6u^2. The root halves an
// input's relative error a: sqrt(A (1 + a)) = sqrt(A)(1 + a / 2 + O(a^2)).
constexpr dd dd_sqrt(dd a) {
  if (a.hi == 0) return {0, 0};
  const double s = std::is_constant_evaluated() ? newton_sqrt(a.hi) : std::sqrt(a.hi);
  const dd p = two_prod(s, s);
  const double r = ((a.hi - p.hi) - p.lo) + a.lo;
  return fast_two_sum(s, r / (2 * s));
}

}  // namespace

#endif  // RIMWRAP_RIM_DD_H
