#pragma once
// The clipboard document (Clipboard.zsm in the temporary folder): copy and paste.
#include <string>
#include <vector>

#include "model/ReactionSchemeDocument.h"

namespace zymo {

// Writes the selected symbols of a layer (in selection order) with positions
// relative to the leftmost one. Throws UserError "\r\nFile I/O Error in SaveClipboard.".
void SaveClipboard(TReactionScheme& scheme, int layer, const std::vector<SymbolKey>& selection,
                   const std::string& clipboardPath);

struct PasteOptions {
  int X = 0;
  int Y = 0;
  bool SnapToGrid = false;
  int GridSpacing = 8;
};

// Reads the clipboard document into the layer around (X, Y) and returns the
// keys of the pasted symbols. The caller records an undo snapshot first. A
// failure is reported through the prompt ("\r\nFile I/O Error.") and empties
// the layer.
std::vector<SymbolKey> PasteClipboard(TReactionScheme& scheme, int layer, const PasteOptions& options,
                                      const std::string& clipboardPath, const DocumentContext& context);

}  // namespace zymo
