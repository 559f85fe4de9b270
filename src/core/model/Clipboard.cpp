/*
 * Writes the selected symbols of one layer into a clipboard XML file and reads such a file back
 * into a layer. SaveClipboard renumbers the selected symbols from 1 and stamps every unselected
 * symbol of the layer with a marker. It then writes copies whose positions are shifted so that the
 * leftmost selected symbol sits at the origin. PasteClipboard parses the file and hands its first
 * LayerData to detail::ReadLayerSymbols in paste mode, with the placement built from the options.
 * It then refreshes shortcut colours and global-parameter use.
 */
#include "model/Clipboard.h"

#include "base/FileIo.h"
#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/DocumentXml.h"
#include "model/Messages.h"
#include "model/SymbolXml.h"

namespace zymo {

namespace {
// Identifier of symbols outside the copied set: no reference can match it.
constexpr int kNotCopiedMarker = -2147483647;
}  // namespace

void SaveClipboard(TReactionScheme& scheme, int layerIndex, const std::vector<SymbolKey>& selection,
                   const std::string& clipboardPath) {
  try {
    // Removing the old file first means that a failure further on never leaves an earlier
    // clipboard in place.
    RemoveFileIfExists(clipboardPath);
    TLayer& layer = scheme.Layers.at(static_cast<size_t>(layerIndex));
    std::vector<TReactant*> reactants;
    std::vector<TReaction*> reactions;
    for (SymbolKey key : selection) {
      // Keys on another layer, or not found at all (LayerOf gives -1), are skipped.
      if (LayerOf(scheme, key) != layerIndex) continue;
      if (TReactant* r = FindReactant(scheme, key)) reactants.push_back(r);
      if (TReaction* r = FindReaction(scheme, key)) reactions.push_back(r);
    }
    // Every symbol of the layer gets the marker first, and the loops below renumber only the
    // selected ones. Unselected symbols keep the marker in the scheme itself, so connections that
    // point to them match nothing that is written.
    for (ReactantSymbol& s : layer.Reactants) Base(s).SymbolID = kNotCopiedMarker;
    for (ReactionSymbol& s : layer.Reactions) Base(s).SymbolID = kNotCopiedMarker;

    WrittenSymbols written;
    int id = 0;
    const TSymbol* reference = nullptr;
    for (TReactant* r : reactants) {
      // Reactants take 1..n and reactions continue the count: two reactants and one reaction get
      // 1, 2 and 3. The written map gives reaction connections the new id and name of each copied
      // symbol.
      r->SymbolID = ++id;
      written[r->Key] = {r->SymbolID, r->SymbolName};
      // The strict < keeps the first symbol met when several share the smallest Left.
      if (!reference || r->Left < reference->Left) reference = r;
    }
    for (TReaction* r : reactions) {
      r->SymbolID = ++id;
      written[r->Key] = {r->SymbolID, r->SymbolName};
      if (!reference || r->Left < reference->Left) reference = r;
    }
    // An empty selection has no reference, so nothing is shifted.
    const int refLeft = reference ? reference->Left : 0;
    const int refTop = reference ? reference->Top : 0;

    pugi::xml_document doc;
    pugi::xml_node layerData = xml::NewSingleLayerDocument(doc, "Clipboard");
    const bool writeCompartments = CountCompartmentSymbols(scheme) > 0;
    for (TReactant* r : reactants) {
      TReactant copy = *r;
      if (const TShortcut* sc = AsShortcut(r)) {
        TShortcut scCopy = *sc;
        scCopy.Left -= refLeft;
        scCopy.Top -= refTop;
        WriteReactantSymbol(layerData, scCopy, scCopy.SymbolID, writeCompartments);
        continue;
      }
      // With the reference at Left 40, a symbol at Left 100 is written at 60.
      copy.Left -= refLeft;
      copy.Top -= refTop;
      WriteReactantSymbol(layerData, copy, copy.SymbolID, writeCompartments);
    }
    for (TReaction* r : reactions) {
      // Copy through the concrete alternative so that connections are written.
      if (const TMassAction* ma = AsMassAction(r)) {
        TMassAction copy = *ma;
        copy.Left -= refLeft;
        copy.Top -= refTop;
        WriteReactionSymbol(layerData, copy, copy.SymbolID, written);
      } else {
        // Any reaction that is not mass action is taken to be an equation.
        TMathematicalEquation copy = *AsEquation(r);
        copy.Left -= refLeft;
        copy.Top -= refTop;
        WriteReactionSymbol(layerData, copy, copy.SymbolID, written);
      }
    }
    WriteFileAtomically(clipboardPath, xml::Serialize(doc));
  } catch (const std::exception&) {
    // Any failure deletes the partly written file and surfaces as the single clipboard-save
    // UserError.
    RemoveFileIfExists(clipboardPath);
    throw UserError(kMsgSaveClipboardError);
  }
}

std::vector<SymbolKey> PasteClipboard(TReactionScheme& scheme, int layer, const PasteOptions& options,
                                      const std::string& clipboardPath, const DocumentContext& context) {
  pugi::xml_document doc;
  try {
    xml::Parse(doc, ReadFileBytes(clipboardPath));
  } catch (const std::exception&) {
    // A file that cannot be read or parsed clears the target layer's reactants and reactions, and
    // nothing is returned as pasted.
    TLayer& l = scheme.Layers.at(static_cast<size_t>(layer));
    l.Reactants.clear();
    l.Reactions.clear();
    if (context.Prompt) context.Prompt->Error(kMsgPasteError);
    return {};
  }
  // The element is found without regard to case, and only the first LayerData is read.
  pugi::xml_node layerData = xml::ChildNoCase(xml::Root(doc), "ListOfLayers").child("LayerData");
  const detail::PastePlacement placement{options.X, options.Y, options.SnapToGrid, options.GridSpacing};
  std::vector<SymbolKey> pasted =
      detail::ReadLayerSymbols(scheme, layer, layerData, context, detail::LayerReadMode::Paste, placement);
  RecolourShortcuts(scheme);
  RecomputeGlobalParametersInUse(scheme);
  return pasted;
}

}  // namespace zymo
