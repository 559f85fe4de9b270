// Derive of a mass-action step: the rate k * [S1]^c1 * ... and its terms.
#include <algorithm>

#include "derive/DeriveImpl.h"
#include "derive/Messages.h"
#include "model/ConfigurationDataset.h"

namespace zymo::derive {
namespace {

// Shortcut checks of one side: a shortcut and its target both on it, or the
// same shortcut name twice.
void CheckShortcuts(DeriveState& s, const std::vector<SymbolKey>& side, const std::vector<TReactant*>& symbols,
                    const std::string& step, const char* name) {
  // The first pass fails when a shortcut's target key is on the same side; the equations built so
  // far are cleared first.
  for (TReactant* r : symbols) {
    if (!r || !AsShortcut(r)) continue;
    TReactant* target = TargetOf(s, r);
    if (target && std::find(side.begin(), side.end(), target->Key) != side.end()) {
      s.Model.MassBalanceEquations.clear();
      Fail(MsgShortcutAndTarget(step, name));
    }
  }
  for (TReactant* r : symbols) {
    if (!r || !AsShortcut(r)) continue;
    // r counts itself, so more than one means the shortcut name appears again on this side.
    const auto same = std::count_if(symbols.begin(), symbols.end(),
                                    [&](const TReactant* o) { return o && o->SymbolName == r->SymbolName; });
    if (same > 1) Fail(MsgSameShortcuts(step, name));
  }
}

// Null symbols stay in place, so positions match the keys; CheckShortcuts skips them.
std::vector<TReactant*> SymbolsOf(DeriveState& s, const std::vector<SymbolKey>& side) {
  std::vector<TReactant*> symbols;
  symbols.reserve(side.size());
  for (SymbolKey key : side) symbols.push_back(SymbolOf(s, key));
  return symbols;
}

// Stands in when the step has no local parameters; StoreParameter decides whether that is an
// accepted rate constant.
const TKineticVariable kNoRateConstant{"", "", false};

}  // namespace

void DeriveMassAction(DeriveState& s, TMassAction& step, int n) {
  const std::string& name = step.SymbolName;
  if (step.Substrates.empty()) Fail(MsgConnectionError(name));
  std::vector<TReactant*> substrates = SymbolsOf(s, step.Substrates);
  const std::vector<TReactant*> products = SymbolsOf(s, step.Products);
  CheckShortcuts(s, step.Substrates, substrates, name, "substrate");
  CheckShortcuts(s, step.Products, products, name, "product");

  // The counter is advanced before use, so this step's rate constant is k[p], one index per
  // mass-action step.
  const int p = ++s.Counter;
  const TKineticVariable& rate = step.LocalParameters.empty() ? kNoRateConstant : step.LocalParameters.front();
  if (!StoreParameter(s.Model, p, rate, name)) Fail(MsgRateConstant(name));

  // Substrates in name order (exchange sort, as users see names ordered).
  SortByName(substrates);
  // The step's own substrate keys are rewritten in the sorted order.
  step.Substrates.clear();
  for (TReactant* r : substrates) step.Substrates.push_back(r->Key);

  std::string display = name;
  std::string index = "(k[" + std::to_string(p) + "]";
  // Without powers the C text is the index text without blanks (the
  // translator's output); a power's text goes through the translator.
  std::string c = index;
  bool powers = false;
  // Example: p 3, A (ID 2, coefficient 1) and B (ID 5, coefficient 2) give the display "R * [A] *
  // [B]^2" and the index "(k[3] * X[2] * X[5]^2)", which is translated because of the power.
  // Without powers the C text would be "(k[3]*X[2])".
  for (TReactant* r : substrates) {
    TReactant* target = TargetOf(s, r);
    const std::string coefficient = CheckedCoefficient(*r);
    const bool power = !ReadsAsOne(coefficient);
    powers = powers || power;
    display.append(" * [").append(target->SymbolName).append("]");
    const std::string x = "X[" + std::to_string(target->SymbolID) + "]";
    index.append(" * ").append(x);
    if (power) {
      display.append("^").append(coefficient);
      index.append("^").append(coefficient);
    }
    c.append("*").append(x);
  }
  index += ")";
  c = powers ? TranslateOrFail(index, name) : c + ")";

  TDerivedModel& m = s.Model;
  m.RateTerms.push_back(index);
  m.RateTermsC.push_back(c);
  m.SwitchConditions.push_back("1");
  m.SwitchConditionsC.push_back("1");
  m.AlternativeTerms.push_back("0");
  m.AlternativeTermsC.push_back("0");

  for (TReactant* product : products) {
    TReactant* target = TargetOf(s, product);
    if (target->ReactantType == "Pool") continue;
    // The same display serves as both expanded and compact text, so a mass-action step looks the
    // same in both views.
    AddTerm(m, target->SymbolID, '+', CheckedCoefficient(*product), display, display, n,
            target->ConversionFactor);
  }
  AddSubstrateLosses(s, substrates, products, display, display, n);
}

}  // namespace zymo::derive
