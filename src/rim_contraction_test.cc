// The geometry built with contraction forced on (-mfma -ffp-contract=fast
// on rim.cc and rim_fast.cc only) and the fast path's pragmas left out
// (RIMWRAP_UNGUARDED_CONTRACTION): the double-double steps are written so
// that no fused multiply-add can change them, so the self-test must pass
// and every certified value must still be MPFR's. This file itself is
// built with the usual flags, so that it runs on any x86-64 and skips where
// the CPU has no FMA.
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

TEST(Contraction, SelfTestPasses) {
  if (!cpu_has_fma()) GTEST_SKIP() << "this CPU has no fused multiply-add, so nothing was contracted";
  EXPECT_TRUE(fast_path_trusted()) << "contraction changed a double-double step";
  rim_offset got{};
  ASSERT_TRUE(wrap_offset_fast(-16912, 32767, 1, 248, &got));
  const rim_offset want = wrap_offset_mpfr(-16912, 32767, 1, 248);
  EXPECT_TRUE(got.x == want.x && got.y == want.y);
}

// The ranges where fused steps once certified wrong values (dy -16912,
// range 32767, rule 1 among them): c_out_of_range gives what MPFR gives,
// and the fast path decides nearly all of them itself.
TEST(Contraction, FastPathStaysOnAndRight) {
  if (!cpu_has_fma()) GTEST_SKIP() << "this CPU has no fused multiply-add, so nothing was contracted";
  long cases = 0, by_mpfr = 0;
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
        rim_offset fast{};
        if (!wrap_offset_fast(dy, range, rule, r1, &fast)) {
          ++by_mpfr;
        } else {
          ASSERT_TRUE(fast.x == want.x && fast.y == want.y)
              << "dy " << dy << " range " << range << " rule " << rule;
        }
      }
    }
  }
  std::printf("%ld positions right, %ld of them left to MPFR\n", cases, by_mpfr);
  EXPECT_LT(by_mpfr * 1000, cases) << "the fast path left more than one position in a thousand to MPFR";
}

}  // namespace
