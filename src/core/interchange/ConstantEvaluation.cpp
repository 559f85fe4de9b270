/*
 * Turns constant texts of imported mathematics into number texts, with kMarkerText standing for
 * every failure. EvaluateConstant rewrites the words of a text, parses it, refuses any named
 * reference and evaluates what is left against a one-entry variable table. EvaluateImportedText
 * splits the colon form of a piecewise into its parts, balances each part's parentheses and passes
 * each one to EvaluateOne. EvaluateOne recognizes INF, NAN and TIME texts before calling
 * EvaluateConstant.
 */
#include "interchange/ConstantEvaluation.h"

#include <algorithm>
#include <cctype>

#include "base/NumberFormat.h"
#include "base/Text.h"
#include "expr/CompiledExpression.h"
#include "expr/ExpressionTree.h"
#include "interchange/ImportText.h"

namespace zymo {

std::string EvaluateConstant(std::string_view text, TRandom& random) {
  using namespace expr;
  // RANDOM is the uniform draw of the constant form; the language's own RANDU
  // is no token of it.
  bool randu = false;
  // ReplaceWords copies numbers and operators unchanged and hands only words to the lambda, so
  // RANDOM becomes RANDU while a RANDU written in the text only sets the flag.
  const std::string source = ReplaceWords(text, [&](const std::string& word) -> std::string {
                               randu |= EqualsNoCase(word, "RANDU");
                               return EqualsNoCase(word, "RANDOM") ? "RANDU" : word;
                             }) +
                             "\r";
  // A text that names RANDU itself is refused, because RANDU is not a word of the constant form.
  if (randu) return kMarkerText;
  try {
    const ExpressionTree tree = ParseExpression(source, LexerMode::Evaluator);
    // An empty text, or one that parses to more than one line, gives the marker.
    if (tree.lines.size() != 1) return kMarkerText;
    // Any reference or name in the tree gives the marker, so only numbers, PI, draws, operators
    // and functions are ever evaluated.
    for (const Node& n : tree.nodes) {
      switch (n.kind) {
        case NodeKind::XRef:
        case NodeKind::KRef:
        case NodeKind::TRef:
        case NodeKind::Substrate:
        case NodeKind::Modifier:
        case NodeKind::Global:
        case NodeKind::Identifier: return kMarkerText;
        default: break;
      }
    }
    // The X table holds the single value 1.0.
    const double one[1] = {1.0};
    ValueTables tables;
    tables.X = one;
    tables.Random = &random;
    double value = 0;
    if (CompiledExpression::FromTree(tree).Evaluate(tables, value).Status != EvalStatus::Ok) return kMarkerText;
    return FormatGeneral(value);
  } catch (const SyntaxError&) {
    return kMarkerText;
  }
}

std::string OperatorWording(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    switch (c) {
      case '%': out += " mod "; break;
      case '&': out += " and "; break;
      case '|': out += " or "; break;
      case '!': out += " not "; break;
      case '?': out += " xor "; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<double> EvaluatedNumber(const std::string& text) {
  if (text == kMarkerText) return std::nullopt;
  return ParseFloat(text);
}

bool IsGivenNumber(double value) { return value > -1e300; }

// Only counts are compared, not the order of the parentheses: "((a)" becomes "((a))" and ")a(" is
// returned unchanged.
std::string BalanceParentheses(std::string text) {
  const auto open = std::count(text.begin(), text.end(), '(');
  const auto close = std::count(text.begin(), text.end(), ')');
  if (open > close) return text + std::string(static_cast<size_t>(open - close), ')');
  if (close > open) return std::string(static_cast<size_t>(close - open), '(') + text;
  return text;
}

namespace {

std::string EvaluateOne(const std::string& text, TRandom& random) {
  const std::string upper = ToUpperAscii(text);
  // This test must come before the "(INF)" test, because "- (INF)" contains "(INF)".
  if (upper.find("- (INF)") != std::string::npos) return "-INF";
  if (upper.find("(INF)") != std::string::npos) return "INF";
  if (upper.find("(NAN)") != std::string::npos) return "NAN";
  // Any text holding the letters TIME, including a longer word that contains them, gives the
  // marker.
  if (upper.find("TIME") != std::string::npos) return kMarkerText;
  return EvaluateConstant(text, random);
}

}  // namespace

std::string EvaluateImportedText(const std::string& text, TRandom& random) {
  // Each colon starts a new part, so "(5:1)" splits into "(5" and "1)", which balance to "(5)" and
  // "(1)".
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == ':') parts.emplace_back();
    else parts.back() += c;
  }
  if (parts.size() == 1) return EvaluateOne(text, random);
  if (parts.size() > 3) return kMarkerText;
  for (std::string& p : parts) p = BalanceParentheses(p);
  // Only a condition that evaluates to exactly "1" selects the first part; any other result, the
  // marker included, selects the third part, or "0" when there are only two parts.
  if (EvaluateOne(parts[1], random) == "1") return EvaluateOne(parts[0], random);
  return parts.size() == 3 ? EvaluateOne(parts[2], random) : "0";
}

}  // namespace zymo
