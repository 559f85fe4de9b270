/*
 * Editing operations on a reaction scheme's symbols and layers. They place new symbols from
 * library templates with counters and unique names, and move, snap, align and space symbols by
 * their Left/Top corners. They delete symbols and layers in an order that first cuts connections
 * through Connections. They also build the hint lines and explorer groups shown for the scheme.
 * Operations take symbol keys and look symbols up, skipping keys that are no longer found.
 */
#include "model/EditOperations.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "model/SymbolRules.h"

namespace zymo {
namespace {

// nearbyint in the default rounding mode rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
// With grid 50, 75 snaps to 100 (1.5 to 2) and 25 snaps to 0 (0.5 to 0); a grid of zero or less
// leaves the value as it is.
int Snap(int v, int grid) { return grid > 0 ? RoundEven(static_cast<double>(v) / grid) * grid : v; }

std::vector<TSymbol*> Symbols(TReactionScheme& scheme, const std::vector<SymbolKey>& keys) {
  std::vector<TSymbol*> list;
  for (SymbolKey k : keys)
    if (TSymbol* s = FindByKey(scheme, k)) list.push_back(s);
  return list;
}

}  // namespace

std::vector<SymbolKey> PlaceSymbols(TReactionScheme& scheme, int layer, const TLibraryEntry& entry,
                                    const PlacementOptions& o, const TSymbolLibraries* libraries) {
  std::vector<SymbolKey> placed;
  const std::string& type = entry.SymbolType();
  // A Count below 1 still places one symbol.
  for (int i = 0; i < std::max(1, o.Count); ++i) {
    // Ten per row, 100 apart: i = 12 lands at X + 200, Y + 100.
    const int x = o.X + (i % 10) * 100, y = o.Y + (i / 10) * 100;
    auto position = [&](TSymbol& s) {
      // (x, y) is the centre: a size-40 symbol gets Left = x - 20.
      s.Left = x - RoundEven(s.SymbolSize / 2.0);
      s.Top = y - RoundEven(s.SymbolSize / 2.0);
      if (o.Snap) {
        s.Left = Snap(s.Left, o.Grid);
        s.Top = Snap(s.Top, o.Grid);
      }
    };
    if (const auto* reactant = std::get_if<ReactantSymbol>(&entry.Template)) {
      ReactantSymbol symbol = *reactant;
      TReactant& r = Base(symbol);
      if (TShortcut* sc = std::get_if<TShortcut>(&symbol)) {
        const TReactant* target = FindReactant(scheme, o.ShortcutTarget);
        // A missing target, or one that is itself a shortcut, ends the call with whatever this
        // call already placed.
        if (!target || AsShortcut(target)) return placed;
        sc->SymbolName = target->SymbolName;
        sc->TargetReactantSymbolType = target->SymbolType;
        sc->Target = target->Key;
        if (!sc->LocalParameters.empty()) {
          // The first local parameter takes the name of the target's value kind.
          if (target->SymbolType == "Parameter") sc->LocalParameters[0].Name = "Value";
          if (target->SymbolType == "Compartment") sc->LocalParameters[0].Name = "Size";
        }
        // A shortcut keeps its target's name; only the counter moves.
        scheme.Counters.Shortcut += 1;
      } else {
        scheme.Counters.Reactant += 1;
        // The template name gets the kind's counter appended, e.g. a second reactant adds "2", and
        // the result is then made unique.
        r.SymbolName += std::to_string(scheme.Counters.Reactant);
        MakeNameUnique(scheme, r.SymbolName);
      }
      r.Colour = SymbolColour(r);
      position(r);
      placed.push_back(AddReactant(scheme, layer, std::move(symbol)));
    } else {
      ReactionSymbol symbol = std::get<ReactionSymbol>(entry.Template);
      TReaction& r = Base(symbol);
      // A reference, so incrementing it updates the scheme's own counter for this kind.
      int& counter = IsMassActionType(type) ? scheme.Counters.MassAction : scheme.Counters.MathematicalEquation;
      counter += 1;
      r.SymbolName += std::to_string(counter);
      MakeNameUnique(scheme, r.SymbolName);
      if (TMassAction* ma = std::get_if<TMassAction>(&symbol)) {
        ma->Substrates.clear();
        ma->Products.clear();
        ma->Colour = kMassActionColour;
      } else {
        TMathematicalEquation& eq = std::get<TMathematicalEquation>(symbol);
        // Slot vectors keep the template's sizes but start empty.
        std::fill(eq.Substrates.begin(), eq.Substrates.end(), kNoSymbol);
        std::fill(eq.Modifiers.begin(), eq.Modifiers.end(), kNoSymbol);
        std::fill(eq.Switchers.begin(), eq.Switchers.end(), kNoSymbol);
        eq.Products.clear();
        if (IsStandardLawType(eq.SymbolType)) eq.Role = EquationRole::StandardLaw;
        // The role colour is used unless a library entry matches the type.
        eq.Colour = RoleColour(eq.Role);
        if (libraries)
          if (const std::optional<TLibraryMatch> match = MatchLibraries(*libraries, type)) eq.Colour = match->Colour;
        NormalizeEquationSymbol(eq);
      }
      position(r);
      placed.push_back(AddReaction(scheme, layer, std::move(symbol)));
    }
  }
  RecomputeGlobalParametersInUse(scheme);
  return placed;
}

void MoveSymbols(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, int dx, int dy, bool snap) {
  for (TSymbol* s : Symbols(scheme, keys)) {
    s->Left += dx;
    s->Top += dy;
    // Snap here only clamps at 0; it does not align to the grid.
    if (snap) {
      s->Left = std::max(0, s->Left);
      s->Top = std::max(0, s->Top);
    }
  }
}

void AlignToGrid(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, int grid) {
  for (TSymbol* s : Symbols(scheme, keys)) {
    s->Left = Snap(s->Left, grid);
    s->Top = Snap(s->Top, grid);
  }
}

void AlignSides(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, SymbolKey reference, bool horizontal) {
  const TSymbol* ref = FindByKey(scheme, reference);
  if (!ref) return;
  // The reference is copied first, so moving it when it is among the keys cannot change the later
  // symbols.
  const int refLeft = ref->Left, refTop = ref->Top, refSize = ref->SymbolSize;
  for (TSymbol* s : Symbols(scheme, keys)) {
    if (horizontal)
      s->Left = refLeft + refSize / 2 - s->SymbolSize / 2;
    else
      s->Top = refTop + refSize / 2 - s->SymbolSize / 2;
  }
}

void SpaceEqually(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, bool horizontal) {
  std::vector<TSymbol*> list = Symbols(scheme, keys);
  if (list.size() < 2) return;
  // Returns a reference, so assigning to along() moves the symbol.
  auto along = [horizontal](TSymbol* s) -> int& { return horizontal ? s->Left : s->Top; };
  auto across = [horizontal](TSymbol* s) { return horizontal ? s->Top : s->Left; };
  // Two exchange-sort passes: by the other coordinate, then by this one.
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (across(list[j]) < across(list[i])) std::swap(list[i], list[j]);
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (along(list[j]) < along(list[i])) std::swap(list[i], list[j]);
  // The symbol whose far edge (start + size) reaches furthest; on ties the first one wins.
  TSymbol* furthest = list[0];
  for (TSymbol* s : list)
    if (along(s) + s->SymbolSize > along(furthest) + furthest->SymbolSize) furthest = s;
  const size_t n = list.size();
  // When the last starter also ends furthest, inner symbols get equal edge gaps: first at 0 size
  // 20, last at 100, middle size 20 gives free 60, gap 30, middle at 50.
  if (furthest == list.back()) {
    int inner = 0;
    for (size_t i = 1; i + 1 < n; ++i) inner += list[i]->SymbolSize;
    const int free = along(list.back()) - (along(list[0]) + list[0]->SymbolSize) - inner;
    const int gap = RoundEven(static_cast<double>(free) / static_cast<double>(n - 1));
    if (gap >= 0) {
      for (size_t i = 1; i + 1 < n; ++i) along(list[i]) = along(list[i - 1]) + list[i - 1]->SymbolSize + gap;
    } else {
      // Overlapping symbols (negative gap) instead get equally spaced start positions between the
      // first and the last.
      const int first = along(list[0]);
      const int step = RoundEven(static_cast<double>(along(list.back()) - first) / static_cast<double>(n - 1));
      for (size_t i = 1; i + 1 < n; ++i) along(list[i]) = first + step * static_cast<int>(i);
    }
  } else {
    // Otherwise each symbol starting past the furthest one's centre is end-aligned with it, and
    // every other symbol is start-aligned.
    const double centre = along(furthest) + furthest->SymbolSize / 2.0;
    for (TSymbol* s : list) {
      if (s == furthest) continue;
      if (centre < along(s))
        along(s) = along(furthest) + furthest->SymbolSize - s->SymbolSize;
      else
        along(s) = along(furthest);
    }
  }
}

void DeleteSymbols(TReactionScheme& scheme, const std::vector<SymbolKey>& keys) {
  std::vector<SymbolKey> reactants, reactions;
  for (SymbolKey k : keys) {
    // Keys that match neither kind are ignored.
    if (FindReactant(scheme, k)) reactants.push_back(k);
    else if (FindReaction(scheme, k)) reactions.push_back(k);
  }
  // Reactions are cleared while still findable, which frees their bound products before they are
  // erased.
  for (SymbolKey k : reactions) ClearConnections(scheme, k);
  for (TLayer& layer : scheme.Layers) {
    std::erase_if(layer.Reactions, [&](const ReactionSymbol& s) {
      return std::find(reactions.begin(), reactions.end(), Base(s).Key) != reactions.end();
    });
  }
  // Surviving reactions drop the deleted reactants while those reactants still exist, so
  // Disconnect can release their bindings.
  for (TLayer& layer : scheme.Layers)
    for (ReactionSymbol& s : layer.Reactions)
      for (SymbolKey k : reactants) Disconnect(scheme, Base(s).Key, k);
  for (TLayer& layer : scheme.Layers)
    std::erase_if(layer.Reactants, [&](const ReactantSymbol& s) {
      return std::find(reactants.begin(), reactants.end(), Base(s).Key) != reactants.end();
    });
  RefreshShortcutTargets(scheme);
  RecomputeGlobalParametersInUse(scheme);
}

std::string CheckLayerName(const TReactionScheme& scheme, int layer, const std::string& name) {
  // An empty string means the name is acceptable; the length limit counts bytes.
  if (name.empty()) return kMsgBlankLayerName;
  if (name.size() > 30) return kMsgLayerNameTooLong;
  // Keeping a layer's own name is allowed; any other layer using the name refuses it.
  if (layer >= 0 && static_cast<size_t>(layer) < scheme.Layers.size() && scheme.Layers[static_cast<size_t>(layer)].Name == name)
    return "";
  for (const TLayer& l : scheme.Layers)
    if (l.Name == name) return name + " has already existed.";
  return "";
}

void DeleteLayer(TReactionScheme& scheme, int layer) {
  if (layer < 0 || static_cast<size_t>(layer) >= scheme.Layers.size()) return;
  std::vector<SymbolKey> keys;
  for (const ReactantSymbol& s : scheme.Layers[static_cast<size_t>(layer)].Reactants) keys.push_back(Base(s).Key);
  for (const ReactionSymbol& s : scheme.Layers[static_cast<size_t>(layer)].Reactions) keys.push_back(Base(s).Key);
  // Deleting through DeleteSymbols also cuts connections from reactions on other layers.
  DeleteSymbols(scheme, keys);
  scheme.Layers.erase(scheme.Layers.begin() + layer);
  if (scheme.Layers.empty()) AddNewLayer(scheme);
  // At least one layer remains, and ActiveLayer is clamped to the last index, not shifted down.
  scheme.ActiveLayer = std::min(scheme.ActiveLayer, static_cast<int>(scheme.Layers.size()) - 1);
}

namespace {
std::vector<std::string> ParameterLines(const TSymbol& s, bool dropDefaults) {
  std::vector<std::string> lines;
  for (const TKineticVariable& v : s.LocalParameters) {
    const std::string line = v.Name + ": " + v.Value;
    // Only these exact lines are hidden, without letter case: "Concentration: 0" is still shown.
    if (dropDefaults && (EqualsNoCase(line, "Concentration: 0.0") || EqualsNoCase(line, "Coefficient: 1"))) continue;
    lines.push_back(line);
  }
  return lines;
}
}  // namespace

std::vector<std::string> SymbolHintLines(TReactionScheme& scheme, SymbolKey key) {
  std::vector<std::string> lines;
  TSymbol* s = FindByKey(scheme, key);
  if (!s) return lines;
  lines.push_back("Symbol Type: " + s->SymbolType);
  lines.push_back("Symbol Name: " + s->SymbolName);
  // Compartment lines appear only when the scheme has at least one compartment symbol.
  const bool compartments = CountCompartmentSymbols(scheme) > 0;
  auto append = [&](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
  if (TReactant* r = FindReactant(scheme, key)) {
    if (TShortcut* sc = AsShortcut(r)) {
      const TReactant* target = FindShortcutTarget(scheme, sc->SymbolName);
      // A shortcut without a target shows only its type and name.
      if (!target) return lines;
      if (target->SymbolType == "Reactant") {
        if (!target->LocalParameters.empty())
          lines.push_back(target->LocalParameters[0].Name + ": " + target->LocalParameters[0].Value);
        // The coefficient comes from the shortcut itself, while the other values come from its
        // target.
        lines.push_back("Coefficient: " + sc->StoichiometricCoefficient());
        lines.push_back("Reactant Type: " + target->ReactantType);
        if (compartments) lines.push_back("Compartment: " + target->Compartment);
      } else {
        append(ParameterLines(*target, true));
      }
    } else if (r->SymbolType == "Parameter" || r->SymbolType == "Compartment") {
      append(ParameterLines(*r, true));
    } else {
      append(ParameterLines(*r, false));
      if (r->SymbolType == "Reactant") {
        lines.push_back("Reactant Type: " + r->ReactantType);
        if (compartments) lines.push_back("Compartment: " + r->Compartment);
      }
    }
    return lines;
  }
  // Reactions list all their local parameters, then the equation details.
  append(ParameterLines(*s, false));
  if (const TMathematicalEquation* eq = AsEquation(FindReaction(scheme, key))) {
    const bool event = eq->Role == EquationRole::Event;
    if (event) lines.push_back("Execute: " + eq->Execute);
    if (!eq->TriggerEquation.empty()) lines.push_back("Trigger Equation: " + eq->TriggerEquation);
    lines.push_back("Mathematical Equation: " + eq->MathematicalEquation);
    if (!eq->ElseEquation.empty()) lines.push_back("Else: " + eq->ElseEquation);
    if (event) {
      lines.push_back("Delay: " + eq->DelayEquation);
      lines.push_back("Priority: " + eq->PriorityEquation);
      // Execute "Always" hides the three state flags.
      if (eq->Execute != "Always") {
        lines.push_back(std::string("State Before Time 0: ") + (eq->StateBeforeTime0 ? "True" : "False"));
        lines.push_back(std::string("Use Values From Trigger Time: ") + (eq->UseValuesFromTriggerTime ? "True" : "False"));
        lines.push_back(std::string("Persistent: ") + (eq->Persistent ? "True" : "False"));
      }
    }
  }
  return lines;
}

std::vector<std::pair<std::string, std::vector<std::string>>> ExplorerGroups(TReactionScheme& scheme) {
  // Six fixed groups, in an order the indices below depend on.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"Reactant", {}}, {"Parameter", {}}, {"Reaction Step", {}}, {"Algebraic Equation", {}}, {"Event", {}}, {"Compartment", {}}};
  for (TReactant* r : CollectVariableSymbols(scheme)) {
    // Parameters go to 1, Compartments to 5, and every other variable symbol to 0.
    const size_t g = r->SymbolType == "Parameter" ? 1 : r->SymbolType == "Compartment" ? 5 : 0;
    groups[g].second.push_back(r->SymbolName);
  }
  for (TReaction* r : CollectReactionSymbols(scheme)) {
    const TMathematicalEquation* eq = AsEquation(r);
    // Mass-action steps and equations of other roles go to 2, algebraic equations to 3, events to
    // 4.
    const size_t g = !eq ? 2 : eq->Role == EquationRole::AlgebraicEquation ? 3 : eq->Role == EquationRole::Event ? 4 : 2;
    groups[g].second.push_back(r->SymbolName);
  }
  return groups;
}

}  // namespace zymo
