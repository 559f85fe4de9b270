#pragma once
// The syntax tree of one expression text, shared by the evaluator and the two
// translators so that all three accept exactly the same language.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "expr/ExpressionLexer.h"

namespace zymo::expr {

// "syntax error": a token the grammar does not accept at that point, an
// illegal number or reference, or a missing final line end.
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError() : std::runtime_error("syntax error") {}
  // `at`: the text from where reading failed (empty: at the end).
  explicit SyntaxError(std::string at) : std::runtime_error("syntax error"), at_(std::move(at)) {}
  const std::string& At() const { return at_; }

 private:
  std::string at_;
};

enum class BinaryOp : uint8_t { Add, Sub, Mul, Div, Mod, Pow, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor };

enum class NodeKind : uint8_t {
  Number,
  XRef,
  KRef,
  TRef,
  RandU,
  RandG,
  Pi,
  Time,
  Substrate,
  Modifier,
  Global,
  Identifier,
  Paren,   // ( a ) as written
  Plus,    // unary +
  Minus,   // unary -
  Not,
  Binary,
  Call,    // function ( a )
  Conditional,  // IF ( a ; b ; c ): b where a is not 0, else c
  Delay,        // DELAY ( a ; b ): a as it was b time units ago (a: a reference or number)
};

struct Node {
  NodeKind kind = NodeKind::Number;
  BinaryOp op = BinaryOp::Add;
  Function function = Function::Abs;
  uint32_t index = 0;  // reference index or letter 0..25
  double number = 0;
  uint32_t textStart = 0;  // the token's characters in ExpressionTree::source
  uint32_t textLength = 0;
  int32_t a = -1;  // operand(s): node indices
  int32_t b = -1;
  int32_t c = -1;
};

struct ExpressionTree {
  std::string source;         // the scanner input (line ends normalized to "\n")
  std::vector<Node> nodes;    // leaves appear in token order
  std::vector<int32_t> lines; // the root of each line's expression

  std::string_view Text(const Node& n) const { return std::string_view(source).substr(n.textStart, n.textLength); }
};

// Parses a text whose lines end in any line terminator. Throws SyntaxError.
ExpressionTree ParseExpression(std::string_view text, LexerMode mode);

// Binding levels of the two-operand operators, loosest 1 (OR) to tightest 9 (POW).
int Level(BinaryOp op);

}  // namespace zymo::expr
