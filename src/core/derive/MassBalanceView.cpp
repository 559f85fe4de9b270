/*
 * Turns a TDerivedModel into the lines of the equation view. DisplayedEquations starts one line
 * per left side and appends each displayed term, with its sign, coefficient, rate text and line
 * factor. MassBalanceEquationLines drops the trivial lines of variables bound by algebraic rules,
 * appends the algebraic and event sections, and removes the header. MassBalanceEquationText joins
 * the lines for saving.
 */
#include "derive/MassBalanceView.h"

#include <algorithm>

namespace zymo {

std::vector<std::string> DisplayedEquations(const TDerivedModel& model, bool expanded) {
  std::vector<std::string> lines;
  lines.reserve(model.EquationLeftSides.size());
  lines.push_back(model.EquationHeader);
  // Entry 0 of the left sides is replaced by the header, so lines and EquationLeftSides have the
  // same indices.
  for (size_t i = 1; i < model.EquationLeftSides.size(); ++i) lines.push_back(model.EquationLeftSides[i] + " =");
  std::vector<bool> hasTerms(lines.size(), false);
  for (const TDerivedModel::TDisplayedTerm& term : model.DisplayedTerms) {
    // Line indexes both lines and EquationFactors; Reaction indexes the rate lists.
    const size_t i = static_cast<size_t>(term.Line), n = static_cast<size_t>(term.Reaction);
    std::string& line = lines[i];
    line.append(" ").append(1, term.Sign).append(" ");
    if (!term.Coefficient.empty()) line.append(term.Coefficient).append(" * ");
    // An empty compact rate falls back to the expanded one.
    line.append(expanded || model.CompactRates[n].empty() ? model.ExpandedRates[n] : model.CompactRates[n]);
    if (!model.EquationFactors[i].empty()) line.append("*").append(model.EquationFactors[i]);
    hasTerms[i] = true;
  }
  for (size_t i = 1; i < lines.size(); ++i)
    if (!hasTerms[i]) lines[i] += " 0.0";
  return lines;
}

std::vector<std::string> MassBalanceEquationLines(const TDerivedModel& model, bool expanded) {
  std::vector<std::string> lines = DisplayedEquations(model, expanded);
  for (const TAlgebraicRuleEquationData& rule : model.Changes.AlgebraicRules) {
    const std::string& name = model.VariableNames[static_cast<size_t>(rule.Variable)];
    // Only an exact term-less line matches; a bound variable that still has terms keeps its line.
    const auto it = std::find(lines.begin(), lines.end(), "d[" + name + "]/dt = 0.0");
    if (it != lines.end()) lines.erase(it);
  }
  if (model.HasAlgebraicEquations())
    lines.insert(lines.end(), model.AlgebraicEquationLines.begin(), model.AlgebraicEquationLines.end());
  if (model.HasEvents()) lines.insert(lines.end(), model.EventLines.begin(), model.EventLines.end());
  if (!lines.empty()) lines.erase(lines.begin());  // the header line
  return lines;
}

std::string MassBalanceEquationText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace zymo
