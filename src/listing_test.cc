#include "listing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_util.h"

namespace {

TEST(Listing, NumbersAreWholeAndInRangeWhateverTheSizeOfLong) {
  const struct {
    const char* text;
    std::optional<long> want;
  } cases[] = {
      {"12", 12},
      {"+5", 5},
      {"-32768", -32768},
      {"32767", 32767},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
      {"999999999999", std::nullopt},
      {"-999999999999", std::nullopt},
      {"9999999999999", std::nullopt},
      {"000000000012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text, -32768, 32767), c.want) << "'" << c.text << "'";
}

TEST(Listing, ARimIsReadOrItsBadPartNamed) {
  std::string error;
  const std::optional<coord> rim = parse_rim("-5", "7", "1000", error);
  ASSERT_TRUE(rim);
  EXPECT_EQ(rim->x, -5);
  EXPECT_EQ(rim->y, 7);
  EXPECT_EQ(rim->r1, 1000);
  EXPECT_FALSE(parse_rim("1", "2", "-1", error));
  EXPECT_EQ(error, "bad RADIUS '-1': expected a whole number from 0 to 32767");
  EXPECT_FALSE(parse_rim("1", "40000", "1", error));
  EXPECT_EQ(error, "bad Y '40000': expected a whole number from -32768 to 32767");
}

// Rows only for occupied slots (a negative race is one), with the rim's
// verdict: on the rim stays, beyond moves to the far side.
TEST(Listing, RowsTableAndCsvOfTheOccupiedSlots) {
  std::vector<ship> ships(500, ship{});
  ships[0] = occupied(11, 3, 3100, 2000, "Far, \"out\"");
  ships[1] = occupied(12, -2, 3000, 2044, "Edge");
  ships[2].x = 30000;  // empty, far away
  ships[499] = occupied(13, 7, 2000, 2000, "Centre");
  const listing l = make_listing(ships, coord{2000, 2000, 1000, 0});
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[0].slot, 1);
  EXPECT_TRUE(l.rows[0].beyond);
  EXPECT_EQ(l.rows[0].to.x, 1000);
  EXPECT_EQ(l.rows[0].to.y, 2000);
  EXPECT_EQ(l.rows[1].distance, 1000);
  EXPECT_FALSE(l.rows[1].beyond);
  EXPECT_EQ(l.rows[2].slot, 500);
  EXPECT_EQ(listing_summary(l), "500 slots read, 3 occupied, 1 beyond the rim");

  EXPECT_EQ(listing_csv(l),
            "slot,id,race,name,x,y,distance,beyond,new_x,new_y\n"
            "1,11,3,\"Far, \"\"out\"\"\",3100,2000,1100,1,1000,2000\n"
            "2,12,-2,Edge,3000,2044,1000,0,,\n"
            "500,13,7,Centre,2000,2000,0,0,,\n");
  EXPECT_EQ(listing_table(l),
            "slot    id  race  name                        x      y distance  wrapped to\n"
            "   1    11     3  Far, \"out\"               3100   2000     1100  -> (1000, 2000)\n"
            "   2    12    -2  Edge                     3000   2044     1000\n"
            " 500    13     7  Centre                   2000   2000        0\n"
            "500 slots read, 3 occupied, 1 beyond the rim\n");

  // A name a spreadsheet would take for a formula is text in the CSV; a
  // negative number stays a number.
  ships[1] = occupied(12, -2, -5, 2044, "=SUM(A1)");
  EXPECT_NE(listing_csv(make_listing(ships, coord{2000, 2000, 1000, 0})).find("\n2,12,-2,'=SUM(A1),-5,2044,"),
            std::string::npos);

  const listing plain = make_listing(ships, std::nullopt);
  EXPECT_EQ(listing_header(plain), (std::vector<std::string>{"slot", "id", "race", "name", "x", "y"}));
  EXPECT_EQ(listing_summary(plain), "500 slots read, 3 occupied");
}

TEST(Listing, NamesShowEveryByteSafely) {
  const char name[20] = {'A', '\\', '\x01', '\xE9', 'z', ' ', '\0', ' ', 'q', ' ',
                         ' ', ' ',  ' ',    ' ',    ' ', ' ', ' ',  ' ', ' ', '\0'};
  EXPECT_EQ(show_name(name), "A\\\\\\x01\\xE9z \\x00 q");
  const char blank[20] = {};
  EXPECT_EQ(show_name(blank), "");
}

}  // namespace
