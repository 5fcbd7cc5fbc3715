// A synthetic game for trying the tools without a real one.
#ifndef RIMWRAP_SAMPLE_H
#define RIMWRAP_SAMPLE_H

#include <cstdint>
#include <vector>

#include "records.h"

struct sample_game {
  std::vector<ship> ships;
  std::vector<shipxy> positions;
};

// 500 slots, about one in eight empty, ships of eleven races spread about
// (2000, 2000) so that a rim of radius 1000 there leaves some outside. The
// same seed gives the same game on every host.
sample_game make_sample(std::uint64_t seed);

#endif  // RIMWRAP_SAMPLE_H
