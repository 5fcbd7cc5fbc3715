/*
 * Checks the number readers from the outside in: the rim readers, which trim blanks through
 * read_rim_number, then parse_number, which takes a text exactly as it stands, and last
 * read_whole_number, which tells form from fit. Tables pair a text with its expected result,
 * nullopt standing for a refusal. The rim tests pass one error string to several calls; a
 * successful read leaves it untouched, so its text is compared only straight after a call that
 * failed. Messages are compared whole, so rewording read_rim's error means changing them here too.
 */
#include "number_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The rim's numbers as scripts hand them over: blanks before, blanks and
// line ends after, and nothing else around one whole number in range.
TEST(RimNumber, TakesOneWholeNumberAndTheBlanksAroundIt) {
  // The trimming is lopsided: CR and LF are dropped only at the end, so "1000\n" is read and
  // "\n12" is refused. A blank between sign and digits, as in "- 5", is inside the number and
  // stays.
  const struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"1000", 1000},
      {" 1000", 1000},
      {"\t-5", -5},
      {"+7 ", 7},
      {"1000\r\n", 1000},
      {"1000\n", 1000},
      {" \t12 \t\r", 12},
      {"-32768", -32768},
      {"32767", 32767},
      {"007", 7},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"1,000", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"- 5", std::nullopt},
      {"+-5", std::nullopt},
      {"\n12", std::nullopt},
      {"\v12", std::nullopt},
      {"12\f", std::nullopt},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0x10", std::nullopt},
  };
  // 32768 is refused by the limits given here, but the twenty nines already by `fits`, as they
  // exceed 64 bits.
  for (const auto& c : cases)
    EXPECT_EQ(read_rim_number(c.text, -32768, 32767), c.want) << "'" << c.text << "'";
}

// rimwrap's rim takes a negative radius, rimview's does not; both name the
// argument that is wrong, its control bytes shown.
TEST(RimNumber, TheWrapRimAndTheViewRim) {
  std::string error;
  const std::optional<coord> rim = read_wrap_rim(" 2000", "2000\r\n", "-5", error);
  ASSERT_TRUE(rim);
  EXPECT_EQ(rim->x, 2000);
  EXPECT_EQ(rim->y, 2000);
  EXPECT_EQ(rim->r1, -5);
  EXPECT_FALSE(read_wrap_rim("2000", "2000", "1,000", error));
  EXPECT_EQ(error, "bad RADIUS '1,000': expected a whole number from -32768 to 32767");
  // X is read first and the first bad number ends the reading, so the message names X. The one
  // byte 0x1B appears in it as four characters, with capital hex digits.
  EXPECT_FALSE(read_wrap_rim("a\x1b", "2000", "1000", error));
  EXPECT_EQ(error, "bad X 'a\\x1B': expected a whole number from -32768 to 32767");
  // The -5 that passed above fails here because parse_rim sets the radius's lower limit to 0, and
  // the message quotes that limit.
  EXPECT_FALSE(parse_rim("2000", "2000", "-5", error));
  EXPECT_EQ(error, "bad RADIUS '-5': expected a whole number from 0 to 32767");
  EXPECT_TRUE(parse_rim(" 2000", "2000 ", "5\n", error)) << "the same reading of each number";
}

// Twelve nines fit in 64 bits, so the range refuses them and not the conversion. Leading zeros add
// nothing to the value, so "000000000012" is 12.
TEST(StrictNumber, IsWholeAndInRangeWhateverTheSizeOfLong) {
  const struct {
    const char* text;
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
  ASSERT_TRUE(rim);
  EXPECT_EQ(rim->x, -5);
  EXPECT_EQ(rim->y, 7);
  EXPECT_EQ(rim->r1, 1000);
  EXPECT_FALSE(parse_rim("1", "2", "-1", error));
  EXPECT_EQ(error, "bad RADIUS '-1': expected a whole number from 0 to 32767");
  // The lower limit of 0 is the radius's alone: a bad Y still quotes -32768.
  EXPECT_FALSE(parse_rim("1", "40000", "1", error));
  EXPECT_EQ(error, "bad Y '40000': expected a whole number from -32768 to 32767");
}

// The form alone decides whether a text is a number (rimview takes "-5" as
// an argument, not an option); the value, whether it fits in 64 bits.
TEST(StrictNumber, FormAndFitAreToldApart) {
  const struct {
    const char* text;
    bool well_formed, fits;
    // Stays 0 in rows that do not fit, where it is not compared.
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
    if (c.fits) {
      EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
    }
  }
  // The bytes after a NUL are part of the text, never cut off.
  EXPECT_FALSE(read_whole_number(std::string_view("12\0"
                                                  "3",
                                                  4))
                   .well_formed);
  // Both limits are inclusive: a value equal to lo or hi is taken, and one past hi is refused.
  EXPECT_EQ(parse_number("-9223372036854775808", INT64_MIN, 0), INT64_MIN);
  EXPECT_EQ(parse_number("2147483647", 0, 2147483647), 2147483647);
  EXPECT_EQ(parse_number("2147483648", 0, 2147483647), std::nullopt);
}

}  // namespace
