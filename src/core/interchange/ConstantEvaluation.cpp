#include "interchange/ConstantEvaluation.h"

#include <algorithm>
#include <cctype>

#include "base/NumberFormat.h"
#include "base/Text.h"
#include "expr/CompiledExpression.h"
#include "expr/ExpressionTree.h"

namespace zymo {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces the whole word `from` (any letter case) by `to`; reports whether the
// text held the word `forbidden`.
std::string ReplaceWord(std::string_view text, std::string_view from, std::string_view to, std::string_view forbidden,
                        bool& sawForbidden) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsWordChar(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsWordChar(text[j])) ++j;
    const std::string_view word = text.substr(i, j - i);
    if (EqualsNoCase(word, forbidden)) sawForbidden = true;
    if (EqualsNoCase(word, from)) out += to;
    else out += word;
    i = j;
  }
  return out;
}

}  // namespace

std::string EvaluateConstant(std::string_view text, TRandom& random) {
  using namespace expr;
  // RANDOM is the uniform draw of the constant form; the language's own RANDU
  // is no token of it.
  bool randu = false;
  const std::string source = ReplaceWord(text, "RANDOM", "RANDU", "RANDU", randu) + "\r";
  if (randu) return kMarkerText;
  try {
    const ExpressionTree tree = ParseExpression(source, LexerMode::Evaluator);
    if (tree.lines.size() != 1) return kMarkerText;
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

std::string BalanceParentheses(std::string text) {
  for (;;) {
    const auto open = std::count(text.begin(), text.end(), '(');
    const auto close = std::count(text.begin(), text.end(), ')');
    if (open == close) return text;
    if (open > close) text += ")";
    else text.insert(0, "(");
  }
}

namespace {

std::string EvaluateOne(const std::string& text, TRandom& random) {
  const std::string upper = ToUpperAscii(text);
  if (upper.find("- (INF)") != std::string::npos) return "-INF";
  if (upper.find("(INF)") != std::string::npos) return "INF";
  if (upper.find("(NAN)") != std::string::npos) return "NAN";
  if (upper.find("TIME") != std::string::npos) return kMarkerText;
  return EvaluateConstant(text, random);
}

}  // namespace

std::string EvaluateImportedText(const std::string& text, TRandom& random) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == ':') parts.emplace_back();
    else parts.back() += c;
  }
  if (parts.size() == 1) return EvaluateOne(text, random);
  if (parts.size() > 3) return kMarkerText;
  for (std::string& p : parts) p = BalanceParentheses(p);
  if (EvaluateOne(parts[1], random) == "1") return EvaluateOne(parts[0], random);
  return parts.size() == 3 ? EvaluateOne(parts[2], random) : "0";
}

}  // namespace zymo
