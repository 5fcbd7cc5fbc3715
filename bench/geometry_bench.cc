// Times the geometry alone, per wrapped position: c_out_of_range as the
// tool runs it, its fast path and its MPFR evaluation each forced, and a
// plain long double evaluation (rim_long_double.h), on the same positions,
// with the ratio of the first to the last; and counts which stage decided
// each position's values and how often the fast path left it to MPFR.
//
//   geometry_bench [POSITIONS]
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "number_args.h"
#include "rim.h"
#include "rim_internal.h"
#include "rim_long_double.h"

namespace {

struct position {
  std::int64_t dy, range, r1;
  int rule;
  std::int16_t x, y;
  coord rim;
};

template <typename F>
double ns_per_position(const std::vector<position>& ps, F f) {
  std::int64_t sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (const position& p : ps) sink += f(p);
  const auto t1 = std::chrono::steady_clock::now();
  if (sink == 42) std::puts("");  // keeps the work
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(ps.size());
}

}  // namespace

int main(int argc, char** argv) {
  // POSITIONS is read strictly: a mistyped count is an error, not a run of 0.
  const auto n_read = argc > 1 ? parse_number(argv[1], 1, 100000000) : 200000;
  if (!n_read) {
    std::fprintf(stderr, "geometry_bench: bad POSITIONS '%s': expected a whole number from 1 to 100000000\n",
                 argv[1]);
    return 2;
  }
  const long n = static_cast<long>(*n_read);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> v(-16000, 16000);
  std::vector<position> ps;
  while (static_cast<long>(ps.size()) < n) {
    const auto x = static_cast<std::int16_t>(v(rng)), y = static_cast<std::int16_t>(v(rng));
    const coord rim{0, 0, 1000, 0};
    const std::int64_t range = truncated_distance(rim, x, y);
    if (range <= 1000) continue;
    ps.push_back({y, range, 1000, quadrant_rule(x, y), x, y, rim});
  }
  // Which stage decided each position's arc sine and its sine and cosine.
  long fallbacks = 0, asin_by[3] = {}, sin_cos_by[3] = {};
  for (const position& p : ps) {
    rim_offset o{};
    if (!wrap_offset_fast(p.dy, p.range, p.rule, p.r1, &o)) ++fallbacks;
    // [0] none could, [1] the first, [2] the double-double one (q = 0 and
    // angolo = 0 need neither and are not counted).
    fast_steps st{};
    const bool asin = fast_quotient(p.dy, p.range, &st);
    if (!asin || st.asin_stage != stage::none) ++asin_by[asin ? static_cast<int>(st.asin_stage) : 0];
    const bool sin_cos = asin && fast_rule(p.rule, &st);
    if (asin && (!sin_cos || st.sin_cos_stage != stage::none))
      ++sin_cos_by[sin_cos ? static_cast<int>(st.sin_cos_stage) : 0];
  }
  std::printf("geometry per wrapped position, %ld random positions beyond a rim of radius 1000:\n", n);
  const double exact = ns_per_position(ps, [](const position& p) {
    newcoord fin{};
    return c_out_of_range(&p.rim, p.x, p.y, &fin) + fin.x + fin.y;
  });
  std::printf("  c_out_of_range (fast path, MPFR where it falls back) %8.0f ns\n", exact);
  std::printf("  fast path alone                                      %8.0f ns\n",
              ns_per_position(ps, [](const position& p) {
                rim_offset o{};
                return wrap_offset_fast(p.dy, p.range, p.rule, p.r1, &o) + o.x + o.y;
              }));
  std::printf("  MPFR evaluation forced                               %8.0f ns\n",
              ns_per_position(ps, [](const position& p) {
                const rim_offset o = wrap_offset_mpfr(p.dy, p.range, p.rule, p.r1);
                return o.x + o.y;
              }));
  const double plain = ns_per_position(ps, [](const position& p) {
    const rim_offset o = long_double_offset(p.dy, p.range, p.rule, p.r1);
    return o.x + o.y;
  });
  std::printf("  plain long double evaluation (C library)             %8.0f ns\n", plain);
  std::printf("  c_out_of_range to the plain long double evaluation: ratio %.2f (goal at most 1.00)\n",
              exact / plain);
  std::printf("  the arc sine decided by the first stage for %ld, the double-double one %ld, neither %ld\n",
              asin_by[1], asin_by[2], asin_by[0]);
  std::printf("  the sine and cosine by the first stage for %ld, the double-double one %ld, neither %ld\n",
              sin_cos_by[1], sin_cos_by[2], sin_cos_by[0]);
  std::printf("  fast path fell back to MPFR for %ld of %ld positions\n", fallbacks, n);
  // The self-test runs once per run, at the first wrapped position.
  const int tests = 10000;
  int passed = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < tests; ++i) passed += fast_path_self_test() ? 1 : 0;
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("  the fast path's self-test, once per run: %.0f ns (%s)\n",
              std::chrono::duration<double, std::nano>(t1 - t0).count() / tests,
              passed == tests ? "passed" : "FAILED");
  return 0;
}
