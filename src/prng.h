// A small pseudo-random generator for sample and test games: splitmix64,
// which gives the same sequence on every host and with every standard
// library, unlike the library's own distributions.
#ifndef RIMWRAP_PRNG_H
#define RIMWRAP_PRNG_H

#include <cstdint>

struct prng {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in 0..n-1, for n > 0 (the slight bias of the modulo does not
  // matter for made-up games).
  std::int64_t below(std::int64_t n) {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
  }
  // A number in lo..hi.
  std::int64_t in(std::int64_t lo, std::int64_t hi) { return lo + below(hi - lo + 1); }
};

#endif  // RIMWRAP_PRNG_H
