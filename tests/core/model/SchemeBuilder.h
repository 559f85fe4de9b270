/*
 * Each SchemeBuilder starts from NewScheme and adds symbols through AddReactant and AddReaction,
 * returning the SymbolKey that tests then pass to lookups and edits. R, MA and EQ turn a key back
 * into a mutable symbol by dereferencing the lookup result directly, so the key must name a live
 * symbol of that kind. The free Names function lists symbol names in order for one-line
 * comparisons.
 */
#pragma once
// Builds small schemes for tests without going through documents.
#include <string>
#include <vector>

#include "model/ConfigurationDataset.h"
#include "model/ReactionScheme.h"
#include "model/SymbolRules.h"

namespace zymo::testing {

class SchemeBuilder {
 public:
  SchemeBuilder() { NewScheme(scheme); }

  // AddNewLayer returns the index of the layer it appended, and this index is used to name it.
  int AddLayer(const std::string& name) {
    const int index = AddNewLayer(scheme);
    scheme.Layers[static_cast<size_t>(index)].Name = name;
    return index;
  }

  // The first local parameter is named by type: Value for Parameter, Size for Compartment,
  // Concentration otherwise. Coefficient always comes second, and tests index LocalParameters[0]
  // and [1] relying on that order.
  SymbolKey Reactant(const std::string& name, const std::string& type = "Reactant", int layer = 0,
                     const std::string& value = "1.0", const std::string& coefficient = "1") {
    ReactantSymbol s = MakeReactantSymbol(type);
    TReactant& r = Base(s);
    r.SymbolName = name;
    const char* first = type == "Parameter" ? "Value" : type == "Compartment" ? "Size" : "Concentration";
    r.LocalParameters = {{first, value, false}, {"Coefficient", coefficient, false}};
    return AddReactant(scheme, layer, std::move(s));
  }

  // RefreshShortcutTargets runs after the add, so the new shortcut's Target is resolved by name
  // against reactants already in the scheme. A name with no matching reactant stays unresolved, as
  // with Orphan.
  SymbolKey Shortcut(const std::string& name, int layer = 0, const std::string& coefficient = "1",
                     const std::string& targetType = "Reactant") {
    ReactantSymbol s = MakeReactantSymbol("Shortcut");
    TShortcut& sc = std::get<TShortcut>(s);
    sc.SymbolName = name;
    sc.TargetReactantSymbolType = targetType;
    sc.LocalParameters = {{"Concentration", "1.0", false}, {"Coefficient", coefficient, false}};
    const SymbolKey key = AddReactant(scheme, layer, std::move(s));
    RefreshShortcutTargets(scheme);
    return key;
  }

  SymbolKey MassAction(const std::string& name, const std::string& rate = "1.0", int layer = 0) {
    ReactionSymbol s = MakeReactionSymbol("Mass Action");
    Base(s).SymbolName = name;
    Base(s).LocalParameters = {{"Rate Constant", rate, false}};
    return AddReaction(scheme, layer, std::move(s));
  }

  // Each port vector is sized to its requested count and filled with kNoSymbol. The modifier-type
  // and both threshold vectors get the same lengths as their ports, with fixed defaults, before
  // NormalizeEquationSymbol runs.
  SymbolKey Equation(const std::string& name, EquationRole role, int substrates, int modifiers, int switchers = 0,
                     const std::string& equation = "k * SA", TKineticVariableList locals = {{"k", "1.0", false}},
                     const std::string& type = "User Step", int layer = 0) {
    ReactionSymbol s = MakeReactionSymbol(type);
    TMathematicalEquation& eq = std::get<TMathematicalEquation>(s);
    eq.SymbolName = name;
    eq.Role = role;
    eq.MathematicalEquation = equation;
    eq.LocalParameters = std::move(locals);
    eq.Substrates.assign(static_cast<size_t>(substrates), kNoSymbol);
    eq.Modifiers.assign(static_cast<size_t>(modifiers), kNoSymbol);
    eq.ModifierType.assign(static_cast<size_t>(modifiers), "UserDefined");
    eq.Switchers.assign(static_cast<size_t>(switchers), kNoSymbol);
    eq.SwitchType.assign(static_cast<size_t>(switchers), "On");
    eq.HighThreshold.assign(static_cast<size_t>(switchers), "Local");
    eq.LowThreshold.assign(static_cast<size_t>(switchers), "Local");
    NormalizeEquationSymbol(eq);
    return AddReaction(scheme, layer, std::move(s));
  }

  TReactant& R(SymbolKey k) { return *FindReactant(scheme, k); }
  TMassAction& MA(SymbolKey k) { return *AsMassAction(FindReaction(scheme, k)); }
  TMathematicalEquation& EQ(SymbolKey k) { return *AsEquation(FindReaction(scheme, k)); }

  TReactionScheme scheme;
};

// Keeps the list's order, so a registry result can be compared with one literal vector.
inline std::vector<std::string> Names(const std::vector<TReactant*>& list) {
  std::vector<std::string> names;
  for (const TReactant* r : list) names.push_back(r->SymbolName);
  return names;
}

}  // namespace zymo::testing
