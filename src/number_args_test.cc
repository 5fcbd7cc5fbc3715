/*
 * Checks the two readings of number arguments against tables of texts and expected results. The
 * lenient reader must turn every listed text into some 16-bit value, while the strict functions
 * must reject whatever is not wholly a number in range. The strict side is tested for a single
 * number, for a rim made of three, and for the form and 64-bit fit beneath them. The tests share
 * no state, so their order does not matter.
 */
#include "number_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(ParseInt16, ReadsLikeTheGameTools) {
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
  // The wrapped rows follow from the reduction modulo 65536: 40000 - 65536 = -25536, and
  // 99999999999 leaves 1215752191 in 32 bits, then 59391 in 16, which reads as -6145.
  for (const auto& c : cases) EXPECT_EQ(parse_int16(c.text), c.value) << '"' << c.text << '"';
}

TEST(StrictNumber, IsWholeAndInRangeWhateverTheSizeOfLong) {
  const struct {
    const char* text;
    // Empty means the text must be rejected, which keeps a refusal distinct from a valid 0.
    std::optional<std::int64_t> want;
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

TEST(StrictNumber, ARimIsReadOrItsBadPartNamed) {
  std::string error;
  const std::optional<coord> rim = parse_rim("-5", "7", "1000", error);
  // Stops the test here on an empty result, since the lines below dereference it.
  ASSERT_TRUE(rim);
  EXPECT_EQ(rim->x, -5);
  EXPECT_EQ(rim->y, 7);
  EXPECT_EQ(rim->r1, 1000);
  EXPECT_FALSE(parse_rim("1", "2", "-1", error));
  EXPECT_EQ(error, "bad RADIUS '-1': expected a whole number from 0 to 32767");
  // The lenient reader would wrap this 40000 to -25536; here it is an error that names Y and its
  // range.
  EXPECT_FALSE(parse_rim("1", "40000", "1", error));
  EXPECT_EQ(error, "bad Y '40000': expected a whole number from -32768 to 32767");
}

// The form alone decides whether a text is a number (rimview takes "-5" as
// an argument, not an option); the value, whether it fits in 64 bits.
TEST(StrictNumber, FormAndFitAreToldApart) {
  const struct {
    const char* text;
    bool well_formed, fits;
    std::int64_t value;
  } cases[] = {
      {"0", true, true, 0},
      {"-0", true, true, 0},
      {"+0", true, true, 0},
      {"9223372036854775807", true, true, INT64_MAX},
      {"-9223372036854775808", true, true, INT64_MIN},
      {"9223372036854775808", true, false, 0},
      {"-9223372036854775809", true, false, 0},
      {"-99999999999999999999999", true, false, 0},
      {"00000000000000000000000000042", true, true, 42},
      {"-", false, false, 0},
      {"+", false, false, 0},
      {"", false, false, 0},
      {"--1", false, false, 0},
      {"+-1", false, false, 0},
      {"1 ", false, false, 0},
      {"-x", false, false, 0},
      {"0x10", false, false, 0},
      {"\xd9\xa3", false, false, 0},  // an Arabic-Indic digit is no digit
  };
  for (const auto& c : cases) {
    const whole_number n = read_whole_number(c.text);
    EXPECT_EQ(n.well_formed, c.well_formed) << "'" << c.text << "'";
    EXPECT_EQ(n.fits, c.fits) << "'" << c.text << "'";
    // The value has a meaning only when the number fits, so the 0 in the other rows is not
    // compared.
    if (c.fits) {
      EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
    }
  }
  // The bytes after a NUL are part of the text, never cut off.
  EXPECT_FALSE(read_whole_number(std::string_view("12\0"
                                                  "3",
                                                  4))
                   .well_formed);
  // Both bounds are inclusive, even at the lowest 64-bit value.
  EXPECT_EQ(parse_number("-9223372036854775808", INT64_MIN, 0), INT64_MIN);
  EXPECT_EQ(parse_number("2147483647", 0, 2147483647), 2147483647);
  // One past the upper bound: it fits in 64 bits, so only the range check can reject it.
  EXPECT_EQ(parse_number("2147483648", 0, 2147483647), std::nullopt);
}

}  // namespace
