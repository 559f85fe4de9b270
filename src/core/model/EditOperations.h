#pragma once
// Editing operations of the edit area on the model: placement from templates,
// moving, aligning, spacing, deleting, layers, the symbol hint and the symbol
// explorer's groups. The GUI calls these after recording an undo snapshot.
#include <map>
#include <string>
#include <vector>

#include "model/ReactionScheme.h"
#include "model/SymbolLibraries.h"

namespace zymo {

struct PlacementOptions {
  int X = 0, Y = 0;   // the click point
  int Count = 1;      // Shift-click: that many, in rows of 10, 100 pixels apart
  bool Snap = false;
  int Grid = 10;
  SymbolKey ShortcutTarget = kNoSymbol;  // for the shortcut template
};

// Places symbols from a template (a library or standard-symbols entry). Names:
// the template's name + the family counter (shortcuts: the target's name), made
// unique with primes. Returns the keys of the new symbols.
std::vector<SymbolKey> PlaceSymbols(TReactionScheme& scheme, int layer, const TLibraryEntry& templateEntry,
                                    const PlacementOptions& options, const TSymbolLibraries* libraries = nullptr);

// Moves symbols by an offset; with snap, negative lefts/tops become 0.
void MoveSymbols(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, int dx, int dy, bool snap);
void AlignToGrid(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, int grid);
// Centre every symbol on the reference's centre line (horizontal: left; vertical: top).
void AlignSides(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, SymbolKey reference, bool horizontal);
void SpaceEqually(TReactionScheme& scheme, const std::vector<SymbolKey>& keys, bool horizontal);

// Removes symbols from the layer, disconnecting them from the remaining steps.
void DeleteSymbols(TReactionScheme& scheme, const std::vector<SymbolKey>& keys);

// Layers: names are checked with their messages ("" when fine).
std::string CheckLayerName(const TReactionScheme& scheme, int layer, const std::string& name);
inline const char* const kMsgBlankLayerName = "A blank is not accepted in the layer name.";
inline const char* const kMsgLayerNameTooLong = "The layer name is up to 30 characters.";
inline std::string MsgLayerQuestion(const std::string& name) {
  return "Are you sure delete the layer named [" + name + "] ?";
}
// Deletes a layer; deleting the last one leaves a new empty layer.
void DeleteLayer(TReactionScheme& scheme, int layer);

// The hint window's lines for a symbol.
std::vector<std::string> SymbolHintLines(TReactionScheme& scheme, SymbolKey key);

// The symbol explorer: the six groups in order with their symbol names.
std::vector<std::pair<std::string, std::vector<std::string>>> ExplorerGroups(TReactionScheme& scheme);

}  // namespace zymo
