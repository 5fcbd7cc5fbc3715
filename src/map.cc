#include "map.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "decimal.h"
#include "listing.h"
#include "rim.h"

const char* const map_colour[map_colours] = {"#E69F00", "#56B4E9", "#009E73", "#F0E442",
                                             "#0072B2", "#D55E00", "#CC79A7", "#000000"};

race_mark map_mark_of(int race) {
  const int kinds = map_colours * 3;
  const int k = (((race - 1) % kinds) + kinds) % kinds;
  return {k % map_colours, static_cast<mark_shape>(k / map_colours)};
}

const map_look& map_paint() {
  static const map_look look{"#fff", "#f3efe6", "#e4e4e4", "#333", "#444", "#000",
                             "#fff", "#555",    "#222",    ".12",  ".5",   ".7"};
  return look;
}

double mark_radius(mark_style style) { return style == mark_style::staying ? 3.5 : 4.5; }
double mark_edge(mark_style style) {
  return style == mark_style::hollow ? 2 : style == mark_style::staying ? 0.6 : 1.2;
}

namespace {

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

using frame = map_frame;

// The frame's lines every tick, in the flipped group, and their labels,
// upright, outside it.
std::string draw_grid(const frame& f, std::string& labels) {
  std::string grid = std::string("<g class=\"grid\" stroke=\"") + map_paint().grid +
                     fmt("\" stroke-width=\"%.3f\">\n", f.unit);
  for (const double t : map_ticks(f.lo_x, f.hi_x, f.step)) {
    grid += fmt("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\"/>\n", t, f.lo_y, t, f.hi_y);
    labels += fmt("<text x=\"%.0f\" y=\"%.3f\" text-anchor=\"middle\">", t, -f.lo_y + 14 * f.unit) +
              map_tick_label(t) + "</text>\n";
  }
  for (const double t : map_ticks(f.lo_y, f.hi_y, f.step)) {
    grid += fmt("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\"/>\n", f.lo_x, t, f.hi_x, t);
    labels += fmt("<text x=\"%.3f\" y=\"%.3f\" text-anchor=\"end\">", f.lo_x - 4 * f.unit, -t + 4 * f.unit) +
              map_tick_label(t) + "</text>\n";
  }
  return grid + "</g>\n";
}

// The rim, its centre, and a faint tint on everything beyond it.
std::string draw_rim(const frame& f, const coord& rim) {
  const map_look& look = map_paint();
  const double r = std::max<double>(rim.r1, 0);
  std::string out = std::string("<path class=\"outside\" fill=\"") + look.outside +
                    fmt("\" fill-rule=\"evenodd\" d=\"M%.0f,%.0f H%.0f V%.0f H%.0f Z", f.lo_x, f.lo_y, f.hi_x,
                        f.hi_y, f.lo_x);
  out += fmt(" M%.0f,%.0f a%.0f,%.0f 0 1,0 %.0f,0", rim.x - r, rim.y, r, r, 2 * r);
  out += fmt(" a%.0f,%.0f 0 1,0 %.0f,0 Z\"/>\n", r, r, -2 * r);
  out += fmt("<circle class=\"rim\" cx=\"%.0f\" cy=\"%.0f\" r=\"%.0f\" fill=\"none\" stroke=\"", rim.x, rim.y,
             r) +
         look.rim + fmt("\" stroke-width=\"%.3f\"/>\n", 1.5 * f.unit);
  out += fmt("<path class=\"centre\" d=\"M%.3f,%.0f h%.3f", rim.x - 7 * f.unit, rim.y, 14 * f.unit) +
         fmt(" M%.0f,%.3f v%.3f\" stroke=\"", rim.x, rim.y - 7 * f.unit, 14 * f.unit) + look.rim +
         fmt("\" stroke-width=\"%.3f\"/>\n", 1.5 * f.unit);
  return out;
}

// How a mark is painted: a hollow one white inside with a ring in the
// race's colour, a full one in the race's colour with a dark edge.
void add_paint(std::string& out, const frame& f, int race, mark_style style) {
  const char* colour = map_colour[map_mark_of(race).colour];
  if (style == mark_style::hollow) {
    out += "fill=\"";
    out += map_paint().hollow;
    out += "\" stroke=\"";
    out += colour;
    add(out, "\" stroke-width=\"%.2f\"", mark_edge(style) * f.unit);
    return;
  }
  out += "fill=\"";
  out += colour;
  out += "\" stroke=\"";
  out += map_paint().edge;
  add(out, "\" stroke-width=\"%.2f\"", mark_edge(style) * f.unit);
}

// One mark of a race at (x, y), after `out`: small for a ship that stays,
// larger where a moving ship is (hollow) and where it goes (full);
// `attributes` such as its class and its paint, and `inner` content such as
// its tooltip.
void add_mark(std::string& out, const frame& f, int race, double x, double y, mark_style style,
              std::string_view attributes, std::string_view inner = {}) {
  const double r = mark_radius(style) * f.unit;
  const char* element = "";
  switch (map_mark_of(race).form) {
    case mark_shape::circle:
      element = "circle";
      add(out, "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"%.2f\" ", x, y, r);
      break;
    case mark_shape::square:
      element = "rect";
      add(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" ", x - 0.9 * r, y - 0.9 * r,
          1.8 * r, 1.8 * r);
      break;
    case mark_shape::triangle:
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

// A ship's tooltip after `out`, its name as text or made safe for XML.
void add_tooltip_text(std::string& out, const list_row& row, map_view view, bool xml) {
  out += "slot ";
  out += std::to_string(row.slot);
  out += ", id ";
  out += std::to_string(row.id);
  out += ", \"";
  if (xml) {
    add_xml_text(out, row.name);
  } else {
    out += row.name;
  }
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
}

// A ship's tooltip as the SVG's title, after `out`.
void add_tooltip(std::string& out, const list_row& row, map_view view) {
  out += "<title>";
  add_tooltip_text(out, row, view, true);
  out += "</title>";
}

// The id of a ship's element, by its slot, for links into the picture;
// after `out`.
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

// The ships beyond the rim, above the others, each a group that its
// tooltip names: a faint line from where the ship is to where it goes, and
// a full mark on the rim where it goes; before the wrap also a hollow mark
// where it is and a firmer line over the faint one from there to the rim on
// its side. The inner parts of the ways are faint so that many of them do
// not hide the ships inside the rim.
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
      const map_point e = map_exit_point(rim, r.x, r.y);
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

// The legend to the right of the map (map_legend), its marks drawn in the
// flipped sense of the marks (y of a mark is -ly).
std::string draw_legend(const frame& f, const listing& l, const coord& rim, map_view view) {
  const double u = f.unit, lx = f.hi_x + 24 * u;
  double ly = -f.hi_y + 14 * u;
  std::string out = std::string("<g class=\"legend\" font-family=\"sans-serif\" font-size=\"") +
                    fmt("%.3f", 13 * u) + "\" fill=\"" + map_paint().legend + "\">\n";
  for (const legend_line& line : map_legend(l, rim, view)) {
    switch (line.kind) {
      case legend_line::bold:
        out += fmt("<text x=\"%.3f\" y=\"%.3f\" font-weight=\"bold\">", lx, ly) + line.words + "</text>\n";
        break;
      case legend_line::text:
        out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx, ly) + line.words + "</text>\n";
        break;
      case legend_line::mark: {
        out += "<g transform=\"scale(1,-1)\">";
        std::string paint;
        add_paint(paint, f, line.race, line.style);
        add_mark(out, f, line.race, lx + 6 * u, -(ly - 4 * u), line.style, paint);
        out += "</g>";
        out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx + 18 * u, ly) + line.words + "</text>\n";
        break;
      }
      case legend_line::gap:
        break;
    }
    ly += line.height * u;
  }
  return out + "</g>\n";
}

// How the page and a browser show the picture: the way of a ship stands out,
// whole, under the pointer.
std::string map_style() {
  const map_look& look = map_paint();
  return std::string("<style>\n.move line{stroke:") + look.way + ";stroke-opacity:" + look.out_opacity +
         "}\n.move .way{stroke-opacity:" + look.way_opacity + "}\n.move:hover line{stroke:" + look.edge +
         ";stroke-opacity:1}\n.move:hover .to,.move:hover .ship{stroke:" + look.edge +
         "}\n.staying{opacity:" + look.staying_opacity + "}\n</style>\n";
}

}  // namespace

map_frame map_frame_of(const std::vector<ship>& ships, const coord& rim) {
  const double r = std::max<double>(rim.r1, 0);
  double lo_x = rim.x - r, hi_x = rim.x + r, lo_y = rim.y - r, hi_y = rim.y + r;
  for (const ship& s : ships) {
    if (s.race == 0) continue;
    lo_x = std::min<double>(lo_x, s.x), hi_x = std::max<double>(hi_x, s.x);
    lo_y = std::min<double>(lo_y, s.y), hi_y = std::max<double>(hi_y, s.y);
  }
  const double span = std::max({hi_x - lo_x, hi_y - lo_y, 10.0});
  const double step = tick_step(span);
  map_frame f;
  f.step = step;
  f.lo_x = std::floor((lo_x - span * 0.03) / step) * step;
  f.hi_x = std::ceil((hi_x + span * 0.03) / step) * step;
  f.lo_y = std::floor((lo_y - span * 0.03) / step) * step;
  f.hi_y = std::ceil((hi_y + span * 0.03) / step) * step;
  f.unit = std::max(f.hi_x - f.lo_x, f.hi_y - f.lo_y) / 720;
  f.legend_w = 250 * f.unit;
  return f;
}

// Stepped by addition from the first tick, so that the picture and the page
// get the same ticks.
std::vector<double> map_ticks(double lo, double hi, double step) {
  std::vector<double> ticks;
  for (double t = lo; t <= hi + step / 2; t += step) ticks.push_back(t);
  return ticks;
}

std::string map_tick_label(double t) { return fmt("%.0f", t); }

std::string map_tooltip(const list_row& row, map_view view) {
  std::string out;
  add_tooltip_text(out, row, view, false);
  return out;
}

// The title, the counts, a key to the marks and one line per race.
std::vector<legend_line> map_legend(const listing& l, const coord& rim, map_view view) {
  std::map<int, std::pair<int, int>> per_race;  // ships, moving
  for (const list_row& r : l.rows) {
    ++per_race[r.race].first;
    per_race[r.race].second += r.beyond;
  }
  const bool before = view == map_view::before;
  std::vector<legend_line> lines;
  lines.push_back({legend_line::bold, 0, mark_style::staying,
                   fmt("Rim (%.0f, %.0f) radius %.0f", rim.x, rim.y, rim.r1), 18});
  lines.push_back({legend_line::text, 0, mark_style::staying,
                   std::string(before ? "Before" : "After") + " the wrap", 18});
  lines.push_back({legend_line::text, 0, mark_style::staying,
                   std::to_string(l.rows.size()) + " ships, " + std::to_string(l.beyond) +
                       (before ? " beyond the rim" : " moved"),
                   26});
  const auto key = [&](mark_style style, const char* what) {
    lines.push_back({legend_line::mark, 2, style, what, 18});
  };
  if (before) {
    key(mark_style::staying, "a ship inside the rim");
    key(mark_style::hollow, "a ship beyond the rim");
    key(mark_style::target, "where rimwrap puts it");
  } else {
    key(mark_style::staying, "a ship that stays");
    key(mark_style::target, "a ship that rimwrap moved");
  }
  lines.push_back({legend_line::gap, 0, mark_style::staying, "", 10});
  for (const auto& [race, n] : per_race)
    lines.push_back({legend_line::mark, race, mark_style::target,
                     "race " + std::to_string(race) + ": " + std::to_string(n.first) +
                         (n.second ? ", " + std::to_string(n.second) + " beyond" : std::string()),
                     17});
  return lines;
}

map_point map_exit_point(const coord& rim, double x, double y) {
  const double dx = x - rim.x, dy = y - rim.y, d = std::hypot(dx, dy);
  const double r = std::max<double>(rim.r1, 0);
  if (d == 0) return {x, y};
  return {rim.x + dx * r / d, rim.y + dy * r / d};
}

// The marks of each ship as the picture shows them, put in square cells of
// about a fortieth of the frame, so that a look-up reads a few cells only.
hit_grid make_hit_grid(const listing& l, const map_frame& f, map_view view) {
  hit_grid g;
  g.lo_x = f.lo_x;
  g.lo_y = f.lo_y;
  g.cell = std::max({f.hi_x - f.lo_x, f.hi_y - f.lo_y, 1.0}) / 40;
  g.columns = static_cast<int>((f.hi_x - f.lo_x) / g.cell) + 1;
  g.rows = static_cast<int>((f.hi_y - f.lo_y) / g.cell) + 1;
  g.cells.assign(static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows), {});
  // In the order they are drawn: the ships that stay, then the moving ones.
  const auto put = [&g](int row, double x, double y) {
    g.marks.push_back({x, y});
    g.row_of.push_back(row);
  };
  for (const bool moving : {false, true}) {
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
      const list_row& r = l.rows[i];
      if (r.beyond != moving) continue;
      if (!r.beyond || view == map_view::before) put(static_cast<int>(i), r.x, r.y);
      if (r.beyond) put(static_cast<int>(i), r.to.x, r.to.y);
    }
  }
  for (std::size_t m = 0; m < g.marks.size(); ++m) {
    const int cx = std::clamp(static_cast<int>((g.marks[m].x - g.lo_x) / g.cell), 0, g.columns - 1);
    const int cy = std::clamp(static_cast<int>((g.marks[m].y - g.lo_y) / g.cell), 0, g.rows - 1);
    g.cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(g.columns) + static_cast<std::size_t>(cx)]
        .push_back(static_cast<int>(m));
  }
  return g;
}

// The cells within `reach` of the point, and in them the nearest mark; of
// marks as near, the one drawn last (on top) wins.
int hit_test(const hit_grid& g, double x, double y, double reach) {
  if (g.columns == 0 || !(reach >= 0)) return -1;
  const auto cell_of = [&](double v, double lo, int n) {
    return std::clamp(static_cast<int>(std::floor((v - lo) / g.cell)), 0, n - 1);
  };
  const int x0 = cell_of(x - reach, g.lo_x, g.columns), x1 = cell_of(x + reach, g.lo_x, g.columns);
  const int y0 = cell_of(y - reach, g.lo_y, g.rows), y1 = cell_of(y + reach, g.lo_y, g.rows);
  int best = -1;
  double best_d = reach * reach;
  for (int cy = y0; cy <= y1; ++cy) {
    for (int cx = x0; cx <= x1; ++cx) {
      for (const int m : g.cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(g.columns) +
                                 static_cast<std::size_t>(cx)]) {
        const double dx = g.marks[static_cast<std::size_t>(m)].x - x,
                     dy = g.marks[static_cast<std::size_t>(m)].y - y;
        const double d = dx * dx + dy * dy;
        if (d < best_d || (d == best_d && m > best)) best = m, best_d = d;
      }
    }
  }
  return best < 0 ? -1 : g.row_of[static_cast<std::size_t>(best)];
}

// The picture is drawn in game coordinates with y pointing up: the drawing
// group flips y, and text is placed outside it so that it reads upright.
std::string render_map(const std::vector<ship>& ships, const coord& rim, map_view view) {
  return render_map(ships, make_listing(ships, rim), rim, view);
}

std::string render_map(const std::vector<ship>& ships, const listing& l, const coord& rim, map_view view) {
  const frame f = map_frame_of(ships, rim);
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
  out += map_style();
  out += fmt("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" fill=\"", left, top, w, h) +
         map_paint().background + "\"/>\n";

  std::string labels;
  const std::string grid = draw_grid(f, labels);
  out += "<g class=\"plot\" transform=\"scale(1,-1)\">\n";
  out += draw_rim(f, rim) + grid;
  out += fmt("<g stroke-width=\"%.3f\">\n", u) + draw_staying(f, l, view) + draw_moving(f, l, rim, view) +
         "</g>\n";
  out += "</g>\n";
  out += fmt("<g font-family=\"sans-serif\" font-size=\"%.3f\" fill=\"", 11 * u) + map_paint().label +
         "\">\n" + labels + "</g>\n";
  out += draw_legend(f, l, rim, view);
  return out + "</svg>\n";
}
