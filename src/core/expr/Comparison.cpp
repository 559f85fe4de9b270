#include "expr/Comparison.h"

#include "expr/ExpressionTree.h"

namespace zymo::expr {
namespace {

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<ComparisonSides> SplitComparison(std::string_view text) {
  ExpressionTree tree;
  try {
    tree = ParseExpression(std::string(text) + "\r", LexerMode::Evaluator);
  } catch (const SyntaxError&) {
    return std::nullopt;
  }
  if (tree.lines.size() != 1) return std::nullopt;
  const std::string_view source = tree.source;
  // The text's characters in the source, without the parentheses around the whole.
  size_t begin = 0, end = source.size();
  int32_t root = tree.lines[0];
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
  sides.Left = std::string(Trim(source.substr(begin, op.textStart - begin)));
  const size_t right = op.textStart + op.textLength;
  sides.Right = std::string(Trim(source.substr(right, end - right)));
  return sides;
}

}  // namespace zymo::expr
