#pragma once
// Shared pieces of DeriveEquations and the reaction symbols' Derive.
#include <string>
#include <unordered_map>
#include <vector>

#include "derive/DeriveEquations.h"

namespace zymo::derive {

struct DeriveState {
  TReactionScheme& Scheme;
  const DeriveOptions& Options;
  TDerivedModel& Model;
  std::vector<TReaction*> Reactions;  // name order
  int Counter = 30;                   // the running parameter counter
  // Looked up once for the whole derivation: every reactant-like symbol by its
  // key, and each shortcut's target by the shortcut's key.
  std::unordered_map<SymbolKey, TReactant*> ByKey, Targets;
};

[[noreturn]] inline void Fail(const std::string& message) { throw DerivationError(message); }

TReactant* SymbolOf(DeriveState& s, SymbolKey key);
// The symbol itself, or the target of a shortcut.
TReactant* TargetOf(DeriveState& s, TReactant* symbol);
int VariableIndex(DeriveState& s, TReactant* symbol);

// Whether a coefficient text reads as the number 1 (a non-number does not).
bool ReadsAsOne(const std::string& text);

// The stoichiometric coefficient of a connected symbol: a number above 0, or
// the derivation stops with the coefficient message.
std::string CheckedCoefficient(const TReactant& symbol);

// Adds the term of reaction n to variable i: sign '+' or '-'.
void AddTerm(TDerivedModel& model, int i, char sign, const std::string& coefficient, const std::string& expanded,
             const std::string& compact, int n, const std::string& conversionFactor);

// Each substrate's target (Pool species excepted) loses the rate of reaction n,
// unless it is a product of the same reaction as well.
void AddSubstrateLosses(DeriveState& s, const std::vector<TReactant*>& substrates,
                        const std::vector<TReactant*>& products, const std::string& expanded,
                        const std::string& compact, int n);

// The C text of an index-form expression, or the step's syntax error.
std::string TranslateOrFail(const std::string& index, const std::string& step);

// Stores a local parameter value at `index` (a number, or "unknown").
// Returns false when the value text is not a number.
bool StoreParameter(TDerivedModel& model, int index, const TKineticVariable& value, const std::string& name);

void DeriveMassAction(DeriveState& s, TMassAction& step, int n);
void DeriveEquationSymbol(DeriveState& s, TMathematicalEquation& step, int n);

}  // namespace zymo::derive
