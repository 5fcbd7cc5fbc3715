#include "map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "test_game.h"

namespace {

// The value of the attribute `name` in a tag of `text` that begins at `at`,
// or "" when that tag has no such attribute.
std::string attribute_at(const std::string& text, std::size_t at, const std::string& name) {
  const std::size_t end = text.find('>', at);
  const std::size_t key = text.find(" " + name + "=\"", at);
  if (end == std::string::npos || key == std::string::npos || key > end) return "";
  const std::size_t value = key + name.size() + 3;
  return text.substr(value, text.find('"', value) - value);
}

// The attribute `name` of the first tag `<tag ` in `text`, or "".
std::string first_attribute(const std::string& text, const std::string& tag, const std::string& name) {
  const std::size_t at = text.find("<" + tag + " ");
  return at == std::string::npos ? "" : attribute_at(text, at, name);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<ship> small_game() {
  std::vector<ship> ships(500, ship{});
  ships[6] = occupied(42, 3, 3100, 2000, "A<b>&\"c'\x01");
  ships[7] = occupied(43, 5, 2100, 2100, "Home");
  ships[8] = occupied(44, 5, 900, 2000, "West");
  return ships;
}

// A host lays the two pictures over each other: same size, same frame.
TEST(Map, BeforeAndAfterShareTheirFrame) {
  const std::vector<ship> ships = small_game();
  const coord rim{2000, 2000, 1000, 0};
  const std::string before = render_map(ships, rim, map_view::before);
  const std::string after = render_map(ships, rim, map_view::after);
  ASSERT_NE(first_attribute(before, "svg", "viewBox"), "");
  ASSERT_NE(first_attribute(before, "svg", "width"), "");
  EXPECT_EQ(first_attribute(before, "svg", "viewBox"), first_attribute(after, "svg", "viewBox"));
  EXPECT_EQ(first_attribute(before, "svg", "width"), first_attribute(after, "svg", "width"));
  EXPECT_EQ(first_attribute(before, "svg", "height"), first_attribute(after, "svg", "height"));
  EXPECT_NE(before, after);
  // One mark per ship in both, a move for each ship beyond the rim.
  EXPECT_EQ(count(before, "class=\"ship\""), 3);
  EXPECT_EQ(count(after, "class=\"ship\""), 3);
  EXPECT_EQ(count(before, "class=\"move\""), 2);
  EXPECT_EQ(count(before, "class=\"to\""), 2);
}

// Slot, id, name escaped for XML with its unprintable bytes as \xHH, race,
// place, and where the ship goes or came from.
TEST(Map, EachShipsTooltipSaysWhoItIsAndWhereItGoes) {
  const std::vector<ship> ships = small_game();
  const coord rim{2000, 2000, 1000, 0};
  const std::string before = render_map(ships, rim, map_view::before);
  EXPECT_NE(
      before.find("<title>slot 7, id 42, \"A&lt;b&gt;&amp;&quot;c&apos;\\x01\", race 3, at (3100, 2000), "
                  "beyond the rim: goes to (1000, 2000)</title>"),
      std::string::npos)
      << before;
  EXPECT_NE(
      before.find("<title>slot 8, id 43, \"Home\", race 5, at (2100, 2100), inside the rim: stays</title>"),
      std::string::npos);
  const std::string after = render_map(ships, rim, map_view::after);
  EXPECT_NE(after.find("race 5, at (3000, 2000), moved from (900, 2000)</title>"), std::string::npos)
      << after;
  for (const char c : before + after)
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F))
        << "byte " << int(static_cast<unsigned char>(c));
  EXPECT_EQ(before.find("<b>"), std::string::npos);
}

// A ship's faint line runs from where it is to where it goes; the firmer
// line over it ends on the rim on the ship's side.
TEST(Map, AShipsWayRunsFromWhereItIsToWhereItGoes) {
  const std::vector<ship> ships = small_game();
  for (const int radius : {1000, 1050}) {
    const coord rim{2000, 2000, static_cast<std::int16_t>(radius), 0};
    const std::string before = render_map(ships, rim, map_view::before);
    const std::size_t move = before.find("<g id=\"slot-7\" class=\"move\">");
    ASSERT_NE(move, std::string::npos) << before;
    const std::size_t way = before.find("<line class=\"way\"", move),
                      out = before.find("<line class=\"out\"", move);
    ASSERT_NE(way, std::string::npos);
    ASSERT_NE(out, std::string::npos);
    EXPECT_EQ(attribute_at(before, way, "x1") + "," + attribute_at(before, way, "y1"), "3100,2000");
    EXPECT_EQ(attribute_at(before, way, "x2") + "," + attribute_at(before, way, "y2"),
              std::to_string(2000 - radius) + ",2000");
    EXPECT_EQ(attribute_at(before, out, "x1") + "," + attribute_at(before, out, "y1"), "3100,2000");
    EXPECT_EQ(attribute_at(before, out, "x2") + "," + attribute_at(before, out, "y2"),
              std::to_string(2000 + radius) + ".0,2000.0");
  }
}

// 24 races, each with a mark of its own in the legend: colour and shape.
TEST(Map, RacesHaveMarksOfTheirOwn) {
  std::vector<ship> ships(500, ship{});
  for (int r = 1; r <= 24; ++r)
    ships[static_cast<std::size_t>(r)] =
        occupied(std::int16_t(r), std::int16_t(r), std::int16_t(2000 + r), 2000, "S");
  const std::string svg = render_map(ships, coord{2000, 2000, 1000, 0});
  const std::string legend = svg.substr(svg.find("class=\"legend\""));
  std::set<std::string> marks;
  for (const std::string shape : {"circle", "rect", "path"}) {
    for (std::size_t at = legend.find("<" + shape + " "); at != std::string::npos;
         at = legend.find("<" + shape + " ", at + 1)) {
      const std::string fill = attribute_at(legend, at, "fill");
      if (fill.size() == 7 && fill[0] == '#' &&
          fill.find_first_not_of("0123456789ABCDEF", 1) == std::string::npos)
        marks.insert(shape + fill);
    }
  }
  EXPECT_EQ(count(legend, "race "), 24);
  EXPECT_GE(marks.size(), 24u);
}

}  // namespace

namespace {

// The text of an XML title as a reader takes it: the five entities the
// picture writes, decoded.
std::string decoded(std::string t) {
  const std::pair<std::string, std::string> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
      t.replace(at, from.size(), to);
  }
  return t;
}

// The page's tooltip of every ship is the SVG's title of it, in both views.
TEST(Map, TooltipsAreThePicturesTitles) {
  const std::vector<ship> ships = small_game();
  const coord rim{2000, 2000, 1000, 0};
  const listing l = make_listing(ships, rim);
  for (const map_view view : {map_view::before, map_view::after}) {
    const std::string svg = render_map(ships, l, rim, view);
    for (const list_row& r : l.rows) {
      const std::size_t at = svg.find("id=\"slot-" + std::to_string(r.slot) + "\"");
      ASSERT_NE(at, std::string::npos);
      const std::size_t from = svg.find("<title>", at) + 7;
      EXPECT_EQ(map_tooltip(r, view), decoded(svg.substr(from, svg.find("</title>", from) - from)));
    }
  }
  EXPECT_EQ(
      map_tooltip(l.rows[0], map_view::before),
      "slot 7, id 42, \"A<b>&\"c'\\x01\", race 3, at (3100, 2000), beyond the rim: goes to (1000, 2000)");
}

// The legend's lines are the picture's legend texts, in order, and the
// ticks are its grid lines and labels.
TEST(Map, LegendAndTicksAreThePictures) {
  const std::vector<ship> ships = small_game();
  const coord rim{2000, 2000, 1000, 0};
  const listing l = make_listing(ships, rim);
  const std::string svg = render_map(ships, l, rim, map_view::before);
  const std::string legend = svg.substr(svg.find("class=\"legend\""));
  std::size_t at = 0;
  for (const legend_line& line : map_legend(l, rim, map_view::before)) {
    if (line.kind == legend_line::gap) continue;
    at = legend.find('>' + line.words + "</text>", at);
    ASSERT_NE(at, std::string::npos) << line.words;
  }
  EXPECT_EQ(map_legend(l, rim, map_view::before)[0].words, "Rim (2000, 2000) radius 1000");
  const map_frame f = map_frame_of(ships, rim);
  const std::vector<double> ticks = map_ticks(f.lo_x, f.hi_x, f.step);
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(count(svg, "text-anchor=\"middle\""), static_cast<int>(ticks.size()));
  for (const double t : ticks)
    EXPECT_NE(svg.find("<line x1=\"" + map_tick_label(t) + "\" y1=\""), std::string::npos) << t;
}

// The ship nearest to the point within reach, by each of its marks: where
// it is and, before the wrap, where it goes; none beyond reach.
TEST(Map, HitTestFindsTheNearestMarkWithinReach) {
  const std::vector<ship> ships = small_game();
  const coord rim{2000, 2000, 1000, 0};
  const listing l = make_listing(ships, rim);  // rows: slot 7 (beyond), 8, 9 (beyond)
  const map_frame f = map_frame_of(ships, rim);
  const hit_grid before = make_hit_grid(l, f, map_view::before);
  const hit_grid after = make_hit_grid(l, f, map_view::after);
  struct probe {
    const hit_grid& grid;
    double x, y, reach;
    int row;
  };
  const probe probes[] = {
      {before, 3100, 2000, 10, 0},  {before, 3104, 2003, 10, 0}, {before, 3111, 2000, 10, -1},
      {before, 1000, 2000, 10, 0},  {before, 2100, 2100, 5, 1},  {before, 900, 2000, 5, 2},
      {before, 2000, 2000, 50, -1}, {after, 3100, 2000, 10, -1}, {after, 1000, 2000, 10, 0},
      {after, 3000, 2000, 10, 2},   {after, 2102, 2099, 5, 1},   {before, -30000, 30000, 100, -1},
  };
  for (const probe& p : probes)
    EXPECT_EQ(hit_test(p.grid, p.x, p.y, p.reach), p.row) << p.x << ", " << p.y << " within " << p.reach;
  // Of two marks the nearer wins, though both are within reach.
  EXPECT_EQ(hit_test(before, 1040, 2000, 100), 0);  // 1000 (slot 7's target) against 900 (slot 9)
  EXPECT_EQ(hit_test(before, 940, 2000, 100), 2);
}

// The paint is the SVG's: the colours of the races' marks and the line
// opacities the page reads are those the picture is written with.
TEST(Map, ThePaintThePageReadsIsThePictures) {
  const std::vector<ship> ships = small_game();
  const std::string svg = render_map(ships, coord{2000, 2000, 1000, 0});
  const map_look& look = map_paint();
  EXPECT_NE(svg.find(std::string(".move .way{stroke-opacity:") + look.way_opacity + "}"), std::string::npos);
  EXPECT_NE(svg.find(std::string("fill=\"") + look.outside + "\""), std::string::npos);
  EXPECT_NE(svg.find(std::string("fill=\"") + map_colour[map_mark_of(3).colour] + "\" stroke=\"#000\""),
            std::string::npos);
  EXPECT_NE(svg.find(std::string("fill=\"#fff\" stroke=\"") + map_colour[map_mark_of(3).colour] + "\""),
            std::string::npos);
  EXPECT_EQ(map_mark_of(1).colour, 0);
  EXPECT_EQ(map_mark_of(9).form, mark_shape::square);
  EXPECT_EQ(map_mark_of(25).colour, map_mark_of(1).colour);
}

}  // namespace
