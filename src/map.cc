#include "map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "rim.h"

namespace {

const char* const race_colours[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4",
                                    "#f032e6", "#9a6324", "#469990", "#808000", "#000075", "#a9a9a9"};

const char* colour_of(int race) {
  const int n = static_cast<int>(std::size(race_colours));
  return race_colours[((race % n) + n) % n];
}

// Formats numbers into SVG text; every argument is printed as a double.
template <class... T>
requires(sizeof...(T) > 0) std::string fmt(const char* f, T... v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, static_cast<double>(v)...);
  return buf;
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

}  // namespace

// The picture is drawn in game coordinates with y pointing up: the drawing
// group flips y, and text is placed outside it so that it reads upright.
std::string render_map(const std::vector<ship>& ships, const coord& rim) {
  struct move {
    double x, y, to_x, to_y;
  };
  std::vector<move> moves;
  std::map<int, int> per_race;
  double lo_x = rim.x - rim.r1, hi_x = rim.x + rim.r1, lo_y = rim.y - rim.r1, hi_y = rim.y + rim.r1;
  for (const ship& s : ships) {
    if (s.race == 0) continue;
    ++per_race[s.race];
    lo_x = std::min<double>(lo_x, s.x), hi_x = std::max<double>(hi_x, s.x);
    lo_y = std::min<double>(lo_y, s.y), hi_y = std::max<double>(hi_y, s.y);
    newcoord fin;
    if (c_out_of_range(&rim, s.x, s.y, &fin) == 1)
      moves.push_back({double(s.x), double(s.y), double(fin.x), double(fin.y)});
  }
  const double span = std::max({hi_x - lo_x, hi_y - lo_y, 10.0});
  const double pad = span * 0.06;
  lo_x -= pad, hi_x += pad, lo_y -= pad, hi_y += pad;
  const double w = hi_x - lo_x, h = hi_y - lo_y;
  const double unit = span / 400;  // one pixel of an 800-pixel-wide picture, roughly
  const double legend_w = 270 * unit;

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"%.0f\" viewBox=\"%.3f %.3f %.3f "
          "%.3f\">\n",
          960 * h / (w + legend_w), lo_x, -hi_y, w + legend_w, h);
  out += "<title>Ships and the rim</title>\n";
  out +=
      "<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"6\" "
      "markerHeight=\"6\" "
      "orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"#333\"/></marker></defs>\n";
  out += fmt("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" fill=\"#fbfbf8\"/>\n", lo_x, -hi_y,
             w + legend_w, h);

  // Grid and axes labelled in game coordinates.
  const double step = tick_step(span);
  const double font = 11 * unit;
  std::string grid, labels;
  for (auto k = static_cast<long>(std::ceil(lo_x / step)); static_cast<double>(k) * step <= hi_x; ++k) {
    const double t = static_cast<double>(k) * step;
    grid += fmt("<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\"/>\n", t, lo_y, t, hi_y);
    labels += fmt("<text x=\"%.3f\" y=\"%.3f\" text-anchor=\"middle\">%.0f</text>\n", t, -lo_y - 4 * unit, t);
  }
  for (auto k = static_cast<long>(std::ceil(lo_y / step)); static_cast<double>(k) * step <= hi_y; ++k) {
    const double t = static_cast<double>(k) * step;
    grid += fmt("<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\"/>\n", lo_x, t, hi_x, t);
    labels += fmt("<text x=\"%.3f\" y=\"%.3f\">%.0f</text>\n", lo_x + 4 * unit, -t - 3 * unit, t);
  }

  out += "<g transform=\"scale(1,-1)\">\n";
  out += fmt("<g stroke=\"#ddd\" stroke-width=\"%.3f\">\n", unit) + grid + "</g>\n";
  out += fmt("<circle class=\"rim\" cx=\"%.3f\" cy=\"%.3f\" r=\"%.3f\" fill=\"none\" stroke=\"#222\" "
             "stroke-width=\"%.3f\" "
             "stroke-dasharray=\"",
             rim.x, rim.y, std::max<double>(rim.r1, 0), 2 * unit) +
         fmt("%.3f %.3f\"/>\n", 8 * unit, 4 * unit);
  out += fmt("<path class=\"centre\" d=\"M%.3f,%.3f h%.3f", rim.x - 6 * unit, rim.y, 12 * unit) +
         fmt(" M%.3f,%.3f v%.3f\" stroke=\"#222\" stroke-width=\"%.3f\"/>\n", rim.x, rim.y - 6 * unit,
             12 * unit, 1.5 * unit);
  out += fmt("<g stroke=\"#333\" stroke-width=\"%.3f\" marker-end=\"url(#head)\" opacity=\"0.55\">\n",
             1.2 * unit);
  for (const move& m : moves)
    out += fmt("<line class=\"move\" x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\"/>\n", m.x, m.y, m.to_x,
               m.to_y);
  out += "</g>\n";
  for (const ship& s : ships) {
    if (s.race == 0) continue;
    out += fmt("<circle class=\"ship\" cx=\"%.0f\" cy=\"%.0f\" r=\"%.3f\" ", s.x, s.y, 3.5 * unit) +
           "fill=\"" + colour_of(s.race) + "\"><title>ship " + std::to_string(s.id) + ", race " +
           std::to_string(s.race) + fmt(", (%.0f, %.0f)</title></circle>\n", s.x, s.y);
  }
  out += "</g>\n";

  out += fmt("<g font-family=\"sans-serif\" font-size=\"%.3f\" fill=\"#555\">\n", font) + labels + "</g>\n";

  // Legend with the counts, to the right of the map.
  const double lx = hi_x + 10 * unit;
  double ly = -hi_y + 20 * unit;
  int occupied = 0;
  for (const auto& [race, n] : per_race) occupied += n;
  out +=
      fmt("<g class=\"legend\" font-family=\"sans-serif\" font-size=\"%.3f\" fill=\"#222\">\n", 1.2 * font);
  out += fmt("<text x=\"%.3f\" y=\"%.3f\" font-weight=\"bold\">", lx, ly) +
         fmt("Rim (%.0f, %.0f) radius %.0f</text>\n", rim.x, rim.y, rim.r1);
  ly += 18 * unit;
  out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx, ly) + std::to_string(occupied) + " ships, " +
         std::to_string(moves.size()) + " beyond the rim</text>\n";
  ly += 24 * unit;
  for (const auto& [race, n] : per_race) {
    out += fmt("<circle cx=\"%.3f\" cy=\"%.3f\" r=\"%.3f\" fill=\"", lx + 5 * unit, ly - 4 * unit, 4 * unit) +
           colour_of(race) + "\"/>";
    out += fmt("<text x=\"%.3f\" y=\"%.3f\">", lx + 15 * unit, ly) + "race " + std::to_string(race) + ": " +
           std::to_string(n) + "</text>\n";
    ly += 16 * unit;
  }
  out += "</g>\n</svg>\n";
  return out;
}
