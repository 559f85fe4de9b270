/*
 * Converts one equation text of the export form into MathML content markup. Prepare first checks
 * every character and replaces each non-keyword word with a "zidN" placeholder, recording the
 * original word at index N of ids. The prepared text is then parsed by the expression parser. A
 * single pass over the node array, whose operands always come before their users, builds each
 * node's markup from its operands' markup. The placeholders are mapped back to the recorded ids as
 * ci elements. Every failure, including a parser SyntaxError, is reported as
 * std::runtime_error("syntax error").
 */
#include "interchange/MathMLExport.h"

#include <cctype>
#include <vector>

#include "base/Text.h"
#include "expr/ExpressionTree.h"

namespace zymo {
namespace {

using namespace expr;

// The words the export form reads as keywords; every other word is an identifier.
const char* const kKeywords[] = {"MOD",  "AND", "OR",  "NOT",   "XOR",   "ABS", "SQRT", "FACT", "EXP",
                                 "LOG",  "LOG10", "CEIL", "FLOOR", "ROUND", "SIN", "COS",  "TAN",  "ASIN",
                                 "ACOS", "ATAN", "PI",  "TIME", "IF"};

// The comparison ignores ASCII letter case, so "sin", "Sin" and "SIN" are all keywords.
bool IsKeyword(std::string_view word) {
  for (const char* k : kKeywords)
    if (EqualsNoCase(word, k)) return true;
  return false;
}

// Checks the characters of the export form and replaces every identifier by a
// neutral name ("zidN") the expression parser reads as a plain name, so that
// ids such as "GA" or "s1'" keep their meaning.
std::string Prepare(std::string_view text, std::vector<std::string>& ids) {
  std::string out;
  size_t i = 0;
  // Every character the export form does not allow leaves Prepare through this throw.
  auto syntax = [] { throw std::runtime_error("syntax error"); };
  while (i < text.size()) {
    const char c = text[i];
    // A word starts with a letter and continues with letters, digits, underscores and apostrophes,
    // so "s1'" is read as one word.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '\''))
        ++j;
      const std::string_view word = text.substr(i, j - i);
      size_t next = j;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
      // "delay" is the language's only before "(" (a name otherwise).
      const bool delayCall = EqualsNoCase(word, "delay") && next < text.size() && text[next] == '(';
      // Keywords keep the letter case they were written in; the expression parser is left to read
      // them.
      if (IsKeyword(word) || delayCall) {
        out += word;
      } else {
        // The surrounding spaces keep the placeholder apart from its neighbours: "2GA" becomes "2
        // zid0 ", not a number run into a name.
        out += " zid" + std::to_string(ids.size()) + " ";
        // The placeholder's number is the word's index in ids, because the placeholder is written
        // before the push.
        ids.emplace_back(word);
      }
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (j < text.size() && text[j] == '.') {
        // A dot must be followed by a digit, so "1." is refused; a number cannot start with a dot,
        // so ".5" reaches the final else branch.
        if (j + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j + 1]))) syntax();  // "1."
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      }
      // An exponent is taken only when digits follow it, with an optional sign: "2e5" is one
      // number, while in "2e" the "e" is left to start the next word.
      if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
          while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
          j = k;
        }
      }
      out += text.substr(i, j - i);
      i = j;
    } else if (std::string_view("+-*/^()=<>; \t").find(c) != std::string_view::npos) {
      out += c == '\t' ? ' ' : c;
      ++i;
    } else {
      syntax();  // "%", "&", "!", ",", "_", "[", ".5" ...
    }
  }
  return out;
}

// Maps each binary operator of the tree to the name of a MathML content element; Mod is written as
// rem.
const char* BinaryElement(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "plus";
    case BinaryOp::Sub: return "minus";
    case BinaryOp::Mul: return "times";
    case BinaryOp::Div: return "divide";
    case BinaryOp::Pow: return "power";
    case BinaryOp::Mod: return "rem";
    case BinaryOp::Eq: return "eq";
    case BinaryOp::Ne: return "neq";
    case BinaryOp::Lt: return "lt";
    case BinaryOp::Gt: return "gt";
    case BinaryOp::Le: return "leq";
    case BinaryOp::Ge: return "geq";
    case BinaryOp::And: return "and";
    case BinaryOp::Or: return "or";
    case BinaryOp::Xor: return "xor";
  }
  // An operator value outside the listed cases gives an empty element name.
  return "";
}

// Sqrt maps to root and Log10 to log, which in MathML default to degree 2 and base 10; Log is the
// natural logarithm, ln.
const char* FunctionElement(Function f) {
  switch (f) {
    case Function::Abs: return "abs";
    case Function::Sqrt: return "root";
    case Function::Fact: return "factorial";
    case Function::Exp: return "exp";
    case Function::Log: return "ln";
    case Function::Log10: return "log";
    case Function::Ceil: return "ceiling";
    case Function::Floor: return "floor";
    case Function::Round: return "round";
    case Function::Sin: return "sin";
    case Function::Cos: return "cos";
    case Function::Tan: return "tan";
    case Function::Asin: return "arcsin";
    case Function::Acos: return "arccos";
    case Function::Atan: return "arctan";
  }
  // A function value outside the listed cases gives an empty element name.
  return "";
}

// A unary operation leaves b empty, so the apply element then holds a single operand.
std::string Apply(const char* element, const std::string& a, const std::string& b = "") {
  return std::string("<apply><") + element + "/>" + a + b + "</apply>";
}

}  // namespace

std::string EquationToMathML(std::string_view text) {
  std::vector<std::string> ids;
  const std::string prepared = Prepare(text, ids);
  ExpressionTree tree;
  try {
    // The parser needs a line end; its SyntaxError is rethrown with the same error type Prepare
    // uses.
    tree = ParseExpression(prepared + "\r", LexerMode::Evaluator);
  } catch (const SyntaxError&) {
    throw std::runtime_error("syntax error");
  }
  // Exactly one equation line is accepted.
  if (tree.lines.size() != 1) throw std::runtime_error("syntax error");
  // The node array is in postfix order: each node's markup from its operands'.
  std::vector<std::string> markup(tree.nodes.size());
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const Node& n = tree.nodes[i];
    // Returns a reference so that the markup of a Paren or a unary plus can be moved out rather
    // than copied.
    auto operand = [&](int32_t k) -> std::string& { return markup[static_cast<size_t>(k)]; };
    switch (n.kind) {
      case NodeKind::Number: markup[i] = "<cn>" + std::string(tree.Text(n)) + "</cn>"; break;
      case NodeKind::Identifier: {
        const std::string_view name = tree.Text(n);
        // Any identifier not written by Prepare is refused; ids.at reads the number after "zid"
        // and throws if it is out of range.
        if (!name.starts_with("zid")) throw std::runtime_error("syntax error");
        markup[i] = "<ci>" + ids.at(std::stoul(std::string(name.substr(3)))) + "</ci>";
        break;
      }
      case NodeKind::Pi: markup[i] = "<pi/>"; break;
      case NodeKind::Time:
        markup[i] = std::string("<csymbol encoding=\"text\" definitionURL=\"") + kSbmlTimeUri + "\"> time </csymbol>";
        break;
      case NodeKind::Paren:
      // Parentheses and a unary plus add no element; the operand's markup is passed on unchanged.
      case NodeKind::Plus: markup[i] = std::move(operand(n.a)); break;
      case NodeKind::Minus: markup[i] = Apply("minus", operand(n.a)); break;
      case NodeKind::Not: markup[i] = Apply("not", operand(n.a)); break;
      case NodeKind::Binary: markup[i] = Apply(BinaryElement(n.op), operand(n.a), operand(n.b)); break;
      case NodeKind::Call: markup[i] = Apply(FunctionElement(n.function), operand(n.a)); break;
      case NodeKind::Delay:
        markup[i] = "<apply><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/delay\"> delay "
                    "</csymbol>" + operand(n.a) + operand(n.b) + "</apply>";
        break;
      case NodeKind::Conditional:
        // A MathML piece holds its value before its condition, so operand b comes first and
        // operand a second.
        markup[i] = "<piecewise><piece>" + operand(n.b) + operand(n.a) + "</piece><otherwise>" + operand(n.c) +
                    "</otherwise></piecewise>";
        break;
      default: throw std::runtime_error("syntax error");  // RANDU, placeholders, references
    }
  }
  // The markup of the single line's root node is the whole result.
  return markup[static_cast<size_t>(tree.lines[0])];
}

}  // namespace zymo
