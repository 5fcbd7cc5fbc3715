// make_first_tables: writes src/rim_first_tables.h, both stages' splittings
// of pi / 2 and the tables of the geometry's first stage (rim_first.cc),
// from MPFR at 256 bits. Every
// double-double entry is the value rounded to a double and its remainder
// rounded to a double, both to nearest: within 2^-107 of the value,
// relatively. The header is committed; a test runs this program and
// compares its output with the committed file byte for byte.
//
//   make_first_tables > src/rim_first_tables.h
#include <cstdint>
#include <cstdio>
// After <cstdint>, so that MPFR declares its intmax_t functions.
#include <mpfr.h>

namespace {

constexpr mpfr_prec_t bits = 256;

// The entries of the tables, with the sizes that rim_first.cc states.
constexpr int sin_steps = 512;    // the sine and cosine at i / 512
constexpr int sin_points = 404;   // i = 0..403, past pi/4 * 512 = 402.1
constexpr int asin_steps = 64;    // the arc sine's Taylor expansions at i / 64
constexpr int asin_points = 33;   // i = 0..32 (the first is not used)
constexpr int asin_terms = 11;    // A_0..A_10: the expansion to h^10
constexpr int bound_terms = 400;  // the tail bound sums this far, then bounds the rest

// v as hi + lo, each rounded to nearest, printed as C++ hex literals.
void print_dd(const mpfr_t v) {
  mpfr_t r;
  mpfr_init2(r, bits);
  const double hi = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(r, v, hi, MPFR_RNDN);
  const double lo = mpfr_get_d(r, MPFR_RNDN);
  std::printf("{%a, %a}", hi, lo);
  mpfr_clear(r);
}

// The Taylor coefficients A_n of asin at x0: A_0 = asin x0 and A_n =
// b_(n-1) / n, where b_n are those of g = asin' = (1 - x^2)^(-1/2), which
// (1 - x^2) g' = x g gives: b_(n+1) = (x0 (2n + 1) b_n + n b_(n-1)) /
// ((1 - x0^2)(n + 1)), b_0 = g(x0). All positive for x0 > 0.
void asin_coefficients(const mpfr_t x0, int count, mpfr_t* a) {
  mpfr_t one_minus, b_prev, b, b_next, t;
  mpfr_inits2(bits, one_minus, b_prev, b, b_next, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_sqr(one_minus, x0, MPFR_RNDN);
  mpfr_ui_sub(one_minus, 1, one_minus, MPFR_RNDN);
  mpfr_rec_sqrt(b, one_minus, MPFR_RNDN);
  mpfr_set_ui(b_prev, 0, MPFR_RNDN);
  mpfr_asin(a[0], x0, MPFR_RNDN);
  for (int n = 0; n + 1 < count; ++n) {
    mpfr_div_ui(a[n + 1], b, static_cast<unsigned long>(n + 1), MPFR_RNDN);
    mpfr_mul(b_next, x0, b, MPFR_RNDN);
    mpfr_mul_ui(b_next, b_next, static_cast<unsigned long>(2 * n + 1), MPFR_RNDN);
    mpfr_mul_ui(t, b_prev, static_cast<unsigned long>(n), MPFR_RNDN);
    mpfr_add(b_next, b_next, t, MPFR_RNDN);
    mpfr_div(b_next, b_next, one_minus, MPFR_RNDN);
    mpfr_div_ui(b_next, b_next, static_cast<unsigned long>(n + 1), MPFR_RNDN);
    mpfr_set(b_prev, b, MPFR_RNDN);
    mpfr_set(b, b_next, MPFR_RNDN);
  }
  mpfr_clears(one_minus, b_prev, b, b_next, t, static_cast<mpfr_ptr>(nullptr));
}

// pi / 2 (in `pi2`) as three doubles, the first two of `lead` bits and the
// third the rest rounded to 53, printed as the array `name` with the bound
// of what the three leave out.
void print_half_pi(const mpfr_t pi2, mpfr_prec_t lead, const char* comment, const char* name) {
  mpfr_t rest, p;
  mpfr_init2(rest, bits);
  mpfr_set(rest, pi2, MPFR_RNDN);
  double parts[3];
  for (int k = 0; k < 3; ++k) {
    mpfr_init2(p, k < 2 ? lead : 53);
    mpfr_set(p, rest, MPFR_RNDN);
    parts[k] = mpfr_get_d(p, MPFR_RNDN);  // exact
    mpfr_sub(rest, rest, p, MPFR_RNDN);
    mpfr_clear(p);
  }
  mpfr_abs(rest, rest, MPFR_RNDN);
  std::printf("%sinline constexpr double %s[3] = {%a, %a, %a};  // within %a\n", comment, name, parts[0],
              parts[1], parts[2], mpfr_get_d(rest, MPFR_RNDU));
  mpfr_clear(rest);
}

}  // namespace

int main() {
  std::printf(
      "// Both stages' splittings of pi / 2 and the first stage's tables\n"
      "// (rim_first.cc), written by proof/make_first_tables from MPFR at 256\n"
      "// bits; a test checks that this file is what that program writes. Do not\n"
      "// edit by hand. Written one entry a line, so clang-format leaves it alone.\n"
      "// clang-format off\n"
      "#ifndef RIMWRAP_RIM_FIRST_TABLES_H\n"
      "#define RIMWRAP_RIM_FIRST_TABLES_H\n\n"
      "#include \"rim_dd.h\"\n\n"
      "namespace first_tables {\n\n");

  mpfr_t x, s, c, pi2, sum, bound, hpow, term;
  mpfr_inits2(bits, x, s, c, pi2, sum, bound, hpow, term, static_cast<mpfr_ptr>(nullptr));

  // pi / 2 in three parts for each stage's reduction, by one splitting:
  // each part is what is left rounded to `lead` bits (the last to 53).
  mpfr_const_pi(pi2, MPFR_RNDN);
  mpfr_div_2ui(pi2, pi2, 1, MPFR_RNDN);
  print_half_pi(pi2, 53,
                "// pi / 2 = half_pi_53[0] + half_pi_53[1] + half_pi_53[2], each part the\n"
                "// rest rounded to a double: the double-double stage's, whose bound needs\n"
                "// the closest sum of three doubles.\n",
                "half_pi_53");
  print_half_pi(pi2, 50,
                "// pi / 2 = half_pi_50[0] + half_pi_50[1] + half_pi_50[2], the first two\n"
                "// parts of 50 bits: the first stage's, where k times either is one exact\n"
                "// product for k <= 4.\n",
                "half_pi_50");
  std::printf(
      "// pi / 2 as a double-double: the first two parts of half_pi_53.\n"
      "inline constexpr dd half_pi_dd = {half_pi_53[0], half_pi_53[1]};\n\n");

  // The sine and cosine at i / 512.
  std::printf("// sin(i / %d) and cos(i / %d) for i = 0..%d.\n", sin_steps, sin_steps, sin_points - 1);
  std::printf("inline constexpr int sin_steps = %d, sin_points = %d;\n", sin_steps, sin_points);
  std::printf("struct sin_cos_point {\n  dd sine, cosine;\n};\n");
  std::printf("inline constexpr sin_cos_point sin_cos[sin_points] = {\n");
  for (int i = 0; i < sin_points; ++i) {
    mpfr_set_si(x, i, MPFR_RNDN);
    mpfr_div_ui(x, x, sin_steps, MPFR_RNDN);  // exact
    mpfr_sin_cos(s, c, x, MPFR_RNDN);
    std::printf("    {");
    print_dd(s);
    std::printf(", ");
    print_dd(c);
    std::printf("},\n");
  }
  std::printf("};\n\n");

  // The arc sine's expansions at x0 = i / 64: A_0 and A_1 as double-doubles,
  // A_2.. as doubles, and the bound of what the terms past the last add,
  // for |h| <= 1/128 (1 + 2^-40), relative to asin(x0 - 1/128) (the least
  // the arc sine can be there).
  std::printf(
      "// The Taylor expansion of asin at x0 = i / %d, i = 1..%d: asin(x0 + h) =\n"
      "// A_0 + A_1 h + ... + A_%d h^%d + R, with A_0, A_1 double-doubles and\n"
      "// the rest doubles.\n",
      asin_steps, asin_points - 1, asin_terms - 1, asin_terms - 1);
  std::printf("inline constexpr int asin_steps = %d, asin_points = %d, asin_tail_terms = %d;\n", asin_steps,
              asin_points, asin_terms - 2);
  std::printf("struct asin_point {\n  dd a0, a1;\n  double tail[asin_tail_terms];  // A_2..A_%d\n};\n",
              asin_terms - 1);
  std::printf("inline constexpr asin_point asin_expansion[asin_points] = {\n");
  mpfr_t coefficients[bound_terms];
  for (mpfr_t& v : coefficients) mpfr_init2(v, bits);
  double worst = 0, tail_size = 0;
  mpfr_t hmax, least;
  mpfr_inits2(bits, hmax, least, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(hmax, 0x1p-7 + 0x1p-47, MPFR_RNDU);
  for (int i = 0; i < asin_points; ++i) {
    if (i == 0) {
      std::printf("    {{0, 0}, {0, 0}, {}},  // not used: x0 = 0 takes the series of asin\n");
      continue;
    }
    mpfr_set_si(x, i, MPFR_RNDN);
    mpfr_div_ui(x, x, asin_steps, MPFR_RNDN);
    asin_coefficients(x, bound_terms, coefficients);
    std::printf("    {");
    print_dd(coefficients[0]);
    std::printf(", ");
    print_dd(coefficients[1]);
    std::printf(", {");
    for (int n = 2; n < asin_terms; ++n)
      std::printf("%a%s", mpfr_get_d(coefficients[n], MPFR_RNDN), n + 1 < asin_terms ? ", " : "");
    std::printf("}},\n");
    // The terms past the last: the sum to bound_terms, and the rest bounded by a
    // geometric series of the last ratio (the ratios increase towards
    // hmax / (1 - x0) < 1/32, so that bound holds).
    mpfr_set_ui(sum, 0, MPFR_RNDN);
    mpfr_pow_ui(hpow, hmax, asin_terms, MPFR_RNDU);
    for (int n = asin_terms; n < bound_terms; ++n) {
      mpfr_mul(term, coefficients[n], hpow, MPFR_RNDU);
      mpfr_add(sum, sum, term, MPFR_RNDU);
      mpfr_mul(hpow, hpow, hmax, MPFR_RNDU);
    }
    mpfr_mul_2ui(sum, sum, 1, MPFR_RNDU);  // the rest, many times over
    mpfr_sub(least, x, hmax, MPFR_RNDD);
    mpfr_asin(least, least, MPFR_RNDD);
    mpfr_div(bound, sum, least, MPFR_RNDU);
    const double b = mpfr_get_d(bound, MPFR_RNDU);
    if (b > worst) worst = b;
    // The size of what the doubles carry: the sum of |A_n| hmax^n from
    // n = 2 on (the terms past the last included, generously), relative to
    // the least arc sine.
    mpfr_set_ui(sum, 0, MPFR_RNDN);
    mpfr_sqr(hpow, hmax, MPFR_RNDU);
    for (int n = 2; n < bound_terms; ++n) {
      mpfr_mul(term, coefficients[n], hpow, MPFR_RNDU);
      mpfr_add(sum, sum, term, MPFR_RNDU);
      mpfr_mul(hpow, hpow, hmax, MPFR_RNDU);
    }
    mpfr_div(bound, sum, least, MPFR_RNDU);
    const double size = mpfr_get_d(bound, MPFR_RNDU);
    if (size > tail_size) tail_size = size;
  }
  std::printf("};\n");
  std::printf(
      "// The terms past h^%d add at most this much relative to the arc sine, over\n"
      "// every point and |h| <= 1/128 (1 + 2^-40).\n"
      "inline constexpr double asin_truncation = %a;\n\n",
      asin_terms - 1, worst);
  std::printf(
      "// The terms from h^2 on are at most this much of the arc sine, over every\n"
      "// point and |h| <= 1/128 (1 + 2^-40): the size of what doubles carry.\n"
      "inline constexpr double asin_tail_size = %a;\n\n",
      tail_size);
  for (mpfr_t& v : coefficients) mpfr_clear(v);
  mpfr_clears(x, s, c, pi2, sum, bound, hpow, term, hmax, least, static_cast<mpfr_ptr>(nullptr));
  std::printf("}  // namespace first_tables\n// clang-format on\n\n#endif  // RIMWRAP_RIM_FIRST_TABLES_H\n");
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
