/*
 * Turns the whole reaction scheme into an in-memory XML document and back for undo, and keeps a
 * bounded list of such snapshots. MakeUndoSnapshot writes every layer through SaveEditArea, then
 * the active page, the selection as SymbolIDs, the naming counters and the global parameters.
 * RestoreUndoSnapshot reads the same elements back into the existing layers and maps the stored
 * SymbolIDs back to keys. TUndoBuffer holds the snapshots as strings with a position index: Push
 * drops entries after the position, Undo first saves the present state when at the newest entry,
 * and Redo removes that extra entry once it is reached again.
 */
#include "model/UndoBuffer.h"

#include "model/ConfigurationDataset.h"
#include "model/DocumentXml.h"
#include "model/Messages.h"

namespace zymo {

using namespace xml;

std::string MakeUndoSnapshot(TReactionScheme& scheme, const std::vector<SymbolKey>& selection,
                             bool connectionPending) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(doc);
  // Compartment fields are written only when the scheme has at least one compartment symbol.
  const bool writeCompartments = CountCompartmentSymbols(scheme) > 0;
  pugi::xml_node layers = root.append_child("ListOfLayers");
  layers.append_attribute("NumberOfLayers") = static_cast<int>(scheme.Layers.size());
  for (size_t i = 0; i < scheme.Layers.size(); ++i) {
    pugi::xml_node layerData = layers.append_child("LayerData");
    // LayerID counts from 1, while ActiveLayer is written as the 0-based index that the restore
    // checks against the layer count.
    layerData.append_attribute("LayerID") = static_cast<int>(i) + 1;
    layerData.append_attribute("LayerName") = scheme.Layers[i].Name.c_str();
    SaveEditArea(scheme.Layers[i], layerData, writeCompartments);
  }
  root.append_child("ActivePage").append_attribute("NumberOfActivePage") = scheme.ActiveLayer;
  // SaveUndoOnlyInfomation: selection records of the active layer and the counters.
  std::vector<int> ids;
  // Only keys on the active layer are kept, recorded by SymbolID; keys that no longer resolve to a
  // symbol are skipped.
  for (SymbolKey key : selection)
    if (LayerOf(scheme, key) == scheme.ActiveLayer)
      if (const TSymbol* s = FindByKey(scheme, key)) ids.push_back(s->SymbolID);
  // Two or more selections are always written; a single one is left out while a connection is
  // pending, so one id with connectionPending true writes no ListOfSelections.
  if (!ids.empty() && (ids.size() > 1 || !connectionPending)) {
    pugi::xml_node list = root.append_child("ListOfSelections");
    list.append_attribute("NumberOfSelections") = static_cast<int>(ids.size());
    for (int id : ids) list.append_child("Selection").append_attribute("SymbolID") = id;
  }
  pugi::xml_node counts = root.append_child("SymbolCount");
  counts.append_attribute("ReactantSymbolCount") = scheme.Counters.Reactant;
  counts.append_attribute("ShortcutSymbolCount") = scheme.Counters.Shortcut;
  counts.append_attribute("MassActionSymbolCount") = scheme.Counters.MassAction;
  counts.append_attribute("MathematicalEquationSymbolCount") = scheme.Counters.MathematicalEquation;
  detail::WriteGlobalParameters(scheme, root);
  return Serialize(doc);
}

std::vector<SymbolKey> RestoreUndoSnapshot(TReactionScheme& scheme, const std::string& snapshot,
                                           const DocumentContext& context) {
  pugi::xml_document doc;
  Parse(doc, snapshot);
  pugi::xml_node root = Root(doc);
  size_t i = 0;
  // Layers are matched by order: LayerData beyond the existing layers is ignored, and layers
  // beyond the snapshot keep their contents.
  for (pugi::xml_node layerData : ChildNoCase(root, "ListOfLayers").children("LayerData")) {
    if (i >= scheme.Layers.size()) break;
    TLayer& layer = scheme.Layers[i];
    layer.Name = Text(layerData, "LayerName");
    layer.Reactants.clear();
    layer.Reactions.clear();
    LoadEditArea(scheme, static_cast<int>(i), layerData, context);
    ++i;
  }
  // A missing or out-of-range active page leaves ActiveLayer unchanged.
  const int active = IntOr(ChildNoCase(root, "ActivePage"), "NumberOfActivePage", scheme.ActiveLayer);
  if (active >= 0 && active < static_cast<int>(scheme.Layers.size())) scheme.ActiveLayer = active;

  // LoadSelections.
  std::vector<SymbolKey> selection;
  try {
    if (pugi::xml_node list = ChildNoCase(root, "ListOfSelections")) {
      const int n = RequiredInt(list, "NumberOfSelections");
      std::vector<int> ids;
      ChildCursor children(list);
      for (int k = 0; k < n; ++k) ids.push_back(RequiredInt(children.Next(), "SymbolID"));
      TLayer& layer = scheme.Layers.at(static_cast<size_t>(scheme.ActiveLayer));
      auto matches = [&](int id) {
        for (int wanted : ids)
          if (wanted == id) return true;
        return false;
      };
      // Reactant-like symbols are scanned before reactions, so a SymbolID matched in both lists
      // yields the reactant-like key first.
      for (ReactantSymbol& s : layer.Reactants)
        if (matches(Base(s).SymbolID)) selection.push_back(Base(s).Key);
      for (ReactionSymbol& s : layer.Reactions)
        if (matches(Base(s).SymbolID)) selection.push_back(Base(s).Key);
      // With one stored selection only the first matching key is kept.
      if (n == 1 && selection.size() > 1) selection.resize(1);  // reactant-like symbols first
    }
    if (pugi::xml_node counts = ChildNoCase(root, "SymbolCount")) {
      scheme.Counters.Reactant = RequiredInt(counts, "ReactantSymbolCount");
      scheme.Counters.Shortcut = RequiredInt(counts, "ShortcutSymbolCount");
      scheme.Counters.MassAction = RequiredInt(counts, "MassActionSymbolCount");
      scheme.Counters.MathematicalEquation = RequiredInt(counts, "MathematicalEquationSymbolCount");
    }
  } catch (const std::exception&) {
    // On any failure while reading selections or counters, the active layer is emptied and the
    // selection dropped; counters read before the failure stay set.
    TLayer& layer = scheme.Layers.at(static_cast<size_t>(scheme.ActiveLayer));
    layer.Reactants.clear();
    layer.Reactions.clear();
    selection.clear();
    if (context.Prompt) context.Prompt->Error(kMsgLoadSelectionsError);
  }
  int g = 0;
  for (pugi::xml_node p : ChildNoCase(root, "ListOfGlobalKineticParameters").children()) {
    // Values are applied by position, not by name; non-element children are skipped and entries
    // past kGlobalParameterCount are ignored.
    if (p.type() != pugi::node_element || g >= kGlobalParameterCount) continue;
    scheme.GlobalParameters[static_cast<size_t>(g)].Value = Text(p, "Value");
    scheme.GlobalParameters[static_cast<size_t>(g)].AllowMinusQuantity = BoolOr(p, "AllowMinusQuantity", false);
    ++g;
  }
  RecolourShortcuts(scheme);
  scheme.Modified = true;
  return selection;
}

void TUndoBuffer::Push(std::string snapshot) {
  // Discards every snapshot after the position, so pushing after an undo loses the redo history;
  // at position -1 the list is emptied first.
  snapshots_.resize(static_cast<size_t>(position_ + 1));
  snapshots_.push_back(std::move(snapshot));
  // Past kCapacity the oldest snapshot is dropped, so the list never holds more than 10 and the
  // position ends on the newest.
  if (snapshots_.size() > kCapacity) snapshots_.erase(snapshots_.begin());
  position_ = Count() - 1;
}

void TUndoBuffer::Clear() {
  snapshots_.clear();
  position_ = -1;
}

bool TUndoBuffer::CanUndo() const {
  // Undo is possible from position 1 or later, or from a sole entry at position 0, because Undo
  // then pushes the present state and steps back to it.
  return (position_ > 0 && position_ < Count()) || (position_ >= 0 && position_ == Count() - 1);
}

bool TUndoBuffer::CanRedo() const { return position_ >= 0 && position_ < Count() - 1; }

std::optional<std::string> TUndoBuffer::Undo(const std::function<std::string()>& present) {
  if (!CanUndo()) return std::nullopt;
  // At the newest entry the present state is pushed so Redo can return to it: count 3, position 2
  // becomes count 4, position 3, and the step back returns entry 2.
  if (position_ == Count() - 1) Push(present());
  if (position_ <= 0) return std::nullopt;
  --position_;
  return snapshots_[static_cast<size_t>(position_)];
}

std::optional<std::string> TUndoBuffer::Redo() {
  if (!CanRedo()) return std::nullopt;
  ++position_;
  std::string snapshot = snapshots_[static_cast<size_t>(position_)];
  // Reaching the newest entry pops it, as it is the present state Undo pushed and is now being
  // restored: count 4, position 2 returns entry 3, leaving count 3, position 2.
  if (position_ == Count() - 1) {
    snapshots_.pop_back();
    position_ = Count() - 1;
  }
  return snapshot;
}

}  // namespace zymo
