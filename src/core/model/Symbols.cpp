/*
 * Implements the lookups and kind tests declared for the symbol value types. Local parameters are
 * found by a linear name search whose 1-based result lets 0 mean absent, and the coefficient
 * helpers treat the second local parameter as a reactant's coefficient. Kind tests compare
 * SymbolType text against fixed names and the two name tables. The As* casts rely on that text to
 * pick the variant alternative, and the Make* factories keep the two in agreement by choosing the
 * alternative from the same test before setting SymbolType.
 */
#include "model/Symbols.h"

#include <algorithm>

#include "base/NumberFormat.h"

namespace zymo {

// The twelve names IsStandardLawType accepts, compared exactly and case-sensitively.
const std::array<const char*, 12> kStandardLawTypes = {
    "Michaelis-Menten",         "Hill Cooperative",     "Competitive Inhibition", "Uncompetitive Inhibition",
    "Noncompetitive Inhibition", "Substrate Inhibition", "Mixed Inhibition",       "Catalytic Activation",
    "Substrate Activation",     "Specific Activation",  "Mixed Activation",       "Signal Connector"};

// The six kinds IsSignalType accepts; each also counts as reactant-like.
const std::array<const char*, 6> kSignalTypes = {"Arbitrary Signal", "Sine Wave",      "Square Wave",
                                                 "Ramp Signal",      "Uniform Noise", "Gaussian Noise"};

std::string TSymbol::LocalValue(const std::string& name) const {
  // Position is 1-based, so 0 means no parameter of that name and the value is the empty string.
  const int pos = LocalPosition(name);
  return pos == 0 ? std::string() : LocalParameters[static_cast<size_t>(pos - 1)].Value;
}

bool TSymbol::LocalAllowMinus(const std::string& name) const {
  const int pos = LocalPosition(name);
  return pos != 0 && LocalParameters[static_cast<size_t>(pos - 1)].AllowMinusQuantity;
}

// Scans the whole list without stopping, so with duplicate names the last match wins: names
// {"A","B","A"} searched for "A" give 3.
int TSymbol::LocalPosition(const std::string& name) const {
  int found = 0;
  for (size_t i = 0; i < LocalParameters.size(); ++i)
    if (LocalParameters[i].Name == name) found = static_cast<int>(i) + 1;
  return found;
}

// Counts only values that are exactly the text "unknown"; empty or other text is not counted.
int TSymbol::CountUnknownLocalValues() const {
  return static_cast<int>(std::count_if(LocalParameters.begin(), LocalParameters.end(),
                                        [](const TKineticVariable& v) { return v.Value == "unknown"; }));
}

// Parameters, compartments and signals have no coefficient of their own: it is 1.
std::string TReactant::StoichiometricCoefficient() const {
  if (SymbolType != "Reactant" && (SymbolType == "Parameter" || SymbolType == "Compartment" || IsSignalType(SymbolType)))
    return "1";
  // A reactant's coefficient is the second local parameter (index 1); with fewer than two
  // parameters it is empty.
  return LocalParameters.size() >= 2 ? LocalParameters[1].Value : std::string();
}

void TReactant::SetCoefficient(const std::string& text) {
  // Kinds with the fixed coefficient 1 ignore the call, so StoichiometricCoefficient keeps
  // returning "1" for them.
  if (SymbolType == "Parameter" || SymbolType == "Compartment" || IsSignalType(SymbolType)) return;
  // Pads the list to two entries so index 1 exists; every entry added is named Coefficient with
  // value "1".
  if (LocalParameters.size() < 2) LocalParameters.resize(2, TKineticVariable{"Coefficient", "1", false});
  LocalParameters[1].Value = text;
}

std::string TReactant::CoefficientLabel() const {
  // Only reactants and shortcuts get a label; parameters, compartments and signals always return
  // empty.
  if (SymbolType != "Reactant" && SymbolType != "Shortcut") return {};
  const std::string c = StoichiometricCoefficient();
  const auto v = ParseFloat(c);
  // Hidden when empty or numerically 1: "1" and "1.0" both hide, "2" gives "2", and text that does
  // not parse, such as "n", is shown as typed.
  if (c.empty() || (v && *v == 1.0)) return {};
  return c;
}

bool IsShortcutType(const std::string& t) { return t == "Shortcut"; }
bool IsMassActionType(const std::string& t) { return t == "Mass Action"; }

bool IsSignalType(const std::string& t) {
  return std::any_of(kSignalTypes.begin(), kSignalTypes.end(), [&](const char* s) { return t == s; });
}

bool IsReactantLikeType(const std::string& t) {
  return t == "Reactant" || t == "Parameter" || t == "Compartment" || t == "Shortcut" || IsSignalType(t);
}

bool IsStandardLawType(const std::string& t) {
  return std::any_of(kStandardLawTypes.begin(), kStandardLawTypes.end(), [&](const char* s) { return t == s; });
}

TShortcut* AsShortcut(TReactant* r) {
  return r && IsShortcutType(r->SymbolType) ? static_cast<TShortcut*>(r) : nullptr;
}
const TShortcut* AsShortcut(const TReactant* r) {
  return r && IsShortcutType(r->SymbolType) ? static_cast<const TShortcut*>(r) : nullptr;
}
TMassAction* AsMassAction(TReaction* r) {
  return r && IsMassActionType(r->SymbolType) ? static_cast<TMassAction*>(r) : nullptr;
}
const TMassAction* AsMassAction(const TReaction* r) {
  return r && IsMassActionType(r->SymbolType) ? static_cast<const TMassAction*>(r) : nullptr;
}
TMathematicalEquation* AsEquation(TReaction* r) {
  // Every reaction kind other than "Mass Action" is treated as a TMathematicalEquation, the same
  // alternative MakeReactionSymbol picks.
  return r && !IsMassActionType(r->SymbolType) ? static_cast<TMathematicalEquation*>(r) : nullptr;
}
const TMathematicalEquation* AsEquation(const TReaction* r) {
  return r && !IsMassActionType(r->SymbolType) ? static_cast<const TMathematicalEquation*>(r) : nullptr;
}

ReactantSymbol MakeReactantSymbol(const std::string& symbolType) {
  // Only "Shortcut" gets the TShortcut alternative; every other reactant-like kind is a plain
  // TReactant.
  ReactantSymbol s = IsShortcutType(symbolType) ? ReactantSymbol(TShortcut{}) : ReactantSymbol(TReactant{});
  Base(s).SymbolType = symbolType;
  return s;
}

ReactionSymbol MakeReactionSymbol(const std::string& symbolType) {
  ReactionSymbol s =
      IsMassActionType(symbolType) ? ReactionSymbol(TMassAction{}) : ReactionSymbol(TMathematicalEquation{});
  Base(s).SymbolType = symbolType;
  return s;
}

}  // namespace zymo
