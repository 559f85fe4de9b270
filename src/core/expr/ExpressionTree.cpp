/*
 * Builds the syntax tree by precedence climbing over the lexer's tokens. Each node is appended
 * after its operands, so an operand's index is always lower than its parent's. Each line is one
 * expression that must end in a newline, and its root goes to lines. Failures throw SyntaxError
 * carrying up to 24 characters from the failing token.
 */
#include "expr/ExpressionTree.h"

#include <optional>

namespace zymo::expr {
namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 2000;
// Binary levels run from 1 to 9. Unary +/- parse their operand at 8: "-2^2" is -(2^2) and "-a*b"
// is (-a)*b. NOT at 10 takes only a prefix term, so "NOT a AND b" is (NOT a) AND b.
constexpr int kUnaryLevel = 8;
constexpr int kNotLevel = 10;

// nullopt, for example on ")", ";" or a newline, ends the operator loop in ParseExpr.
std::optional<BinaryOp> BinaryOf(TokenKind k) {
  switch (k) {
    case TokenKind::Plus: return BinaryOp::Add;
    case TokenKind::Minus: return BinaryOp::Sub;
    case TokenKind::Times: return BinaryOp::Mul;
    case TokenKind::Div: return BinaryOp::Div;
    case TokenKind::Mod: return BinaryOp::Mod;
    case TokenKind::Pow: return BinaryOp::Pow;
    case TokenKind::Eq: return BinaryOp::Eq;
    case TokenKind::Ne: return BinaryOp::Ne;
    case TokenKind::Lt: return BinaryOp::Lt;
    case TokenKind::Gt: return BinaryOp::Gt;
    case TokenKind::Le: return BinaryOp::Le;
    case TokenKind::Ge: return BinaryOp::Ge;
    case TokenKind::And: return BinaryOp::And;
    case TokenKind::Or: return BinaryOp::Or;
    case TokenKind::Xor: return BinaryOp::Xor;
    default: return std::nullopt;
  }
}

// Equality (4) and comparison (5) do not chain within one loop; see ParseExpr.
bool IsNonAssociative(BinaryOp op) {
  const int level = Level(op);
  return level == 4 || level == 5;
}

class Parser {
 public:
  Parser(ExpressionTree& tree, LexerMode mode) : tree_(tree), lexer_(tree.source, mode) { Advance(); }

  // An empty text gives zero lines. A blank line fails because ParsePrefix sees NewLine. A missing
  // final newline fails in Expect on End, with an empty At().
  void ParseInput() {
    while (current_.kind != TokenKind::End) {
      const int32_t root = ParseExpr(1);
      Expect(TokenKind::NewLine);
      tree_.lines.push_back(root);
    }
  }

 private:
  void Advance() { current_ = lexer_.Next(); }
  // The failing token and a little of what follows, for the message.
  [[noreturn]] void Fail() {
    if (current_.kind == TokenKind::End || current_.text.empty()) throw SyntaxError(std::string());
    // Token text views point into tree_.source, because the lexer was built over that same string,
    // so pointer subtraction gives the offset.
    const size_t start = static_cast<size_t>(current_.text.data() - tree_.source.data());
    std::string at(tree_.source.substr(start, 24));
    at = at.substr(0, at.find_first_of("\r\n"));
    throw SyntaxError(at);
  }
  void Expect(TokenKind k) {
    if (current_.kind != k) Fail();
    Advance();
  }

  int32_t Add(Node n, const Token& t) {
    n.textStart = static_cast<uint32_t>(t.text.data() - tree_.source.data());
    n.textLength = static_cast<uint32_t>(t.text.size());
    tree_.nodes.push_back(n);
    return static_cast<int32_t>(tree_.nodes.size() - 1);
  }

  // depth_ counts nested ParseExpr calls and refuses more than kMaxDepth. It is not restored on
  // Fail, since the exception ends the parse.
  int32_t ParseExpr(int minLevel) {
    if (++depth_ > kMaxDepth) Fail();
    int32_t lhs = ParsePrefix();
    int lastNonAssociative = 0;
    while (true) {
      const auto op = BinaryOf(current_.kind);
      if (!op) break;
      const int level = Level(*op);
      if (level < minLevel) break;
      // In "a < b > c", the rhs b stops at ">" because level 5 is below 6. The loop then sees
      // level 5 again and fails. "a < b = c" passes as (a<b)=c.
      if (level == lastNonAssociative) Fail();  // a < b > c, a = b <> c
      const Token opToken = current_;
      Advance();
      // Parsing the right side at level+1 makes operators left-associative: a-b-c is (a-b)-c. Pow
      // reuses its own level and so is right-associative: 2^3^2 = 2^9 = 512.
      const int32_t rhs = ParseExpr(*op == BinaryOp::Pow ? level : level + 1);
      Node n;
      n.kind = NodeKind::Binary;
      n.op = *op;
      n.a = lhs;
      n.b = rhs;
      lhs = Add(n, opToken);
      lastNonAssociative = IsNonAssociative(*op) ? level : 0;
    }
    --depth_;
    return lhs;
  }

  int32_t ParsePrefix() {
    const Token t = current_;
    Node n;
    switch (t.kind) {
      case TokenKind::Plus:
      case TokenKind::Minus:
      case TokenKind::Not: {
        Advance();
        n.kind = t.kind == TokenKind::Plus ? NodeKind::Plus : t.kind == TokenKind::Minus ? NodeKind::Minus : NodeKind::Not;
        n.a = ParseExpr(t.kind == TokenKind::Not ? kNotLevel : kUnaryLevel);
        return Add(n, t);
      }
      // The brackets are kept as their own node, so the tree remembers them as written.
      case TokenKind::LParen: {
        Advance();
        n.kind = NodeKind::Paren;
        n.a = ParseExpr(1);
        Expect(TokenKind::RParen);
        return Add(n, t);
      }
      case TokenKind::Function: {
        Advance();
        Expect(TokenKind::LParen);
        n.kind = NodeKind::Call;
        n.function = static_cast<Function>(t.index);
        n.a = ParseExpr(1);
        Expect(TokenKind::RParen);
        return Add(n, t);
      }
      case TokenKind::If: {
        // Its operands come before it, in order: condition, value, otherwise.
        Advance();
        Expect(TokenKind::LParen);
        n.kind = NodeKind::Conditional;
        n.a = ParseExpr(1);
        Expect(TokenKind::Semicolon);
        n.b = ParseExpr(1);
        Expect(TokenKind::Semicolon);
        n.c = ParseExpr(1);
        Expect(TokenKind::RParen);
        return Add(n, t);
      }
      case TokenKind::Delay: {
        Advance();
        Expect(TokenKind::LParen);
        n.kind = NodeKind::Delay;
        n.a = ParseExpr(1);
        Expect(TokenKind::Semicolon);
        n.b = ParseExpr(1);
        Expect(TokenKind::RParen);
        return Add(n, t);
      }
      // Leaves consume their token below. An Identifier stores no name; its text is read back
      // through the stored span.
      case TokenKind::Number: n.kind = NodeKind::Number, n.number = t.number; break;
      case TokenKind::XRef: n.kind = NodeKind::XRef, n.index = t.index; break;
      case TokenKind::KRef: n.kind = NodeKind::KRef, n.index = t.index; break;
      case TokenKind::TRef: n.kind = NodeKind::TRef, n.index = t.index; break;
      case TokenKind::RandU: n.kind = NodeKind::RandU; break;
      case TokenKind::RandG: n.kind = NodeKind::RandG; break;
      case TokenKind::Pi: n.kind = NodeKind::Pi; break;
      case TokenKind::Time: n.kind = NodeKind::Time; break;
      case TokenKind::Substrate: n.kind = NodeKind::Substrate, n.index = t.index; break;
      case TokenKind::Modifier: n.kind = NodeKind::Modifier, n.index = t.index; break;
      case TokenKind::Global: n.kind = NodeKind::Global, n.index = t.index; break;
      case TokenKind::Identifier: n.kind = NodeKind::Identifier; break;
      // Fail handles any other token: a binary operator at the start, ")", ";", NewLine, End,
      // Illegal or Other.
      default: Fail();
    }
    Advance();
    return Add(n, t);
  }

  ExpressionTree& tree_;
  ExpressionLexer lexer_;
  Token current_;
  int depth_ = 0;
};

}  // namespace

// Levels 8 and 10 belong to no binary operator; the parser uses them for unary operands. The final
// return is reached only by a value outside the enum.
int Level(BinaryOp op) {
  switch (op) {
    case BinaryOp::Or: return 1;
    case BinaryOp::And: return 2;
    case BinaryOp::Xor: return 3;
    case BinaryOp::Eq:
    case BinaryOp::Ne: return 4;
    case BinaryOp::Lt:
    case BinaryOp::Gt:
    case BinaryOp::Le:
    case BinaryOp::Ge: return 5;
    case BinaryOp::Add:
    case BinaryOp::Sub: return 6;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod: return 7;
    case BinaryOp::Pow: return 9;
  }
  return 0;
}

// Nodes keep offsets into source rather than views, so returning the tree by value does not
// invalidate them.
ExpressionTree ParseExpression(std::string_view text, LexerMode mode) {
  ExpressionTree tree;
  tree.source = NormalizeLineEnds(text);
  Parser parser(tree, mode);
  parser.ParseInput();
  return tree;
}

}  // namespace zymo::expr
