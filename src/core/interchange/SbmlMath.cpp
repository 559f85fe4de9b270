#include "interchange/SbmlMath.h"

#include <sbml/math/ASTNode.h>

#include <charconv>
#include <cmath>

#include "base/NumberFormat.h"
#include "interchange/ImportText.h"

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

void Refuse(TSBMLInformation& info, const std::string& redLine, const std::string& error) {
  info.Red(redLine);
  throw SbmlImportError(error);
}

std::string ShortestNumberText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, r.ptr);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

SbmlFunction ReadFunctionDefinition(const ASTNode* lambda) {
  SbmlFunction f;
  if (!lambda || lambda->getType() != AST_LAMBDA || lambda->getNumChildren() == 0) return f;
  const unsigned bvars = lambda->getNumBvars();
  for (unsigned i = 0; i < bvars && i < lambda->getNumChildren(); ++i)
    if (lambda->getChild(i)->getName()) f.Parameters.emplace_back(lambda->getChild(i)->getName());
  f.Body = lambda->getChild(lambda->getNumChildren() - 1);
  return f;
}

namespace {

constexpr int kMaxDepth = 1000;
// Function definitions that call each other twice double the text at every
// level: the expansion is refused beyond this size.
constexpr size_t kMaxExpandedText = 1000000;
const char* const kUnsupported = "Unspported functions.";

// The MathML element name of a node, for messages.
std::string ElementName(const ASTNode* n) {
  switch (n->getType()) {
    case AST_FUNCTION_DELAY: return "delay";
    case AST_LAMBDA: return "lambda";
    case AST_FUNCTION_PIECEWISE: return "piecewise";
    case AST_FUNCTION_MAX: return "max";
    case AST_FUNCTION_MIN: return "min";
    case AST_FUNCTION_QUOTIENT: return "quotient";
    case AST_FUNCTION_RATE_OF: return "rateOf";
    case AST_LOGICAL_IMPLIES: return "implies";
    default: break;
  }
  const char* name = n->getName();
  return name && *name ? name : "an unknown element";
}

const char* FunctionText(ASTNodeType_t t) {
  switch (t) {
    case AST_FUNCTION_ABS: return "abs";
    case AST_FUNCTION_FACTORIAL: return "fact";
    case AST_FUNCTION_EXP: return "exp";
    case AST_FUNCTION_LN: return "log";
    case AST_FUNCTION_CEILING: return "ceil";
    case AST_FUNCTION_FLOOR: return "floor";
    case AST_FUNCTION_SIN: return "sin";
    case AST_FUNCTION_COS: return "cos";
    case AST_FUNCTION_TAN: return "tan";
    case AST_FUNCTION_ARCSIN: return "asin";
    case AST_FUNCTION_ARCCOS: return "acos";
    case AST_FUNCTION_ARCTAN: return "atan";
    default: return nullptr;
  }
}

struct Operator {
  const char* sign;
  const char* none;  // the text with no operand; nullptr = empty
};

bool OperatorOf(ASTNodeType_t t, Operator& op) {
  switch (t) {
    case AST_PLUS: op = {"+", "0"}; return true;
    case AST_MINUS: op = {"-", nullptr}; return true;
    case AST_TIMES: op = {"*", "1"}; return true;
    case AST_DIVIDE: op = {"/", nullptr}; return true;
    case AST_POWER:
    case AST_FUNCTION_POWER: op = {"^", nullptr}; return true;
    case AST_FUNCTION_REM: op = {"%", nullptr}; return true;
    case AST_RELATIONAL_EQ: op = {"=", nullptr}; return true;
    case AST_RELATIONAL_NEQ: op = {"<>", nullptr}; return true;
    case AST_RELATIONAL_LT: op = {"<", nullptr}; return true;
    case AST_RELATIONAL_GT: op = {">", nullptr}; return true;
    case AST_RELATIONAL_LEQ: op = {"<=", nullptr}; return true;
    case AST_RELATIONAL_GEQ: op = {">=", nullptr}; return true;
    case AST_LOGICAL_AND: op = {"&", "1"}; return true;
    case AST_LOGICAL_OR: op = {"|", "0"}; return true;
    case AST_LOGICAL_XOR: op = {"?", "0"}; return true;
    default: return false;
  }
}

bool IsRelational(ASTNodeType_t t) {
  return t == AST_RELATIONAL_EQ || t == AST_RELATIONAL_NEQ || t == AST_RELATIONAL_LT || t == AST_RELATIONAL_GT ||
         t == AST_RELATIONAL_LEQ || t == AST_RELATIONAL_GEQ;
}

// Functions the expression language lacks, written with the ones it has
// ("#" stands for the argument).
const char* Rewritten(ASTNodeType_t t) {
  switch (t) {
    case AST_FUNCTION_SINH: return "((exp(#)-exp(-(#)))/2)";
    case AST_FUNCTION_COSH: return "((exp(#)+exp(-(#)))/2)";
    case AST_FUNCTION_TANH: return "((exp(#)-exp(-(#)))/(exp(#)+exp(-(#))))";
    case AST_FUNCTION_SECH: return "(2/(exp(#)+exp(-(#))))";
    case AST_FUNCTION_CSCH: return "(2/(exp(#)-exp(-(#))))";
    case AST_FUNCTION_COTH: return "((exp(#)+exp(-(#)))/(exp(#)-exp(-(#))))";
    case AST_FUNCTION_SEC: return "(1/cos(#))";
    case AST_FUNCTION_CSC: return "(1/sin(#))";
    case AST_FUNCTION_COT: return "(cos(#)/sin(#))";
    // Of |x| with the sign of x: log(x + sqrt(x^2 + 1)) cancels for x < 0.
    case AST_FUNCTION_ARCSINH: return "(log(abs(#)+sqrt((#)^2+1))*(2*((#)>=0)-1))";
    case AST_FUNCTION_ARCCOSH: return "log((#)+sqrt((#)^2-1))";
    case AST_FUNCTION_ARCTANH: return "(log((1+(#))/(1-(#)))/2)";
    case AST_FUNCTION_ARCSEC: return "acos(1/(#))";
    case AST_FUNCTION_ARCCSC: return "asin(1/(#))";
    case AST_FUNCTION_ARCCOT: return "atan(1/(#))";
    case AST_FUNCTION_ARCCOTH: return "(log(((#)+1)/((#)-1))/2)";
    case AST_FUNCTION_ARCSECH: return "log((1+sqrt(1-(#)^2))/(#))";
    case AST_FUNCTION_ARCCSCH: return "(log(abs(1/(#))+sqrt(1/(#)^2+1))*(2*((#)>=0)-1))";
    default: return nullptr;
  }
}

bool IsValue(const ASTNode* n) {
  switch (n->getType()) {
    case AST_INTEGER:
    case AST_REAL:
    case AST_REAL_E:
    case AST_RATIONAL:
    case AST_NAME:
    case AST_NAME_TIME:
    case AST_NAME_AVOGADRO:
    case AST_CONSTANT_E:
    case AST_CONSTANT_PI:
    case AST_CONSTANT_TRUE:
    case AST_CONSTANT_FALSE: return true;
    default: return false;
  }
}

class Translator {
 public:
  Translator(MathContext& context, const FunctionTable& functions, TSBMLInformation& info)
      : ctx_(context), functions_(functions), info_(info) {}

  std::string Condition(const ASTNode* root) {
    if (root->getType() == AST_FUNCTION_PIECEWISE) return Piecewise(root);
    return ConditionForm(root);
  }

  std::string Math(const ASTNode* root) {
    if (root->getType() == AST_FUNCTION_PIECEWISE) return Piecewise(root);
    return OperandForm(root);
  }

  // Where SBML expects a condition, a number (or anything but a comparison or
  // a logical operation) is true when it is not 0; the equation language's
  // conditions hold only for 1, so such a value is compared with 0.
  std::string ConditionForm(const ASTNode* n) {
    const bool condition = n->isRelational() || n->isLogical() || n->getType() == AST_CONSTANT_TRUE ||
                           n->getType() == AST_CONSTANT_FALSE;
    return condition ? OperandForm(n) : "((" + OperandForm(n) + ")<>0)";
  }

 private:
  [[noreturn]] void Unsupported(const std::string& element) {
    if (ctx_.Name.empty())
      Refuse(info_, "Error: Zymoscope does not support " + element +
                        " in the mathematical equation of the rule definition or the initial assignment.",
             kUnsupported);
    Refuse(info_, "Error: Zymoscope does not support " + element + " in the mathematical equation of [" + ctx_.Name + "].",
           kUnsupported);
  }

  // The value text of a value node; `paren` tells whether a cn or constant
  // must be put in parentheses as an operand (negative, or no number).
  std::string ValueText(const ASTNode* n, bool& paren) {
    paren = false;
    std::string v;
    switch (n->getType()) {
      case AST_NAME: {
        const std::string id = n->getName() ? n->getName() : "";
        if (bound_.count(id)) return id;
        return ctx_.MapIdentifier(id);
      }
      case AST_NAME_TIME: return ctx_.MapTime();
      case AST_NAME_AVOGADRO: return ShortestNumberText(n->getReal());
      case AST_INTEGER: v = std::to_string(n->getInteger()); break;
      case AST_REAL:
        if (std::isinf(n->getReal()) && n->getReal() < 0) {
          paren = true;
          return "- (INF)";
        }
        v = ShortestNumberText(n->getReal());
        break;
      case AST_REAL_E: v = ShortestNumberText(n->getMantissa()) + "E" + std::to_string(n->getExponent()); break;
      case AST_RATIONAL:
        v = FormatGeneral(static_cast<double>(n->getNumerator()) / static_cast<double>(n->getDenominator()));
        break;
      // The constants with the 15 digits every computed value has, so that a
      // value assigned from one compares equal to it (eq(P1, pi) after P1 = pi).
      case AST_CONSTANT_PI: v = "3.14159265358979"; break;
      case AST_CONSTANT_E: v = "2.71828182845905"; break;
      case AST_CONSTANT_TRUE: v = "1"; break;
      case AST_CONSTANT_FALSE: v = "0"; break;
      default: Unsupported(ElementName(n));
    }
    paren = !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.');
    return v;
  }

  std::string OperandForm(const ASTNode* n) {
    if (IsValue(n)) {
      bool paren = false;
      const std::string v = ValueText(n, paren);
      return " " + (paren ? "(" + v + ")" : v) + " ";
    }
    return "(" + Apply(n) + ")";
  }

  // A piecewise of one piece (and an otherwise) at the root keeps the colon
  // form value:condition[:alternative] (a switched rate, a rule executed as
  // an event); any other is a conditional expression.
  std::string Piecewise(const ASTNode* n) {
    const unsigned c = n->getNumChildren();
    bool nested = c < 2 || c > 3;
    for (unsigned i = 0; i < c; ++i) nested |= ContainsPiecewise(n->getChild(i));
    if (nested) return Conditional(n);
    std::string text = OperandForm(n->getChild(0)) + ":" + ConditionForm(n->getChild(1));
    if (c == 3) text += ":" + OperandForm(n->getChild(2));
    return text;
  }

  static bool ContainsPiecewise(const ASTNode* n) {
    if (n->getType() == AST_FUNCTION_PIECEWISE) return true;
    for (unsigned i = 0; i < n->getNumChildren(); ++i)
      if (ContainsPiecewise(n->getChild(i))) return true;
    return false;
  }

  // piecewise(v1, c1, v2, c2, ..., otherwise) as IF(c1; v1; IF(c2; v2; ... otherwise)),
  // the otherwise 0 when the piecewise has none.
  std::string Conditional(const ASTNode* n) {
    if (++depth_ > kMaxDepth) Unsupported("deeply nested mathematics");
    const unsigned c = n->getNumChildren();
    std::string text = c % 2 == 1 ? OperandForm(n->getChild(c - 1)) : " 0 ";
    for (unsigned i = c - c % 2; i >= 2; i -= 2)
      text = "IF(" + ConditionForm(n->getChild(i - 1)) + ";" + OperandForm(n->getChild(i - 2)) + ";" + text + ")";
    --depth_;
    return text;
  }

  // The translation of an apply: its operands joined by the operator's sign.
  std::string Apply(const ASTNode* n) {
    if (++depth_ > kMaxDepth) Unsupported("deeply nested mathematics");
    std::string text = ApplyInner(n);
    --depth_;
    return text;
  }

  std::string ApplyInner(const ASTNode* n) {
    const auto type = n->getType();
    const unsigned count = n->getNumChildren();
    if (type == AST_FUNCTION_PIECEWISE) return Conditional(n);
    Operator op{};
    if (OperatorOf(type, op) && count > 2 && IsRelational(type)) {
      // a < b < c means a < b and b < c.
      std::string text;
      for (unsigned i = 0; i + 1 < count; ++i) {
        if (i) text += "&";
        text += "(" + OperandForm(n->getChild(i)) + op.sign + OperandForm(n->getChild(i + 1)) + ")";
      }
      return text;
    }
    if (OperatorOf(type, op)) {
      if (count == 0) return op.none ? op.none : "";
      if (count == 1) {
        const ASTNode* a = n->getChild(0);
        const std::string f = OperandForm(a);
        if (IsValue(a)) ctx_.NoteOperand(Trim(f));
        if (type == AST_MINUS) return IsValue(a) ? "(-" + f + ")" : "-" + f;
        return f;
      }
      std::string text;
      for (unsigned i = 0; i < count; ++i) {
        const ASTNode* a = n->getChild(i);
        const std::string f = OperandForm(a);
        if (IsValue(a)) ctx_.NoteOperand(Trim(f));
        if (i) text += op.sign;
        text += f;
      }
      return text;
    }
    if (type == AST_LOGICAL_NOT) {
      if (count != 1) Unsupported("not");
      return "(!" + OperandForm(n->getChild(0)) + ")";
    }
    if (const char* name = FunctionText(type)) {
      if (count != 1) Unsupported(ElementName(n));
      return FunctionCall(name, n->getChild(0));
    }
    if (const char* pattern = Rewritten(type)) {
      if (count != 1) Unsupported(ElementName(n));
      const ASTNode* a = n->getChild(0);
      const std::string arg = OperandForm(a);
      std::string text;
      for (const char* c = pattern; *c; ++c) text += *c == '#' ? arg : std::string(1, *c);
      return text;
    }
    if (type == AST_FUNCTION_ROOT) {
      if (count == 2) {
        // The square root keeps sqrt; any other degree d is the power 1/d.
        const std::string degree = Trim(OperandForm(n->getChild(0)));
        const auto d = ParseFloat(degree);
        if (d && *d == 2) return FunctionCall("sqrt", n->getChild(1));
        return OperandForm(n->getChild(1)) + "^(1/(" + degree + "))";
      }
      if (count != 1) Unsupported("root");
      return FunctionCall("sqrt", n->getChild(0));
    }
    if (type == AST_FUNCTION_LOG) {
      if (count == 2) {
        const std::string baseText = OperandForm(n->getChild(0));
        const auto base = ParseFloat(Trim(baseText));
        if (!base || !(*base > 0)) Refuse(info_, "Error: The logbase " + Trim(baseText) + " is an incorrect value.", kUnsupported);
        if (*base == 10) return FunctionCall("log10", n->getChild(1));
        return "1/log10(" + baseText + ")*" + FunctionCall("log10", n->getChild(1));
      }
      if (count != 1) Unsupported("log");
      return FunctionCall("log10", n->getChild(0));
    }
    if (type == AST_FUNCTION) return UserFunction(n);
    // Two-operand functions the language lacks, written with what it has.
    if (type == AST_FUNCTION_QUOTIENT) {
      if (count != 2) Unsupported("quotient");
      return "floor(" + OperandForm(n->getChild(0)) + "/" + OperandForm(n->getChild(1)) + ")";
    }
    if (type == AST_LOGICAL_IMPLIES) {
      if (count != 2) Unsupported("implies");
      return "(!" + OperandForm(n->getChild(0)) + ")|" + OperandForm(n->getChild(1));
    }
    if (type == AST_FUNCTION_MAX || type == AST_FUNCTION_MIN) {
      // max(a, b) = a*(a>=b) + b*(a<b), min with the comparisons turned; n
      // operands in turn. Exact: the chosen operand times 1 plus the other
      // times 0 (the form (a + b + |a - b|)/2 rounds: floor(min(2, pi)) was 1).
      if (count == 0) Unsupported(ElementName(n));
      const bool max = type == AST_FUNCTION_MAX;
      std::string text = OperandForm(n->getChild(0));
      for (unsigned i = 1; i < count; ++i) {
        const std::string b = OperandForm(n->getChild(i));
        text = "(" + text + "*(" + text + (max ? ">=" : "<=") + b + ")+" + b + "*(" + text + (max ? "<" : ">") + b + "))";
      }
      return text;
    }
    if (type == AST_FUNCTION_DELAY && count == 2 && n->getChild(0)->getType() == AST_NAME) {
      // The value a delay ago of a species, parameter or compartment; the run keeps their past.
      return "delay(" + OperandForm(n->getChild(0)) + ";" + OperandForm(n->getChild(1)) + ")";
    }
    if (type == AST_FUNCTION_DELAY) {
      if (ctx_.Name.empty())
        Refuse(info_, "Error: Zymoscope does not support time delays of an expression (only of a name) in the mathematical "
               "equation of the rule definition.", kUnsupported);
      Refuse(info_, "Error: Zymoscope does not support time delays of an expression (only of a name) in the mathematical "
             "equation of [" + ctx_.Name + "].", kUnsupported);
    }
    Unsupported(ElementName(n));
  }

  std::string FunctionCall(const char* name, const ASTNode* a) {
    if (IsValue(a)) {
      bool paren = false;
      return std::string(name) + "(" + ValueText(a, paren) + ")";
    }
    const std::string t = Apply(a);
    if (EnclosedInParentheses(t)) return name + t;
    return std::string(name) + "(" + t + ")";
  }

  // Whether the text's first parenthesis closes at its last character: "(a)"
  // is, "(a)-(b)" is not (its first parenthesis closes before the end).
  static bool EnclosedInParentheses(const std::string& t) {
    if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '(') ++depth;
      else if (t[i] == ')' && --depth == 0) return i + 1 == t.size();
    }
    return false;
  }

  // A call of a function definition: its body with each parameter word
  // replaced by the argument (all at once, so arguments are never rewritten).
  std::string UserFunction(const ASTNode* n) {
    const std::string id = n->getName() ? n->getName() : "";
    const auto found = functions_.find(id);
    if (found == functions_.end() || !found->second.Body)
      Refuse(info_, "Error: The function definition [" + id + "] used in the mathematical equation of [" + ctx_.Name +
                        "] cannot be found.",
             "Unsupported function.");
    const SbmlFunction& f = found->second;
    if (n->getNumChildren() != f.Parameters.size())
      Refuse(info_, "Error: The function [" + id + "] is called with " + std::to_string(n->getNumChildren()) +
                        " arguments in the mathematical equation of [" + ctx_.Name + "] but takes " +
                        std::to_string(f.Parameters.size()) + ".",
             "Unsupported function.");
    std::map<std::string, std::string> arguments;
    for (unsigned k = 0; k < n->getNumChildren(); ++k) {
      const ASTNode* a = n->getChild(k);
      arguments[f.Parameters[k]] = OperandForm(a);
    }
    // The body sees only its own parameters as names of its own.
    std::set<std::string> saved = std::move(bound_);
    bound_ = std::set<std::string>(f.Parameters.begin(), f.Parameters.end());
    if (++depth_ > kMaxDepth) Unsupported("recursive function definitions");
    const ASTNode* body = f.Body;
    const std::string text = body->getType() == AST_FUNCTION_PIECEWISE ? "(" + Conditional(body) + ")" : OperandForm(body);
    --depth_;
    bound_ = std::move(saved);
    ctx_.FreeNames.erase(id);
    const std::string out = ReplaceWords(text, [&](const std::string& word) {
      const auto a = arguments.find(word);
      return a == arguments.end() ? word : a->second;
    });
    if (out.size() > kMaxExpandedText)
      Refuse(info_, "Error: The mathematical equation of [" + ctx_.Name + "] expands to more than " +
                        std::to_string(kMaxExpandedText) + " characters through the function definition [" + id + "].",
             kUnsupported);
    return Trim(out).empty() ? out : "(" + Trim(out) + ")";
  }

  static std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
  }

  MathContext& ctx_;
  const FunctionTable& functions_;
  TSBMLInformation& info_;
  std::set<std::string> bound_;
  int depth_ = 0;
};

}  // namespace

std::string TranslateMath(const ASTNode* math, MathContext& context, const FunctionTable& functions,
                          TSBMLInformation& info) {
  if (!math) return "";
  return Translator(context, functions, info).Math(math);
}

std::string TranslateCondition(const ASTNode* math, MathContext& context, const FunctionTable& functions,
                               TSBMLInformation& info) {
  if (!math) return "";
  return Translator(context, functions, info).Condition(math);
}

}  // namespace zymo
