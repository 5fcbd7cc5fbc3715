// The geometry built with contraction forced on and the fast path's guard
// against it left out (RIMWRAP_UNGUARDED_CONTRACTION, -mfma
// -ffp-contract=fast on rim.cc and rim_fast.cc only): the self-test must
// see the fused steps and hand every step to MPFR, so that the wrapped
// positions stay right. This file itself is built with the usual flags, so
// that it runs on any x86-64 and skips where the CPU has no FMA.
#include <gtest/gtest.h>

#include "rim.h"
#include "rim_internal.h"

namespace {

bool cpu_has_fma() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("fma") != 0;
#else
  return false;
#endif
}

TEST(Contraction, SelfTestTurnsTheFastPathOff) {
  if (!cpu_has_fma()) GTEST_SKIP() << "this CPU has no fused multiply-add, so nothing was contracted";
  EXPECT_FALSE(fast_path_trusted()) << "the fused double-double steps passed the self-test";
  rim_offset unused{};
  EXPECT_FALSE(wrap_offset_fast(-16912, 32767, 1, 248, &unused));
}

// Where the fused steps, trusted, would certify wrong values (dy -16912,
// range 32767, rule 1 among them), c_out_of_range gives what MPFR gives.
TEST(Contraction, WrappedPositionsStayRight) {
  if (!cpu_has_fma()) GTEST_SKIP() << "this CPU has no fused multiply-add, so nothing was contracted";
  long wrong_if_trusted = 0, cases = 0;
  for (std::int64_t range = 32764; range <= 32767; ++range) {
    for (std::int64_t dy = -range; dy <= range; dy += 7) {
      std::int64_t dx = 0;
      while (dx * dx + dy * dy < range * range) ++dx;
      for (const std::int64_t sdx : {dx, -dx}) {
        const int rule = quadrant_rule(sdx, dy);
        const std::int64_t r1 = 248 + (dy & 1023);
        const coord rim{0, 0, static_cast<std::int16_t>(r1), 0};
        newcoord fin{};
        if (sdx > 32767 || sdx < -32768 || rule == 0) continue;
        ASSERT_EQ(c_out_of_range(&rim, static_cast<std::int16_t>(sdx), static_cast<std::int16_t>(dy), &fin),
                  1);
        const rim_offset want = wrap_offset_mpfr(dy, range, rule, r1);
        ++cases;
        ASSERT_TRUE(fin.x == want.x && fin.y == want.y)
            << "dy " << dy << " range " << range << " rule " << rule << " r1 " << r1 << ": (" << fin.x << ", "
            << fin.y << "), MPFR (" << want.x << ", " << want.y << ")";
        fast_steps st{};
        if (fast_quotient(dy, range, &st) && fast_rule(rule, &st) &&
            (truncated_product(r1, st.cosine) != want.x || truncated_product(r1, st.sine) != want.y))
          ++wrong_if_trusted;
      }
    }
  }
  std::printf("%ld positions right; the fused steps, trusted, would have put %ld of them wrong\n", cases,
              wrong_if_trusted);
}

}  // namespace
