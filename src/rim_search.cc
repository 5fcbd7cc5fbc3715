// rim_search: the rim test over every case of the 16-bit domain where the
// last unit of a wrapped position is at stake, against the reference.
//
// A wrapped offset that is a whole number in exact arithmetic is truncated
// to the one side or the other by the last bit of the products, so these
// are the cases where a wrong rounding anywhere shows. The result depends
// only on dy, the truncated distance `range`, the quadrant rule and the
// radius r1, so the search enumerates:
//  - every dy and `range` with |dy| <= range < 32768 (each such pair has a
//    dx in -32768..32767 with isqrt(dx^2 + dy^2) = range);
//  - each quadrant rule that a realising dx of the right sign gives;
//  - every radius 0 < r1 < range at which an offset is whole: for y,
//    range / gcd(range, |dy|) divides r1; for x, range^2 - dy^2 is a perfect
//    square dx'^2 and range / gcd(range, dx') divides r1.
// For each it runs c_out_of_range with the centre (0, 0) on a realising
// position and compares with the reference, which computes the direction
// once per (dy, range, rule) and then only the two products per radius.
//
//   rim_search [--eval new|old|both] [--threads N] [--dy-stride S --dy-from K]
//
// --eval old compares the previous evaluation with the C library's long
// double functions instead (kept here only to show what the search finds);
// --dy-stride S --dy-from K searches the dy with (dy + 32767) % S == K.
// Prints the cases enumerated, compared and mismatched, and exits 1 on any
// mismatch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "rim.h"
#include "rim_exact.h"
#include "rim_reference.h"

namespace {

constexpr std::int64_t limit = 32768;  // range < limit, |dy| <= range

// The evaluation that rimwrap used before the steps were rounded correctly:
// the C library's long double functions. Kept only for the search's --eval
// old, to measure how many cases it got wrong.
rim_offset old_offset(std::int64_t dy, std::int64_t range, int rule, std::int64_t r1) {
  constexpr double pi = 3.141592653589793;
  constexpr double two_pi = 6.283185307179586;
  const double q = static_cast<double>(static_cast<long double>(dy) / static_cast<long double>(range));
  double angolo = static_cast<double>(std::asin(static_cast<long double>(q)));
  if (rule == 1) angolo = static_cast<double>(static_cast<long double>(pi) + angolo);
  if (rule == 2) angolo = static_cast<double>(static_cast<long double>(two_pi) - angolo);
  if (rule == 3) angolo = -angolo;
  if (rule == 4) angolo = static_cast<double>(static_cast<long double>(pi) + angolo);
  const long double radius = static_cast<long double>(r1);
  const long double off_y = radius * std::sin(static_cast<long double>(angolo));
  const long double off_x = radius * std::cos(static_cast<long double>(angolo));
  return {static_cast<std::int64_t>(off_x), static_cast<std::int64_t>(off_y)};
}

std::int64_t isqrt(std::int64_t s) {
  auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(s)));
  while (r > 0 && r * r > s) --r;
  while ((r + 1) * (r + 1) <= s) ++r;
  return r;
}

struct counts {
  std::int64_t triples = 0, enumerated = 0, compared = 0, mismatches = 0, fallbacks = 0;
  void add(const counts& o) {
    fallbacks += o.fallbacks;
    triples += o.triples;
    enumerated += o.enumerated;
    compared += o.compared;
    mismatches += o.mismatches;
  }
};

struct options {
  bool eval_new = true, eval_old = false;
  int threads = 8;
  std::int64_t stride = 1, from = 0;
};

struct shared_state {
  options opt;
  std::vector<std::int64_t> dys;  // in the order they are searched
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  counts total_new, total_old;
  double weight_done = 0, weight_all = 0;
  std::size_t dys_done = 0;
  int printed = 0;
  std::chrono::steady_clock::time_point t0;
};

// The work that one dy brings, roughly: the number of ranges it has.
double weight(std::int64_t dy) { return static_cast<double>(limit - std::abs(dy)); }

void report_mismatch(shared_state& st, const char* which, std::int64_t dx, std::int64_t dy, std::int64_t r1,
                     int rule, rim_offset got, reference_offset want) {
  std::lock_guard<std::mutex> lock(st.mutex);
  if (st.printed >= 40) return;
  ++st.printed;
  std::printf(
      "mismatch (%s): centre (0, 0), r1 %lld, ship (%lld, %lld), rule %d: %s gives (%lld, %lld), "
      "reference (%lld, %lld)\n",
      which, static_cast<long long>(r1), static_cast<long long>(dx), static_cast<long long>(dy), rule, which,
      static_cast<long long>(got.x), static_cast<long long>(got.y), static_cast<long long>(want.x),
      static_cast<long long>(want.y));
  std::fflush(stdout);
}

// Compares one case with each evaluation asked for.
void compare(shared_state& st, reference_direction& ref, std::int64_t dx, std::int64_t dy, std::int64_t range,
             std::int64_t r1, int rule, counts& c_new, counts& c_old) {
  const reference_offset want = reference_offsets(ref, r1);
  if (st.opt.eval_new) {
    ++c_new.enumerated;
    ++c_new.compared;
    const coord rim{0, 0, static_cast<std::int16_t>(r1), 0};
    newcoord fin{-1, -1};
    const int answer =
        c_out_of_range(&rim, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy), &fin);
    if (answer != 1 || fin.x != want.x || fin.y != want.y) {
      ++c_new.mismatches;
      report_mismatch(st, "c_out_of_range", dx, dy, r1, rule, {fin.x, fin.y}, want);
    }
  }
  if (st.opt.eval_old) {
    ++c_old.enumerated;
    ++c_old.compared;
    const rim_offset got = old_offset(dy, range, rule, r1);
    if (got.x != want.x || got.y != want.y) {
      ++c_old.mismatches;
      report_mismatch(st, "old long double", dx, dy, r1, rule, got, want);
    }
  }
}

// A dx of the sign that `rule` needs with isqrt(dx^2 + dy^2) = range, or 0
// with *ok false where there is none.
std::int64_t realising_dx(std::int64_t dy, std::int64_t range, int rule, bool* ok) {
  const std::int64_t rem = range * range - dy * dy;
  std::int64_t m = isqrt(rem);
  if (m * m < rem) ++m;  // the least |dx| that reaches range
  std::int64_t dx = 0;
  switch (rule) {
    case 1:
      dx = m;
      break;  // dx >= 0, dy < 0
    case 2:
      dx = -m;
      break;  // dx <= 0, dy > 0
    case 3:
      dx = -std::max<std::int64_t>(m, 1);
      break;  // dx < 0, dy <= 0
    case 4:
      dx = std::max<std::int64_t>(m, 1);
      break;  // dx > 0, dy >= 0
  }
  *ok = dx >= -limit && dx < limit && isqrt(dx * dx + dy * dy) == range && quadrant_rule(dx, dy) == rule;
  return dx;
}

// Searches one dy: every range, each rule, every whole-offset radius.
void search_dy(shared_state& st, reference_direction& ref, std::int64_t dy, counts& c_new, counts& c_old) {
  const std::int64_t ady = std::abs(dy);
  for (std::int64_t range = std::max<std::int64_t>(ady, 1); range < limit; ++range) {
    const std::int64_t gy = range / std::gcd(range, ady);
    const std::int64_t rem = range * range - dy * dy;
    const std::int64_t dxp = isqrt(rem);
    const std::int64_t gx = dxp * dxp == rem ? range / std::gcd(range, dxp) : range;
    if (gy == range && gx == range) continue;  // no radius below range makes an offset whole
    bool first_rule = true;
    for (int rule = 1; rule <= 4; ++rule) {
      bool ok = false;
      const std::int64_t dx = realising_dx(dy, range, rule, &ok);
      if (!ok) continue;
      if (first_rule) reference_set_quotient(ref, dy, range);
      first_rule = false;
      reference_set_rule(ref, rule);
      if (st.opt.eval_new) {
        ++c_new.triples;
        // Whether the fast path certifies depends on the direction only.
        rim_offset unused{};
        if (!wrap_offset_fast(dy, range, rule, 1, &unused)) ++c_new.fallbacks;
      }
      if (st.opt.eval_old) ++c_old.triples;
      for (std::int64_t r1 = gy; r1 < range; r1 += gy)
        compare(st, ref, dx, dy, range, r1, rule, c_new, c_old);
      if (gx != range)
        for (std::int64_t r1 = gx; r1 < range; r1 += gx)
          if (r1 % gy != 0) compare(st, ref, dx, dy, range, r1, rule, c_new, c_old);
    }
  }
}

void print_counts(const char* which, const counts& c, bool fast_path) {
  std::printf(
      "%s evaluation: %lld (dy, range, rule) triples, %lld cases enumerated, %lld compared, "
      "%lld mismatches\n",
      which, static_cast<long long>(c.triples), static_cast<long long>(c.enumerated),
      static_cast<long long>(c.compared), static_cast<long long>(c.mismatches));
  if (fast_path)
    std::printf("  the fast path left %lld of the triples to MPFR\n", static_cast<long long>(c.fallbacks));
}

void worker(shared_state& st) {
  reference_direction ref;
  reference_init(ref);
  for (;;) {
    const std::size_t i = st.next.fetch_add(1);
    if (i >= st.dys.size()) break;
    counts c_new, c_old;
    search_dy(st, ref, st.dys[i], c_new, c_old);
    std::lock_guard<std::mutex> lock(st.mutex);
    st.total_new.add(c_new);
    st.total_old.add(c_old);
    const double before = st.weight_done / st.weight_all;
    st.weight_done += weight(st.dys[i]);
    ++st.dys_done;
    const double after = st.weight_done / st.weight_all;
    // A progress line at every whole percent, with what is counted so far.
    if (static_cast<int>(after * 100) != static_cast<int>(before * 100)) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - st.t0).count();
      std::fprintf(stderr,
                   "progress %.1f%% of the work (%zu of %zu dy) after %.0f s, about %.0f s in all; "
                   "mismatches so far: new %lld, old %lld\n",
                   after * 100, st.dys_done, st.dys.size(), secs, secs / after,
                   static_cast<long long>(st.total_new.mismatches),
                   static_cast<long long>(st.total_old.mismatches));
    }
  }
  reference_clear(ref);
}

bool parse_int(const char* s, std::int64_t* v) {
  char* end = nullptr;
  const long long r = std::strtoll(s, &end, 10);
  if (end == s || *end != 0) return false;
  *v = r;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: rim_search [--eval new|old|both] [--threads N] [--dy-stride S] [--dy-from K]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  shared_state st;
  options& o = st.opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::int64_t v = 0;
    if (i + 1 >= argc) return usage();
    const char* val = argv[++i];
    if (a == "--eval") {
      const std::string e = val;
      if (e != "new" && e != "old" && e != "both") return usage();
      o.eval_new = e != "old";
      o.eval_old = e != "new";
    } else if (a == "--threads" && parse_int(val, &v) && v >= 1 && v <= 256) {
      o.threads = static_cast<int>(v);
    } else if (a == "--dy-stride" && parse_int(val, &v) && v >= 1) {
      o.stride = v;
    } else if (a == "--dy-from" && parse_int(val, &v) && v >= 0) {
      o.from = v;
    } else {
      return usage();
    }
  }
  if (o.from >= o.stride) return usage();
  std::vector<std::int64_t> slice;
  for (std::int64_t dy = -(limit - 1); dy < limit; ++dy)
    if ((dy + limit - 1) % o.stride == o.from) slice.push_back(dy);
  // Searched in a scattered order, so that the part done at any moment is a
  // fair sample of the whole for the progress estimate.
  const std::size_t n = slice.size();
  std::size_t step = 7919 % n == 0 ? 1 : 7919;
  while (std::gcd(step, n) != 1) ++step;
  for (std::size_t k = 0; k < n; ++k) st.dys.push_back(slice[(k * step) % n]);
  for (const std::int64_t dy : st.dys) st.weight_all += weight(dy);

  std::printf(
      "rim_search: dy with (dy + 32767) %% %lld == %lld (%zu of 65535 values), %d threads, evaluation %s\n",
      static_cast<long long>(o.stride), static_cast<long long>(o.from), n, o.threads,
      o.eval_new && o.eval_old ? "new and old"
      : o.eval_new             ? "new"
                               : "old (long double)");
  std::printf("no filter: every enumerated case is compared\n");
  std::fflush(stdout);
  st.t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < o.threads; ++t) pool.emplace_back(worker, std::ref(st));
  for (std::thread& t : pool) t.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - st.t0).count();
  if (o.eval_new) print_counts("new", st.total_new, true);
  if (o.eval_old) {
    print_counts("old (long double)", st.total_old, false);
  }
  std::printf("%.1f s\n", secs);
  const bool bad = (o.eval_new && st.total_new.mismatches > 0) || (o.eval_old && st.total_old.mismatches > 0);
  return bad ? 1 : 0;
}
