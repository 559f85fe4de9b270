#pragma once
// Derivation of the simultaneous differential equations of a reaction scheme.
#include <string>
#include <vector>

#include "base/UserError.h"
#include "derive/DerivedModel.h"
#include "model/ReactionScheme.h"

namespace zymo {

struct DeriveOptions {
  std::string Method = "Gear";  // integration method; stochastic steps need "Euler"
  double MaxStepSize = 0.1;     // h of the stochastic factor
  std::string TimeOfDay;        // "hh:mm" of the header line; empty: the clock
  // The variable names the graph preferences hold; a difference sets
  // VariableNamesChanged. Null: not compared.
  const std::vector<std::string>* GraphVariableNames = nullptr;
};

// A derivation failure. `Information` marks the messages shown as information
// (the stochasticity rule) rather than as errors.
class DerivationError : public UserError {
 public:
  explicit DerivationError(const std::string& message, bool information = false)
      : UserError(message), Information(information) {}
  bool Information;
};

// Derives the model of the scheme. On failure throws DerivationError with the
// message; `model` is then left as it was (a failed derivation is never used).
// As documented, every variable symbol's SymbolID becomes its variable index,
// compartment indices are refreshed and bound reactants take their
// algebraic-rule texts.
void DeriveEquations(TReactionScheme& scheme, const DeriveOptions& options, TDerivedModel& model);

// The header line of the equation lists.
std::string DerivationHeader(const std::string& timeOfDay);

// The check system's five mass-balance lines (E, ES, EP, P, S at X[n+1] ..
// X[n+5]) over the parameters k[q+1] .. k[q+6].
std::vector<std::string> CheckSystemLines(int n, int q);

}  // namespace zymo
