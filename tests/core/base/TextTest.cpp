/*
 * Tests plain-text helpers. FoldMessage drops the CR LF before each message line and the tab after
 * it, then joins the lines with LF. SplitLines breaks text at CR LF, LF CR, CR or LF. CsvField
 * quotes a field when it holds a comma, quote, CR or LF, or when asked to always quote.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

namespace zymo {
namespace {

TEST(Text, FoldMessageMakesPlainLines) {
  EXPECT_EQ(FoldMessage("\r\nFile I/O Error in LoadReactionSchemeDocument.\t"),
            "File I/O Error in LoadReactionSchemeDocument.");
  EXPECT_EQ(FoldMessage("\r\nDerivation error.\t\r\nConnection error in [k1].\t\r\nPlease check.\t"),
            "Derivation error.\nConnection error in [k1].\nPlease check.");
  // A message made only of markers folds to empty text, with no empty lines left.
  EXPECT_EQ(FoldMessage("\r\n\t\r\n"), "");
}

TEST(Text, SplitLinesKnowsEveryLineEnd) {
  EXPECT_EQ(SplitLines("a\r\nb\n\rc\rd\ne"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // A final line end adds no empty last line.
  EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string>{"a"}));
}

TEST(Text, CsvFieldsQuoteWhatWouldSplitTheLine) {
  const struct {
    const char* In;
    bool Always;
    const char* Out;
  } cases[] = {
      {"S1", false, "S1"},
      {"S,1", false, "\"S,1\""},
      {"S\"x", false, "\"S\"\"x\""},
      {"a\nb", false, "\"a\nb\""},
      {"a\rb", false, "\"a\rb\""},
      {"Time", true, "\"Time\""},
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.In, c.Always), c.Out) << c.In;
}

TEST(Text, CaseInsensitiveComparison) {
  EXPECT_TRUE(EqualsNoCase("ListOfLayers", "LISTOFLAYERS"));
  EXPECT_FALSE(EqualsNoCase("ListOfLayers", "ListOfLayer"));
  EXPECT_EQ(ToUpperAscii("sa1"), "SA1");
}

}  // namespace
}  // namespace zymo
