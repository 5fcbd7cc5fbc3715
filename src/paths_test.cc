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

}  // namespace
