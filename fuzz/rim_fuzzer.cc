// Fuzzes the rim test with any rim and any position: the answer is 1
// exactly when the truncated distance exceeds a radius that is not
// negative; a wrapped position tested again with the same rim answers 0;
// on 0 `fin` is left alone; and wherever the fast path certifies its
// result, it is the MPFR evaluation's.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rim.h"
#include "rim_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int16_t v[5] = {};
  std::memcpy(v, data, size < sizeof v ? size : sizeof v);
  const coord rim{v[0], v[1], v[2], 0};
  const std::int16_t x = v[3], y = v[4];

  const std::int64_t dx = x - rim.x, dy = y - rim.y, r1 = rim.r1;
  const bool beyond = r1 >= 0 && dx * dx + dy * dy >= (r1 + 1) * (r1 + 1);

  const newcoord before{12345, -12345};
  newcoord fin = before;
  const int answer = c_out_of_range(&rim, x, y, &fin);
  if (answer != (beyond ? 1 : 0)) std::abort();
  if (answer == 0) {
    if (fin.x != before.x || fin.y != before.y) std::abort();
    return 0;
  }
  rim_offset fast{};
  const std::int64_t range = truncated_distance(rim, x, y);
  const int rule = quadrant_rule(dx, dy);
  if (wrap_offset_fast(dy, range, rule, r1, &fast)) {
    const rim_offset slow = wrap_offset_mpfr(dy, range, rule, r1);
    if (fast.x != slow.x || fast.y != slow.y) std::abort();
  }
  newcoord again = before;
  if (c_out_of_range(&rim, fin.x, fin.y, &again) != 0) std::abort();
  if (again.x != before.x || again.y != before.y) std::abort();
  return 0;
}
