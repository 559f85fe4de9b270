/*
 * Answers whole-scheme queries over every layer of a TReactionScheme. It collects symbols sorted
 * by name, finds symbols by name or by key, and resolves shortcuts to their targets. It also
 * derives compartment assignments and indices, lists values written "unknown", and highlights the
 * shortcuts of a name. Name lookups scan all layers on each call. Key lookups go through PlaceOf,
 * which trusts an entry of the scheme's key cache only after checking it against the layer, and
 * rebuilds or extends the cache on a miss. The Collect functions also write each symbol's
 * LayerName into the scheme.
 */
#include "model/ConfigurationDataset.h"

#include <optional>
#include <unordered_map>

#include "base/NumberFormat.h"
#include "base/Random.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "model/Messages.h"
#include "model/SymbolRules.h"

namespace zymo {

const Rgb kShownShortcutLayerColour{0, 128, 128};

// Symbols are gathered layer by layer, and SortByName then orders them, so ties keep layer order
// as far as the exchange sort allows.
std::vector<TReactant*> CollectReactantSymbols(TReactionScheme& scheme) {
  std::vector<TReactant*> list;
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants) {
      TReactant& r = Base(s);
      r.LayerName = layer.Name;
      list.push_back(&r);
    }
  SortByName(list);
  return list;
}

std::vector<TReaction*> CollectReactionSymbols(TReactionScheme& scheme) {
  std::vector<TReaction*> list;
  for (TLayer& layer : scheme.Layers)
    for (ReactionSymbol& s : layer.Reactions) {
      TReaction& r = Base(s);
      r.LayerName = layer.Name;
      list.push_back(&r);
    }
  SortByName(list);
  return list;
}

std::vector<TReactant*> CollectVariableSymbols(TReactionScheme& scheme) {
  // The reactant-like symbols without shortcuts, in name order (shortcuts share
  // their targets' names, so they are left out before sorting).
  std::vector<TReactant*> list;
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants) {
      TReactant& r = Base(s);
      r.LayerName = layer.Name;
      if (!AsShortcut(&r)) list.push_back(&r);
    }
  SortByName(list);
  return list;
}

// Shortcuts do not hold a name of their own, since they repeat their target's name. Only a
// non-shortcut reactant-like symbol or a reaction symbol makes a name taken.
bool IsSymbolNameFree(const TReactionScheme& scheme, const std::string& name) {
  for (const TLayer& layer : scheme.Layers) {
    for (const ReactantSymbol& s : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(s) && Base(s).SymbolName == name) return false;
    for (const ReactionSymbol& s : layer.Reactions)
      if (Base(s).SymbolName == name) return false;
  }
  return true;
}

// If "A" and "A'" are both taken, "A" becomes "A''".
void MakeNameUnique(const TReactionScheme& scheme, std::string& name) {
  while (!IsSymbolNameFree(scheme, name)) name += "'";
}

// The first matching reaction in layer order is returned; only when none matches are non-shortcut
// reactants searched.
TSymbol* FindSymbol(TReactionScheme& scheme, const std::string& name) {
  for (TLayer& layer : scheme.Layers)
    for (ReactionSymbol& s : layer.Reactions)
      if (Base(s).SymbolName == name) return &Base(s);
  return FindShortcutTarget(scheme, name);
}

TReactant* FindShortcutTarget(TReactionScheme& scheme, const std::string& name) {
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(s) && Base(s).SymbolName == name) return &Base(s);
  return nullptr;
}

const TReactant* FindShortcutTarget(const TReactionScheme& scheme, const std::string& name) {
  // Casting away const reuses the search, which only reads the scheme.
  return FindShortcutTarget(const_cast<TReactionScheme&>(scheme), name);
}

std::vector<TShortcut*> CollectShortcuts(TReactionScheme& scheme, const std::string& name) {
  std::vector<TShortcut*> list;
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants)
      if (TShortcut* sc = std::get_if<TShortcut>(&s); sc && sc->SymbolName == name) list.push_back(sc);
  return list;
}

namespace {

// The symbol with the key: from the scheme's key cache when its entry still
// holds, else by a search of every layer that refreshes the cache.
std::optional<TSymbolKeyCache::Place> PlaceOf(const TReactionScheme& scheme, SymbolKey key) {
  // kNoSymbol returns nothing without touching the cache.
  if (key == kNoSymbol) return std::nullopt;
  return scheme.KeyCache.With([&](std::unordered_map<SymbolKey, TSymbolKeyCache::Place>& places)
                                  -> std::optional<TSymbolKeyCache::Place> {
    // A cached place is used only if its layer and position are still in range and the symbol
    // there still carries the key.
    auto holds = [&](const TSymbolKeyCache::Place& p) {
      if (p.Layer >= scheme.Layers.size()) return false;
      const TLayer& layer = scheme.Layers[p.Layer];
      if (p.Reaction) return p.Position < layer.Reactions.size() && Base(layer.Reactions[p.Position]).Key == key;
      return p.Position < layer.Reactants.size() && Base(layer.Reactants[p.Position]).Key == key;
    };
    const auto it = places.find(key);
    if (it != places.end() && holds(it->second)) return it->second;
    // Not where it was (or never seen): search. A symbol that moved means
    // others moved too (a deletion shifts the rest): the cache is rebuilt;
    // one never seen (placed without AddReactant/AddReaction) is added.
    std::optional<TSymbolKeyCache::Place> found;
    for (uint32_t l = 0; l < scheme.Layers.size() && !found; ++l) {
      const TLayer& layer = scheme.Layers[l];
      for (uint32_t i = 0; i < layer.Reactants.size() && !found; ++i)
        if (Base(layer.Reactants[i]).Key == key) found = TSymbolKeyCache::Place{l, i, false};
      for (uint32_t i = 0; i < layer.Reactions.size() && !found; ++i)
        if (Base(layer.Reactions[i]).Key == key) found = TSymbolKeyCache::Place{l, i, true};
    }
    // A key new to a non-empty cache is just added. A stale entry, or an empty cache, makes the
    // whole map be rebuilt from every layer. For example, deleting the reactant at position 0
    // moves the one at position 2 to 1, so its old entry fails the check and every entry is
    // rewritten. A key found nowhere leaves the cache as it was.
    if (found && it == places.end() && !places.empty()) {
      places.emplace(key, *found);
    } else if (found) {
      places.clear();
      for (uint32_t l = 0; l < scheme.Layers.size(); ++l) {
        const TLayer& layer = scheme.Layers[l];
        for (uint32_t i = 0; i < layer.Reactants.size(); ++i) places.emplace(Base(layer.Reactants[i]).Key, TSymbolKeyCache::Place{l, i, false});
        for (uint32_t i = 0; i < layer.Reactions.size(); ++i) places.emplace(Base(layer.Reactions[i]).Key, TSymbolKeyCache::Place{l, i, true});
      }
    }
    return found;
  });
}

}  // namespace

TReactant* FindReactant(TReactionScheme& scheme, SymbolKey key) {
  const auto p = PlaceOf(scheme, key);
  // A key of a reaction symbol gives nullptr here, and FindReaction treats a reactant key the same
  // way.
  if (!p || p->Reaction) return nullptr;
  return &Base(scheme.Layers[p->Layer].Reactants[p->Position]);
}

const TReactant* FindReactant(const TReactionScheme& scheme, SymbolKey key) {
  return FindReactant(const_cast<TReactionScheme&>(scheme), key);
}

TReaction* FindReaction(TReactionScheme& scheme, SymbolKey key) {
  const auto p = PlaceOf(scheme, key);
  if (!p || !p->Reaction) return nullptr;
  return &Base(scheme.Layers[p->Layer].Reactions[p->Position]);
}

const TReaction* FindReaction(const TReactionScheme& scheme, SymbolKey key) {
  return FindReaction(const_cast<TReactionScheme&>(scheme), key);
}

TSymbol* FindByKey(TReactionScheme& scheme, SymbolKey key) {
  // A reactant is tried first, so a key can cost two cache lookups.
  if (TReactant* r = FindReactant(scheme, key)) return r;
  return FindReaction(scheme, key);
}

int LayerOf(const TReactionScheme& scheme, SymbolKey key) {
  const auto p = PlaceOf(scheme, key);
  return p ? static_cast<int>(p->Layer) : -1;
}

void RefreshShortcutTargets(TReactionScheme& scheme) {
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants)
      if (TShortcut* sc = std::get_if<TShortcut>(&s)) {
        const TReactant* target = FindShortcutTarget(scheme, sc->SymbolName);
        // A shortcut whose name matches no non-shortcut reactant-like symbol loses its target.
        sc->Target = target ? target->Key : kNoSymbol;
      }
}

TReactant* ResolveTarget(TReactionScheme& scheme, TReactant* symbol) {
  // The target is found again by name, not through the shortcut's stored Target key.
  if (!symbol || !AsShortcut(symbol)) return symbol;
  return FindShortcutTarget(scheme, symbol->SymbolName);
}

int CountCompartmentSymbols(const TReactionScheme& scheme) {
  int n = 0;
  for (const TLayer& layer : scheme.Layers)
    for (const ReactantSymbol& s : layer.Reactants)
      if (Base(s).SymbolType == "Compartment") ++n;
  return n;
}

// With exactly one compartment, every non-shortcut symbol of type Reactant is put in it and every
// other type is given none. With no compartment, all assignments are cleared. With two or more, a
// Reactant keeps its compartment only while some non-shortcut reactant-like symbol has that name.
// Shortcuts are never changed.
void AssignCompartments(TReactionScheme& scheme) {
  std::vector<const TReactant*> compartments;
  for (const TLayer& layer : scheme.Layers)
    for (const ReactantSymbol& s : layer.Reactants)
      if (Base(s).SymbolType == "Compartment") compartments.push_back(&Base(s));
  if (compartments.size() == 1) {
    const std::string name = compartments.front()->SymbolName;
    for (TLayer& layer : scheme.Layers)
      for (ReactantSymbol& s : layer.Reactants) {
        if (std::holds_alternative<TShortcut>(s)) continue;
        TReactant& r = Base(s);
        r.Compartment = r.SymbolType == "Reactant" ? name : std::string();
      }
    return;
  }
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants) {
      if (std::holds_alternative<TShortcut>(s)) continue;
      TReactant& r = Base(s);
      if (compartments.empty()) {
        r.Compartment.clear();
      } else if (r.SymbolType == "Reactant" && !r.Compartment.empty() &&
                 !FindShortcutTarget(scheme, r.Compartment)) {
        r.Compartment.clear();
      }
    }
}

void AssignCompartmentIndices(TReactionScheme& scheme) {
  // The compartment is found by name on any layer: names are unique across
  // layers, and a species may stand on another layer than its compartment.
  std::unordered_map<std::string, int> compartments;
  for (const TLayer& layer : scheme.Layers)
    for (const ReactantSymbol& s : layer.Reactants)
      if (Base(s).SymbolType == "Compartment") compartments.emplace(Base(s).SymbolName, Base(s).SymbolID);
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants) {
      TReactant& r = Base(s);
      if (r.SymbolType == "Compartment") {
        r.CompartmentIndex = -1;
      } else if (r.SymbolType == "Parameter" || r.SymbolType == "Shortcut") {
        r.CompartmentIndex = -2;
      } else {
        r.CompartmentIndex = 0;
        if (r.Compartment.empty()) continue;
        // A species in compartment "cell" whose symbol has SymbolID 3 gets index 3, and a name
        // that matches no compartment leaves 0.
        if (const auto it = compartments.find(r.Compartment); it != compartments.end()) r.CompartmentIndex = it->second;
      }
    }
}

int CountUnknownValues(const TReactionScheme& scheme) {
  int n = 0;
  // Global parameters, the locals of non-shortcut reactant-like symbols and the locals of every
  // reaction are counted. Shortcuts are skipped so that their targets' values are not counted
  // twice.
  for (const TKineticVariable& g : scheme.GlobalParameters)
    if (g.Value == "unknown") ++n;
  for (const TLayer& layer : scheme.Layers) {
    for (const ReactantSymbol& s : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(s)) n += Base(s).CountUnknownLocalValues();
    for (const ReactionSymbol& s : layer.Reactions) n += Base(s).CountUnknownLocalValues();
  }
  return n;
}

std::vector<std::string> UnknownValueNames(const TReactionScheme& scheme) {
  std::vector<std::string> names;
  for (const TKineticVariable& g : scheme.GlobalParameters)
    if (g.Value == "unknown") names.push_back(g.Name);
  // Named as estimation names them: a mass-action step by its name alone.
  auto locals = [&](const TSymbol& s) {
    for (const TKineticVariable& v : s.LocalParameters)
      if (v.Value == "unknown") names.push_back(IsMassActionType(s.SymbolType) ? s.SymbolName : s.SymbolName + ":" + v.Name);
  };
  for (const TLayer& layer : scheme.Layers) {
    for (const ReactantSymbol& s : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(s)) locals(Base(s));
    for (const ReactionSymbol& s : layer.Reactions) locals(Base(s));
  }
  return names;
}

std::string MsgUnknownValues(const TReactionScheme& scheme) {
  const std::vector<std::string> names = UnknownValueNames(scheme);
  if (names.empty()) return "";
  std::string list;
  // The names are joined with ", ", for example "GA, k1".
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return "\r\nThese values are written \"unknown\": " + list +
         ".\t\r\nGive them numbers, or estimate them first (Parameter Estimation, zymo estimate).\t";
}

std::vector<std::string> InitialValuesStartingAtZero(const TReactionScheme& scheme) {
  std::vector<std::string> names;
  // ValueAtTimeZero takes a generator, so a fixed-seed one is passed, and nothing it draws is
  // kept.
  TRandom unused(0);
  for (const TLayer& layer : scheme.Layers)
    for (const ReactantSymbol& s : layer.Reactants) {
      const TReactant* r = std::get_if<TReactant>(&s);
      // Only plain reactant symbols of type Reactant, Parameter or Compartment are checked, which
      // leaves shortcuts and other types out.
      if (!r || (r->SymbolType != "Reactant" && r->SymbolType != "Parameter" && r->SymbolType != "Compartment")) continue;
      if (IsNonFiniteWord(ValueAtTimeZero(*r, unused))) names.push_back(r->SymbolName);
    }
  return names;
}

void RecomputeGlobalParametersInUse(TReactionScheme& scheme) {
  // All flags are cleared first, so a parameter no equation uses any more reads false. Mass-action
  // symbols add nothing.
  scheme.GlobalInUse.fill(false);
  for (TLayer& layer : scheme.Layers)
    for (ReactionSymbol& s : layer.Reactions)
      if (const TMathematicalEquation* eq = std::get_if<TMathematicalEquation>(&s))
        for (size_t i = 0; i < eq->GlobalUse.size(); ++i)
          if (eq->GlobalUse[i]) scheme.GlobalInUse[i] = true;
}

ShownTarget ShowTarget(TReactionScheme& scheme, const std::string& name) {
  const TReactant* target = FindShortcutTarget(scheme, name);
  // The error is raised when no non-shortcut reactant-like symbol has the name.
  if (!target) throw UserError(kMsgTargetNotFound);
  return {LayerOf(scheme, target->Key), target->Key};
}

ShownShortcuts ShowShortcuts(TReactionScheme& scheme, const std::string& name) {
  ShownShortcuts shown;
  std::vector<TShortcut*> shortcuts = CollectShortcuts(scheme, name);
  // The message counts every shortcut of the name, including zero. Captions and marks are sized to
  // the layers even when nothing is shown.
  shown.Message = "\r\nThe number of shortcut symbols is " + std::to_string(shortcuts.size()) + " !!\t";
  for (const TLayer& layer : scheme.Layers) {
    shown.LayerCaptions.push_back(layer.Name);
    shown.LayerMarked.push_back(false);
  }
  if (shortcuts.empty()) return shown;
  for (size_t i = 0; i < scheme.Layers.size(); ++i) {
    int count = 0;
    for (ReactantSymbol& s : scheme.Layers[i].Reactants)
      if (TShortcut* sc = std::get_if<TShortcut>(&s); sc && sc->SymbolName == name) {
        sc->Highlighted = true;
        shown.Shortcuts.push_back(sc->Key);
        ++count;
      }
    if (count > 0) {
      shown.LayerCaptions[i] += " (" + std::to_string(count) + ")";
      shown.LayerMarked[i] = true;
    }
  }
  return shown;
}

void HideShortcuts(TReactionScheme& scheme) {
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants)
      if (TShortcut* sc = std::get_if<TShortcut>(&s)) sc->Highlighted = false;
}

}  // namespace zymo
