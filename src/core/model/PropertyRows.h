#pragma once
// The rows of the property sheet of one symbol, the keys each row accepts and
// writing an accepted value back into the scheme.
#include <optional>
#include <string>
#include <vector>

#include "model/ReactionScheme.h"

namespace zymo {

// How a row's value is edited.
enum class PropertyEditor { Text, ReactantType, Compartment, Inverse, SignalGenerator };

struct TPropertyRow {
  std::string Name;
  std::string Value;
  bool AllowMinus = false;
  bool Editable = true;
  PropertyEditor Editor = PropertyEditor::Text;
  bool operator==(const TPropertyRow&) const = default;
};

struct TPropertySheet {
  std::string Header;              // " " + the symbol type
  std::vector<TPropertyRow> Rows;  // "Symbol Name" first
  int ColumnWidth = 90;            // 81 with more than 9 local parameters
};

// The rows of a symbol (ShowProperties). A shortcut shows its target's value,
// type and compartment (copied into it now) with its own coefficient; a scheme
// with exactly one compartment puts a reactant without one into it; the value,
// coefficient and compartment rows of a reactant bound to an algebraic
// equation are read-only. An unknown key gives an empty sheet.
TPropertySheet ShowProperties(TReactionScheme& scheme, SymbolKey key);

// How many of a reactant-like symbol's local parameters are shown: a
// "Parameter" or "Compartment" shows only its value, others all.
size_t ShownLocalParameters(const TReactant& symbol);

// The choices of a drop-down row ("Reactant Type", "Compartment", "Inverse").
std::vector<std::string> PropertyChoices(const TReactionScheme& scheme, PropertyEditor editor);

// The key filter of a row: the character to insert (an "e" becomes "E", the
// capitals of "unknown" become lower case), or none when the row refuses it.
std::optional<char> FilterPropertyCharacter(const std::string& rowName, char c);

// CheckPropertyRow: the text to store, or UserError with the row's message.
std::string CheckPropertyRow(const TReactionScheme& scheme, SymbolKey key, const TPropertyRow& row,
                             const std::string& text);

// ApplyProperties for one accepted row: renames (shortcuts follow), sets the
// reactant type or compartment, or the local parameter of that name; a
// shortcut's value, type and compartment go to its target. Returns whether
// anything changed.
bool ApplyPropertyRow(TReactionScheme& scheme, SymbolKey key, const std::string& rowName, const std::string& value);

}  // namespace zymo
