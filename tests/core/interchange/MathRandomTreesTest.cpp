// Random MathML trees over every operator the import reads, evaluated by an
// independent evaluator written here (plain doubles over libsbml's tree)
// against the import text evaluated by the expression language; and the import
// text exported as MathML again, read back by libsbml and evaluated here.
#include <gtest/gtest.h>
#include <sbml/math/ASTNode.h>
#include <sbml/math/MathML.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "interchange/ConstantEvaluation.h"
#include "interchange/MathMLExport.h"
#include "interchange/SbmlMath.h"

namespace zymo {
namespace {

LIBSBML_CPP_NAMESPACE_USE

using Node = std::unique_ptr<ASTNode>;
using Bindings = std::map<std::string, double>;

const char* const kNames[] = {"a", "b", "c"};

// Variable values that give ties, signs and magnitudes alike.
const double kValues[] = {-3, -2, -1.5, -1, -0.5, 0, 0.25, 0.5, 1, 1.5, 2, 3, 7};

// Builds typed random trees: numbers from numbers, truth values from
// comparisons and logic, so that every tree means the same in SBML and in the
// expression language (which reads truth as 1 and 0).
class TreeGenerator {
 public:
  explicit TreeGenerator(uint32_t seed) : rng_(seed) {}

  Node Root() {
    // A piecewise only at the root: the language's colon form has one level.
    if (Chance(0.1)) {
      Node n = Make(AST_FUNCTION_PIECEWISE);
      n->addChild(Number(3).release());
      n->addChild(Truth(3).release());
      if (Chance(0.7)) n->addChild(Number(3).release());
      return n;
    }
    return Number(5);
  }

  Node Number(int depth) {
    if (depth <= 0 || Chance(0.2)) return Leaf();
    const int pick = Below(46);
    const int d = depth - 1;
    switch (pick) {
      case 0: return Nary(AST_PLUS, Below(4), d);
      case 1: return Nary(AST_MINUS, 2, d);
      case 2: return Nary(AST_MINUS, 1, d);
      case 3: return Nary(AST_TIMES, Below(4), d);
      case 4: return Nary(AST_DIVIDE, 2, d);
      case 5: {
        Node n = Make(AST_POWER);
        n->addChild(Number(d).release());
        n->addChild(Int(Below(5) - 1).release());
        return n;
      }
      case 6: {
        Node n = Make(AST_FUNCTION_ROOT);
        if (Chance(0.7)) {
          Node deg = Int(2 + Below(3));
          n->addChild(deg.release());
        }
        n->addChild(Number(d).release());
        return n;
      }
      case 7: {
        Node n = Make(AST_FUNCTION_LOG);
        if (Chance(0.5)) n->addChild(Int(Chance(0.5) ? 10 : 2 + Below(5)).release());
        n->addChild(Number(d).release());
        return n;
      }
      case 8: {
        Node n = Make(AST_FUNCTION_FACTORIAL);
        n->addChild(Int(Below(7)).release());
        return n;
      }
      case 9: return Nary(AST_FUNCTION_QUOTIENT, 2, d);
      case 10: return Nary(AST_FUNCTION_REM, 2, d);
      case 11: return Nary(AST_FUNCTION_MAX, 1 + Below(3), d);
      case 12: return Nary(AST_FUNCTION_MIN, 1 + Below(3), d);
      case 13: return UserCall(d);
      case 44:
      case 45: {
        // A piecewise inside the mathematics: one to three pieces, with or without an otherwise.
        Node n = Make(AST_FUNCTION_PIECEWISE);
        const int pieces = 1 + Below(3);
        for (int i = 0; i < pieces; ++i) {
          n->addChild(Number(d).release());
          n->addChild(Truth(d).release());
        }
        if (Chance(0.6)) n->addChild(Number(d).release());
        return n;
      }
      case 14: {
        // A truth value used as a number (1 or 0) inside arithmetic.
        Node n = Make(AST_TIMES);
        n->addChild(Truth(d).release());
        n->addChild(Number(d).release());
        return n;
      }
      default: {
        static const ASTNodeType_t unary[] = {
            AST_FUNCTION_ABS,     AST_FUNCTION_EXP,     AST_FUNCTION_LN,      AST_FUNCTION_CEILING,
            AST_FUNCTION_FLOOR,   AST_FUNCTION_SIN,     AST_FUNCTION_COS,     AST_FUNCTION_TAN,
            AST_FUNCTION_ARCSIN,  AST_FUNCTION_ARCCOS,  AST_FUNCTION_ARCTAN,  AST_FUNCTION_SINH,
            AST_FUNCTION_COSH,    AST_FUNCTION_TANH,    AST_FUNCTION_ARCSINH, AST_FUNCTION_ARCTANH,
            AST_FUNCTION_SEC,     AST_FUNCTION_CSC,     AST_FUNCTION_COT,     AST_FUNCTION_SECH,
            AST_FUNCTION_CSCH,    AST_FUNCTION_COTH,    AST_FUNCTION_ARCCOSH, AST_FUNCTION_ARCSEC,
            AST_FUNCTION_ARCCSC,  AST_FUNCTION_ARCCOT,  AST_FUNCTION_ARCCOTH, AST_FUNCTION_ARCSECH,
            AST_FUNCTION_ARCCSCH,
        };
        return Nary(unary[pick - 15], 1, d);
      }
    }
  }

  Node Truth(int depth) {
    const int d = depth - 1;
    if (depth <= 0 || Chance(0.15)) return Make(Chance(0.5) ? AST_CONSTANT_TRUE : AST_CONSTANT_FALSE);
    static const ASTNodeType_t relational[] = {AST_RELATIONAL_EQ, AST_RELATIONAL_NEQ, AST_RELATIONAL_LT,
                                               AST_RELATIONAL_GT, AST_RELATIONAL_LEQ, AST_RELATIONAL_GEQ};
    const int pick = Below(11);
    if (pick < 6) {
      Node n = Make(relational[pick]);
      const int count = pick >= 2 && Chance(0.2) ? 3 : 2;  // a < b < c
      for (int i = 0; i < count; ++i) n->addChild(Number(d).release());
      return n;
    }
    if (pick == 6) {
      Node n = Make(AST_LOGICAL_NOT);
      n->addChild(Truth(d).release());
      return n;
    }
    static const ASTNodeType_t logical[] = {AST_LOGICAL_AND, AST_LOGICAL_OR, AST_LOGICAL_XOR, AST_LOGICAL_IMPLIES};
    Node n = Make(logical[pick - 7]);
    const int count = pick == 10 ? 2 : 1 + Below(3);
    for (int i = 0; i < count; ++i) n->addChild(Truth(d).release());
    return n;
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  static Node Make(ASTNodeType_t type) { return std::make_unique<ASTNode>(type); }

  Node Int(long v) {
    Node n = Make(AST_INTEGER);
    n->setValue(v);
    return n;
  }

  Node Leaf() {
    switch (Below(6)) {
      case 0:
      case 1: {
        Node n = Make(AST_NAME);
        n->setName(kNames[Below(3)]);
        return n;
      }
      case 2: return Int(Below(9) - 2);
      case 3: {
        Node n = Make(AST_REAL);
        n->setValue(kValues[Below(13)] * 0.37);
        return n;
      }
      case 4: return Make(Chance(0.5) ? AST_CONSTANT_PI : AST_CONSTANT_E);
      default: {
        Node n = Make(AST_REAL_E);
        n->setValue(1.0 + Below(9) * 0.25, Below(5) - 2);
        return n;
      }
    }
  }

  Node Nary(ASTNodeType_t type, int count, int depth) {
    Node n = Make(type);
    for (int i = 0; i < count; ++i) n->addChild(Number(depth).release());
    return n;
  }

  // f(x, y) = x*y - y and g(x) = x^2 + x, called with random arguments.
  Node UserCall(int depth) {
    const bool f = Chance(0.5);
    Node n = Make(AST_FUNCTION);
    n->setName(f ? "f" : "g");
    for (int i = 0; i < (f ? 2 : 1); ++i) n->addChild(Number(depth).release());
    return n;
  }

  std::mt19937 rng_;
};

// The independent evaluator: SBML's meaning over doubles. No value when the
// tree leaves the real numbers, or when a comparison or a step function decides
// within rounding of its edge (where a 15-digit evaluation may rightly differ).
class Reference {
 public:
  Reference(const Bindings& values, const FunctionTable& functions) : values_(values), functions_(functions) {}

  std::optional<double> Value(const ASTNode* n) {
    ok_ = true;
    root_ = n;
    const double v = Eval(n);
    if (!ok_ || !std::isfinite(v) || std::fabs(v) > 1e12) return std::nullopt;
    return v;
  }
  double Scale() const { return scale_; }

 private:
  double Fail() {
    ok_ = false;
    return 0;
  }

  // Intermediate values may be large (a rewritten tanh computes exp(250));
  // the scale they reach widens the tolerance of the tree's comparison.
  double Check(double v) {
    // Beyond 1E150 a square overflows, below 1E-150 it underflows: faults of
    // the language that say nothing of the translation.
    if (!std::isfinite(v) || std::fabs(v) > 1e150 || (v != 0 && std::fabs(v) < 1e-150)) return Fail();
    if (std::fabs(v) > scale_) scale_ = std::fabs(v);
    return v;
  }

  // Whether x lies within rounding of the edge e without being on it exactly.
  bool NearEdge(double x, double e) const {
    const double tol = 1e-9 * std::max({1.0, std::fabs(x), std::fabs(e)});
    return std::fabs(x - e) <= tol;
  }

  double Compare(ASTNodeType_t t, double x, double y) {
    if (NearEdge(x, y) && x != y) Fail();
    switch (t) {
      case AST_RELATIONAL_EQ: return x == y;
      case AST_RELATIONAL_NEQ: return x != y;
      case AST_RELATIONAL_LT: return x < y;
      case AST_RELATIONAL_GT: return x > y;
      case AST_RELATIONAL_LEQ: return x <= y;
      default: return x >= y;
    }
  }

  double Integral(double x, double (*f)(double)) {
    if (NearEdge(x, std::round(x))) return Fail();
    return f(x);
  }

  double Periodic(double x, double (*f)(double)) { return std::fabs(x) > 1e4 ? Fail() : f(x); }

  double Eval(const ASTNode* n) { return ok_ ? Check(EvalNode(n)) : 0; }

  static bool IsLeaf(const ASTNode* n) { return n->getNumChildren() == 0; }

  static bool HasPiecewiseBelow(const ASTNode* n) {
    for (unsigned i = 0; i < n->getNumChildren(); ++i)
      if (n->getChild(i)->getType() == AST_FUNCTION_PIECEWISE || HasPiecewiseBelow(n->getChild(i))) return true;
    return false;
  }

  // A step function (floor, ceil) at or near an integer: computed values at
  // an edge may fall either side in the last bit; only a number as written is exact.
  double Step(const ASTNode* child, double (*f)(double)) {
    const double x = Eval(child);
    if (NearEdge(x, std::round(x)) && !(x == std::round(x) && IsLeaf(child))) return Fail();
    return f(x);
  }

  double EvalNode(const ASTNode* n) {
    const unsigned c = n->getNumChildren();
    auto arg = [&](unsigned i) { return Eval(n->getChild(i)); };
    switch (n->getType()) {
      case AST_INTEGER: return static_cast<double>(n->getInteger());
      case AST_REAL:
      case AST_REAL_E: return n->getReal();
      case AST_NAME: {
        if (!frames_.empty()) {
          const auto bound = frames_.back().find(n->getName());
          if (bound != frames_.back().end()) return bound->second;
        }
        return values_.at(n->getName());
      }
      // The import writes pi and e with the 15 digits of every computed value.
      case AST_CONSTANT_PI: return 3.14159265358979;
      case AST_CONSTANT_E: return 2.71828182845905;
      case AST_CONSTANT_TRUE: return 1;
      case AST_CONSTANT_FALSE: return 0;
      case AST_PLUS: {
        double s = 0;
        for (unsigned i = 0; i < c; ++i) s = Check(s + arg(i));
        return s;
      }
      case AST_TIMES: {
        double p = 1;
        for (unsigned i = 0; i < c; ++i) p = Check(p * arg(i));
        return p;
      }
      case AST_MINUS: return c == 1 ? -arg(0) : Check(arg(0) - arg(1));
      case AST_DIVIDE: {
        const double x = arg(0), y = arg(1);
        if (std::fabs(y) < 1e-9) return Fail();
        return Check(x / y);
      }
      case AST_POWER:
      case AST_FUNCTION_POWER: {
        const double x = arg(0), y = arg(1);
        if (x == 0 && y < 0) return Fail();
        return Check(std::pow(x, y));
      }
      case AST_FUNCTION_ROOT: {
        const double degree = c == 2 ? arg(0) : 2;
        const double x = arg(c - 1);
        if (x < 0 || (x > 0 && x < 1e-6)) return Fail();  // below 1E-6 a root magnifies rounding
        return Check(std::pow(x, 1 / degree));
      }
      case AST_FUNCTION_LOG: {
        const double base = c == 2 ? arg(0) : 10;
        const double x = arg(c - 1);
        if (!(x > 1e-9)) return Fail();
        return Check(std::log(x) / std::log(base));
      }
      case AST_FUNCTION_LN: {
        const double x = arg(0);
        if (!(x > 1e-9)) return Fail();
        return Check(std::log(x));
      }
      case AST_FUNCTION_FACTORIAL: return std::tgamma(arg(0) + 1);
      case AST_FUNCTION_ABS: return std::fabs(arg(0));
      case AST_FUNCTION_EXP: return Check(std::exp(arg(0)));
      case AST_FUNCTION_CEILING: return Step(n->getChild(0), [](double v) { return std::ceil(v); });
      case AST_FUNCTION_FLOOR: return Step(n->getChild(0), [](double v) { return std::floor(v); });
      // Periodic functions of large arguments magnify the argument's rounding.
      case AST_FUNCTION_SIN: return Periodic(arg(0), [](double v) { return std::sin(v); });
      case AST_FUNCTION_COS: return Periodic(arg(0), [](double v) { return std::cos(v); });
      case AST_FUNCTION_TAN: {
        const double x = arg(0);
        if (std::fabs(std::cos(x)) < 1e-6 || std::fabs(x) > 1e4) return Fail();
        return Check(std::tan(x));
      }
      case AST_FUNCTION_ARCSIN:
      case AST_FUNCTION_ARCCOS: {
        const double x = arg(0);
        if (!(std::fabs(x) < 1 - 1e-9)) return Fail();
        return n->getType() == AST_FUNCTION_ARCSIN ? std::asin(x) : std::acos(x);
      }
      case AST_FUNCTION_ARCTAN: return std::atan(arg(0));
      case AST_FUNCTION_SINH: return Check(std::sinh(arg(0)));
      case AST_FUNCTION_COSH: return Check(std::cosh(arg(0)));
      case AST_FUNCTION_TANH: {
        const double x = arg(0);
        if (std::fabs(x) > 300) return Fail();  // exp(x) overflows in the rewritten form
        return std::tanh(x);
      }
      case AST_FUNCTION_ARCSINH: return std::asinh(arg(0));
      case AST_FUNCTION_ARCTANH: {
        const double x = arg(0);
        if (!(std::fabs(x) < 1 - 1e-9)) return Fail();
        return std::atanh(x);
      }
      case AST_FUNCTION_SEC:
      case AST_FUNCTION_CSC:
      case AST_FUNCTION_COT: {
        const double x = arg(0), sin = std::sin(x), cos = std::cos(x);
        const double below = n->getType() == AST_FUNCTION_SEC ? cos : sin;
        if (std::fabs(below) < 1e-6) return Fail();
        return Check(n->getType() == AST_FUNCTION_COT ? cos / sin : 1 / below);
      }
      case AST_FUNCTION_SECH:
      case AST_FUNCTION_CSCH:
      case AST_FUNCTION_COTH: {
        const double x = arg(0);
        if (std::fabs(x) > 300 || (n->getType() != AST_FUNCTION_SECH && std::fabs(x) < 1e-6)) return Fail();
        if (n->getType() == AST_FUNCTION_SECH) return 1 / std::cosh(x);
        return Check(n->getType() == AST_FUNCTION_CSCH ? 1 / std::sinh(x) : 1 / std::tanh(x));
      }
      case AST_FUNCTION_ARCCOSH: {
        const double x = arg(0);
        if (!(x > 1 + 1e-6)) return Fail();
        return std::acosh(x);
      }
      case AST_FUNCTION_ARCSEC:
      case AST_FUNCTION_ARCCSC: {
        const double x = arg(0);
        if (!(std::fabs(x) > 1 + 1e-6)) return Fail();
        return n->getType() == AST_FUNCTION_ARCSEC ? std::acos(1 / x) : std::asin(1 / x);
      }
      case AST_FUNCTION_ARCCOT: {
        const double x = arg(0);
        if (std::fabs(x) < 1e-6) return Fail();
        return std::atan(1 / x);
      }
      case AST_FUNCTION_ARCCOTH: {
        const double x = arg(0);
        if (!(std::fabs(x) > 1 + 1e-6)) return Fail();
        return std::atanh(1 / x);
      }
      case AST_FUNCTION_ARCSECH: {
        const double x = arg(0);
        if (!(x > 1e-6 && x < 1 - 1e-6)) return Fail();
        return std::acosh(1 / x);
      }
      case AST_FUNCTION_ARCCSCH: {
        const double x = arg(0);
        if (std::fabs(x) < 1e-6) return Fail();
        return std::asinh(1 / x);
      }
      case AST_FUNCTION_QUOTIENT: {
        const double x = arg(0), y = arg(1);
        if (std::fabs(y) < 1e-9) return Fail();
        return Integral(Check(x / y), [](double v) { return std::floor(v); });
      }
      case AST_FUNCTION_REM: {
        const double x = arg(0), y = arg(1);
        if (std::fabs(y) < 1e-9) return Fail();
        // A quotient at an integer (exactly, too) leaves a remainder of about
        // 0 or about y, decided by rounding (4 rem 0.2): only integers are exact.
        const double q = Check(x / y);
        if (NearEdge(q, std::round(q)) && !(x == std::round(x) && y == std::round(y))) return Fail();
        return Check(std::fmod(x, y));
      }
      case AST_FUNCTION_MAX:
      case AST_FUNCTION_MIN: {
        double m = arg(0);
        for (unsigned i = 1; i < c; ++i)
          m = n->getType() == AST_FUNCTION_MAX ? std::max(m, arg(i)) : std::min(m, arg(i));
        return m;
      }
      case AST_RELATIONAL_EQ:
      case AST_RELATIONAL_NEQ:
      case AST_RELATIONAL_LT:
      case AST_RELATIONAL_GT:
      case AST_RELATIONAL_LEQ:
      case AST_RELATIONAL_GEQ: {
        bool all = true;
        for (unsigned i = 0; i + 1 < c; ++i) {
          const double x = arg(i), y = arg(i + 1);
          if (x == y && !(IsLeaf(n->getChild(i)) && IsLeaf(n->getChild(i + 1)))) Fail();
          all = Compare(n->getType(), x, y) && all;
        }
        return all;
      }
      case AST_LOGICAL_NOT: return arg(0) == 0;
      case AST_LOGICAL_AND: {
        bool all = true;
        for (unsigned i = 0; i < c; ++i) all = (arg(i) != 0) && all;
        return all;
      }
      case AST_LOGICAL_OR: {
        bool any = false;
        for (unsigned i = 0; i < c; ++i) any = (arg(i) != 0) || any;
        return any;
      }
      case AST_LOGICAL_XOR: {
        bool odd = false;
        for (unsigned i = 0; i < c; ++i) odd = odd != (arg(i) != 0);
        return odd;
      }
      case AST_LOGICAL_IMPLIES: {
        const double premise = arg(0), conclusion = arg(1);  // both, as the language evaluates them
        return premise == 0 || conclusion != 0;
      }
      case AST_FUNCTION_PIECEWISE: {
        // At the root (the colon form) every operand is evaluated, as the
        // language does there, so that a fault in a branch not taken skips
        // the tree on both sides; inside, only the pieces up to the one taken.
        if (n == root_ && (c == 2 || c == 3) && !HasPiecewiseBelow(n)) {
          const double value = arg(0), condition = arg(1), otherwise = c == 3 ? arg(2) : 0;
          return condition != 0 ? value : otherwise;
        }
        for (unsigned i = 0; i + 1 < c; i += 2)
          if (arg(i + 1) != 0) return arg(i);
        return c % 2 == 1 ? arg(c - 1) : 0;
      }
      case AST_FUNCTION: {
        const SbmlFunction& f = functions_.at(n->getName());
        std::map<std::string, double> frame;
        for (unsigned i = 0; i < c; ++i) frame[f.Parameters[i]] = arg(i);
        frames_.push_back(frame);
        const double v = Eval(f.Body);
        frames_.pop_back();
        return Check(v);
      }
      default: ADD_FAILURE() << "no reference for " << n->getType(); return Fail();
    }
  }

  const Bindings& values_;
  const FunctionTable& functions_;
  std::vector<std::map<std::string, double>> frames_;
  bool ok_ = true;
  double scale_ = 1;
  const ASTNode* root_ = nullptr;
};

// Names become their values (with the sign in parentheses), so that the
// language evaluates the text as a constant.
class ValueContext : public MathContext {
 public:
  explicit ValueContext(const Bindings& values) : values_(values) { Name = "R1"; }
  std::string MapIdentifier(const std::string& id) override {
    const auto v = values_.find(id);
    return v == values_.end() ? id : "(" + ShortestNumberText(v->second) + ")";
  }

 private:
  const Bindings& values_;
};

Node ParseMathML(const std::string& body) {
  const std::string xml = std::string("<math xmlns=\"") + kMathMLNamespace + "\">" + body + "</math>";
  return Node(readMathMLFromString(xml.c_str()));
}

struct Functions {
  Node fLambda = ParseMathML(
      "<lambda><bvar><ci>x</ci></bvar><bvar><ci>y</ci></bvar><apply><minus/><apply><times/><ci>x</ci><ci>y</ci>"
      "</apply><ci>y</ci></apply></lambda>");
  Node gLambda = ParseMathML(
      "<lambda><bvar><ci>x</ci></bvar><apply><plus/><apply><power/><ci>x</ci><cn>2</cn></apply><ci>x</ci>"
      "</apply></lambda>");
  FunctionTable table{{"f", ReadFunctionDefinition(fLambda.get())}, {"g", ReadFunctionDefinition(gLambda.get())}};
};

bool Close(double ours, double reference, double scale) {
  return std::fabs(ours - reference) <= 1e-9 * std::max({1.0, std::fabs(reference), scale});
}

TEST(MathRandomTrees, ImportTextAndExportedMathMLMeanWhatTheTreeMeans) {
  Functions functions;
  ASSERT_TRUE(functions.fLambda && functions.gLambda);
  TreeGenerator generator(20261214);
  std::mt19937 pick(7);
  const int kTrees = 100000;
  int compared = 0, exported = 0, failures = 0;
  for (int i = 0; i < kTrees && failures < 10; ++i) {
    const Node tree = generator.Root();
    Bindings values;
    for (const char* name : kNames) values[name] = kValues[pick() % 13];
    Reference reference(values, functions.table);
    const std::optional<double> expected = reference.Value(tree.get());

    // The import text, names replaced by their values, evaluated by the language.
    ValueContext context(values);
    TSBMLInformation info;
    std::string text;
    try {
      text = TranslateMath(tree.get(), context, functions.table, info);
    } catch (const SbmlImportError& e) {
      ADD_FAILURE() << "refused: " << e.what() << " " << writeMathMLToStdString(tree.get());
      ++failures;
      continue;
    }
    if (!expected) continue;
    TRandom random(1);
    const auto ours = EvaluatedNumber(EvaluateImportedText(OperatorWording(text), random));
    ++compared;
    if (!ours || !Close(*ours, *expected, reference.Scale())) {
      ADD_FAILURE() << "tree " << i << ": " << writeMathMLToStdString(tree.get()) << "\ntext " << text << "\nreference "
                    << FormatGeneral(*expected) << ", language " << (ours ? FormatGeneral(*ours) : "no number");
      ++failures;
      continue;
    }

    // The export: the import text with its names, as MathML, read back.
    if (tree->getType() == AST_FUNCTION_PIECEWISE) continue;  // the export form has no colon form
    MathContext named;
    named.Name = "R1";
    const std::string namedText = OperatorWording(TranslateMath(tree.get(), named, functions.table, info));
    std::string markup;
    try {
      markup = EquationToMathML(namedText);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "export refused " << namedText << ": " << e.what();
      ++failures;
      continue;
    }
    const Node back = ParseMathML(markup);
    if (!back) {
      ADD_FAILURE() << "libsbml cannot read the export of " << namedText << ": " << markup;
      ++failures;
      continue;
    }
    Reference again(values, functions.table);
    // The export writes pi and e with 15 digits: a step function or a
    // comparison may then sit at its edge, and the tree is not compared.
    const auto roundTrip = again.Value(back.get());
    if (!roundTrip) continue;
    ++exported;
    if (!Close(*roundTrip, *expected, std::max(reference.Scale(), again.Scale()))) {
      ADD_FAILURE() << "export of " << namedText << " = " << markup << "\nmeans " << FormatGeneral(*roundTrip)
                    << " instead of " << FormatGeneral(*expected);
      ++failures;
    }
  }
  // Most trees stay within the real numbers and away from edges.
  EXPECT_GT(compared, kTrees / 3);
  EXPECT_GT(exported, kTrees / 4);
}

}  // namespace
}  // namespace zymo
