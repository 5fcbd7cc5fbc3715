// A picture of a game and what a rim will do to it, as SVG.
#ifndef RIMWRAP_MAP_H
#define RIMWRAP_MAP_H

#include <string>
#include <vector>

#include "listing.h"
#include "records.h"

// Which picture: the game as it is, with the way of every ship beyond the
// rim, or the game as rimwrap will leave it.
enum class map_view { before, after };

// Every occupied ship as a mark in its race's colour and shape, the rim and
// its centre, axes in game coordinates and a legend with the counts. Before:
// a ship beyond the rim is a hollow mark where it is, a faint line and a
// full mark where it will be put. After: every ship where rimwrap leaves it,
// the moved ones full and drawn last. Both pictures of one game and rim have
// the same frame, so that they can be laid over each other. Each ship's
// tooltip names its slot, id, name, race, place and where it goes.
std::string render_map(const std::vector<ship>& ships, const coord& rim, map_view view = map_view::before);

// The same from the game's listing with this rim (make_listing), for a
// caller that has it already.
std::string render_map(const std::vector<ship>& ships, const listing& l, const coord& rim, map_view view);

#endif  // RIMWRAP_MAP_H
