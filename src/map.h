// A picture of a game and what a rim will do to it, as SVG.
#ifndef RIMWRAP_MAP_H
#define RIMWRAP_MAP_H

#include <string>
#include <vector>

#include "records.h"

// Every occupied ship as a dot coloured by race, the rim and its centre,
// and for each ship beyond the rim an arrow to where it will be put; axes
// in game coordinates and a legend with the counts.
std::string render_map(const std::vector<ship>& ships, const coord& rim);

#endif  // RIMWRAP_MAP_H
