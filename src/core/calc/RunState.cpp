/*
 * Implements the evaluation steps of a run record. These cover conversion between amounts and
 * concentrations by compartment size, the right-hand side through the compiled module or the
 * interpreter, settling of the algebraic equations, recording of the past for delays, and the
 * search for variables nothing reads. Evaluate and RecordHistory both read through ValuesRead.
 * That gives the state itself, its concentrations, or concentrations with the equations settled,
 * depending on `hasCompartments` and `rulesInRhs`. Each fault sets `faulted` and `faultClass` and
 * returns false, so callers can return the Fault call directly.
 */
#include "calc/RunState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "expr/IndexReferences.h"

namespace zymo {

int TriggerValue(double v) {
  // For example 3.0 gives 3 and -4.0 gives -4, while 2.5, NaN and 3e9 all give 0.
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int>(v);
}

bool TRunState::Fault(const EvalFailure& f) {
  faulted = true;
  // A syntax error is always reported as a conversion error, whatever class the evaluator gave.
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
  // Index 0 is the time and is never scaled; `sizes` is indexed by the compartment's own state
  // index.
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
      // An unchanged concentration gets its saved amount back bit for bit.
      if (values[ii] == concentrations[ii]) {
        values[ii] = amounts[ii];
        continue;
      }
      // Compartments are not scaled, so `amounts` holds their sizes.
      const double size = amounts[static_cast<size_t>(m.CompartmentIndex[ii])];
      if (size != 1) values[ii] *= size;
    }
}

const std::vector<double>* TRunState::ValuesRead(const std::vector<double>& state, std::vector<double>& scratch) {
  if (rulesInRhs) return RuleValues(state, scratch) ? &scratch : nullptr;
  if (!hasCompartments) return &state;
  // The sizes come from the state itself, meaning its compartment entries.
  ToConcentrations(state, scratch, state);
  return &scratch;
}

bool TRunState::Evaluate(const std::vector<double>& state, std::vector<double>& out) {
  ++evaluations;
  const std::vector<double>* values = ValuesRead(state, xEval);
  if (!values) return false;
  location = {};
  // The compiled module is tried first. A nonzero return (a math error) falls through to the
  // interpreter, which recomputes `out` and fills `location`.
  if (sde && !bypassCompiled) {
    cSde[0] = -1;
    dSde[0] = -1;
    if (sde(cSde, dSde, t.data(), out.data(), const_cast<double*>(values->data()), k.data()) == 0) return true;
  }
  const EvalFailure f = interp.Derivatives(*values, k, t, out, location);
  if (!f.Ok()) return Fault(f);
  return true;
}

bool TRunState::RecordHistory() {
  const std::vector<double>* values = ValuesRead(x, historyValues);
  if (!values) return false;
  history.Record(*values);
  return true;
}

std::optional<double> TRunState::RuleValueBeforeStart(uint32_t index, double time, const std::vector<double>& start) {
  // Guards re-entry: settling the equations may read a delay that calls back here, and the nested
  // call then takes the start's value.
  if (beforeStart) return std::nullopt;
  const auto& rules = m.Changes.AlgebraicRules;
  if (std::none_of(rules.begin(), rules.end(), [&](const auto& r) { return static_cast<uint32_t>(r.Variable) == index; }))
    return std::nullopt;
  beforeStart = true;
  std::vector<double> state = start, before;  // not rulesBefore: a run's own settling may be under way
  // Entry 0 is the time, so the equations are evaluated at the time asked for.
  state[0] = time;
  const bool ok = ApplyRulesUntilSettled(state, before);
  beforeStart = false;
  if (!ok || index >= state.size()) return std::nullopt;
  return state[index];
}

bool TRunState::EvaluateText(const std::string& text, const std::vector<double>& values, double& value) {
  const EvalFailure f = interp.Evaluate(text, values, k, t, value);
  if (!f.Ok()) return Fault(f);
  return true;
}

namespace {
// Equal values, an undefined value (NaN) equal to itself.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  // Counting NaN as equal lets a target set to NaN stop the settling passes instead of always
  // looking changed.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}
}  // namespace

bool TRunState::ApplyRulesUntilSettled(std::vector<double>& state) { return ApplyRulesUntilSettled(state, rulesBefore); }

bool TRunState::ApplyRulesUntilSettled(std::vector<double>& state, std::vector<double>& before) {
  // At most one pass per equation: with three equations each reading the next one's target, three
  // passes carry a change through. A pass that changes nothing ends the loop, and with no
  // equations the state is left as it is.
  for (size_t pass = 0; pass < m.Changes.AlgebraicRules.size(); ++pass) {
    before = state;
    if (!ApplyRulesTo(state)) return false;
    if (SameValues(state, before)) break;
  }
  return true;
}

bool TRunState::RuleValues(const std::vector<double>& state, std::vector<double>& out) {
  ToConcentrations(state, out, state);
  if (!ApplyRulesUntilSettled(out)) return false;
  // Equations that set compartment sizes change the concentrations they read, so the conversion is
  // redone with the settled sizes. This repeats until the sizes stop changing, with at most one
  // pass more than there are equations.
  for (size_t pass = 0; !ruleCompartments.empty() && pass <= m.Changes.AlgebraicRules.size(); ++pass) {
    ruleSizes = out;
    ToConcentrations(state, out, ruleSizes);
    // ToConcentrations copies the state's own compartment entries, which are the last step's, so
    // the sizes the equations gave are put back.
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
    const size_t target = static_cast<size_t>(rule.Variable);
    double value = 0;
    const EvalFailure f = interp.Evaluate(rule.IndexText, state, k, t, value);
    if (!f.Ok()) {
      // A value nothing reads (an observable such as a ratio of sums that
      // are 0 at the start) is undefined where its arithmetic fails; the run
      // goes on. Anything else stops the run, naming the equation's variable.
      if (f.Status != expr::EvalStatus::SyntaxError && target < unreadTargets.size() && unreadTargets[target]) {
        state[target] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      location.Equation = rule.Variable;
      return Fault(f);
    }
    // Each result goes through ZeroThreshold, as the state values do after a step.
    state[target] = ZeroThreshold(value);
  }
  return true;
}

std::vector<bool> UnreadVariables(const TDerivedModel& m) {
  const size_t n = m.MassBalanceEquations.size();
  // Every variable starts unread except index 0, the time; each reference found marks its variable
  // read.
  std::vector<bool> unread(n, true);
  if (n > 0) unread[0] = false;
  bool changed = false;
  auto reads = [&](const std::string& text) {
    const bool readable = expr::ForEachIndexReference(text, [&](char letter, size_t index) {
      if (letter == 'X' && index < n && unread[index]) unread[index] = false, changed = true;
    });
    // A text that cannot be parsed could read anything, so every variable counts as read.
    if (!readable) unread.assign(n, false);
  };
  // A term's texts count when something reads its value t[p].
  const std::vector<bool> unreadTerms = UnreadTerms(m);
  for (size_t p = 0; p < m.RateTerms.size(); ++p)
    if (!unreadTerms[p])
      for (const auto* texts : {&m.RateTerms, &m.SwitchConditions, &m.AlternativeTerms})
        if (p < texts->size()) reads((*texts)[p]);
  for (const auto* texts : {&m.MassBalanceEquations, &m.EquationFactors})
    for (const std::string& text : *texts) reads(text);
  for (const TEventData& d : m.Changes.Events)
    for (const std::string* text : d.IndexTexts()) reads(*text);
  const TChangeConditions& c = m.Changes;
  for (const auto& d : c.SineWaves) reads(d.Amplitude), reads(d.Cycle), reads(d.Offset), reads(d.Phase);
  for (const auto& d : c.SquareWaves) reads(d.Amplitude), reads(d.Cycle), reads(d.Offset), reads(d.Inverse);
  for (const auto& d : c.RampSignals) reads(d.Slope), reads(d.Offset);
  for (const auto& d : c.UniformNoises) reads(d.Base), reads(d.Bound);
  for (const auto& d : c.GaussianNoises) reads(d.Mean), reads(d.Variance);
  for (const TSwitchData& sw : m.Switches)
    if (static_cast<size_t>(sw.Switcher) < n) unread[static_cast<size_t>(sw.Switcher)] = false;
  // Compartments are read by every conversion between amounts and concentrations.
  for (size_t i = 0; i < n && i < m.CompartmentIndex.size(); ++i)
    if (m.CompartmentIndex[i] == -1) unread[i] = false;
  // An algebraic equation's reads count when its own target is read: a chain
  // of observables (a ratio, its inverse) is unread as a whole.
  // Each equation's reads are taken once, when its target is first known read.
  std::vector<bool> taken(m.Changes.AlgebraicRules.size(), false);
  // Repeats until a pass marks nothing new. For example, if an equation reads X[5] and a rule
  // targeting 5 reads X[6], the first pass takes that rule and marks 6 read. The next pass then
  // takes the rule targeting 6.
  for (changed = true; changed;) {
    changed = false;
    for (size_t r = 0; r < taken.size(); ++r) {
      const size_t target = static_cast<size_t>(m.Changes.AlgebraicRules[r].Variable);
      if (taken[r] || (target < n && unread[target])) continue;
      taken[r] = true;
      reads(m.Changes.AlgebraicRules[r].IndexText);
    }
  }
  return unread;
}

}  // namespace zymo
