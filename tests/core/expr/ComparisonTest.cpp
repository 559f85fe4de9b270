/*
 * Tests the two comparison helpers. SplitComparison splits a text holding exactly one relational
 * comparison into trimmed left and right sides and a sign. ComparisonsInside compiles each
 * comparison inside a condition joined by AND, OR, XOR or NOT, so that each one can be evaluated
 * on its own.
 */
#include <gtest/gtest.h>

#include "expr/Comparison.h"

#include <vector>

namespace zymo::expr {
namespace {

TEST(Comparison, SplitsASingleComparisonIntoItsSides) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    int sign;
  };
  // Sign is -1 for < and <=, and 1 for > and >=. Surrounding spaces and one pair of parentheses
  // around the whole comparison are removed.
  const Case cases[] = {
      {"X[1] < 2", "X[1]", "2", -1},
      {"X[1]<=k[3]*2", "X[1]", "k[3]*2", -1},
      {"TIME > 5", "TIME", "5", 1},
      {" ( (X[2] + X[3]) >= (k[1]) ) ", "(X[2] + X[3])", "(k[1])", 1},
      {"-X[1] < -(2 + 3)", "-X[1]", "-(2 + 3)", -1},
      {"X[1] + 1 > X[2] * 2", "X[1] + 1", "X[2] * 2", 1},
  };
  for (const Case& c : cases) {
    const auto sides = SplitComparison(c.text);
    ASSERT_TRUE(sides.has_value()) << c.text;
    EXPECT_EQ(sides->Left, c.left) << c.text;
    EXPECT_EQ(sides->Right, c.right) << c.text;
    EXPECT_EQ(sides->Sign, c.sign) << c.text;
  }
}

TEST(Comparison, OtherConditionsHaveNoSides) {
  // Logic, equality and inequality, a missing side, empty text and two lines all give no split.
  for (const char* text : {"X[1] < 2 AND X[2] > 1", "X[1] = 2", "X[1] <> 2", "NOT (X[1] < 2)", "1", "(X[1] < 2) * 1",
                           "X[1] <", "", "X[1] < 2\rX[2] > 1\r"})
    EXPECT_FALSE(SplitComparison(text).has_value()) << text;
}

// The comparisons inside combined conditions, each evaluated on its own; a
// single comparison or a text without logic gives none.
TEST(Comparison, ComparisonsInsideCombinedConditions) {
  // X[1] is 3.7 and X[2] is 2, and each comparison evaluates to 1 when true and 0 when false. For
  // example, in the XOR case 3.7 < 3 gives 0 and 2 <> 2 gives 0.
  const std::vector<double> X = {0, 3.7, 2};
  const ValueTables tables{X, {}, {}, nullptr};
  struct Case {
    const char* text;
    std::vector<double> values;  // of each comparison at X
  };
  const Case cases[] = {
      {"(X[1] > 3.5) AND (X[1] < 4)", {1, 1}},
      {"((X[1] + 1) * 2 >= 10) OR NOT (X[2] = 2)", {0, 1}},
      {"X[1] < 3 XOR X[2] <> 2", {0, 0}},
      {"NOT X[1] > 5", {0}},
      {"X[1] > 3.5", {}},
      {"X[1] * 2", {}},
      {"X[1] > AND", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<CompiledExpression> parts = ComparisonsInside(c.text);
    ASSERT_EQ(parts.size(), c.values.size());
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].Value(tables), c.values[i]) << i;
  }
}

}  // namespace
}  // namespace zymo::expr
