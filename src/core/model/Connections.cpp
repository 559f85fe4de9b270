/*
 * Implements the two-click connection gesture and the scheme edits it leads to. Mass-action steps
 * keep growable Substrates and Products lists. Equations keep fixed-size Substrates, Modifiers and
 * Switchers slot vectors plus a Products list. An algebraic equation binds its product as a "Pool"
 * through BindToAlgebraicEquation, and ReleaseFromAlgebraicEquation turns it back into a
 * "Variable". ToggleConnection, Disconnect and ClearConnections call these two so that the binding
 * flags follow the Products list. After calls that may edit the scheme, symbols are looked up
 * again by key rather than kept from before.
 */
#include "model/Connections.h"

#include <algorithm>

#include "model/ConfigurationDataset.h"

namespace zymo {
namespace {

// Parameters and compartments are refused on every substrate port, on mass-action products, and on
// the products of an equation that has substrate slots.
bool IsValueKind(const TReactant& r) { return r.SymbolType == "Parameter" || r.SymbolType == "Compartment"; }

// Erase-remove drops every copy of the key, not only the first.
void Erase(std::vector<SymbolKey>& list, SymbolKey key) { list.erase(std::remove(list.begin(), list.end(), key), list.end()); }

bool Contains(const std::vector<SymbolKey>& list, SymbolKey key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Empties every slot holding the key except slot `keep` (-1: all).
void ClearSlots(std::vector<SymbolKey>& slots, SymbolKey key, int keep = -1) {
  // Slots are emptied to kNoSymbol rather than erased, so the vector keeps its size and slot
  // indices keep their meaning; e.g. {A, B, A} with keep 2 becomes {none, B, A}.
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == key && static_cast<int>(i) != keep) slots[i] = kNoSymbol;
}

// Toggles the key in slot `slot`, removing it from the other slots.
void ToggleSlot(std::vector<SymbolKey>& slots, SymbolKey key, int slot) {
  // A negative or out-of-range slot makes the toggle a silent no-op.
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return;
  // Clicking the slot that already holds the key empties it; otherwise the key moves there, e.g.
  // {A, none} toggled at slot 1 gives {none, A}.
  if (slots[static_cast<size_t>(slot)] == key) {
    slots[static_cast<size_t>(slot)] = kNoSymbol;
  } else {
    ClearSlots(slots, key, slot);
    slots[static_cast<size_t>(slot)] = key;
  }
}

// Counts slots, not filled slots: an equation whose substrate slots are all kNoSymbol still has
// them.
bool HasSubstrateSlots(const TMathematicalEquation& eq) { return !eq.Substrates.empty(); }

// Only algebraic equations bind their products; the list itself is not cleared here, so callers
// clear it afterwards.
void ReleaseProducts(TReactionScheme& scheme, TMathematicalEquation& eq) {
  if (eq.Role != EquationRole::AlgebraicEquation) return;
  const std::vector<SymbolKey> products = eq.Products;
  for (SymbolKey p : products) ReleaseFromAlgebraicEquation(scheme, p);
}

// Binding forces coefficient "1" and type "Pool"; releasing sets "Variable" and leaves the
// coefficient as binding left it.
void SetBinding(TReactant& r, bool bound, SymbolKey equation) {
  r.DefinedByAlgebraicEquation = bound;
  r.DefiningEquation = bound ? equation : kNoSymbol;
  if (bound) {
    r.SetCoefficient("1");
    r.ReactantType = "Pool";
  } else {
    r.ReactantType = "Variable";
  }
}

}  // namespace

// With a port pending, this click completes the request using the port and slot stored earlier,
// and Cancel lets the next click start afresh; otherwise this reactant becomes pending, replacing
// any earlier pending reactant.
std::optional<ConnectionRequest> ConnectionGesture::ReactantButtonClick(SymbolKey reactant) {
  if (pendingReaction_ != kNoSymbol) {
    ConnectionRequest request{reactant, pendingReaction_, pendingPort_, pendingSlot_};
    Cancel();
    return request;
  }
  pendingReactant_ = reactant;
  return std::nullopt;
}

// Mirror of ReactantButtonClick: completes against a pending reactant, or stores the reaction,
// port and slot as pending.
std::optional<ConnectionRequest> ConnectionGesture::PortClick(SymbolKey reaction, PortKind port, int slot) {
  if (pendingReactant_ != kNoSymbol) {
    ConnectionRequest request{pendingReactant_, reaction, port, slot};
    Cancel();
    return request;
  }
  pendingReaction_ = reaction;
  pendingPort_ = port;
  pendingSlot_ = slot;
  return std::nullopt;
}

void ConnectionGesture::Forget(SymbolKey symbol) {
  // The kNoSymbol check keeps Forget(kNoSymbol) from cancelling a pending reaction while no
  // reactant is pending, since both would equal kNoSymbol.
  if (symbol != kNoSymbol && (symbol == pendingReactant_ || symbol == pendingReaction_)) Cancel();
}

bool ToggleConnection(TReactionScheme& scheme, const ConnectionRequest& request) {
  TReactant* reactant = FindReactant(scheme, request.Reactant);
  TReaction* reaction = FindReaction(scheme, request.Reaction);
  if (!reactant || !reaction) return false;
  const SymbolKey key = reactant->Key;

  // Mass-action steps ignore the slot: the key is appended to the list, or every copy of it is
  // removed.
  if (TMassAction* ma = AsMassAction(reaction)) {
    if (request.Port != PortKind::Substrate && request.Port != PortKind::Product) return false;
    if (IsValueKind(*reactant)) return false;
    std::vector<SymbolKey>& list = request.Port == PortKind::Substrate ? ma->Substrates : ma->Products;
    if (Contains(list, key))
      Erase(list, key);
    else
      list.push_back(key);
    return true;
  }

  TMathematicalEquation& eq = *AsEquation(reaction);
  switch (request.Port) {
    case PortKind::Substrate:
      if (IsValueKind(*reactant)) return false;
      ToggleSlot(eq.Substrates, key, request.Slot);
      ClearSlots(eq.Modifiers, key);
      return true;
    case PortKind::Modifier: {
      // Taken before the toggle changes the slot; only a click that adds the key as a modifier
      // frees the algebraic equation's product when the key is that product.
      const bool wasInSlot = request.Slot >= 0 && static_cast<size_t>(request.Slot) < eq.Modifiers.size() &&
                             eq.Modifiers[static_cast<size_t>(request.Slot)] == key;
      ToggleSlot(eq.Modifiers, key, request.Slot);
      if (!wasInSlot && eq.Role == EquationRole::AlgebraicEquation && Contains(eq.Products, key)) {
        ReleaseProducts(scheme, eq);
        eq.Products.clear();
      }
      // Substrate and modifier ports exclude each other for one key, in both directions.
      ClearSlots(eq.Substrates, key);
      return true;
    }
    // Switchers take any symbol kind and share the key with the other ports.
    case PortKind::Switcher:
      ToggleSlot(eq.Switchers, key, request.Slot);
      return true;
    case PortKind::Product:
      if (IsValueKind(*reactant) && HasSubstrateSlots(eq)) return false;
      // Clicking a connected product removes it and, for an algebraic equation, turns the reactant
      // back into a Variable.
      if (Contains(eq.Products, key)) {
        Erase(eq.Products, key);
        if (eq.Role == EquationRole::AlgebraicEquation) ReleaseFromAlgebraicEquation(scheme, key);
        return true;
      }
      // An algebraic equation keeps a single product: with Products {A}, clicking B releases A,
      // leaves {B}, and binds B as a Pool.
      if (eq.Role == EquationRole::AlgebraicEquation) {
        ReleaseProducts(scheme, eq);
        eq.Products.clear();
        eq.Products.push_back(key);
        BindToAlgebraicEquation(scheme, key, eq.Key);
        // Binding may have rearranged nothing in this equation, but the symbol
        // must not stay a modifier of it.
        if (TMathematicalEquation* self = AsEquation(FindReaction(scheme, request.Reaction)))
          ClearSlots(self->Modifiers, key);
      } else {
        eq.Products.push_back(key);
      }
      return true;
  }
  // Reached only for a PortKind outside the four cases.
  return false;
}

void BindToAlgebraicEquation(TReactionScheme& scheme, SymbolKey reactant, SymbolKey equation) {
  TReactant* r = FindReactant(scheme, reactant);
  if (!r) return;
  std::vector<SymbolKey> affected{reactant};
  // A shortcut spreads the binding to every "Reactant" symbol of its name on all layers.
  if (AsShortcut(r))
    for (TLayer& layer : scheme.Layers)
      for (ReactantSymbol& s : layer.Reactants)
        if (Base(s).SymbolType == "Reactant" && Base(s).SymbolName == r->SymbolName) affected.push_back(Base(s).Key);
  for (SymbolKey k : affected) {
    TReactant* target = FindReactant(scheme, k);
    // A symbol bound to a different equation is first disconnected from it, which releases it, and
    // is then looked up again before being bound here.
    if (target->DefinedByAlgebraicEquation && target->DefiningEquation != equation &&
        target->DefiningEquation != kNoSymbol) {
      const SymbolKey other = target->DefiningEquation;
      Disconnect(scheme, other, k);
      target = FindReactant(scheme, k);
    }
    SetBinding(*target, true, equation);
  }
}

void ReleaseFromAlgebraicEquation(TReactionScheme& scheme, SymbolKey reactant) {
  TReactant* r = FindReactant(scheme, reactant);
  if (!r) return;
  // Release mirrors binding: a shortcut also frees every same-named "Reactant" symbol.
  SetBinding(*r, false, kNoSymbol);
  if (AsShortcut(r)) {
    const std::string name = r->SymbolName;
    for (TLayer& layer : scheme.Layers)
      for (ReactantSymbol& s : layer.Reactants)
        if (Base(s).SymbolType == "Reactant" && Base(s).SymbolName == name) SetBinding(Base(s), false, kNoSymbol);
  }
}

void Disconnect(TReactionScheme& scheme, SymbolKey reaction, SymbolKey symbol) {
  TReaction* r = FindReaction(scheme, reaction);
  if (!r) return;
  if (TMassAction* ma = AsMassAction(r)) {
    // Only the first copy in each list is removed here, unlike the toggle's Erase.
    if (auto it = std::find(ma->Substrates.begin(), ma->Substrates.end(), symbol); it != ma->Substrates.end())
      ma->Substrates.erase(it);
    if (auto it = std::find(ma->Products.begin(), ma->Products.end(), symbol); it != ma->Products.end())
      ma->Products.erase(it);
    return;
  }
  TMathematicalEquation& eq = *AsEquation(r);
  // In each slot vector only the first matching slot is emptied, and vectors keep their size.
  for (std::vector<SymbolKey>* slots : {&eq.Substrates, &eq.Modifiers, &eq.Switchers})
    if (auto it = std::find(slots->begin(), slots->end(), symbol); it != slots->end()) *it = kNoSymbol;
  if (auto it = std::find(eq.Products.begin(), eq.Products.end(), symbol); it != eq.Products.end()) {
    eq.Products.erase(it);
    if (eq.Role == EquationRole::AlgebraicEquation) ReleaseFromAlgebraicEquation(scheme, symbol);
  }
}

// Switcher slots are left as they are.
void ClearConnections(TReactionScheme& scheme, SymbolKey reaction) {
  TReaction* r = FindReaction(scheme, reaction);
  if (!r) return;
  if (TMassAction* ma = AsMassAction(r)) {
    ma->Substrates.clear();
    ma->Products.clear();
    return;
  }
  TMathematicalEquation& eq = *AsEquation(r);
  std::fill(eq.Substrates.begin(), eq.Substrates.end(), kNoSymbol);
  std::fill(eq.Modifiers.begin(), eq.Modifiers.end(), kNoSymbol);
  // Products are released before the list is cleared, and the equation is looked up again
  // afterwards.
  ReleaseProducts(scheme, eq);
  if (TMathematicalEquation* again = AsEquation(FindReaction(scheme, reaction))) again->Products.clear();
}

void RenameSymbol(TReactionScheme& scheme, SymbolKey symbol, const std::string& newName) {
  TSymbol* s = FindByKey(scheme, symbol);
  // An unknown key or an unchanged name does nothing.
  if (!s || s->SymbolName == newName) return;
  const std::string oldName = s->SymbolName;
  TReactant* reactant = FindReactant(scheme, symbol);
  const bool takeShortcuts = reactant && !AsShortcut(reactant) && newName.find(':') == std::string::npos;
  std::vector<TShortcut*> shortcuts;
  if (takeShortcuts) {
    // The target is looked up by the old name, not per shortcut, so either every shortcut of that
    // name follows or none does.
    for (TShortcut* sc : CollectShortcuts(scheme, oldName)) {
      const TReactant* target = FindShortcutTarget(scheme, oldName);
      if (target && target->Compartment == reactant->Compartment) shortcuts.push_back(sc);
    }
  }
  // Names change only after collection, because the look-ups above go by the old name.
  s->SymbolName = newName;
  for (TShortcut* sc : shortcuts) sc->SymbolName = newName;
  RefreshShortcutTargets(scheme);
}

}  // namespace zymo
