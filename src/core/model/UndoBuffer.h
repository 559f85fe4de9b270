#pragma once
// Undo snapshots (in-memory documents) and the undo store of at most 10.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/ReactionSchemeDocument.h"

namespace zymo {

// A snapshot of every layer, the active layer, the selection on it (written
// only when something is selected; a single selection only while no connection
// is half made), the naming counters and the global parameters.
std::string MakeUndoSnapshot(TReactionScheme& scheme, const std::vector<SymbolKey>& selection,
                             bool connectionPending);

// Restores a snapshot into the existing layers and returns the selection it
// held. Layers are neither created nor removed.
std::vector<SymbolKey> RestoreUndoSnapshot(TReactionScheme& scheme, const std::string& snapshot,
                                           const DocumentContext& context);

class TUndoBuffer {
 public:
  static constexpr int kCapacity = 10;

  void Push(std::string snapshot);
  void Clear();
  bool CanUndo() const;
  bool CanRedo() const;
  // The snapshot to restore. `present` makes a snapshot of the current state,
  // pushed first when the position is at the newest snapshot.
  std::optional<std::string> Undo(const std::function<std::string()>& present);
  std::optional<std::string> Redo();

  int Position() const { return position_; }
  int Count() const { return static_cast<int>(snapshots_.size()); }

 private:
  std::vector<std::string> snapshots_;
  int position_ = -1;
};

}  // namespace zymo
