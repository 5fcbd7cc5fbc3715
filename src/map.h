// A picture of a game and what a rim will do to it, as SVG, and the same
// picture as numbers for the browser page, which draws it on a canvas: the
// frame, the colours, the marks and the texts are made here once for both.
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

// What is drawn where: the game's extent and the rim's, widened to whole
// ticks, so that small changes of the rim seldom move the frame; `unit` is
// about one pixel of the picture in game units, `step` the tick spacing.
struct map_frame {
  double lo_x, hi_x, lo_y, hi_y, step, unit, legend_w;
};
map_frame map_frame_of(const std::vector<ship>& ships, const coord& rim);

// The tick values of the frame along x or y, lowest first, and each one's
// label as the picture writes it.
std::vector<double> map_ticks(double lo, double hi, double step);
std::string map_tick_label(double t);

// The paint of the picture, one place for the SVG and the page. Colours are
// CSS colours; opacities are written as the SVG writes them.
struct map_look {
  const char* background;
  const char* outside;  // the tint beyond the rim
  const char* grid;
  const char* rim;              // the rim and its centre
  const char* way;              // the lines of a moving ship
  const char* edge;             // the edge of a full mark, and what stands out
  const char* hollow;           // the inside of a hollow mark
  const char* label;            // the axes' labels
  const char* legend;           // the legend's text
  const char* way_opacity;      // the faint line from a ship to where it goes
  const char* out_opacity;      // the firmer line from a ship to the rim
  const char* staying_opacity;  // the ships that stay
};
const map_look& map_paint();

// Okabe and Ito's eight colours, told apart with the common forms of colour
// blindness; with three shapes they give 24 races a mark of their own.
constexpr int map_colours = 8;
extern const char* const map_colour[map_colours];
enum class mark_shape { circle, square, triangle };
struct race_mark {
  int colour;  // in map_colour
  mark_shape form;
};
race_mark map_mark_of(int race);

// How a ship is marked: small and full where it stays, hollow where a
// moving ship is, full and larger where it goes. Sizes in picture units
// (about a pixel): the mark's radius and its edge's width.
enum class mark_style { staying, hollow, target };
double mark_radius(mark_style style);
double mark_edge(mark_style style);

// A ship's tooltip as text: slot, id, name, race, place and what the rim
// does to it; the SVG's title of the ship says the same.
std::string map_tooltip(const list_row& row, map_view view);

// One line of the legend, top first: a text, a mark of a race beside a
// text, or a gap; `height` is the room to the next line, in picture units.
struct legend_line {
  enum kind_t { bold, text, mark, gap } kind;
  int race;  // of a mark
  mark_style style;
  std::string words;
  double height;
};
std::vector<legend_line> map_legend(const listing& l, const coord& rim, map_view view);

// Where the way from (x, y) through the centre crosses the rim on the ship's
// own side.
struct map_point {
  double x, y;
};
map_point map_exit_point(const coord& rim, double x, double y);

// The ship whose mark is nearest to a point of the picture and within
// `reach` of it (game units), for the page's pointer: an index into the
// listing's rows, or -1. A ship beyond the rim has two marks before the
// wrap (where it is and where it goes); after it, one where it goes.
struct hit_grid {
  double lo_x = 0, lo_y = 0, cell = 1;
  int columns = 0, rows = 0;
  std::vector<std::vector<int>> cells;  // indices into `marks`
  std::vector<map_point> marks;
  std::vector<int> row_of;  // the listing row of each mark
};
hit_grid make_hit_grid(const listing& l, const map_frame& f, map_view view);
int hit_test(const hit_grid& g, double x, double y, double reach);

#endif  // RIMWRAP_MAP_H
