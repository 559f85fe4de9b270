/*
 * Tests number text: FormatGeneral, FormatExponent and FormatFixed give three forms of one double,
 * and ParseFloat and ParseInt read text back as optionals. The general form reads back to 15
 * digits, ParseFloat matches strtod bit for bit on decimal text and refuses anything else, and
 * ParseInt refuses what lies outside int.
 */
#include "base/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace zymo {
namespace {

struct FormatCase {
  double value;
  const char* general;
  const char* exponent;
  const char* fixed;
};

TEST(NumberFormat, FormsOfOneValue) {
  // The general form switches to an E exponent below 1E-4 and from 1E15 up, so 0.0001 stays plain
  // but 0.00001 becomes 1E-5. The exponent form keeps eight significant digits, and the fixed form
  // keeps three decimals however large the value.
  const FormatCase cases[] = {
      {0.0, "0", "0.0000000E+0", "0.000"},
      {1.0, "1", "1.0000000E+0", "1.000"},
      {-2.5, "-2.5", "-2.5000000E+0", "-2.500"},
      {0.1, "0.1", "1.0000000E-1", "0.100"},
      {1.0 / 3.0, "0.333333333333333", "3.3333333E-1", "0.333"},
      {0.0001, "0.0001", "1.0000000E-4", "0.000"},
      {0.00001, "1E-5", "1.0000000E-5", "0.000"},
      {1.5e-7, "1.5E-7", "1.5000000E-7", "0.000"},
      {123456789012345.0, "123456789012345", "1.2345679E+14", "123456789012345.000"},
      {1e15, "1E15", "1.0000000E+15", "1000000000000000.000"},
      {2e20, "2E20", "2.0000000E+20", "200000000000000000000.000"},
      {1234.5678, "1234.5678", "1.2345678E+3", "1234.568"},
      {std::numeric_limits<double>::infinity(), "INF", "INF", "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF", "-INF", "-INF"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(FormatGeneral(c.value), c.general);
    EXPECT_EQ(FormatExponent(c.value), c.exponent);
    EXPECT_EQ(FormatFixed(c.value), c.fixed);
  }
  EXPECT_EQ(FormatGeneral(std::nan("")), "NAN");
}

TEST(NumberFormat, GeneralFormReadsBackToFifteenDigits) {
  // A 15-digit text is off by at most half a unit in its 15th digit, about 5e-15 relative, which
  // is within the 1e-14 allowed.
  for (double v : {M_PI, 1e-300, 6.02214076e23, -0.000123456789012345678, 99999999999999.99}) {
    const double back = ParseFloat(FormatGeneral(v)).value();
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << FormatGeneral(v);
  }
}

TEST(NumberFormat, ParseFloatAcceptsDecimalTextOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Blanks around the number and a leading or trailing point are accepted. A comma, hex, NAN, INF,
  // an exponent without digits, a bare sign and 1e999, which overflows, are refused.
  const Case cases[] = {
      {"1", true, 1},        {"1.5", true, 1.5},    {"-2", true, -2},      {"+3.25", true, 3.25},
      {"1.5E-3", true, 1.5e-3}, {"2e2", true, 200}, {" 7 ", true, 7},      {".5", true, 0.5},
      {"1.", true, 1},       {"", false, 0},        {"abc", false, 0},     {"1,5", false, 0},
      {"1e", false, 0},      {"NAN", false, 0},     {"INF", false, 0},     {"0x10", false, 0},
      {"1e999", false, 0},   {"unknown", false, 0}, {"1 2", false, 0},     {"-", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = ParseFloat(c.text);
    ASSERT_EQ(v.has_value(), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(*v, c.value);
    }
  }
}

// Decimal texts read exactly as strtod reads them (bit for bit), the short
// ones without an exponent included.
TEST(NumberFormat, ParseFloatReadsAsStrtod) {
  // The fixed seed repeats the same texts. Each has 1 to 18 digits, a point before digit number
  // point (none when point equals n), an optional sign, and on every seventh an exponent from -30
  // to 30.
  std::mt19937_64 rng(15);
  std::uniform_int_distribution<int> length(1, 18), digit(0, 9), sign(0, 2);
  for (int i = 0; i < 200000; ++i) {
    std::string text = sign(rng) == 0 ? "-" : sign(rng) == 1 ? "+" : "";
    const int n = length(rng);
    const int point = std::uniform_int_distribution<int>(0, n)(rng);
    for (int k = 0; k < n; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + digit(rng));
    }
    if (i % 7 == 0) text += "e" + std::to_string(std::uniform_int_distribution<int>(-30, 30)(rng));
    const auto v = ParseFloat(text);
    ASSERT_TRUE(v.has_value()) << text;
    const double reference = std::strtod(text.c_str(), nullptr);
    // memcmp compares the bits, so -0 against +0 would fail here, though EXPECT_DOUBLE_EQ would
    // pass it.
    ASSERT_EQ(std::memcmp(&*v, &reference, sizeof reference), 0) << text << " " << *v << " " << reference;
  }
}

// The accepted range is -2147483648 to 2147483647; a decimal point is refused even with a zero
// fraction.
TEST(NumberFormat, ParseIntRejectsOutOfRange) {
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt(" -7"), -7);
  EXPECT_EQ(ParseInt("-2147483648"), -2147483647 - 1);
  EXPECT_FALSE(ParseInt("2147483648"));
  EXPECT_FALSE(ParseInt("99999999999999999999"));
  EXPECT_FALSE(ParseInt(""));
  EXPECT_FALSE(ParseInt("1.0"));
  EXPECT_FALSE(ParseInt("x"));
}

}  // namespace
}  // namespace zymo
