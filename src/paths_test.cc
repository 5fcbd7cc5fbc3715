#include "paths.h"

#include <gtest/gtest.h>

namespace {

TEST(ComposePath, AppendsOneSeparatorWhateverTheArgumentEndsWith) {
  EXPECT_EQ(compose_path("game", "ship.hst"), "game/ship.hst");
  EXPECT_EQ(compose_path("game/", "ship.hst"), "game//ship.hst");
  EXPECT_EQ(compose_path(".", "rimwrap.log"), "./rimwrap.log");
  const std::string deep(300, 'd');
  EXPECT_EQ(compose_path(deep, "shipxy.hst"), deep + "/shipxy.hst");
}

// The data files are found by name whatever its case, but only when exactly
// one entry matches: with SHIP.HST and Ship.hst both there, neither is taken.
TEST(OnlyMatchIgnoringCase, TakesTheOneEntryThatMatches) {
  struct {
    std::vector<std::string> names;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"shipxy.hst", "rimwrap.log"}, ""},
      {{"SHIPXY.HST", "SHIP.HST"}, "SHIP.HST"},
      {{"Ship.Hst"}, "Ship.Hst"},
      {{"SHIP.HST", "Ship.hst"}, ""},
      {{"ship.hst.bak", "xship.hst"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(only_match_ignoring_case(c.names, "ship.hst"), c.want);
}

}  // namespace
