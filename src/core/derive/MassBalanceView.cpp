#include "derive/MassBalanceView.h"

#include <algorithm>

namespace zymo {

std::vector<std::string> MassBalanceEquationLines(const TDerivedModel& model, bool expanded) {
  std::vector<std::string> lines = expanded ? model.ExpandedEquations : model.CompactEquations;
  for (const TAlgebraicRuleEquationData& rule : model.Changes.AlgebraicRules) {
    const std::string& name = model.VariableNames[static_cast<size_t>(rule.Variable)];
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
