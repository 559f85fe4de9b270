#pragma once
// Reading, writing and merging reaction scheme documents (.zsm).
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "base/Prompt.h"
#include "model/ReactionScheme.h"
#include "model/SymbolLibraries.h"

namespace zymo {

// The time stamps of renamed library types; injected so that tests do not sleep.
class IClock {
 public:
  virtual ~IClock() = default;
  // Current date and time as "short date" + " " + "long time".
  virtual std::string Stamp() = 0;
  virtual void Wait(int milliseconds) = 0;
};

class SystemClock final : public IClock {
 public:
  std::string Stamp() override;
  void Wait(int milliseconds) override;
};

// What reading needs besides the document: the libraries (roles, colours,
// definition check, the shortcut template), somewhere to ask questions, a clock
// and where the clipboard document lives.
struct DocumentContext {
  const TSymbolLibraries* Libraries = nullptr;
  IPrompt* Prompt = nullptr;
  IClock* Clock = nullptr;
  std::string ClipboardPath;  // "" when there is none
  bool OldOperands = false;   // import with the old operand notation
  int WindowHeight = 0;       // clamps the comments splitter; 0 = no clamp
  std::string_view Source;    // the bytes being read, for the lines messages name (set by the readers)
};

// The document's bytes; renumbers every symbol's SymbolID as it writes.
std::string WriteReactionSchemeDocument(TReactionScheme& scheme);
// Writes the document atomically; on success the scheme is no longer modified.
// Throws UserError "\r\nFile I/O Error in SaveReactionSchemeDocument.\t".
void SaveReactionSchemeDocument(TReactionScheme& scheme, const std::string& path);

// Replaces the scheme by the document. On failure the scheme is cleared to one
// empty layer and UserError "\r\nFile I/O Error in LoadReactionSchemeDocument.\t"
// is thrown, followed by a line that says where and what. Failures inside one
// layer are reported through the prompt (saying which symbol and line) and
// leave that layer empty.
void ReadReactionSchemeDocument(TReactionScheme& scheme, const std::string& bytes, const DocumentContext& context);
void LoadReactionSchemeDocument(TReactionScheme& scheme, const std::string& path, const DocumentContext& context);

// Appends the document's layers to the scheme with the merge renaming rules.
void MergeReactionSchemeDocument(TReactionScheme& scheme, const std::string& path, const DocumentContext& context);
void MergeReactionSchemeBytes(TReactionScheme& scheme, const std::string& bytes, const DocumentContext& context);

// One layer. SaveEditArea numbers reactant-like symbols 1..n and reaction
// symbols n+1..n+m and writes them.
void SaveEditArea(TLayer& layer, pugi::xml_node layerData, bool writeCompartments);
void LoadEditArea(TReactionScheme& scheme, int layer, pugi::xml_node layerData, const DocumentContext& context);
void MergeEditArea(TReactionScheme& scheme, int layer, pugi::xml_node layerData, const DocumentContext& context);

// Gives every equation symbol of that type a new type name with a time stamp.
void SetModifiedIniDataSymbolType(TReactionScheme& scheme, const std::string& symbolType,
                                  const DocumentContext& context);

// Recolours every shortcut after the kind of its target.
void RecolourShortcuts(TReactionScheme& scheme);

namespace detail {
enum class LayerReadMode { Load, Merge, Paste };
struct PastePlacement {
  int X = 0;
  int Y = 0;
  bool Snap = false;
  int Grid = 8;
};
// Reads the SymbolData children of a layer element into layer `layer`. Returns
// the keys of the symbols added; reports a failure through the prompt and
// empties the layer.
std::vector<SymbolKey> ReadLayerSymbols(TReactionScheme& scheme, int layer, pugi::xml_node layerData,
                                        const DocumentContext& context, LayerReadMode mode,
                                        const PastePlacement& placement = {});
void WriteGlobalParameters(const TReactionScheme& scheme, pugi::xml_node root);
}  // namespace detail

}  // namespace zymo
