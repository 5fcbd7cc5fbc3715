#include "map.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "decimal.h"
#include "listing.h"
#include "rim.h"

namespace {

// Okabe and Ito's eight colours, told apart with the common forms of colour
// blindness; with three shapes they give 24 races a mark of their own.
const char* const race_colours[] = {"#E69F00", "#56B4E9", "#009E73", "#F0E442",
                                    "#0072B2", "#D55E00", "#CC79A7", "#000000"};
enum class shape { circle, square, triangle };
enum class mark_style { staying, hollow, target };

struct race_mark {
  const char* colour;
  shape form;
};

race_mark mark_of(int race) {
  const int kinds = static_cast<int>(std::size(race_colours)) * 3;
  const int k = (((race - 1) % kinds) + kinds) % kinds;
  return {race_colours[k % 8], static_cast<shape>(k / 8)};
}

// Formats numbers into SVG text; every argument is printed as a double, by
// "%.Nf" as printf would print it (append_formatted, many times faster).
template <class... T>
requires(sizeof...(T) > 0) void add(std::string& out, const char* f, T... v) {
  const double values[] = {static_cast<double>(v)...};
  append_formatted(out, f, values, static_cast<int>(sizeof...(T)));
}
template <class... T>
requires(sizeof...(T) > 0) std::string fmt(const char* f, T... v) {
  std::string out;
  add(out, f, v...);
  return out;
}

// A name made safe for XML text and attributes, after `out`. show_name has
// already put every byte that is not printable ASCII as \xHH.
void add_xml_text(std::string& out, const std::string& s) {
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

// A tick spacing of 1, 2 or 5 times a power of ten, about `span` / 8.
double tick_step(double span) {
  const double raw = span / 8;
  const double p = std::pow(10, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * p >= raw) return m * p;
  }
  return 10 * p;
}

// What is drawn where: the game's extent and the rim's, widened to whole
// ticks, so that small changes of the rim seldom move the frame; `unit` is
// about one pixel of the picture in game units.
struct newcoord_d {
  double x, y;
};

struct frame {
  double lo_x, hi_x, lo_y, hi_y, step, unit, legend_w;
};

frame frame_of(const std::vector<ship>& ships, const coord& rim) {
  const double r = std::max<double>(rim.r1, 0);
  double lo_x = rim.x - r, hi_x = rim.x + r, lo_y = rim.y - r, hi_y = rim.y + r;
  for (const ship& s : ships) {
    if (s.race == 0) continue;
    lo_x = std::min<double>(lo_x, s.x), hi_x = std::max<double>(hi_x, s.x);
    lo_y = std::min<double>(lo_y, s.y), hi_y = std::max<double>(hi_y, s.y);
  }
  const double span = std::max({hi_x - lo_x, hi_y - lo_y, 10.0});
  const double step = tick_step(span);
  frame f;
  f.step = step;
  f.lo_x = std::floor((lo_x - span * 0.03) / step) * step;
  f.hi_x = std::ceil((hi_x + span * 0.03) / step) * step;
  f.lo_y = std::floor((lo_y - span * 0.03) / step) * step;
  f.hi_y = std::ceil((hi_y + span * 0.03) / step) * step;
  f.unit = std::max(f.hi_x - f.lo_x, f.hi_y - f.lo_y) / 720;
  f.legend_w = 250 * f.unit;
  return f;
}

// The frame's lines every tick, in the flipped group, and their labels,
// upright, outside it.
std::string draw_grid(const frame& f, std::string& labels) {
  std::string grid = fmt("<g class=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"%.3f\">\n", f.unit);
  for (double t = f.lo_x; t <= f.hi_x + f.step / 2; t += f.step) {
    grid += fmt("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\"/>\n", t, f.lo_y, t, f.hi_y);
    labels +=
        fmt("<text x=\"%.0f\" y=\"%.3f\" text-anchor=\"middle\">%.0f</text>\n", t, -f.lo_y + 14 * f.unit, t);
  }
  for (double t = f.lo_y; t <= f.hi_y + f.step / 2; t += f.step) {
    grid += fmt("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\"/>\n", f.lo_x, t, f.hi_x, t);
    labels += fmt("<text x=\"%.3f\" y=\"%.3f\" text-anchor=\"end\">%.0f</text>\n", f.lo_x - 4 * f.unit,
                  -t + 4 * f.unit, t);
  }
  return grid + "</g>\n";
}

// The rim, its centre, and a faint tint on everything beyond it.
std::string draw_rim(const frame& f, const coord& rim) {
  const double r = std::max<double>(rim.r1, 0);
  std::string out =
      fmt("<path class=\"outside\" fill=\"#f3efe6\" fill-rule=\"evenodd\" d=\"M%.0f,%.0f H%.0f V%.0f H%.0f Z",
          f.lo_x, f.lo_y, f.hi_x, f.hi_y, f.lo_x);
  out += fmt(" M%.0f,%.0f a%.0f,%.0f 0 1,0 %.0f,0", rim.x - r, rim.y, r, r, 2 * r);
  out += fmt(" a%.0f,%.0f 0 1,0 %.0f,0 Z\"/>\n", r, r, -2 * r);
  out += fmt("<circle class=\"rim\" cx=\"%.0f\" cy=\"%.0f\" r=\"%.0f\" fill=\"none\" stroke=\"#333\" ", rim.x,
             rim.y, r) +
         fmt("stroke-width=\"%.3f\"/>\n", 1.5 * f.unit);
  out += fmt("<path class=\"centre\" d=\"M%.3f,%.0f h%.3f", rim.x - 7 * f.unit, rim.y, 14 * f.unit) +
         fmt(" M%.0f,%.3f v%.3f\" stroke=\"#333\" stroke-width=\"%.3f\"/>\n", rim.x, rim.y - 7 * f.unit,
             14 * f.unit, 1.5 * f.unit);
  return out;
}

// How a mark is painted: a hollow one white inside with a ring in the
// race's colour, a full one in the race's colour with a dark edge.
void add_paint(std::string& out, const frame& f, int race, mark_style style) {
  const race_mark m = mark_of(race);
  if (style == mark_style::hollow) {
    out += "fill=\"#fff\" stroke=\"";
    out += m.colour;
    add(out, "\" stroke-width=\"%.2f\"", 2 * f.unit);
    return;
  }
  out += "fill=\"";
  out += m.colour;
  add(out, "\" stroke=\"#000\" stroke-width=\"%.2f\"", (style == mark_style::staying ? 0.6 : 1.2) * f.unit);
}

// One mark of a race at (x, y), after `out`: small for a ship that stays,
// larger where a moving ship is (hollow) and where it goes (full);
// `attributes` such as its class and its paint, and `inner` content such as
// its tooltip.
void add_mark(std::string& out, const frame& f, int race, double x, double y, mark_style style,
              std::string_view attributes, std::string_view inner = {}) {
  const double r = (style == mark_style::staying ? 3.5 : 4.5) * f.unit;
  const char* element = "";
  switch (mark_of(race).form) {
    case shape::circle:
      element = "circle";
      add(out, "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"%.2f\" ", x, y, r);
      break;
    case shape::square:
      element = "rect";
      add(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" ", x - 0.9 * r, y - 0.9 * r,
          1.8 * r, 1.8 * r);
      break;
    case shape::triangle:
      element = "path";
      add(out, "<path d=\"M%.2f,%.2f l%.2f,%.2f h%.2f Z\" ", x, y + 1.15 * r, 1.1 * r, -1.9 * r, -2.2 * r);
      break;
  }
  out += attributes;
  if (inner.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += inner;
  out += "</";
  out += element;
  out += '>';
}

// A ship's tooltip, after `out`: slot, id, name, race, place and what the
// rim does to it.
void add_tooltip(std::string& out, const list_row& row, map_view view) {
  out += "<title>slot ";
  out += std::to_string(row.slot);
  out += ", id ";
  out += std::to_string(row.id);
  out += ", \"";
  add_xml_text(out, row.name);
  out += "\", race ";
  out += std::to_string(row.race);
  const auto place = [&out](int x, int y) {
    out += '(';
    out += std::to_string(x);
    out += ", ";
    out += std::to_string(y);
    out += ')';
  };
  out += ", at ";
  if (!row.beyond) {
    place(row.x, row.y);
    out += ", inside the rim: stays";
  } else if (view == map_view::before) {
    place(row.x, row.y);
    out += ", beyond the rim: goes to ";
    place(row.to.x, row.to.y);
  } else {
    place(row.to.x, row.to.y);
    out += ", moved from ";
    place(row.x, row.y);
  }
  out += "</title>";
}

// The id of a ship's element, by its slot, for links into the picture and
// for the page, which follows a ship by it; after `out`.
void add_slot_id(std::string& out, const list_row& r) {
  out += "id=\"slot-";
  out += std::to_string(r.slot);
  out += '"';
}

// The ships that stay, small and full, race by race: each race's group
// holds the paint of its marks.
std::string draw_staying(const frame& f, const listing& l, map_view view) {
  std::map<int, std::string> per_race;
  std::string attributes, title;
  for (const list_row& r : l.rows) {
    if (r.beyond) continue;
    attributes.clear();
    add_slot_id(attributes, r);
    attributes += " class=\"ship\"";
    title.clear();
    add_tooltip(title, r, view);
    std::string& marks = per_race[r.race];
    add_mark(marks, f, r.race, r.x, r.y, mark_style::staying, attributes, title);
    marks += '\n';
  }
  std::string out = "<g class=\"staying\">\n";
  for (const auto& [race, marks] : per_race) {
    out += "<g ";
    add_paint(out, f, race, mark_style::staying);
    out += ">\n" + marks + "</g>\n";
  }
  return out + "</g>\n";
}

// Where the way from (x, y) through the centre crosses the rim on the ship's
// own side.
newcoord_d exit_point(const coord& rim, double x, double y) {
  const double dx = x - rim.x, dy = y - rim.y, d = std::hypot(dx, dy);
  const double r = std::max<double>(rim.r1, 0);
  if (d == 0) return {x, y};
  return {rim.x + dx * r / d, rim.y + dy * r / d};
}

// The ships beyond the rim, above the others, each a group that its
// tooltip names: a faint line from where the ship is to where it goes, and
// a full mark on the rim where it goes; before the wrap also a hollow mark
// where it is and a firmer line over the faint one from there to the rim on
// its side. The inner parts of the ways are faint so that many of them do
// not hide the ships inside the rim. The faint line starts where the ship
// is, not at the rim, so that a change of the rim moves only its far end:
// the page then sets two values of it, not four.
std::string draw_moving(const frame& f, const listing& l, const coord& rim, map_view view) {
  std::string out = "<g class=\"moving\">\n";
  std::string attributes;
  const auto mark = [&](int race, double x, double y, mark_style style, const char* cls) {
    attributes = cls;
    add_paint(attributes, f, race, style);
    add_mark(out, f, race, x, y, style, attributes);
  };
  for (const list_row& r : l.rows) {
    if (!r.beyond) continue;
    out += "<g ";
    add_slot_id(out, r);
    out += " class=\"move\">";
    add_tooltip(out, r, view);
    add(out, "<line class=\"way\" x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\"/>", r.x, r.y, r.to.x,
        r.to.y);
    if (view == map_view::before) {
      const newcoord_d e = exit_point(rim, r.x, r.y);
      add(out, "<line class=\"out\" x1=\"%.0f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.1f\"/>", r.x, r.y, e.x, e.y);
      mark(r.race, r.x, r.y, mark_style::hollow, "class=\"ship\" ");
      mark(r.race, r.to.x, r.to.y, mark_style::target, "class=\"to\" ");
    } else {
      mark(r.race, r.to.x, r.to.y, mark_style::target, "class=\"ship\" ");
    }
    out += "</g>\n";
  }
  return out + "</g>\n";
}

// The title, the counts, a key to the marks and one line per race, to the
// right of the map.
std::string draw_legend(const frame& f, const listing& l, const coord& rim, map_view view) {
  std::map<int, std::pair<int, int>> per_race;  // ships, moving
  for (const list_row& r : l.rows) {
    ++per_race[r.race].first;
    per_race[r.race].second += r.beyond;
  }
  const double u = f.unit, lx = f.hi_x + 24 * u;
  double ly = -f.hi_y + 14 * u;
  std::string out =
      fmt("<g class=\"legend\" font-family=\"sans-serif\" font-size=\"%.3f\" fill=\"#222\">\n", 13 * u);
  out += fmt("<text x=\"%.3f\" y=\"%.3f\" font-weight=\"bold\">", lx, ly) +
         fmt("Rim (%.0f, %.0f) radius %.0f</text>\n", rim.x, rim.y, rim.r1);
  ly += 18 * u;
  out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx, ly) + (view == map_view::before ? "Before" : "After") +
         " the wrap</text>\n";
  ly += 18 * u;
  out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx, ly) + std::to_string(l.rows.size()) + " ships, " +
         std::to_string(l.beyond) + (view == map_view::before ? " beyond the rim" : " moved") + "</text>\n";
  ly += 26 * u;
  // A line of the key or of the races: a mark of `race` and its text, the
  // mark drawn in the flipped sense of the marks (y of a mark is -ly).
  const auto entry = [&](int race, mark_style style, const std::string& text, double height) {
    out += "<g transform=\"scale(1,-1)\">";
    std::string paint;
    add_paint(paint, f, race, style);
    add_mark(out, f, race, lx + 6 * u, -(ly - 4 * u), style, paint);
    out += "</g>";
    out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx + 18 * u, ly) + text + "</text>\n";
    ly += height * u;
  };
  const auto key = [&](mark_style style, const char* what) { entry(2, style, what, 18); };
  if (view == map_view::before) {
    key(mark_style::staying, "a ship inside the rim");
    key(mark_style::hollow, "a ship beyond the rim");
    key(mark_style::target, "where rimwrap puts it");
  } else {
    key(mark_style::staying, "a ship that stays");
    key(mark_style::target, "a ship that rimwrap moved");
  }
  ly += 10 * u;
  for (const auto& [race, n] : per_race)
    entry(race, mark_style::target,
          "race " + std::to_string(race) + ": " + std::to_string(n.first) +
              (n.second ? ", " + std::to_string(n.second) + " beyond" : std::string()),
          17);
  return out + "</g>\n";
}

// How the page and a browser show the picture: the way of a ship stands out,
// whole, under the pointer.
const char map_style[] =
    "<style>\n"
    ".move line{stroke:#444;stroke-opacity:.5}\n"
    ".move .way{stroke-opacity:.12}\n"
    ".move:hover line{stroke:#000;stroke-opacity:1}\n"
    ".move:hover .to,.move:hover .ship{stroke:#000}\n"
    ".staying{opacity:.7}\n"
    "</style>\n";

}  // namespace

// The picture is drawn in game coordinates with y pointing up: the drawing
// group flips y, and text is placed outside it so that it reads upright.
std::string render_map(const std::vector<ship>& ships, const coord& rim, map_view view) {
  return render_map(ships, make_listing(ships, rim), rim, view);
}

std::string render_map(const std::vector<ship>& ships, const listing& l, const coord& rim, map_view view) {
  const frame f = frame_of(ships, rim);
  const double u = f.unit;
  const double left = f.lo_x - 44 * u, top = -f.hi_y - 10 * u;
  const double w = f.hi_x - left + f.legend_w, h = f.hi_y - f.lo_y + 30 * u;

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" ", w / u, h / u) +
         fmt("viewBox=\"%.3f %.3f %.3f %.3f\" role=\"img\">\n", left, top, w, h);
  out += std::string("<title>Ships and the rim, ") + (view == map_view::before ? "before" : "after") +
         " the wrap</title>\n";
  out += "<desc>" + listing_summary(l) +
         fmt(", rim about (%.0f, %.0f) with radius %.0f", rim.x, rim.y, rim.r1) + ".</desc>\n";
  out += map_style;
  out += fmt("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" fill=\"#fff\"/>\n", left, top, w, h);

  std::string labels;
  const std::string grid = draw_grid(f, labels);
  out += "<g class=\"plot\" transform=\"scale(1,-1)\">\n";
  out += draw_rim(f, rim) + grid;
  out += fmt("<g stroke-width=\"%.3f\">\n", u) + draw_staying(f, l, view) + draw_moving(f, l, rim, view) +
         "</g>\n";
  out += "</g>\n";
  out += fmt("<g font-family=\"sans-serif\" font-size=\"%.3f\" fill=\"#555\">\n", 11 * u) + labels + "</g>\n";
  out += draw_legend(f, l, rim, view);
  return out + "</svg>\n";
}
