/*
 * Resets reaction schemes, creates new ones with a first layer, and appends symbols to layers.
 * Each added symbol gets a fresh key from the scheme's counter, and its place is recorded in the
 * key cache.
 */
#include "model/ReactionScheme.h"

namespace zymo {

// Index 0 gives "GA" and 25 gives "GZ"; the index range is not checked here.
std::string GlobalParameterName(int index) { return std::string("G") + static_cast<char>('A' + index); }

// Every global starts at "1.0" with minus not allowed; merging treats a value still at "1.0" as
// not yet set.
std::array<TKineticVariable, kGlobalParameterCount> DefaultGlobalParameters() {
  std::array<TKineticVariable, kGlobalParameterCount> globals;
  for (int i = 0; i < kGlobalParameterCount; ++i) globals[static_cast<size_t>(i)] = {GlobalParameterName(i), "1.0", false};
  return globals;
}

void ClearScheme(TReactionScheme& scheme) {
  const SymbolKey nextKey = scheme.NextKey;  // keys stay unique across clears
  // Assigning a default scheme also empties the key cache, because the cache's assignment clears
  // its places.
  scheme = TReactionScheme{};
  scheme.NextKey = nextKey;
}

int AddNewLayer(TReactionScheme& scheme) {
  // The running number is separate from the layer count, and ClearScheme sets it back to 0, so a
  // new scheme starts at "Layer 1".
  scheme.LayerNumber += 1;
  scheme.Layers.push_back(TLayer{"Layer " + std::to_string(scheme.LayerNumber), {}, {}});
  return static_cast<int>(scheme.Layers.size()) - 1;
}

void NewScheme(TReactionScheme& scheme) {
  ClearScheme(scheme);
  AddNewLayer(scheme);
}

// The layer index is checked by at(), which throws std::out_of_range for a bad layer. The
// remembered position is the new last index of that layer's reactant list.
SymbolKey AddReactant(TReactionScheme& scheme, int layer, ReactantSymbol symbol) {
  const SymbolKey key = scheme.NewKey();
  Base(symbol).Key = key;
  auto& list = scheme.Layers.at(static_cast<size_t>(layer)).Reactants;
  list.push_back(std::move(symbol));
  scheme.KeyCache.Remember(key, {static_cast<uint32_t>(layer), static_cast<uint32_t>(list.size() - 1), false});
  return key;
}

// Same as AddReactant, but the place is recorded in the reaction list and flagged as a reaction.
SymbolKey AddReaction(TReactionScheme& scheme, int layer, ReactionSymbol symbol) {
  const SymbolKey key = scheme.NewKey();
  Base(symbol).Key = key;
  auto& list = scheme.Layers.at(static_cast<size_t>(layer)).Reactions;
  list.push_back(std::move(symbol));
  scheme.KeyCache.Remember(key, {static_cast<uint32_t>(layer), static_cast<uint32_t>(list.size() - 1), true});
  return key;
}

}  // namespace zymo
