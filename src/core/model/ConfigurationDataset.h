#pragma once
// Registry queries over every layer of the open scheme. The lists are rebuilt on
// every call and hold pointers into the scheme, valid until it next changes.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "model/ReactionScheme.h"

namespace zymo {

// Every reactant-like symbol (shortcuts included), stamped with its layer name,
// ordered by SymbolName (ordinal, by exchange sort as users see it).
std::vector<TReactant*> CollectReactantSymbols(TReactionScheme& scheme);
std::vector<TReaction*> CollectReactionSymbols(TReactionScheme& scheme);
// The reactant-like symbols without shortcuts: position i (from 1) is the
// variable index of the symbol; index 0 is time.
std::vector<TReactant*> CollectVariableSymbols(TReactionScheme& scheme);

// Orders by name with the exchange sort (stable for equal names as users see it).
template <class T>
void SortByName(std::vector<T*>& list) {
  // Names that differ have one order whatever the sort: the fast one then
  // gives the very result of the exchange sort. Equal names (shortcuts) keep
  // the exchange sort's order of ties.
  if (list.size() < 2) return;
  std::vector<T*> sorted = list;
  std::sort(sorted.begin(), sorted.end(), [](const T* a, const T* b) { return a->SymbolName < b->SymbolName; });
  bool distinct = true;
  for (size_t i = 1; i < sorted.size() && distinct; ++i) distinct = sorted[i - 1]->SymbolName != sorted[i]->SymbolName;
  if (distinct) {
    list = std::move(sorted);
    return;
  }
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j]->SymbolName < list[i]->SymbolName) std::swap(list[i], list[j]);
}

bool IsSymbolNameFree(const TReactionScheme& scheme, const std::string& name);
// Appends primes "'" until the name is free.
void MakeNameUnique(const TReactionScheme& scheme, std::string& name);
// The variable or reaction symbol of that name (a reaction symbol wins).
TSymbol* FindSymbol(TReactionScheme& scheme, const std::string& name);
// The non-shortcut reactant-like symbol of that name.
TReactant* FindShortcutTarget(TReactionScheme& scheme, const std::string& name);
const TReactant* FindShortcutTarget(const TReactionScheme& scheme, const std::string& name);
std::vector<TShortcut*> CollectShortcuts(TReactionScheme& scheme, const std::string& name);

// Lookup by key.
TReactant* FindReactant(TReactionScheme& scheme, SymbolKey key);
const TReactant* FindReactant(const TReactionScheme& scheme, SymbolKey key);
TReaction* FindReaction(TReactionScheme& scheme, SymbolKey key);
const TReaction* FindReaction(const TReactionScheme& scheme, SymbolKey key);
TSymbol* FindByKey(TReactionScheme& scheme, SymbolKey key);
// Index of the layer holding the symbol, or -1.
int LayerOf(const TReactionScheme& scheme, SymbolKey key);

// Refreshes every shortcut's target link from its name.
void RefreshShortcutTargets(TReactionScheme& scheme);
// The symbol itself, or the target of a shortcut (nullptr when it has none).
TReactant* ResolveTarget(TReactionScheme& scheme, TReactant* symbol);

int CountCompartmentSymbols(const TReactionScheme& scheme);
void AssignCompartments(TReactionScheme& scheme);
// Computes the compartment index of every reactant-like symbol (see the model
// notes): -1 compartment, -2 parameter or shortcut, else the SymbolID of the
// same-layer symbol named by Compartment, or 0.
void AssignCompartmentIndices(TReactionScheme& scheme);
int CountUnknownValues(const TReactionScheme& scheme);
// The values written "unknown", named as estimation names them ("GA", "k1" for
// a mass-action step, "symbol:parameter" otherwise), and the message
// that refuses a calculation or export while there are any ("" when none).
std::vector<std::string> UnknownValueNames(const TReactionScheme& scheme);
std::string MsgUnknownValues(const TReactionScheme& scheme);
// The symbols whose value at time zero is written NAN, INF or -INF: a time
// course starts them at 0.
std::vector<std::string> InitialValuesStartingAtZero(const TReactionScheme& scheme);

// ORs the global-parameter use of every equation symbol into the scheme's flags.
void RecomputeGlobalParametersInUse(TReactionScheme& scheme);

// Show target: the layer and key of the target of a shortcut name, or the
// error "\r\nThe target reactant cannot find !!\t".
struct ShownTarget {
  int Layer = 0;
  SymbolKey Symbol = kNoSymbol;
};
ShownTarget ShowTarget(TReactionScheme& scheme, const std::string& name);

// Show shortcuts: highlights the shortcuts of a name and tells what the layer
// tabs show; HideShortcuts undoes the highlight.
struct ShownShortcuts {
  std::string Message;  // "\r\nThe number of shortcut symbols is N !!\t"
  std::vector<SymbolKey> Shortcuts;
  std::vector<std::string> LayerCaptions;  // caption per layer while shown
  std::vector<bool> LayerMarked;           // layers drawn in the marked colour
};
extern const Rgb kShownShortcutLayerColour;
ShownShortcuts ShowShortcuts(TReactionScheme& scheme, const std::string& name);
void HideShortcuts(TReactionScheme& scheme);

}  // namespace zymo
