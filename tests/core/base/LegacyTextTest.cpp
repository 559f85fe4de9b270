/*
 * Checks two text helpers for a legacy format: XorLegacyLine scrambles a line byte by byte and is
 * its own inverse, and JoinCommaText and SplitCommaText must give back each list of fields
 * unchanged.
 */
#include "base/LegacyText.h"

#include <gtest/gtest.h>

namespace zymo {
namespace {

TEST(LegacyText, XorIsItsOwnInverse) {
  const std::string line = "Reactant,S,0,10,20,5.0,1,Variable";
  const std::string scrambled = XorLegacyLine(line);
  EXPECT_NE(scrambled, line);
  EXPECT_EQ(static_cast<uint8_t>(scrambled[0]), static_cast<uint8_t>('R' ^ kLegacyXorKey));
  EXPECT_EQ(XorLegacyLine(scrambled), line);
}

// Every byte from 0x20 up is tried, and none may scramble into CR or LF, which would split a
// stored line in two.
TEST(LegacyText, NoTextByteScramblesIntoALineEnd) {
  for (int c = 0x20; c < 0x100; ++c) {
    const std::string scrambled = XorLegacyLine(std::string(1, static_cast<char>(c)));
    EXPECT_NE(scrambled[0], '\r') << c;
    EXPECT_NE(scrambled[0], '\n') << c;
  }
}

TEST(LegacyText, CommaTextRoundTrips) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b", "c"},
      {"with blank", "with,comma", "with \"quote\""},
      {"", "x", ""},
      {"V1*S1/(V2+S1)", "1.0;0.5"},
  };
  for (const auto& fields : cases) {
    SCOPED_TRACE(JoinCommaText(fields));
    EXPECT_EQ(SplitCommaText(JoinCommaText(fields)), fields);
  }
  // A field with a blank is quoted, and a quote inside one is doubled: q"t is written as "q""t".
  // Empty text splits into no fields at all.
  EXPECT_EQ(JoinCommaText({"with blank", "q\"t"}), "\"with blank\",\"q\"\"t\"");
  EXPECT_TRUE(SplitCommaText("").empty());
}

}  // namespace
}  // namespace zymo
