// The first stage's error bounds (first_bound in rim_internal.h) measured
// against MPFR at 128 bits (the meter of proof/rim_test_support.h), on the
// arguments where each approximation is weakest: the switches between
// table points, the ends of each range, the doubles nearest the multiples
// of pi/2, and the arguments the tool gives (q and the angle after the
// quadrant rule of random triples). Each measured error must lie within
// its bound; the margins are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rim_internal.h"
#include "rim_test_support.h"

namespace {

// "at" an argument, for a failure's message.
std::string at(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "at %a", v);
  return text;
}

// Each value v and its neighbours, one and two doubles away.
void around(double v, std::vector<double>* out) {
  double below = v, above = v;
  out->push_back(v);
  for (int j = 0; j < 2; ++j) {
    below = std::nextafter(below, -8.0);
    above = std::nextafter(above, 8.0);
    out->push_back(below);
    out->push_back(above);
  }
}

TEST(FirstStageBounds, ArcSine) {
  bound_meter small{"first stage asin below 1/2", first_bound::asin_small};
  bound_meter whole{"first stage asin", first_bound::asin};
  exact_value m;
  std::vector<double> qs;
  for (int i = 0; i <= 64; ++i) {
    around(i / 64.0, &qs);
    around((2 * i + 1) / 128.0, &qs);  // the switches between table points
  }
  for (const double v : {1.0 / 92680, 1.0 / 65535, 0x1p-17, 0.75, 1.0}) around(v, &qs);
  std::mt19937_64 rng(31);
  for (int i = 0; i < 200000; ++i) qs.push_back(random_angles(rng, i).q);
  std::uniform_real_distribution<double> any(-1, 1);
  for (int i = 0; i < 100000; ++i) qs.push_back(any(rng));
  for (const double q : qs) {
    if (q == 0 || std::fabs(q) > 1) continue;
    mpfr_set_d(m.v, q, MPFR_RNDN);
    mpfr_asin(m.exact, m.v, MPFR_RNDN);
    whole.see(m.error(first_asin_value(q)), at(q).c_str());
    if (std::fabs(q) <= 0.5) {
      mpfr_abs(m.exact, m.exact, MPFR_RNDN);
      small.see(m.error(first_asin_small(std::fabs(q))), at(q).c_str());
    }
  }
}

TEST(FirstStageBounds, SineCosine) {
  // After an odd multiple of pi/2 the sine comes from the cosine of the
  // reduced argument, and the other way round: each result takes the
  // bound of what it came from.
  bound_meter sine{"first stage sin of the reduced argument", first_bound::sine};
  bound_meter cosine{"first stage cos of the reduced argument", first_bound::cosine};
  exact_value m;
  std::vector<double> xs;
  mpfr_t x;
  mpfr_init2(x, 256);
  for (int k = 0; k <= 4; ++k) {
    // The doubles nearest k pi/2, and the switches between table points
    // around it (the reduced argument (2i + 1) / 1024 from either side).
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul_ui(x, x, static_cast<unsigned>(k), MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
    const double centre = mpfr_get_d(x, MPFR_RNDN);
    if (k > 0) around(centre, &xs);
    // The switch of k between multiples, at (2k + 1) pi/4.
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul_ui(x, x, static_cast<unsigned>(2 * k + 1), MPFR_RNDN);
    mpfr_div_2ui(x, x, 2, MPFR_RNDN);
    if (2 * k + 1 <= 8) around(mpfr_get_d(x, MPFR_RNDN), &xs);
    for (int i = 0; i <= 403; i += (i < 8 || i > 395) ? 1 : 37) {
      for (const double side : {-1.0, 1.0}) {
        const double v = centre + side * (2 * i + 1) / 1024.0;
        if (v > 0 && v <= 7) around(v, &xs);
      }
    }
  }
  std::mt19937_64 rng(32);
  for (int i = 0; i < 200000; ++i) {
    const double angolo = random_angles(rng, i).angolo;
    if (angolo != 0) xs.push_back(angolo);
  }
  std::uniform_real_distribution<double> any(0x1p-20, 7);
  for (int i = 0; i < 100000; ++i) xs.push_back(any(rng));
  for (const double v : xs) {
    dd s{}, c{};
    const bool odd = (first_sin_cos_value(v, &s, &c) & 1) != 0;
    mpfr_set_d(x, v, MPFR_RNDN);
    bound_meter& of_sine = odd ? cosine : sine;
    bound_meter& of_cosine = odd ? sine : cosine;
    mpfr_sin(m.exact, x, MPFR_RNDN);
    of_sine.see(m.error(s), at(v).c_str());
    mpfr_cos(m.exact, x, MPFR_RNDN);
    of_cosine.see(m.error(c), at(v).c_str());
  }
  mpfr_clear(x);
}

}  // namespace
