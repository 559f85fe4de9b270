#include "expr/Translate.h"

#include <vector>

#include "expr/ExpressionTree.h"

namespace zymo::expr {
namespace {

ExpressionTree ParseForTranslation(std::string_view text) {
  std::string input(text);
  if (input.empty() || (input.back() != '\r' && input.back() != '\n')) input += '\r';
  return ParseExpression(input, LexerMode::Translator);
}

// The parser stores every node after its operands, so one pass in index order
// sees each operand's text before the node that uses it. Translating this way
// needs no recursion however long a chain is, and appending to the moved left
// text keeps a long left-associative chain linear.
class Writer {
 public:
  explicit Writer(const ExpressionTree& tree) : tree_(tree), text_(tree.nodes.size()) {}
  virtual ~Writer() = default;

  std::string Translate() {
    for (size_t i = 0; i < tree_.nodes.size(); ++i) Visit(static_cast<int32_t>(i));
    std::string out;
    for (int32_t root : tree_.lines) out += Take(root);
    return out;
  }

 protected:
  virtual void Visit(int32_t index) = 0;

  const Node& At(int32_t i) const { return tree_.nodes[static_cast<size_t>(i)]; }
  std::string& Text(int32_t i) { return text_[static_cast<size_t>(i)]; }
  // Each operand is used by exactly one node, so its text can be moved out.
  std::string Take(int32_t i) { return std::move(text_[static_cast<size_t>(i)]); }

  // Whether a node is a comparison, a logical operator or a negation (0 or 1).
  bool IsBoolean(int32_t i) const {
    const Node& n = At(i);
    if (n.kind == NodeKind::Paren) return IsBoolean(n.a);
    if (n.kind == NodeKind::Not) return true;
    if (n.kind != NodeKind::Binary) return false;
    return n.op != BinaryOp::Add && n.op != BinaryOp::Sub && n.op != BinaryOp::Mul && n.op != BinaryOp::Div &&
           n.op != BinaryOp::Mod && n.op != BinaryOp::Pow;
  }

  static std::string Wrapped(std::string text) { return "(" + std::move(text) + ")"; }

  // "a - -b", "- -b" and "a + +b" would read as a decrement or increment.
  static std::string AfterSign(char sign, std::string text) {
    return !text.empty() && text[0] == sign ? Wrapped(std::move(text)) : text;
  }

  const ExpressionTree& tree_;

 private:
  std::vector<std::string> text_;
};

// ---------------------------------------------------------------- C

class CWriter : public Writer {
 public:
  explicit CWriter(const ExpressionTree& tree) : Writer(tree), integerTyped_(tree.nodes.size(), false) {}

 private:
  void Visit(int32_t i) override {
    const Node& n = At(i);
    integerTyped_[static_cast<size_t>(i)] = ComputeIntegerTyped(n);
    switch (n.kind) {
      case NodeKind::Number: Text(i) = NumberText(n); return;
      case NodeKind::XRef:
      case NodeKind::KRef:
      case NodeKind::TRef: Text(i) = std::string(tree_.Text(n)); return;
      case NodeKind::RandU: Text(i) = "randu()"; return;
      case NodeKind::RandG: Text(i) = "randg()"; return;
      case NodeKind::Pi: Text(i) = "PI"; return;
      case NodeKind::Paren: Text(i) = Wrapped(Take(n.a)); return;
      case NodeKind::Plus: Text(i) = "+" + AfterSign('+', Take(n.a)); return;
      case NodeKind::Minus: Text(i) = "-" + AfterSign('-', Take(n.a)); return;
      case NodeKind::Not: Text(i) = "!" + Take(n.a); return;
      case NodeKind::Call: {
        const char* names[] = {"fabs", "sqrt", "fact", "exp", "log", "log10", "ceil",
                               "floor", "round", "sin", "cos", "tan", "asin", "acos", "atan"};
        Text(i) = std::string(names[static_cast<int>(n.function)]) + Wrapped(Take(n.a));
        return;
      }
      case NodeKind::Binary: Text(i) = Binary(n); return;
      case NodeKind::Delay: {
        // Compiled modules do not keep the run's past: a model reading delayed
        // values runs interpreted (DelaysOf), and this call is never built.
        std::string value = Take(n.a), delay = Take(n.b);
        Text(i) = "delayed(" + value + "," + delay + ")";
        return;
      }
      case NodeKind::Conditional: {
        // Only the branch taken is computed, as in the interpreter.
        std::string condition = Take(n.a), value = Take(n.b), otherwise = Take(n.c);
        Text(i) = "(" + Wrapped(std::move(condition)) + "!=0?" + Wrapped(std::move(value)) + ":" +
                  Wrapped(std::move(otherwise)) + ")";
        return;
      }
      default: throw SyntaxError();  // not in the translator's language
    }
  }

  // Whether the C value of a node has an integer type: integer literals, and
  // comparisons and logical operators (0 or 1), and arithmetic of such. The
  // operands' answers are already known.
  bool ComputeIntegerTyped(const Node& n) const {
    const auto typed = [&](int32_t i) { return static_cast<bool>(integerTyped_[static_cast<size_t>(i)]); };
    switch (n.kind) {
      case NodeKind::Number: return IsIntegerLiteral(tree_.Text(n));
      case NodeKind::Paren:
      case NodeKind::Plus:
      case NodeKind::Minus: return typed(n.a);
      case NodeKind::Not: return true;
      case NodeKind::Binary:
        switch (n.op) {
          case BinaryOp::Add:
          case BinaryOp::Sub:
          case BinaryOp::Mul:
          case BinaryOp::Div: return typed(n.a) && typed(n.b);
          case BinaryOp::Mod:
          case BinaryOp::Pow: return false;
          default: return true;
        }
      default: return false;
    }
  }

  static bool IsIntegerLiteral(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

  // Integer literals lose their leading zeros (C reads "010" as octal 8), and
  // those beyond the range of int get ".0" so that they compile as written.
  std::string NumberText(const Node& n) const {
    std::string text(tree_.Text(n));
    if (!IsIntegerLiteral(text)) return text;
    const size_t first = text.find_first_not_of('0');
    text.erase(0, first == std::string::npos ? text.size() - 1 : first);
    if (n.number > 2147483647.0) text += ".0";
    return text;
  }

  // The left operand of integer-typed arithmetic is made a double, so that C
  // divides and multiplies as the expression language does (1/2 is 0.5).
  std::string AsDouble(int32_t operand) {
    std::string text = Take(operand);
    if (At(operand).kind == NodeKind::Number) return text.find('.') == std::string::npos ? text + ".0" : text;
    return "((double)" + text + ")";
  }

  std::string Binary(const Node& n) {
    switch (n.op) {
      case BinaryOp::Pow: return "pow(" + Take(n.a) + "," + Take(n.b) + ")";
      case BinaryOp::Mod: return "fmod(" + Take(n.a) + "," + Take(n.b) + ")";
      case BinaryOp::Xor:
        // "^" is a logical XOR only between comparisons; otherwise say what XOR means.
        if (IsBoolean(n.a) && IsBoolean(n.b)) return Take(n.a) + "^" + Take(n.b);
        return "(!(" + Take(n.a) + ")!=!(" + Take(n.b) + "))";
      default: break;
    }
    const char* ops[] = {"+", "-", "*", "/", "", "", "==", "!=", "<", ">", "<=", ">=", "&&", "||", ""};
    const char* op = ops[static_cast<int>(n.op)];
    const bool arithmetic = n.op == BinaryOp::Add || n.op == BinaryOp::Sub || n.op == BinaryOp::Mul || n.op == BinaryOp::Div;
    const bool integers = arithmetic && integerTyped_[static_cast<size_t>(n.a)] && integerTyped_[static_cast<size_t>(n.b)];
    std::string out = integers ? AsDouble(n.a) : Take(n.a);
    out += op;
    const bool sign = n.op == BinaryOp::Add || n.op == BinaryOp::Sub;
    out += sign ? AfterSign(op[0], Take(n.b)) : Take(n.b);
    return out;
  }

  std::vector<char> integerTyped_;
};

// ---------------------------------------------------------------- MATLAB

// MATLAB binding strength, tighter first: 1 "^" (left-associative), 2 unary
// + - ~, 3 * /, 4 + -, 5 comparisons (one level, left-associative), 8 &&, 9 ||.
// Calls, parentheses and leaves are 0.
class MatlabWriter : public Writer {
 public:
  using Writer::Writer;

 private:
  void Visit(int32_t i) override {
    const Node& n = At(i);
    switch (n.kind) {
      case NodeKind::Number:
      case NodeKind::XRef:
      case NodeKind::KRef:
      case NodeKind::TRef: Text(i) = std::string(tree_.Text(n)); return;
      case NodeKind::RandU: Text(i) = "random"; return;
      case NodeKind::RandG: Text(i) = "randg"; return;
      case NodeKind::Pi: Text(i) = "pi"; return;
      case NodeKind::Paren: Text(i) = Wrapped(Take(n.a)); return;
      case NodeKind::Plus: Text(i) = "+" + AfterSign('+', Operand(n.a, 2, false)); return;
      case NodeKind::Minus: Text(i) = "-" + AfterSign('-', Operand(n.a, 2, false)); return;
      case NodeKind::Not: Text(i) = "~" + Operand(n.a, 2, false); return;
      case NodeKind::Call: {
        const char* names[] = {"abs", "sqrt", "factorial", "exp", "log", "log10", "ceil",
                               "floor", "round", "sin", "cos", "tan", "asin", "acos", "atan"};
        Text(i) = std::string(names[static_cast<int>(n.function)]) + Wrapped(Take(n.a));
        return;
      }
      case NodeKind::Binary: Text(i) = Binary(i, n); return;
      case NodeKind::Conditional: {
        // MATLAB has no conditional expression: both branches are computed
        // and weighted by the condition (a branch that is not finite there
        // makes the result NaN).
        std::string condition = Take(n.a), value = Take(n.b), otherwise = Take(n.c);
        Text(i) = "((" + condition + ")~=0).*(" + value + ")+((" + condition + ")==0).*(" + otherwise + ")";
        Text(i) = Wrapped(Take(i));
        return;
      }
      default: throw SyntaxError();
    }
  }

  int Strength(int32_t i) const {
    const Node& n = At(i);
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

  // An operand of an operator of strength `parent`, with parentheses only
  // where MATLAB would otherwise group it differently.
  std::string Operand(int32_t i, int parent, bool rightOfLeftAssociative) {
    const int s = Strength(i);
    const bool wrap = s > parent || (s == parent && rightOfLeftAssociative && s != 2);
    return wrap ? Wrapped(Take(i)) : Take(i);
  }

  // rem refuses a logical argument: comparisons are made numbers first.
  std::string Numeric(int32_t i) { return IsBoolean(i) ? "double" + Wrapped(Take(i)) : Take(i); }

  std::string Binary(int32_t i, const Node& n) {
    switch (n.op) {
      case BinaryOp::Mod: return "rem(" + Numeric(n.a) + "," + Numeric(n.b) + ")";
      case BinaryOp::Xor: return "xor(" + Take(n.a) + "," + Take(n.b) + ")";
      case BinaryOp::Pow: {
        // A unary sign or negation right of "^" is fine in MATLAB (2^-3) as long
        // as what it applies to is not itself a power: 2^-3^2 would regroup.
        const Node& r = At(n.b);
        const bool signedAtom = (r.kind == NodeKind::Minus || r.kind == NodeKind::Plus) && Strength(r.a) == 0;
        std::string out = Operand(n.a, 1, false);
        out += "^";
        out += signedAtom ? Take(n.b) : Operand(n.b, 1, true);
        return out;
      }
      default: break;
    }
    const char* ops[] = {"+", "-", "*", "/", "", "", "==", "!=", "<", ">", "<=", ">=", "&&", "||", ""};
    const char* op = ops[static_cast<int>(n.op)];
    const int s = Strength(i);
    std::string out = Operand(n.a, s, false);
    out += op;
    const bool sign = n.op == BinaryOp::Add || n.op == BinaryOp::Sub;
    out += sign ? AfterSign(op[0], Operand(n.b, s, true)) : Operand(n.b, s, true);
    return out;
  }
};

template <class W>
std::string TranslateAll(std::string_view text) {
  const ExpressionTree tree = ParseForTranslation(text);
  if (tree.lines.empty()) throw SyntaxError();
  return W(tree).Translate();
}

}  // namespace

std::string TranslateToC(std::string_view text) { return TranslateAll<CWriter>(text); }
std::string TranslateToMATLAB(std::string_view text) { return TranslateAll<MatlabWriter>(text); }

}  // namespace zymo::expr
