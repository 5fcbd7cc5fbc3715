#include "number_args.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseInt16, ReadsLeadingDigitsModulo65536) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"12abc", 12},
      {"  -12", -12},
      {"\t\n\v\f\r 5", 5},
      {"+7", 7},
      {"-", 0},
      {"+", 0},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"32767", 32767},
      {"32768", -32768},
      {"40000", -25536},
      {"65536", 0},
      {"70000", 4464},
      {"-40000", 25536},
      {"-32768", -32768},
      {"-32769", 32767},
      {"4294967296", 0},
      {"4294967297", 1},
      {"99999999999", -6145},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_int16(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
