// rim_search: the geometry over its whole domain, in one of two checks.
//
// The result of the rim test depends only on dy, the truncated distance
// `range`, the quadrant rule and the radius r1, so both checks enumerate
// every realisable (dy, range, rule) triple: every dy and `range` with
// |dy| <= range, and each quadrant rule that a realising dx of the right
// sign gives (a dx with isqrt(dx^2 + dy^2) = range).
//
// --check offsets (the default): for each triple, every radius
// 0 < r1 < range at which an offset is whole in exact arithmetic (for y,
// range / gcd(range, |dy|) divides r1; for x, range^2 - dy^2 is a perfect
// square dx'^2 and range / gcd(range, dx') divides r1). There the last bit
// of a product decides the truncation to one side or the other, so a wrong
// rounding anywhere shows. Each case runs c_out_of_range with the centre
// (0, 0) on a realising position and is compared with the reference
// (rim_reference.h). Ranges below 32768.
//
// --check steps: every value that the fast path certifies (q, the arc
// sine, the angle after the quadrant rule, the sine and the cosine) against
// MPFR at 64 bits (53 where a double is stored), and the truncated
// products for a few radii per triple. Ranges up to 92,680, the largest
// truncated distance of two 16-bit positions; differences up to 65,535.
// It counts which stage decided each value: the first (rim_first.cc) or
// the double-double one (rim_fast.cc).
//
// --check stages: the same triples through the fast path alone, counting
// the stages and filing the hard triples with no comparison, so that the
// hardest cases of a large domain are found quickly; the steps check then
// takes them as a cases file.
//
//   rim_search [--check offsets|steps|stages] [--eval exact|long-double|both] [--threads N]
//              [--dy-stride S --dy-from K] [--range-from A] [--range-to B]
//              [--write-hardest FILE [--hardest-room R] [--hardest-slack S] [--hardest-rejected K]]
//              [--cases FILE]
//
// --write-hardest FILE (steps and stages) writes the hardest triples of the
// search to FILE, one "dy range rule" line each with how hard it is, sorted:
// those the fast path left to MPFR, those whose double-double values came
// within R bits (default 3) of a rounding boundary they could not have
// decided, those whose first-stage values came within S times (default
// 1.02) their margin of one, and for each margin of each stage the K
// values (default 4) it only just rejected of two sorts: for each
// loosening of the margin by 2, 4, 8 and 16 times, the largest true errors
// as a share of their distance from the boundary (measured with MPFR)
// among the values the loosened margin would certify, and the distances
// closest to the margin. A margin loosened by up to 16 times certifies
// them, and the steps check of the file then fails on them.
// --cases FILE (steps only) runs the steps check on the triples of such a
// file, instead of a range of dy values, and holds each to what its lines
// claim (left to MPFR, certified, rounded twice, rejected by a margin):
// every build checks the hardest cases of the whole domain this way.
// proof/make-hardest-cases makes proof/hardest-cases.txt so.
//
// --eval long-double (offsets only) compares the C library's long double
// evaluation (rim_long_double.h) instead, to count what it gets wrong, and
// --eval both compares each (exact, the default, is c_out_of_range);
// --dy-stride S --dy-from K searches the dy with (dy + 32767) mod S == K;
// --range-from and --range-to bound the ranges (default 1 to 32767).
// --threads 1 runs in the main thread and creates none. Prints the triples,
// the cases or values compared, the fallbacks to MPFR and the mismatches,
// and exits 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include "rim_internal.h"
#include "rim_long_double.h"
#include "rim_mpfr.h"
#include "rim_reference.h"

namespace {

constexpr std::int64_t short_limit = 32768;  // positions of the offsets check
constexpr std::int64_t max_diff = 65535;     // |dx|, |dy| of two 16-bit positions
constexpr std::int64_t max_range = 92680;    // isqrt(2 * 65535^2)

struct counts {
  std::int64_t triples = 0, cases = 0, mismatches = 0, fallbacks = 0;
  std::int64_t values = 0, products = 0;  // the steps check
  std::int64_t broken_claims = 0;         // a cases file's triples not as filed
  // Which stage decided: [0] the first, [1] the double-double one; the arc
  // sine counted per (dy, range) pair, the sine and cosine per triple.
  std::int64_t asin_by[2] = {}, sin_cos_by[2] = {};
  void add(const counts& o) {
    triples += o.triples;
    cases += o.cases;
    mismatches += o.mismatches;
    fallbacks += o.fallbacks;
    values += o.values;
    products += o.products;
    broken_claims += o.broken_claims;
    for (int k = 0; k < 2; ++k) {
      asin_by[k] += o.asin_by[k];
      sin_cos_by[k] += o.sin_cos_by[k];
    }
  }
};

struct options {
  bool steps = false, stages_only = false;
  bool eval_exact = true, eval_long_double = false;
  int threads = 8;
  std::int64_t stride = 1, from = 0;
  std::int64_t range_from = 1, range_to = short_limit - 1;
  std::string write_hardest, cases;
  // What makes a triple hard enough to file: a double-double value within
  // this many bits of its margin, a first stage value within this ratio
  // of its margin; and how many values each margin only just rejected are
  // filed, of each of the two sorts below.
  int hardest_room = 3;
  double hardest_slack = 1.02;
  int hardest_rejected = 4;
};

// Why a triple is hard, for the hardest-cases file: left to MPFR, the
// quadrant rule's double rounding mattering, close to a boundary for the
// double-double stage (its room) or for the first (its slack), or a value
// that one margin only just rejected. A cases file's line claims its kind,
// and the steps check holds every triple to its claims.
enum class hard_kind { mpfr, twice, second, first, rejected };
struct hard_case {
  std::int64_t dy, range;
  int rule;
  hard_kind kind;
  int room;
  double slack;
  // For `rejected`: the margin, the value's true error as a share of its
  // distance from the rounding boundary, and that distance as a share of
  // the margin.
  margin which;
  double share, closeness;
};
// The rules of one (dy, range) pair that a cases file asks for, and what
// its lines claim of them.
struct pair_case {
  std::int64_t dy, range;
  unsigned rules;  // bit r - 1 for rule r
  std::vector<hard_case> claims;
};

// The values that one margin only just rejected, of two sorts: for each
// loosening of the margin by 2, 4, 8 and 16 times, the largest true errors
// as a share of their distance from the rounding boundary among those the
// loosened margin would certify (wrongly where the share exceeds 1), and
// the distances closest to the margin (which any loosening certifies).
// Each list holds the `keep` largest, most first; with them, how many
// values each loosening would certify, and how many of them wrongly.
constexpr double loosenings[] = {2, 4, 8, 16};
constexpr int bands = 4;
struct rejected_tops {
  std::vector<hard_case> by_share[bands][margins], by_closeness[margins];
  std::int64_t seen[bands][margins] = {}, wrong_if_certified[bands][margins] = {};
};

struct shared_state {
  options opt;
  std::vector<std::int64_t> dys;  // in the order they are searched
  std::vector<pair_case> pairs;   // or the pairs of a cases file
  std::vector<hard_case> hardest;
  rejected_tops rejected;
  std::int64_t listed = 0;  // the triples of a cases file
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  counts total_exact, total_long_double;
  double weight_done = 0, weight_all = 0;
  std::size_t dys_done = 0;
  int printed = 0;
  std::chrono::steady_clock::time_point t0;
};

// The work that one dy brings, roughly: the number of ranges it has.
double weight(const options& o, std::int64_t dy) {
  const std::int64_t lo = std::max(o.range_from, std::abs(dy));
  return static_cast<double>(std::max<std::int64_t>(0, o.range_to + 1 - lo));
}

// Prints one line (the first 40 of a run), under the lock.
void print_line(shared_state& st, const char* line) {
  std::lock_guard<std::mutex> lock(st.mutex);
  if (st.printed >= 40) return;
  ++st.printed;
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// A dx of the sign that `rule` needs with isqrt(dx^2 + dy^2) = range and
// |dx| <= dx_limit, or 0 with *ok false where there is none.
std::int64_t realising_dx(std::int64_t dy, std::int64_t range, int rule, std::int64_t dx_limit, bool* ok) {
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
  *ok = std::abs(dx) <= dx_limit && isqrt(dx * dx + dy * dy) == range && quadrant_rule(dx, dy) == rule;
  return dx;
}

// ------------------------------------------------------------ offsets check

void report_offset_mismatch(shared_state& st, const char* which, std::int64_t dx, std::int64_t dy,
                            std::int64_t r1, int rule, rim_offset got, reference_offset want) {
  char line[300];
  std::snprintf(line, sizeof line,
                "mismatch (%s): centre (0, 0), r1 %lld, ship (%lld, %lld), rule %d: gives (%lld, %lld), "
                "reference (%lld, %lld)",
                which, static_cast<long long>(r1), static_cast<long long>(dx), static_cast<long long>(dy),
                rule, static_cast<long long>(got.x), static_cast<long long>(got.y),
                static_cast<long long>(want.x), static_cast<long long>(want.y));
  print_line(st, line);
}

// Compares one case with each evaluation asked for.
void compare_offsets(shared_state& st, reference_direction& ref, std::int64_t dx, std::int64_t dy,
                     std::int64_t range, std::int64_t r1, int rule, counts& c_exact, counts& c_long_double) {
  const reference_offset want = reference_offsets(ref, r1);
  if (st.opt.eval_exact) {
    ++c_exact.cases;
    const coord rim{0, 0, static_cast<std::int16_t>(r1), 0};
    newcoord fin{-1, -1};
    const int answer =
        c_out_of_range(&rim, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy), &fin);
    if (answer != 1 || fin.x != want.x || fin.y != want.y) {
      ++c_exact.mismatches;
      report_offset_mismatch(st, "c_out_of_range", dx, dy, r1, rule, {fin.x, fin.y}, want);
    }
  }
  if (st.opt.eval_long_double) {
    ++c_long_double.cases;
    const rim_offset got = long_double_offset(dy, range, rule, r1);
    if (got.x != want.x || got.y != want.y) {
      ++c_long_double.mismatches;
      report_offset_mismatch(st, "long double", dx, dy, r1, rule, got, want);
    }
  }
}

// One dy of the offsets check: every range, each rule, every whole-offset
// radius.
void offsets_dy(shared_state& st, reference_direction& ref, std::int64_t dy, counts& c_exact,
                counts& c_long_double) {
  const std::int64_t ady = std::abs(dy);
  for (std::int64_t range = std::max({ady, st.opt.range_from, std::int64_t{1}}); range <= st.opt.range_to;
       ++range) {
    const std::int64_t gy = range / std::gcd(range, ady);
    const std::int64_t rem = range * range - dy * dy;
    const std::int64_t dxp = isqrt(rem);
    const std::int64_t gx = dxp * dxp == rem ? range / std::gcd(range, dxp) : range;
    if (gy == range && gx == range) continue;  // no radius below range makes an offset whole
    bool first_rule = true;
    for (int rule = 1; rule <= 4; ++rule) {
      bool ok = false;
      const std::int64_t dx = realising_dx(dy, range, rule, short_limit - 1, &ok);
      if (!ok) continue;
      if (first_rule) reference_set_quotient(ref, dy, range);
      first_rule = false;
      reference_set_rule(ref, rule);
      if (st.opt.eval_exact) {
        ++c_exact.triples;
        // Whether the fast path certifies depends on the direction only.
        rim_offset unused{};
        if (!wrap_offset_fast(dy, range, rule, 1, &unused)) ++c_exact.fallbacks;
      }
      if (st.opt.eval_long_double) ++c_long_double.triples;
      for (std::int64_t r1 = gy; r1 < range; r1 += gy)
        compare_offsets(st, ref, dx, dy, range, r1, rule, c_exact, c_long_double);
      if (gx != range)
        for (std::int64_t r1 = gx; r1 < range; r1 += gx)
          if (r1 % gy != 0) compare_offsets(st, ref, dx, dy, range, r1, rule, c_exact, c_long_double);
    }
  }
}

// -------------------------------------------------------------- steps check

// One thread's working values: the MPFR steps (rim_mpfr.h), a 64-bit
// variable for the fast path's extended values, and the exact value of a
// rejected approximation with its error.
struct step_values {
  mpfr_steps m;
  mpfr_t value, exact, error;
  step_values() {
    mpfr_steps_init(&m);
    mpfr_init2(value, 64);
    mpfr_inits2(128, exact, error, static_cast<mpfr_ptr>(nullptr));
  }
  ~step_values() { mpfr_clears(value, exact, error, static_cast<mpfr_ptr>(nullptr)); }
  step_values(const step_values&) = delete;
  step_values& operator=(const step_values&) = delete;
};

// Whether an extended value of the fast path is exactly the MPFR value.
bool same_ext(step_values& w, const ext& v, const mpfr_t want) {
  mpfr_set_uj_2exp(w.value, v.m, v.e, MPFR_RNDN);  // exact: 64 bits
  if (v.negative) mpfr_neg(w.value, w.value, MPFR_RNDN);
  return mpfr_equal_p(w.value, want) != 0;
}

// A few radii for the products of one triple: the smallest and the largest
// below range, the smallest whole-offset one, and one that varies with the
// triple; none above 32767.
int radii(std::int64_t dy, std::int64_t range, int rule, std::int64_t out[4]) {
  const std::int64_t top = std::min<std::int64_t>(range - 1, 32767);
  const std::int64_t gy = range / std::gcd(range, std::abs(dy));
  const auto mixed = static_cast<std::uint64_t>((dy + max_diff) * 1000003 + range * 7919 + rule);
  int n = 0;
  out[n++] = std::min<std::int64_t>(1, top);
  out[n++] = top;
  if (gy <= top) out[n++] = gy;
  out[n++] = static_cast<std::int64_t>(mixed % static_cast<std::uint64_t>(top + 1));
  return n;
}

void report_step_mismatch(shared_state& st, const char* what, std::int64_t dy, std::int64_t range, int rule,
                          std::int64_t r1) {
  char line[200];
  const int n = std::snprintf(line, sizeof line, "mismatch: %s for dy %lld, range %lld", what,
                              static_cast<long long>(dy), static_cast<long long>(range));
  if (rule != 0 && n > 0 && static_cast<std::size_t>(n) < sizeof line)
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", rule %d, r1 %lld", rule,
                  static_cast<long long>(r1));
  print_line(st, line);
}

// The names of the margins in a cases file.
const char* const margin_names[margins] = {"first-asin",  "first-sine",  "first-cosine",
                                           "second-asin", "second-sine", "second-cosine"};

// Files a triple among the hard ones where it is: left to MPFR, or close
// to a rounding boundary in the double-double stage or the first.
void file_hard(const options& o, std::int64_t dy, std::int64_t range, int rule, bool certified,
               const stage_meter& meter, std::vector<hard_case>* hard) {
  if (hard == nullptr) return;
  hard_case h{dy, range, rule, hard_kind::mpfr, 0, 0, margin::first_asin, 0, 0};
  if (certified && meter.rule_rounded_twice) {
    h.kind = hard_kind::twice;
  } else if (certified && meter.room <= o.hardest_room) {
    h.kind = hard_kind::second;
    h.room = meter.room;
  } else if (certified && meter.first_slack <= o.hardest_slack) {
    h.kind = hard_kind::first;
    h.slack = meter.first_slack;
  } else if (certified) {
    return;
  }
  hard->push_back(h);
}

// Puts a rejected value into one of a margin's lists, which keep the
// `keep` with the largest `key`.
void keep_largest(std::vector<hard_case>* list, const hard_case& h, double hard_case::*key, int keep) {
  list->push_back(h);
  std::sort(list->begin(), list->end(),
            [key](const hard_case& a, const hard_case& b) { return a.*key > b.*key; });
  if (static_cast<int>(list->size()) > keep) list->pop_back();
}

// The true error of a rejected value toward the rounding boundary as a
// share of its distance from it, against MPFR at 128 bits: above 1 where
// the exact value lies past the boundary, so that certifying the value
// would be wrong.
double true_share(step_values& w, const rounding_seen& r) {
  mpfr_set_d(w.error, r.argument, MPFR_RNDN);
  if (r.of == function::asin) mpfr_asin(w.exact, w.error, MPFR_RNDN);
  if (r.of == function::sin) mpfr_sin(w.exact, w.error, MPFR_RNDN);
  if (r.of == function::cos) mpfr_cos(w.exact, w.error, MPFR_RNDN);
  mpfr_set_d(w.error, r.value.hi, MPFR_RNDN);
  mpfr_add_d(w.error, w.error, r.value.lo, MPFR_RNDN);  // exact: 128 bits hold both
  mpfr_sub(w.error, w.exact, w.error, MPFR_RNDN);
  return mpfr_get_d(w.error, MPFR_RNDN) * r.toward / r.distance;
}

// The values of one triple that a margin rejected, among `from` to `to`
// (the arc sine's once per pair, the sine's and cosine's per rule), into
// the lists of the values each margin only just rejected.
void see_rejected(const options& o, step_values& w, std::int64_t dy, std::int64_t range, int rule,
                  const stage_meter& meter, margin from, margin to, rejected_tops* tops) {
  if (tops == nullptr) return;
  for (int i = static_cast<int>(from); i <= static_cast<int>(to); ++i) {
    const rounding_seen& r = meter.seen[i];
    if (!r.tried || r.certified || !(r.distance * loosenings[bands - 1] > r.margin)) continue;
    const double share = true_share(w, r);
    const hard_case h{
        dy, range, rule, hard_kind::rejected, 0, 0, static_cast<margin>(i), share, r.distance / r.margin};
    for (int b = 0; b < bands; ++b) {
      if (!(r.distance * loosenings[b] > r.margin)) continue;
      ++tops->seen[b][i];
      if (share > 1) ++tops->wrong_if_certified[b][i];
      keep_largest(&tops->by_share[b][i], h, &hard_case::share, o.hardest_rejected);
    }
    keep_largest(&tops->by_closeness[i], h, &hard_case::closeness, o.hardest_rejected);
  }
}

// Whether a triple is as its cases file's lines claim: left to MPFR or
// certified, the rule's double rounding mattering, a margin rejecting a
// value. Counts each claim that does not hold.
void hold_to_claims(shared_state& st, const pair_case* filed, int rule, bool certified,
                    const stage_meter& meter, counts& c) {
  if (filed == nullptr) return;
  for (const hard_case& h : filed->claims) {
    if (h.rule != rule) continue;
    bool holds = certified;
    if (h.kind == hard_kind::mpfr) holds = !certified;
    if (h.kind == hard_kind::twice) holds = certified && meter.rule_rounded_twice;
    if (h.kind == hard_kind::rejected) {
      const rounding_seen& r = meter.seen[static_cast<int>(h.which)];
      holds = r.tried && !r.certified;
    }
    if (holds) continue;
    ++c.broken_claims;
    char line[200];
    std::snprintf(line, sizeof line, "not as filed: dy %lld, range %lld, rule %d (claimed %s)",
                  static_cast<long long>(filed->dy), static_cast<long long>(filed->range), rule,
                  h.kind == hard_kind::mpfr       ? "left to MPFR"
                  : h.kind == hard_kind::twice    ? "rounded twice"
                  : h.kind == hard_kind::rejected ? margin_names[static_cast<int>(h.which)]
                                                  : "certified");
    print_line(st, line);
  }
}

// Where a (dy, range) pair's steps go: the counts, the hard triples and
// the rejected values to file (each may be none), and the cases file's
// claims to hold it to (none outside a cases file).
struct pair_out {
  counts& c;
  std::vector<hard_case>* hard;
  rejected_tops* tops;
  const pair_case* filed;
};

// --check stages: one (dy, range) pair's stages counted, its hard triples
// and rejected values filed and its claims held, with no comparison (the
// steps check then takes the hard ones as a cases file).
void stages_pair(shared_state& st, step_values& w, std::int64_t dy, std::int64_t range, const int* rules,
                 int n_rules, const fast_steps& fast, const stage_meter& meter, bool asin_certified,
                 pair_out& out) {
  if (fast.asin_stage != stage::none) ++out.c.asin_by[static_cast<int>(fast.asin_stage) - 1];
  see_rejected(st.opt, w, dy, range, rules[0], meter, margin::first_asin, margin::first_asin, out.tops);
  see_rejected(st.opt, w, dy, range, rules[0], meter, margin::second_asin, margin::second_asin, out.tops);
  for (int i = 0; i < n_rules; ++i) {
    fast_steps f = fast;
    stage_meter m = meter;
    const bool certified = asin_certified && fast_rule(rules[i], &f, &m);
    if (asin_certified && f.sin_cos_stage != stage::none)
      ++out.c.sin_cos_by[static_cast<int>(f.sin_cos_stage) - 1];
    if (!certified) ++out.c.fallbacks;
    file_hard(st.opt, dy, range, rules[i], certified, m, out.hard);
    if (asin_certified) {
      see_rejected(st.opt, w, dy, range, rules[i], m, margin::first_sine, margin::first_cosine, out.tops);
      see_rejected(st.opt, w, dy, range, rules[i], m, margin::second_sine, margin::second_cosine, out.tops);
    }
    hold_to_claims(st, out.filed, rules[i], certified, m, out.c);
  }
}

// One (dy, range) pair: q and the arc sine once, then each realisable rule
// among `wanted` (bit r - 1 for rule r), each value compared with the MPFR
// steps unless the check is of the stages alone.
void steps_pair(shared_state& st, step_values& w, std::int64_t dy, std::int64_t range, unsigned wanted,
                pair_out& out) {
  counts& c = out.c;
  mpfr_steps& m = w.m;
  int rules[4];
  int n_rules = 0;
  for (int rule = 1; rule <= 4; ++rule) {
    bool ok = false;
    if ((wanted >> (rule - 1) & 1) == 0) continue;
    realising_dx(dy, range, rule, max_diff, &ok);
    if (ok) rules[n_rules++] = rule;
  }
  if (n_rules == 0) return;
  c.triples += n_rules;

  fast_steps fast{};
  stage_meter meter;
  const bool asin_certified = fast_quotient(dy, range, &fast, &meter);
  if (st.opt.stages_only) {
    stages_pair(st, w, dy, range, rules, n_rules, fast, meter, asin_certified, out);
    return;
  }
  mpfr_step_quotient(&m, dy, range);
  ++c.values;
  if (mpfr_cmp_d(m.q, fast.q) != 0) {
    ++c.mismatches;
    report_step_mismatch(st, "q", dy, range, 0, 0);
    return;
  }
  if (fast.asin_stage != stage::none) ++c.asin_by[static_cast<int>(fast.asin_stage) - 1];
  see_rejected(st.opt, w, dy, range, rules[0], meter, margin::first_asin, margin::first_asin, out.tops);
  see_rejected(st.opt, w, dy, range, rules[0], meter, margin::second_asin, margin::second_asin, out.tops);
  if (!asin_certified) {
    c.fallbacks += n_rules;
    for (int i = 0; i < n_rules; ++i) {
      file_hard(st.opt, dy, range, rules[i], false, meter, out.hard);
      hold_to_claims(st, out.filed, rules[i], false, meter, c);
    }
    return;
  }
  mpfr_step_asin(&m);
  // The first stage decides the stored double directly; the double-double
  // stage the extended value too.
  c.values += fast.asin_stage == stage::second ? 2 : 1;
  if ((fast.asin_stage == stage::second && !same_ext(w, fast.asin, m.asin64)) ||
      mpfr_cmp_d(m.asin_angolo, fast.asin_angolo) != 0) {
    ++c.mismatches;
    report_step_mismatch(st, "the arc sine", dy, range, 0, 0);
    return;
  }

  for (int i = 0; i < n_rules; ++i) {
    const int rule = rules[i];
    fast_steps f = fast;
    stage_meter fm = meter;
    const bool certified = fast_rule(rule, &f, &fm);
    if (f.sin_cos_stage != stage::none) ++c.sin_cos_by[static_cast<int>(f.sin_cos_stage) - 1];
    mpfr_step_rule(&m, rule);
    ++c.values;
    if (mpfr_cmp_d(m.angolo, f.angolo) != 0) {
      ++c.mismatches;
      report_step_mismatch(st, "the angle after the rule", dy, range, rule, 0);
      continue;
    }
    file_hard(st.opt, dy, range, rule, certified, fm, out.hard);
    see_rejected(st.opt, w, dy, range, rule, fm, margin::first_sine, margin::first_cosine, out.tops);
    see_rejected(st.opt, w, dy, range, rule, fm, margin::second_sine, margin::second_cosine, out.tops);
    hold_to_claims(st, out.filed, rule, certified, fm, c);
    if (!certified) {
      ++c.fallbacks;
      continue;
    }
    mpfr_step_sin_cos(&m);
    c.values += 2;
    if (!same_ext(w, f.sine, m.sine) || !same_ext(w, f.cosine, m.cosine)) {
      ++c.mismatches;
      report_step_mismatch(st, "the sine or cosine", dy, range, rule, 0);
      continue;
    }
    std::int64_t rs[4];
    const int n = radii(dy, range, rule, rs);
    for (int k = 0; k < n; ++k) {
      c.products += 2;
      const rim_offset want = mpfr_step_products(&m, rs[k]);
      if (truncated_product(rs[k], f.sine) != want.y || truncated_product(rs[k], f.cosine) != want.x) {
        ++c.mismatches;
        report_step_mismatch(st, "a product", dy, range, rule, rs[k]);
      }
    }
  }
}

// One dy of the steps check: every range.
void steps_dy(shared_state& st, step_values& w, std::int64_t dy, pair_out& out) {
  for (std::int64_t range = std::max({std::abs(dy), st.opt.range_from, std::int64_t{1}});
       range <= st.opt.range_to; ++range)
    steps_pair(st, w, dy, range, 0xf, out);
}

// Reads what a cases file's line claims after its triple (at `text`):
// "mpfr", "twice", "second R", "first S", "rejected MARGIN S D", or
// nothing; false on anything else.
bool read_claim(const char* text, hard_case* h, bool* claimed) {
  char kind[20] = "", which[20] = "";
  int used = 0;
  *claimed = std::sscanf(text, " %19s%n", kind, &used) == 1;
  if (!*claimed) return true;
  const char* rest = text + used;
  double a = 0, b = 0;
  int room = 0;
  if (std::strcmp(kind, "mpfr") == 0) {
    h->kind = hard_kind::mpfr;
  } else if (std::strcmp(kind, "twice") == 0) {
    h->kind = hard_kind::twice;
  } else if (std::strcmp(kind, "second") == 0 && std::sscanf(rest, "%d", &room) == 1) {
    h->kind = hard_kind::second;
    h->room = room;
  } else if (std::strcmp(kind, "first") == 0 && std::sscanf(rest, "%lf", &a) == 1) {
    h->kind = hard_kind::first;
    h->slack = a;
  } else if (std::strcmp(kind, "rejected") == 0 && std::sscanf(rest, "%19s %lf %lf", which, &a, &b) == 3) {
    const auto name = std::find_if(std::begin(margin_names), std::end(margin_names),
                                   [&which](const char* n) { return std::strcmp(n, which) == 0; });
    if (name == std::end(margin_names)) return false;
    h->kind = hard_kind::rejected;
    h->which = static_cast<margin>(name - std::begin(margin_names));
    h->share = a;
    h->closeness = b;
  } else {
    return false;
  }
  return true;
}

// Reads a cases file ("dy range rule" lines, each with what it claims of
// its triple; # starts a comment) into pairs, each with the rules asked
// for and the claims; a triple may stand on several lines, one a claim.
// `listed` counts the triples. False, with a message, on a line it cannot
// use.
bool read_cases(const std::string& path, std::vector<pair_case>* pairs, std::int64_t* listed) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    std::fprintf(stderr, "rim_search: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  char line[200];
  long number = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, f) != nullptr) {
    ++number;
    if (line[0] == '#' || line[0] == '\n') continue;
    long long dy = 0, range = 0;
    int rule = 0, used = 0;
    ok = std::sscanf(line, "%lld %lld %d%n", &dy, &range, &rule, &used) == 3 &&
         (line[used] == ' ' || line[used] == '\n') && std::strchr(line, '\n') != nullptr && rule >= 1 &&
         rule <= 4 && range >= 1 && range <= max_range &&
         std::llabs(dy) <= std::min<long long>(range, max_diff);
    hard_case h{dy, range, rule, hard_kind::mpfr, 0, 0, margin::first_asin, 0, 0};
    bool claimed = false;
    ok = ok && read_claim(line + used, &h, &claimed);
    if (!ok) break;
    if (pairs->empty() || pairs->back().dy != dy || pairs->back().range != range)
      pairs->push_back({dy, range, 0, {}});
    pair_case& p = pairs->back();
    if ((p.rules & 1u << (rule - 1)) == 0) ++*listed;
    p.rules |= 1u << (rule - 1);
    if (claimed) p.claims.push_back(h);
  }
  if (!ok)
    std::fprintf(stderr, "rim_search: %s, line %ld: not a \"dy range rule\" line with a known claim\n",
                 path.c_str(), number);
  std::fclose(f);
  return ok;
}

// Writes the hard triples, sorted, one "dy range rule" line each with how
// hard it is (the claim a cases file makes of it).
bool write_hardest(const std::string& path, std::vector<hard_case> hard) {
  std::sort(hard.begin(), hard.end(), [](const hard_case& a, const hard_case& b) {
    if (a.dy != b.dy) return a.dy < b.dy;
    if (a.range != b.range) return a.range < b.range;
    if (a.rule != b.rule) return a.rule < b.rule;
    return a.kind != b.kind ? a.kind < b.kind : a.which < b.which;
  });
  hard.erase(std::unique(hard.begin(), hard.end(),
                         [](const hard_case& a, const hard_case& b) {
                           return a.dy == b.dy && a.range == b.range && a.rule == b.rule &&
                                  a.kind == b.kind && a.which == b.which;
                         }),
             hard.end());
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "rim_search: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::fprintf(f,
               "# dy range rule, and how hard: \"mpfr\" left to MPFR, \"second R\" certified by the\n"
               "# double-double stage with R bits of room, \"first S\" by the first stage with its\n"
               "# distance from a rounding boundary S times its error margin, \"twice\" where\n"
               "# rounding to 64 bits first changed the angle after the quadrant rule, \"rejected\n"
               "# MARGIN S D\" where that margin rejected a value whose true error is S times its\n"
               "# distance from the rounding boundary, that distance D times the margin\n");
  for (const hard_case& h : hard) {
    std::fprintf(f, "%lld %lld %d ", static_cast<long long>(h.dy), static_cast<long long>(h.range), h.rule);
    switch (h.kind) {
      case hard_kind::mpfr:
        std::fprintf(f, "mpfr\n");
        break;
      case hard_kind::twice:
        std::fprintf(f, "twice\n");
        break;
      case hard_kind::second:
        std::fprintf(f, "second %d\n", h.room);
        break;
      case hard_kind::first:
        std::fprintf(f, "first %.4f\n", h.slack);
        break;
      case hard_kind::rejected:
        std::fprintf(f, "rejected %s %.4g %.6f\n", margin_names[static_cast<int>(h.which)], h.share,
                     h.closeness);
        break;
    }
  }
  const bool ok = std::fflush(f) == 0 && std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "rim_search: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Merges one thread's rejected values into the run's lists.
void merge_rejected(const options& o, const rejected_tops& from, rejected_tops* into) {
  for (int i = 0; i < margins; ++i) {
    for (int b = 0; b < bands; ++b) {
      into->seen[b][i] += from.seen[b][i];
      into->wrong_if_certified[b][i] += from.wrong_if_certified[b][i];
      for (const hard_case& h : from.by_share[b][i])
        keep_largest(&into->by_share[b][i], h, &hard_case::share, o.hardest_rejected);
    }
    for (const hard_case& h : from.by_closeness[i])
      keep_largest(&into->by_closeness[i], h, &hard_case::closeness, o.hardest_rejected);
  }
}

// Prints, for each margin, how many values a margin loosened by 2, 4, 8
// and 16 times would certify, and how many of them wrongly; and files the
// lists.
void report_rejected(const rejected_tops& tops, std::vector<hard_case>* hard) {
  for (int i = 0; i < margins; ++i) {
    std::printf("%s loosened 2, 4, 8, 16 times would certify", margin_names[i]);
    for (int b = 0; b < bands; ++b)
      std::printf("%s %lld", b == 0 ? "" : ",", static_cast<long long>(tops.seen[b][i]));
    std::printf(" values it rejects, of them wrongly");
    for (int b = 0; b < bands; ++b)
      std::printf("%s %lld", b == 0 ? "" : ",", static_cast<long long>(tops.wrong_if_certified[b][i]));
    std::printf("\n");
    for (int b = 0; b < bands; ++b)
      hard->insert(hard->end(), tops.by_share[b][i].begin(), tops.by_share[b][i].end());
    hard->insert(hard->end(), tops.by_closeness[i].begin(), tops.by_closeness[i].end());
  }
}

// ---------------------------------------------------------------- the run

void print_counts(const options& o, const char* which, const counts& c) {
  if (o.steps) {
    std::printf(
        "steps: %lld (dy, range, rule) triples, %lld certified values and %lld products compared with "
        "MPFR, %lld triples left to MPFR, %lld mismatches\n",
        static_cast<long long>(c.triples), static_cast<long long>(c.values),
        static_cast<long long>(c.products), static_cast<long long>(c.fallbacks),
        static_cast<long long>(c.mismatches));
    std::printf(
        "stages: the arc sine of %lld (dy, range) pairs decided by the first stage, %lld by the "
        "double-double one; the sine and cosine of %lld triples by the first, %lld by the double-double "
        "one\n",
        static_cast<long long>(c.asin_by[0]), static_cast<long long>(c.asin_by[1]),
        static_cast<long long>(c.sin_cos_by[0]), static_cast<long long>(c.sin_cos_by[1]));
    return;
  }
  std::printf("%s evaluation: %lld (dy, range, rule) triples, %lld whole-offset cases, %lld mismatches\n",
              which, static_cast<long long>(c.triples), static_cast<long long>(c.cases),
              static_cast<long long>(c.mismatches));
  if (o.eval_exact && std::strcmp(which, "exact") == 0)
    std::printf("  the fast path left %lld of the triples to MPFR\n", static_cast<long long>(c.fallbacks));
}

// Takes dy values (or the pairs of a cases file) from the shared list until
// none is left.
void worker(shared_state& st) {
  reference_direction ref;
  if (!st.opt.steps) reference_init(ref);
  step_values w;
  const bool cases = !st.pairs.empty();
  const std::size_t items = cases ? st.pairs.size() : st.dys.size();
  const std::size_t chunk = cases ? 64 : 1;
  std::vector<hard_case> hard;
  rejected_tops tops;
  const bool filing = !st.opt.write_hardest.empty();
  for (;;) {
    const std::size_t i = st.next.fetch_add(chunk);
    if (i >= items) break;
    counts c_exact, c_long_double;
    pair_out out{c_exact, filing ? &hard : nullptr, filing ? &tops : nullptr, nullptr};
    double done = 0;
    if (cases) {
      for (std::size_t k = i; k < std::min(items, i + chunk); ++k, ++done) {
        out.filed = &st.pairs[k];
        steps_pair(st, w, st.pairs[k].dy, st.pairs[k].range, st.pairs[k].rules, out);
      }
    } else if (st.opt.steps) {
      steps_dy(st, w, st.dys[i], out);
      done = weight(st.opt, st.dys[i]);
    } else {
      offsets_dy(st, ref, st.dys[i], c_exact, c_long_double);
      done = weight(st.opt, st.dys[i]);
    }
    std::lock_guard<std::mutex> lock(st.mutex);
    st.total_exact.add(c_exact);
    st.total_long_double.add(c_long_double);
    st.hardest.insert(st.hardest.end(), hard.begin(), hard.end());
    hard.clear();
    const double before = st.weight_done / st.weight_all;
    st.weight_done += done;
    st.dys_done += cases ? static_cast<std::size_t>(done) : 1;
    const double after = st.weight_done / st.weight_all;
    // A progress line at every whole percent, with what is counted so far.
    if (static_cast<int>(after * 100) != static_cast<int>(before * 100)) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - st.t0).count();
      std::fprintf(stderr,
                   "progress %.1f%% of the work (%zu of %zu %s) after %.0f s, about %.0f s in all; "
                   "mismatches so far: exact %lld, long double %lld\n",
                   after * 100, st.dys_done, items, cases ? "pairs" : "dy", secs, secs / after,
                   static_cast<long long>(st.total_exact.mismatches),
                   static_cast<long long>(st.total_long_double.mismatches));
    }
  }
  if (!st.opt.steps) reference_clear(ref);
  // MPFR's caches (of pi, among others) are the thread's own where MPFR
  // is thread-safe, and would be lost with it.
  mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
  std::lock_guard<std::mutex> lock(st.mutex);
  merge_rejected(st.opt, tops, &st.rejected);
}

bool parse_int(const char* s, std::int64_t* v) {
  char* end = nullptr;
  const long long r = std::strtoll(s, &end, 10);
  if (end == s || *end != 0) return false;
  *v = r;
  return true;
}

bool parse_number(const char* s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s, &end);
  return end != s && *end == 0 && std::isfinite(*v);
}

int usage() {
  std::fprintf(
      stderr,
      "usage: rim_search [--check offsets|steps|stages] [--eval exact|long-double|both] [--threads N]\n"
      "                  [--dy-stride S] [--dy-from K] [--range-from A] [--range-to B]\n"
      "                  [--write-hardest FILE [--hardest-room R] [--hardest-slack S] [--hardest-rejected "
      "K]]\n"
      "                  [--cases FILE]\n");
  return 2;
}

// Reads the options; false on anything it does not know or cannot use.
bool parse_options(int argc, char** argv, options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::int64_t v = 0;
    if (i + 1 >= argc) return false;
    const std::string val = argv[++i];
    if (a == "--check" && (val == "offsets" || val == "steps" || val == "stages")) {
      o->steps = val != "offsets";
      o->stages_only = val == "stages";
    } else if (a == "--eval" && (val == "exact" || val == "long-double" || val == "both")) {
      o->eval_exact = val != "long-double";
      o->eval_long_double = val != "exact";
    } else if (a == "--threads" && parse_int(val.c_str(), &v) && v >= 1 && v <= 256) {
      o->threads = static_cast<int>(v);
    } else if (a == "--dy-stride" && parse_int(val.c_str(), &v) && v >= 1) {
      o->stride = v;
    } else if (a == "--dy-from" && parse_int(val.c_str(), &v) && v >= 0) {
      o->from = v;
    } else if (a == "--range-from" && parse_int(val.c_str(), &v) && v >= 1) {
      o->range_from = v;
    } else if (a == "--range-to" && parse_int(val.c_str(), &v) && v >= 1) {
      o->range_to = v;
    } else if (a == "--write-hardest" && !val.empty()) {
      o->write_hardest = val;
    } else if (a == "--cases" && !val.empty()) {
      o->cases = val;
    } else if (a == "--hardest-room" && parse_int(val.c_str(), &v) && v >= 0 && v <= 16) {
      o->hardest_room = static_cast<int>(v);
    } else if (a == "--hardest-slack" && parse_number(val.c_str(), &o->hardest_slack) &&
               o->hardest_slack >= 1) {
    } else if (a == "--hardest-rejected" && parse_int(val.c_str(), &v) && v >= 0 && v <= 1000) {
      o->hardest_rejected = static_cast<int>(v);
    } else {
      return false;
    }
  }
  const std::int64_t top = o->steps ? max_range : short_limit - 1;
  if (o->steps && o->eval_long_double) return false;
  if (!o->steps && (!o->write_hardest.empty() || !o->cases.empty())) return false;
  return o->from < o->stride && o->range_from <= o->range_to && o->range_to <= top;
}

}  // namespace

int main(int argc, char** argv) {
  shared_state st;
  options& o = st.opt;
  if (!parse_options(argc, argv, &o)) return usage();
  // MPFR keeps caches (of pi, among others) that only a thread-safe build
  // keeps per thread; without one, threads would corrupt each other's
  // values (MinGW builds of MPFR are often made so).
  const bool one_thread_only = mpfr_buildopt_tls_p() == 0 && o.threads > 1;
  if (one_thread_only) o.threads = 1;
  if (!o.cases.empty()) {
    if (!read_cases(o.cases, &st.pairs, &st.listed)) return 2;
    if (st.pairs.empty()) return usage();
    st.weight_all = static_cast<double>(st.pairs.size());
  }
  const std::int64_t dy_max = std::min(o.range_to, o.steps ? max_diff : short_limit - 1);
  std::vector<std::int64_t> slice;
  for (std::int64_t dy = -dy_max; dy <= dy_max; ++dy)
    if (((dy + 32767) % o.stride + o.stride) % o.stride == o.from && weight(o, dy) > 0) slice.push_back(dy);
  // Searched in a scattered order, so that the part done at any moment is a
  // fair sample of the whole for the progress estimate.
  const std::size_t n = slice.size();
  if (n == 0) return usage();
  std::size_t step = 7919 % n == 0 ? 1 : 7919;
  while (std::gcd(step, n) != 1) ++step;
  if (st.pairs.empty()) {
    for (std::size_t k = 0; k < n; ++k) st.dys.push_back(slice[(k * step) % n]);
    for (const std::int64_t dy : st.dys) st.weight_all += weight(o, dy);
  }

  if (!st.pairs.empty())
    std::printf("rim_search: steps check of the cases in %s (%zu (dy, range) pairs), %d threads\n",
                o.cases.c_str(), st.pairs.size(), o.threads);
  else
    std::printf(
        "rim_search: %s check, ranges %lld to %lld, dy with (dy + 32767) mod %lld == %lld (%zu values), "
        "%d threads%s%s\n",
        o.stages_only ? "stages"
        : o.steps     ? "steps"
                      : "whole offsets",
        static_cast<long long>(o.range_from), static_cast<long long>(o.range_to),
        static_cast<long long>(o.stride), static_cast<long long>(o.from), n, o.threads,
        o.steps ? "" : ", evaluation ",
        o.steps                              ? ""
        : o.eval_exact && o.eval_long_double ? "exact and long double"
        : o.eval_exact                       ? "exact"
                                             : "long double");
  if (one_thread_only) std::printf("this MPFR is not thread-safe: one thread, none created\n");
  std::printf("fast path self-test: %s\n",
              fast_path_trusted() ? "passed" : "FAILED, every step is left to MPFR in this run");
  std::fflush(stdout);
  st.t0 = std::chrono::steady_clock::now();
  if (o.threads == 1) {
    worker(st);
  } else {
    std::vector<std::thread> pool;
    for (int t = 0; t < o.threads; ++t) pool.emplace_back(worker, std::ref(st));
    for (std::thread& t : pool) t.join();
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - st.t0).count();
  if (o.eval_exact) print_counts(o, "exact", st.total_exact);
  if (o.eval_long_double) print_counts(o, "long double", st.total_long_double);
  if (!o.write_hardest.empty()) {
    std::vector<std::int64_t> by_room(static_cast<std::size_t>(o.hardest_room) + 1);
    std::int64_t mpfr = 0, first = 0, twice = 0;
    for (const hard_case& h : st.hardest) {
      mpfr += h.kind == hard_kind::mpfr ? 1 : 0;
      twice += h.kind == hard_kind::twice ? 1 : 0;
      first += h.kind == hard_kind::first ? 1 : 0;
      if (h.kind == hard_kind::second) ++by_room[static_cast<std::size_t>(h.room)];
    }
    std::printf("hard triples: %lld where rounding to 64 bits first changed the angle after the rule, ",
                static_cast<long long>(twice));
    std::printf("%lld left to MPFR", static_cast<long long>(mpfr));
    for (int r = 0; r <= o.hardest_room; ++r)
      std::printf(", %lld with room %d in the double-double stage",
                  static_cast<long long>(by_room[static_cast<std::size_t>(r)]), r);
    std::printf(", %lld within %.4f times the margin in the first stage; written to %s\n",
                static_cast<long long>(first), o.hardest_slack, o.write_hardest.c_str());
    report_rejected(st.rejected, &st.hardest);
    if (!write_hardest(o.write_hardest, std::move(st.hardest))) return 2;
  }
  std::printf("%.1f s\n", secs);
  // A listed triple that no position realises (or one listed twice) would
  // be a case left unchecked: the file is not what it should be.
  const bool unchecked = !st.pairs.empty() && st.total_exact.triples != st.listed;
  if (unchecked)
    std::printf("%lld triples listed in %s, %lld of them realisable and checked\n",
                static_cast<long long>(st.listed), o.cases.c_str(),
                static_cast<long long>(st.total_exact.triples));
  if (!st.pairs.empty())
    std::printf("%lld claims of %s not as filed\n", static_cast<long long>(st.total_exact.broken_claims),
                o.cases.c_str());
  const bool bad = unchecked || st.total_exact.broken_claims > 0 ||
                   (o.eval_exact && st.total_exact.mismatches > 0) ||
                   (o.eval_long_double && st.total_long_double.mismatches > 0);
  return bad ? 1 : 0;
}
