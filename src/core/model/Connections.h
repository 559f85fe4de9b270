#pragma once
// Making and breaking connections between reactant-like symbols and the ports of
// reaction symbols, and the binding of algebraic-equation products.
#include <optional>

#include "model/ReactionScheme.h"

namespace zymo {

enum class PortKind { Substrate, Modifier, Switcher, Product };

// One completed two-click gesture: this reactant to this port.
struct ConnectionRequest {
  SymbolKey Reactant = kNoSymbol;
  SymbolKey Reaction = kNoSymbol;
  PortKind Port = PortKind::Substrate;
  int Slot = 0;
};

// The pending-connection state of the two-click protocol. A click on a reactant
// button or a port either becomes pending (the button shows "*") or, when the
// other side is pending, completes a request: the editor then records an undo
// snapshot and calls ToggleConnection.
class ConnectionGesture {
 public:
  std::optional<ConnectionRequest> ReactantButtonClick(SymbolKey reactant);
  std::optional<ConnectionRequest> PortClick(SymbolKey reaction, PortKind port, int slot);
  // CancelConnecting of both sides: clears the marks and the pending state.
  void Cancel() { pendingReactant_ = kNoSymbol, pendingReaction_ = kNoSymbol; }

  bool IsPending() const { return pendingReactant_ != kNoSymbol || pendingReaction_ != kNoSymbol; }
  SymbolKey PendingReactant() const { return pendingReactant_; }
  SymbolKey PendingReaction() const { return pendingReaction_; }
  PortKind PendingPort() const { return pendingPort_; }
  int PendingSlot() const { return pendingSlot_; }
  // Ends the pending state when the symbol that is pending is destroyed.
  void Forget(SymbolKey symbol);

 private:
  SymbolKey pendingReactant_ = kNoSymbol;
  SymbolKey pendingReaction_ = kNoSymbol;
  PortKind pendingPort_ = PortKind::Substrate;
  int pendingSlot_ = 0;
};

// Toggles the requested connection. Returns false when it is refused (a parameter
// or compartment on a forbidden port, or an unknown symbol): nothing changes then.
bool ToggleConnection(TReactionScheme& scheme, const ConnectionRequest& request);

// Binding and releasing the product of an algebraic equation.
void BindToAlgebraicEquation(TReactionScheme& scheme, SymbolKey reactant, SymbolKey equation);
void ReleaseFromAlgebraicEquation(TReactionScheme& scheme, SymbolKey reactant);

// Removes the symbol from every connection of the step.
void Disconnect(TReactionScheme& scheme, SymbolKey reaction, SymbolKey symbol);
void ClearConnections(TReactionScheme& scheme, SymbolKey reaction);

// Renames a symbol; a non-shortcut reactant-like symbol takes along the shortcuts
// of its old name whose target has its compartment, unless the new name has ":".
void RenameSymbol(TReactionScheme& scheme, SymbolKey symbol, const std::string& newName);

}  // namespace zymo
