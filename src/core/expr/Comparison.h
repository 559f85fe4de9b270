#pragma once
// A condition written as one comparison read as a continuous function: the
// integrator finds where the condition changes as the zero of Left - Right.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/CompiledExpression.h"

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

// The comparisons inside a condition that combines several (AND, OR, XOR) or
// negates one, each compiled as an expression of its own (0 or 1). The
// condition can change twice inside one step (true only for a moment) and be
// the same at both ends; one of its comparisons then still differs between
// the ends. Empty for a single comparison, for anything else, and for a text
// that does not parse.
std::vector<CompiledExpression> ComparisonsInside(std::string_view text);

// Where what a text computes may jump: the conditions of its conditionals
// IF(condition; value; otherwise) and its step functions (CEIL, FLOOR, ROUND),
// each compiled as an expression of its own whose value changes there. Empty
// when there is none or the text does not parse.
std::vector<CompiledExpression> JumpsInside(std::string_view text);

}  // namespace zymo::expr
