#include "listing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_game.h"

namespace {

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

// The page sorts by the flag of each column it is given: the name is the
// only text of the CSV's columns, with a rim or without.
TEST(Listing, ColumnsOfTheCsvSayWhichHoldNumbers) {
  std::vector<ship> ships(500, ship{});
  ships[0] = occupied(11, 3, 3100, 2000, "A");
  for (const std::optional<coord>& rim : {std::optional<coord>(), std::optional<coord>(coord{0, 0, 10, 0})}) {
    const listing l = make_listing(ships, rim);
    const std::vector<const listing_column*> columns = listing_columns(l);
    const std::vector<std::string> header = listing_header(l);
    ASSERT_EQ(columns.size(), header.size());
    ASSERT_EQ(listing_cells(l, l.rows[0]).size(), header.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i]->name, header[i]);
      EXPECT_EQ(columns[i]->number, header[i] != "name") << header[i];
    }
  }
}

// A name as long as its record fits its column; one longer once its bytes
// are shown pushes the rest of its line on, never cut. Without a rim the
// table ends with y.
TEST(Listing, TextTableKeepsLongNamesWhole) {
  std::vector<ship> ships(3, ship{});
  ships[1] = occupied(-7, 1, -32768, 32767, "Exactly twenty bytes");
  ships[2] = occupied(9, 2, 5, 6, "");
  std::memcpy(ships[2].sName, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
  EXPECT_EQ(listing_table(make_listing(ships, std::nullopt)),
            "slot    id  race  name                        x      y\n"
            "   2    -7     1  Exactly twenty bytes   -32768  32767\n"
            "   3     9     2  \\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0A      5      6\n"
            "3 slots read, 2 occupied\n");
}

TEST(Listing, NamesShowEveryByteSafely) {
  const char name[20] = {'A', '\\', '\x01', '\xE9', 'z', ' ', '\0', ' ', 'q', ' ',
                         ' ', ' ',  ' ',    ' ',    ' ', ' ', ' ',  ' ', ' ', '\0'};
  EXPECT_EQ(show_name(name), "A\\\\\\x01\\xE9z \\x00 q");
  const char blank[20] = {};
  EXPECT_EQ(show_name(blank), "");
}

}  // namespace
