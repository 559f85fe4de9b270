#pragma once
// The open reaction scheme: layers of symbols, the 26 global kinetic parameters
// and the document-level settings stored with it.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Symbols.h"

namespace zymo {

struct TLayer {
  std::string Name;
  std::vector<ReactantSymbol> Reactants;  // creation order
  std::vector<ReactionSymbol> Reactions;  // creation order
  bool operator==(const TLayer&) const = default;
};

struct TComments {
  std::vector<std::string> Lines;
  bool Shown = false;
  int Top = 492;  // splitter position in pixels
  bool Modified = false;
  bool operator==(const TComments&) const = default;
};

// Integration settings stored with the document.
// New documents and the options' defaults use the error-controlled "CVODE"
// method at a tolerance that gives accurate results; a document keeps the
// method and settings it was saved with.
struct TNumericalSettings {
  std::string Method = "CVODE";
  double MaxStepSize = 0.1;
  double Convergence = 1e-6;
  bool UseRandSeed = false;
  int RandSeed = 0;
  bool operator==(const TNumericalSettings&) const = default;
};

// The time-course conditions a document was saved with (end time and number
// of output points), so that each document runs on its own grid.
struct TTimeCourseSettings {
  double EndTime = 1.0;
  int PlotPoints = 100;
  bool operator==(const TTimeCourseSettings&) const = default;
};

// The settings of the classic methods' defaults: Gear with 0.1 / 0.1.
inline TNumericalSettings ClassicNumericalSettings() { return {"Gear", 0.1, 0.1, false, 0}; }

// Counters that number the default names of new symbols per kind.
struct TNamingCounters {
  int Reactant = 0;
  int Shortcut = 0;
  int MassAction = 0;
  int MathematicalEquation = 0;
  bool operator==(const TNamingCounters&) const = default;
};

constexpr int kGlobalParameterCount = 26;
constexpr int kDefaultCommentsTop = 492;

// The 26 global kinetic parameters "GA".."GZ" with value "1.0", no minus.
std::array<TKineticVariable, kGlobalParameterCount> DefaultGlobalParameters();

// Where each symbol key was last seen, so that looking a symbol up by key
// does not search every layer. Entries are verified on every use (a stale one
// costs one rebuild), so edits need not keep it current; a copy starts empty.
class TSymbolKeyCache {
 public:
  struct Place {
    uint32_t Layer = 0, Position = 0;
    bool Reaction = false;
  };
  TSymbolKeyCache() = default;
  TSymbolKeyCache(const TSymbolKeyCache&) {}
  TSymbolKeyCache& operator=(const TSymbolKeyCache&) {
    const std::lock_guard lock(mutex_);
    places_.clear();
    return *this;
  }

  // Runs `use` with the places under the cache's lock (lookups may come from
  // several threads reading one scheme).
  template <class F>
  auto With(F&& use) const {
    const std::lock_guard lock(mutex_);
    return use(places_);
  }
  // A symbol just added at its place.
  void Remember(SymbolKey key, Place place) {
    const std::lock_guard lock(mutex_);
    places_[key] = place;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::unordered_map<SymbolKey, Place> places_;
};

struct TReactionScheme {
  std::vector<TLayer> Layers;
  int ActiveLayer = 0;
  std::array<TKineticVariable, kGlobalParameterCount> GlobalParameters = DefaultGlobalParameters();
  std::array<bool, kGlobalParameterCount> GlobalInUse{};
  bool SymbolHint = true;
  bool GlobalPanelShown = false;
  TComments Comments;
  TNumericalSettings Numerical;
  std::optional<TTimeCourseSettings> TimeCourse;  // none: a document saved without them
  TNamingCounters Counters;
  int LayerNumber = 0;  // running number of "Layer N" names
  bool Modified = false;
  SymbolKey NextKey = 1;
  TSymbolKeyCache KeyCache;

  SymbolKey NewKey() { return NextKey++; }
};

// The name of global parameter i (0..25): "GA".."GZ".
std::string GlobalParameterName(int index);

// Clearing: no layers, default globals, comments and settings, counters reset.
void ClearScheme(TReactionScheme& scheme);
// Appends a layer named "Layer N" (the next running number) and returns its index.
int AddNewLayer(TReactionScheme& scheme);
// A new scheme: cleared, then one layer "Layer 1".
void NewScheme(TReactionScheme& scheme);

// Adds a symbol to a layer, giving it a fresh key; returns that key.
SymbolKey AddReactant(TReactionScheme& scheme, int layer, ReactantSymbol symbol);
SymbolKey AddReaction(TReactionScheme& scheme, int layer, ReactionSymbol symbol);

}  // namespace zymo
