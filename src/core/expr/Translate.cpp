#include "expr/Translate.h"

#include "expr/ExpressionTree.h"

namespace zymo::expr {
namespace {

ExpressionTree ParseForTranslation(std::string_view text) {
  std::string input(text);
  if (input.empty() || (input.back() != '\r' && input.back() != '\n')) input += '\r';
  return ParseExpression(input, LexerMode::Translator);
}

// ---------------------------------------------------------------- C

class CWriter {
 public:
  explicit CWriter(const ExpressionTree& tree) : tree_(tree) {}

  std::string Write(int32_t index) {
    const Node& n = Node_(index);
    switch (n.kind) {
      case NodeKind::Number: return NumberText(n);
      case NodeKind::XRef:
      case NodeKind::KRef:
      case NodeKind::TRef: return std::string(tree_.Text(n));
      case NodeKind::RandU: return "randu()";
      case NodeKind::RandG: return "randg()";
      case NodeKind::Pi: return "PI";
      case NodeKind::Paren: return "(" + Write(n.a) + ")";
      case NodeKind::Plus: return Prefixed("+", n.a);
      case NodeKind::Minus: return Prefixed("-", n.a);
      case NodeKind::Not: return "!" + Write(n.a);
      case NodeKind::Call: {
        const char* names[] = {"fabs", "sqrt", "fact", "exp", "log", "log10", "ceil",
                               "floor", "round", "sin", "cos", "tan", "asin", "acos", "atan"};
        return std::string(names[static_cast<int>(n.function)]) + "(" + Write(n.a) + ")";
      }
      case NodeKind::Binary: return Binary(n);
      default: throw SyntaxError();  // not in the translator's language
    }
  }

 private:
  const Node& Node_(int32_t i) const { return tree_.nodes[static_cast<size_t>(i)]; }

  // Whether the C value of a node has an integer type: integer literals, and
  // comparisons and logical operators (0 or 1), and arithmetic of such.
  bool IsIntegerTyped(int32_t i) const {
    const Node& n = Node_(i);
    switch (n.kind) {
      case NodeKind::Number: return IsIntegerLiteral(tree_.Text(n));
      case NodeKind::Paren:
      case NodeKind::Plus:
      case NodeKind::Minus: return IsIntegerTyped(n.a);
      case NodeKind::Not: return true;
      case NodeKind::Binary:
        switch (n.op) {
          case BinaryOp::Add:
          case BinaryOp::Sub:
          case BinaryOp::Mul:
          case BinaryOp::Div: return IsIntegerTyped(n.a) && IsIntegerTyped(n.b);
          case BinaryOp::Mod:
          case BinaryOp::Pow: return false;
          default: return true;
        }
      default: return false;
    }
  }

  // Of boolean type: comparisons and logical operators only.
  bool IsBoolean(int32_t i) const {
    const Node& n = Node_(i);
    if (n.kind == NodeKind::Paren) return IsBoolean(n.a);
    if (n.kind == NodeKind::Not) return true;
    if (n.kind != NodeKind::Binary) return false;
    return n.op != BinaryOp::Add && n.op != BinaryOp::Sub && n.op != BinaryOp::Mul && n.op != BinaryOp::Div &&
           n.op != BinaryOp::Mod && n.op != BinaryOp::Pow;
  }

  static bool IsIntegerLiteral(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
  }

  // Integer literals beyond the range of int would not compile as written.
  std::string NumberText(const Node& n) const {
    const std::string text(tree_.Text(n));
    if (IsIntegerLiteral(text) && n.number > 2147483647.0) return text + ".0";
    return text;
  }

  // "-" before a text that starts with "-" would read as "--" in C.
  std::string Prefixed(const char* sign, int32_t operand) {
    const std::string text = Write(operand);
    if (!text.empty() && text[0] == sign[0]) return std::string(sign) + "(" + text + ")";
    return sign + text;
  }

  // The left operand of integer-typed arithmetic is made a double, so that C
  // divides and multiplies as the expression language does (1/2 is 0.5).
  std::string AsDouble(int32_t operand) {
    const Node& n = Node_(operand);
    if (n.kind == NodeKind::Number) return std::string(tree_.Text(n)) + ".0";
    return "((double)" + Write(operand) + ")";
  }

  std::string Binary(const Node& n) {
    switch (n.op) {
      case BinaryOp::Pow: return "pow(" + Write(n.a) + "," + Write(n.b) + ")";
      case BinaryOp::Mod: return "fmod(" + Write(n.a) + "," + Write(n.b) + ")";
      case BinaryOp::Xor:
        // "^" is a logical XOR only between comparisons; otherwise say what XOR means.
        if (IsBoolean(n.a) && IsBoolean(n.b)) return Write(n.a) + "^" + Write(n.b);
        return "(!(" + Write(n.a) + ")!=!(" + Write(n.b) + "))";
      default: break;
    }
    const char* ops[] = {"+", "-", "*", "/", "", "", "==", "!=", "<", ">", "<=", ">=", "&&", "||", ""};
    const std::string op = ops[static_cast<int>(n.op)];
    const bool arithmetic = n.op == BinaryOp::Add || n.op == BinaryOp::Sub || n.op == BinaryOp::Mul || n.op == BinaryOp::Div;
    std::string left = arithmetic && IsIntegerTyped(n.a) && IsIntegerTyped(n.b) ? AsDouble(n.a) : Write(n.a);
    std::string right = Write(n.b);
    // "a - -b" and "a + +b" would read as a decrement or increment.
    if ((op == "-" || op == "+") && !right.empty() && right[0] == op[0]) right = "(" + right + ")";
    return left + op + right;
  }

  const ExpressionTree& tree_;
};

// ---------------------------------------------------------------- MATLAB

// MATLAB binding strength, tighter first: 1 "^" (left-associative), 2 unary
// + - ~, 3 * /, 4 + -, 5 comparisons (one level, left-associative), 8 &&, 9 ||.
// Calls, parentheses and leaves are 0.
class MatlabWriter {
 public:
  explicit MatlabWriter(const ExpressionTree& tree) : tree_(tree) {}

  std::string Write(int32_t index) {
    const Node& n = Node_(index);
    switch (n.kind) {
      case NodeKind::Number:
      case NodeKind::XRef:
      case NodeKind::KRef:
      case NodeKind::TRef: return std::string(tree_.Text(n));
      case NodeKind::RandU: return "random";
      case NodeKind::RandG: return "randg";
      case NodeKind::Pi: return "pi";
      case NodeKind::Paren: return "(" + Write(n.a) + ")";
      case NodeKind::Plus: return "+" + Operand(n.a, 2, false);
      case NodeKind::Minus: return "-" + Operand(n.a, 2, false);
      case NodeKind::Not: return "~" + Operand(n.a, 2, false);
      case NodeKind::Call: {
        const char* names[] = {"abs", "sqrt", "factorial", "exp", "log", "log10", "ceil",
                               "floor", "round", "sin", "cos", "tan", "asin", "acos", "atan"};
        return std::string(names[static_cast<int>(n.function)]) + "(" + Write(n.a) + ")";
      }
      case NodeKind::Binary: return Binary(n);
      default: throw SyntaxError();
    }
  }

 private:
  const Node& Node_(int32_t i) const { return tree_.nodes[static_cast<size_t>(i)]; }

  int Strength(int32_t i) const {
    const Node& n = Node_(i);
    switch (n.kind) {
      case NodeKind::Plus:
      case NodeKind::Minus:
      case NodeKind::Not: return 2;
      case NodeKind::Binary:
        switch (n.op) {
          case BinaryOp::Pow: return 1;
          case BinaryOp::Mul:
          case BinaryOp::Div: return 3;
          case BinaryOp::Add:
          case BinaryOp::Sub: return 4;
          case BinaryOp::And: return 8;
          case BinaryOp::Or: return 9;
          case BinaryOp::Mod:
          case BinaryOp::Xor: return 0;  // written as calls
          default: return 5;
        }
      default: return 0;
    }
  }

  // Writes an operand of an operator of strength `parent`, adding parentheses
  // only where MATLAB would otherwise group it differently.
  std::string Operand(int32_t i, int parent, bool rightOfLeftAssociative) {
    const int s = Strength(i);
    const bool wrap = s > parent || (s == parent && rightOfLeftAssociative && s != 2);
    const std::string text = Write(i);
    return wrap ? "(" + text + ")" : text;
  }

  std::string Binary(const Node& n) {
    switch (n.op) {
      case BinaryOp::Mod: return "rem(" + Write(n.a) + "," + Write(n.b) + ")";
      case BinaryOp::Xor: return "xor(" + Write(n.a) + "," + Write(n.b) + ")";
      case BinaryOp::Pow: {
        // A unary sign or negation right of "^" is fine in MATLAB (2^-3) as long
        // as what it applies to is not itself a power: 2^-3^2 would regroup.
        const Node& r = Node_(n.b);
        const bool signedAtom = (r.kind == NodeKind::Minus || r.kind == NodeKind::Plus) && Strength(r.a) == 0;
        const std::string right = signedAtom ? Write(n.b) : Operand(n.b, 1, true);
        return Operand(n.a, 1, false) + "^" + right;
      }
      default: break;
    }
    const char* ops[] = {"+", "-", "*", "/", "", "", "==", "!=", "<", ">", "<=", ">=", "&&", "||", ""};
    const int s = Strength(IndexOf(n));
    return Operand(n.a, s, false) + ops[static_cast<int>(n.op)] + Operand(n.b, s, true);
  }

  int32_t IndexOf(const Node& n) const { return static_cast<int32_t>(&n - tree_.nodes.data()); }

  const ExpressionTree& tree_;
};

std::string TranslateAll(std::string_view text, bool toC) {
  const ExpressionTree tree = ParseForTranslation(text);
  if (tree.lines.empty()) throw SyntaxError();
  std::string out;
  for (int32_t root : tree.lines) out += toC ? CWriter(tree).Write(root) : MatlabWriter(tree).Write(root);
  return out;
}

}  // namespace

std::string TranslateToC(std::string_view text) { return TranslateAll(text, true); }
std::string TranslateToMATLAB(std::string_view text) { return TranslateAll(text, false); }

}  // namespace zymo::expr
