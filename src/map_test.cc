#include "map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "test_util.h"

namespace {

std::string first_match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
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
  const std::string view = "viewBox=\"([^\"]+)\"", width = "<svg [^>]*width=\"([0-9]+)\"";
  ASSERT_NE(first_match(before, view), "");
  EXPECT_EQ(first_match(before, view), first_match(after, view));
  EXPECT_EQ(first_match(before, width), first_match(after, width));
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

// 24 races, each with a mark of its own in the legend: colour and shape.
TEST(Map, RacesHaveMarksOfTheirOwn) {
  std::vector<ship> ships(500, ship{});
  for (int r = 1; r <= 24; ++r)
    ships[static_cast<std::size_t>(r)] =
        occupied(std::int16_t(r), std::int16_t(r), std::int16_t(2000 + r), 2000, "S");
  const std::string svg = render_map(ships, coord{2000, 2000, 1000, 0});
  const std::string legend = svg.substr(svg.find("class=\"legend\""));
  std::set<std::string> marks;
  const std::regex mark("<(circle|rect|path) [^>]*fill=\"(#[0-9A-F]{6})\"");
  for (auto it = std::sregex_iterator(legend.begin(), legend.end(), mark); it != std::sregex_iterator(); ++it)
    marks.insert((*it)[1].str() + (*it)[2].str());
  EXPECT_EQ(count(legend, "race "), 24);
  EXPECT_GE(marks.size(), 24u);
}

}  // namespace
