/*
 * Reads a condition text through the parser's syntax tree and pulls out what the integrator
 * watches: the two sides of a single ordering comparison, the comparisons under a logical
 * combination, and the conditions and step functions where a value may jump. Each entry point
 * parses through OneLineTree, so a text that fails to parse or spans several lines yields nothing
 * instead of throwing. Subtrees go to CompiledExpression::FromSubtree with FirstOf giving their
 * first node, which relies on the parser storing each node after its operands.
 */
#include "expr/Comparison.h"

#include "expr/ExpressionTree.h"

namespace zymo::expr {
namespace {

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A condition's syntax tree when it is one line that parses.
std::optional<ExpressionTree> OneLineTree(std::string_view text) {
  try {
    // The line end is appended so the parser sees one complete line; a text of several lines is
    // rejected just below.
    ExpressionTree tree = ParseExpression(std::string(text) + "\r", LexerMode::Evaluator);
    if (tree.lines.size() == 1) return tree;
  } catch (const SyntaxError&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<ComparisonSides> SplitComparison(std::string_view text) {
  const std::optional<ExpressionTree> parsed = OneLineTree(text);
  if (!parsed) return std::nullopt;
  const ExpressionTree& tree = *parsed;
  const std::string_view source = tree.source;
  // The text's characters in the source, without the parentheses around the whole.
  size_t begin = 0, end = source.size();
  int32_t root = tree.lines[0];
  // Each pass strips one pair of parentheses: trimming drops surrounding blanks and line ends,
  // then begin skips "(" and end drops ")"; for "(a > b)" this leaves begin 1 and end 6, the span
  // "a > b".
  while (tree.nodes[static_cast<size_t>(root)].kind == NodeKind::Paren) {
    const std::string_view inner = Trim(source.substr(begin, end - begin));
    begin = static_cast<size_t>(inner.data() - source.data()) + 1;
    end = begin + inner.size() - 2;
    root = tree.nodes[static_cast<size_t>(root)].a;
  }
  const Node& op = tree.nodes[static_cast<size_t>(root)];
  if (op.kind != NodeKind::Binary) return std::nullopt;
  ComparisonSides sides;
  switch (op.op) {
    case BinaryOp::Gt:
    case BinaryOp::Ge: sides.Sign = 1; break;
    case BinaryOp::Lt:
    case BinaryOp::Le: sides.Sign = -1; break;
    default: return std::nullopt;
  }
  // Both sides are cut from the source around the operator's own text span, so each keeps its
  // spelling; "x >= 2" gives Left "x", Right "2" and Sign 1.
  sides.Left = std::string(Trim(source.substr(begin, op.textStart - begin)));
  const size_t right = op.textStart + op.textLength;
  sides.Right = std::string(Trim(source.substr(right, end - right)));
  return sides;
}

namespace {

bool IsComparison(const Node& n) {
  if (n.kind != NodeKind::Binary) return false;
  switch (n.op) {
    case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt: case BinaryOp::Gt: case BinaryOp::Le: case BinaryOp::Ge:
      return true;
    default: return false;
  }
}

bool IsLogic(const Node& n) {
  return n.kind == NodeKind::Not ||
         (n.kind == NodeKind::Binary && (n.op == BinaryOp::And || n.op == BinaryOp::Or || n.op == BinaryOp::Xor));
}

// The first node of a subtree: nodes follow their operands, so a subtree is
// the run of nodes from its leftmost leaf to its root.
int32_t FirstOf(const ExpressionTree& tree, int32_t root) {
  while (tree.nodes[static_cast<size_t>(root)].a >= 0) root = tree.nodes[static_cast<size_t>(root)].a;
  return root;
}

}  // namespace

std::vector<CompiledExpression> ComparisonsInside(std::string_view text) {
  const std::optional<ExpressionTree> parsed = OneLineTree(text);
  if (!parsed) return {};
  const ExpressionTree& tree = *parsed;
  const int32_t root = tree.lines[0];
  std::vector<int32_t> comparisons;
  bool logic = false;
  // The tree holds one line starting at node 0, so nodes 0 through root are exactly this
  // condition's nodes.
  for (int32_t i = 0; i <= root; ++i) {
    const Node& n = tree.nodes[static_cast<size_t>(i)];
    if (IsComparison(n)) comparisons.push_back(i);
    logic = logic || IsLogic(n);
  }
  // Both a logic node and a comparison are needed: "a < b" alone or "a AND b" gives nothing.
  // Equality and inequality count here, unlike in SplitComparison.
  if (!logic || comparisons.empty()) return {};
  std::vector<CompiledExpression> out;
  for (int32_t c : comparisons) out.push_back(CompiledExpression::FromSubtree(tree, FirstOf(tree, c), c));
  return out;
}

std::vector<CompiledExpression> JumpsInside(std::string_view text) {
  // IF, CEIL, FLOOR and ROUND all hold an I or an L.
  if (text.find_first_of("IiLl") == std::string_view::npos) return {};
  const std::optional<ExpressionTree> parsed = OneLineTree(text);
  if (!parsed) return {};
  const ExpressionTree& tree = *parsed;
  std::vector<CompiledExpression> out;
  for (int32_t i = 0; i <= tree.lines[0]; ++i) {
    const Node& n = tree.nodes[static_cast<size_t>(i)];
    // For a conditional only its condition (operand a) is compiled; for CEIL, FLOOR or ROUND the
    // whole call is compiled, since that value is what steps.
    if (n.kind == NodeKind::Conditional) out.push_back(CompiledExpression::FromSubtree(tree, FirstOf(tree, n.a), n.a));
    const bool step = n.kind == NodeKind::Call &&
                      (n.function == Function::Ceil || n.function == Function::Floor || n.function == Function::Round);
    if (step) out.push_back(CompiledExpression::FromSubtree(tree, FirstOf(tree, i), i));
  }
  return out;
}

}  // namespace zymo::expr
