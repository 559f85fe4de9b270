#include "calc/RunState.h"

#include <cmath>

namespace zymo {

int TriggerValue(double v) {
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int>(v);
}

bool TRunState::Fault(const EvalFailure& f) {
  faulted = true;
  faultClass = f.Status == expr::EvalStatus::SyntaxError ? ErrorClass::Conversion : f.Class;
  return false;
}

bool TRunState::Fault(ErrorClass c) {
  faulted = true;
  faultClass = c;
  return false;
}

void TRunState::ToConcentrations(const std::vector<double>& from, std::vector<double>& to,
                                 const std::vector<double>& sizes) {
  to = from;
  if (!hasCompartments) return;
  for (int i = 1; i < N; ++i)
    if (Scaled(i)) {
      const double size = sizes[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(i)])];
      if (size != 1) to[static_cast<size_t>(i)] = from[static_cast<size_t>(i)] / size;
    }
}

void TRunState::ToAmounts(std::vector<double>& values, const std::vector<double>& sizes) {
  if (!hasCompartments) return;
  for (int i = 1; i < N; ++i)
    if (Scaled(i)) {
      const double size = sizes[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(i)])];
      if (size != 1) values[static_cast<size_t>(i)] *= size;
    }
}

void TRunState::ToAmountsKeeping(std::vector<double>& values, const std::vector<double>& amounts,
                                 const std::vector<double>& concentrations) {
  if (!hasCompartments) return;
  for (int i = 1; i < N; ++i)
    if (Scaled(i)) {
      const size_t ii = static_cast<size_t>(i);
      if (values[ii] == concentrations[ii]) {
        values[ii] = amounts[ii];
        continue;
      }
      const double size = amounts[static_cast<size_t>(m.CompartmentIndex[ii])];
      if (size != 1) values[ii] *= size;
    }
}

bool TRunState::Evaluate(const std::vector<double>& state, std::vector<double>& out) {
  ++evaluations;
  const std::vector<double>* values = &state;
  if (rulesInRhs) {
    if (!RuleValues(state, xEval)) return false;
    values = &xEval;
  } else if (hasCompartments) {
    ToConcentrations(state, xEval, state);
    values = &xEval;
  }
  location = {};
  if (sde && !bypassCompiled) {
    cSde[0] = -1;
    dSde[0] = -1;
    if (sde(cSde, dSde, t.data(), out.data(), const_cast<double*>(values->data()), k.data()) == 0) return true;
  }
  const EvalFailure f = interp.Derivatives(*values, k, t, out, location);
  if (!f.Ok()) return Fault(f);
  return true;
}

bool TRunState::EvaluateText(const std::string& text, const std::vector<double>& values, double& value) {
  const EvalFailure f = interp.Evaluate(text, values, k, t, value);
  if (!f.Ok()) return Fault(f);
  return true;
}

bool TRunState::ApplyRulesUntilSettled(std::vector<double>& state) {
  for (size_t pass = 0; pass < m.Changes.AlgebraicRules.size(); ++pass) {
    rulesBefore = state;
    if (!ApplyRulesTo(state)) return false;
    if (state == rulesBefore) break;
  }
  return true;
}

bool TRunState::RuleValues(const std::vector<double>& state, std::vector<double>& out) {
  ToConcentrations(state, out, state);
  if (!ApplyRulesUntilSettled(out)) return false;
  for (size_t pass = 0; !ruleCompartments.empty() && pass <= m.Changes.AlgebraicRules.size(); ++pass) {
    ruleSizes = out;
    ToConcentrations(state, out, ruleSizes);
    for (int c : ruleCompartments) out[static_cast<size_t>(c)] = ruleSizes[static_cast<size_t>(c)];
    if (!ApplyRulesUntilSettled(out)) return false;
    bool settled = true;
    for (int c : ruleCompartments) settled = settled && out[static_cast<size_t>(c)] == ruleSizes[static_cast<size_t>(c)];
    if (settled) break;
  }
  return true;
}

bool TRunState::ApplyRulesTo(std::vector<double>& state) {
  for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
    double value = 0;
    if (!EvaluateText(rule.IndexText, state, value)) return false;
    state[static_cast<size_t>(rule.Variable)] = ZeroThreshold(value);
  }
  return true;
}

}  // namespace zymo
