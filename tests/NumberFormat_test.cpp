/*
 * Checks conversion between long double values and text with a chosen decimal separator.
 * FormatNumber writes up to 15 significant digits and drops trailing zeros and the sign of zero.
 * It switches to scientific form with an uppercase E when the exponent after rounding is 15 or
 * more, or below -4. TryParseNumber reports failure through its result, ParseNumber throws
 * EConvertError, and the round-trip test checks the two against each other.
 */
#include "NumberFormat.h"

#include <gtest/gtest.h>

#include "PlatformErrors.h"
#include "TestSupport.h"

namespace {

TEST(NumberFormat, GeneralFormatWith15Digits) {
  const struct {
    long double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {-0.0L, "0"},
      {3, "3"},
      {-2.5L, "-2.5"},
      {double(0.1) + double(0.2), "0.3"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {123456789012345678.0L, "1.23456789012346E17"},
      {999999999999999.0L, "999999999999999"},
      {999999999999999.5L, "1E15"},  // rounds up into scientific
      {1e15L, "1E15"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {0.000015L, "1.5E-5"},
      {0.000099999999999999999L, "0.0001"},  // rounds up into plain
      {-1.5e-300L, "-1.5E-300"},
      {1e308L, "1E308"},
      {1e4000L, "1E4000"},
      {123.456L, "123.456"},
      {100, "100"},
      {0.5L, "0.5"},
      {1234567.125L, "1234567.125"},
  };
  // The commented cases show that rounding comes before the choice of form: 999999999999999.5
  // becomes 1E15, and 0.000099999999999999999 becomes 0.0001.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value, '.'), c.expected);
}

TEST(NumberFormat, DecimalSeparatorIsAValue) {
  EXPECT_EQ(FormatNumber(0.1L, ','), "0,1");
  EXPECT_EQ(FormatNumber(-1.5e-5L, ','), "-1,5E-5");
  EXPECT_EQ(FormatNumber(1e20L, ','), "1E20");
  EXPECT_EQ(FormatNumber(42, ','), "42");
}

TEST(NumberFormat, ParsesLocaleNumbers) {
  const struct {
    const char* text;
    char separator;
    long double value;
  } cases[] = {
      {"1,5", ',', 1.5L},       {"  -1,5  ", ',', -1.5L}, {"+2", ',', 2},     {"1,5E3", ',', 1500},
      {"1,5e-3", ',', 0.0015L}, {",5", ',', 0.5L},        {"5,", ',', 5},     {",", ',', 0},
      {"1.5", '.', 1.5L},       {"1E+2", '.', 100},       {"0.1", '.', 0.1L}, {"1e-5000", '.', 0},
      {"1e4000", '.', 1e4000L}, {"007", '.', 7},
  };
  for (const auto& c : cases) {
    long double v = -99;
    // Starting v at -99 makes a parse that succeeds without writing v fail the value check.
    EXPECT_TRUE(TryParseNumber(c.text, c.separator, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberFormat, RefusesOtherTexts) {
  const struct {
    const char* text;
    char separator;
  } cases[] = {
      {"1.5", ','},  {"1,5", '.'},  {"", '.'},    {"   ", '.'},     {"2*3", '.'},   {"1E", '.'},
      {"E5", '.'},   {"1 5", '.'},  {"--1", '.'}, {"1e99999", '.'}, {"INF", '.'},   {"nan", '.'},
      {"0x10", '.'}, {"1,5,", ','}, {"1\t", '.'}, {"+", '.'},       {"1.2.3", '.'},
  };
  for (const auto& c : cases) {
    long double v = 0;
    // Blanks around the text are accepted but a trailing tab is not, and 1e99999 is refused while
    // 1e-5000 parses as 0.
    EXPECT_FALSE(TryParseNumber(c.text, c.separator, v)) << c.text;
  }
}

TEST(NumberFormat, ParseNumberErrorNamesTheText) {
  EXPECT_THROW_MSG(ParseNumber("2*3", ','), EConvertError,
                   "'2*3' ist kein g\xC3\xBCltiger Gleitkommawert");
  EXPECT_EQ(ParseNumber("1,25", ','), 1.25L);
}

TEST(NumberFormat, RoundTripOfFormattedValues) {
  for (long double v : {0.1L, 1.0L / 3, 1e-7L, 123456.789L, -9.87654321e20L}) {
    for (char sep : {'.', ','}) {
      const std::string text = FormatNumber(v, sep);
      // Texts are compared rather than values: 1/3 loses digits at 15 places, but its text must
      // survive a parse and a second format unchanged.
      EXPECT_EQ(FormatNumber(ParseNumber(text, sep), sep), text);
    }
  }
}

}  // namespace
