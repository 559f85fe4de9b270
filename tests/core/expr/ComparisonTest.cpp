#include <gtest/gtest.h>

#include "expr/Comparison.h"

namespace zymo::expr {
namespace {

TEST(Comparison, SplitsASingleComparisonIntoItsSides) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    int sign;
  };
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
  for (const char* text : {"X[1] < 2 AND X[2] > 1", "X[1] = 2", "X[1] <> 2", "NOT (X[1] < 2)", "1", "(X[1] < 2) * 1",
                           "X[1] <", "", "X[1] < 2\rX[2] > 1\r"})
    EXPECT_FALSE(SplitComparison(text).has_value()) << text;
}

}  // namespace
}  // namespace zymo::expr
