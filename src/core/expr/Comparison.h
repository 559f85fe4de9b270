#pragma once
// A condition written as one comparison read as a continuous function: the
// integrator finds where the condition changes as the zero of Left - Right.
#include <optional>
#include <string>
#include <string_view>

namespace zymo::expr {

// `Left < Right`, `Left <= Right`, `Left > Right` or `Left >= Right`, possibly
// inside parentheses. The condition holds where Sign * (Left - Right) > 0.
struct ComparisonSides {
  std::string Left, Right;
  int Sign = 1;
};

// The two sides of a condition that is a single comparison; nothing for any
// other text (and, or, not, equality, a number, a syntax error).
std::optional<ComparisonSides> SplitComparison(std::string_view text);

}  // namespace zymo::expr
