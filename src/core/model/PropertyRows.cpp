/*
 * Builds the property sheet of one reactant or reaction symbol, filters the keys typed into each
 * row, checks an edited text and writes an accepted value back into the scheme. ShowProperties
 * finds the symbol by key and fills reactant rows through ReactantRows, which also decides which
 * rows are read-only. PropertyChoices feeds the drop-down rows, and an edit is meant to pass
 * through CheckPropertyRow before ApplyPropertyRow. A shortcut is displayed and edited through its
 * resolved target, except for its own coefficient. Showing a sheet can itself change the scheme:
 * shortcuts get their target's values copied in, and a lone compartment gets assigned.
 */
#include "model/PropertyRows.h"

#include <algorithm>

#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "model/SymbolRules.h"

namespace zymo {
namespace {

// Only the "Inverse" row gets the True/False drop-down; every other local parameter is edited as
// plain text.
PropertyEditor EditorOf(const std::string& rowName) {
  if (rowName == "Inverse") return PropertyEditor::Inverse;
  return PropertyEditor::Text;
}

// Collects the names of every Compartment symbol across all layers, in layer order and then
// creation order; duplicate names are kept.
std::vector<std::string> CompartmentNames(const TReactionScheme& scheme) {
  std::vector<std::string> names;
  for (const TLayer& layer : scheme.Layers)
    for (const ReactantSymbol& s : layer.Reactants)
      if (Base(s).SymbolType == "Compartment") names.push_back(Base(s).SymbolName);
  return names;
}

// The rows of a reactant-like symbol after its name; a shortcut passes its
// target and its own coefficient.
void ReactantRows(TReactionScheme& scheme, TReactant& r, const std::string* ownCoefficient, TPropertySheet& sheet) {
  // A reactant bound to an algebraic equation has a computed value. Its first parameter row and
  // its coefficient row are locked below, and so are its type and compartment rows.
  const bool bound = r.DefinedByAlgebraicEquation;
  const size_t count = ShownLocalParameters(r);
  for (size_t i = 0; i < count; ++i) {
    const TKineticVariable& v = r.LocalParameters[i];
    TPropertyRow row{v.Name, v.Value, v.AllowMinusQuantity, true, EditorOf(v.Name)};
    // For a shortcut, the coefficient row shows the shortcut's own coefficient rather than its
    // target's.
    if (v.Name == "Coefficient" && ownCoefficient) row.Value = *ownCoefficient;
    if (bound && (i == 0 || v.Name == "Coefficient")) row.Editable = false;
    sheet.Rows.push_back(row);
  }
  // More than nine parameter rows narrow the value column from 90 to 81; for example, 10 shown
  // parameters give width 81.
  if (count > 9) sheet.ColumnWidth = 81;
  if (r.SymbolType == "Reactant") {
    sheet.Rows.push_back({"Reactant Type", r.ReactantType, false, !bound, PropertyEditor::ReactantType});
    const std::vector<std::string> compartments = CompartmentNames(scheme);
    // When the scheme has exactly one compartment, a reactant without one is assigned to it here,
    // so merely showing the sheet changes the symbol.
    if (compartments.size() == 1 && r.Compartment.empty()) r.Compartment = compartments.front();
    // The Compartment row appears only when the scheme holds at least one compartment.
    if (!compartments.empty())
      sheet.Rows.push_back({"Compartment", r.Compartment, false, !bound, PropertyEditor::Compartment});
  }
  // Signal types get a button row whose value is the fixed text "Open...", not a stored property.
  if (IsSignalType(r.SymbolType))
    sheet.Rows.push_back({"Signal Generator", "Open...", false, true, PropertyEditor::SignalGenerator});
}

}  // namespace

size_t ShownLocalParameters(const TReactant& r) {
  // Parameter and Compartment symbols show only their first local parameter; the min also covers a
  // symbol with no parameters, which gives 0.
  const bool valueOnly = r.SymbolType == "Parameter" || r.SymbolType == "Compartment";
  return valueOnly ? std::min<size_t>(1, r.LocalParameters.size()) : r.LocalParameters.size();
}

TPropertySheet ShowProperties(TReactionScheme& scheme, SymbolKey key) {
  TPropertySheet sheet;
  if (TReactant* r = FindReactant(scheme, key)) {
    sheet.Header = " " + r->SymbolType;
    if (TShortcut* sc = AsShortcut(r)) {
      // The target's value, type and compartment, shown with the shortcut's own coefficient.
      TReactant* target = ResolveTarget(scheme, r);
      // A shortcut whose target cannot be resolved shows only its read-only name row, with no
      // value rows.
      if (!target) {
        sheet.Rows.push_back({"Symbol Name", r->SymbolName, false, false});
        return sheet;
      }
      // Copies the target's first parameter name, value and minus flag into the shortcut, so the
      // shortcut stores what it displays; ShowProperties therefore writes to the scheme.
      if (!sc->LocalParameters.empty() && !target->LocalParameters.empty()) {
        sc->LocalParameters[0].Name = target->LocalParameters[0].Name;
        sc->LocalParameters[0].Value = target->LocalParameters[0].Value;
        sc->LocalParameters[0].AllowMinusQuantity = target->LocalParameters[0].AllowMinusQuantity;
      }
      sc->ReactantType = target->ReactantType;
      sc->Compartment = target->Compartment;
      // A shortcut's name row is read-only, and ApplyPropertyRow also ignores renames of
      // shortcuts.
      sheet.Rows.push_back({"Symbol Name", r->SymbolName, false, false});
      // Taken from the shortcut before the rows are built, so the coefficient row shows the
      // shortcut's value while every other row comes from the target.
      const std::string coefficient = sc->StoichiometricCoefficient();
      ReactantRows(scheme, *target, &coefficient, sheet);
      return sheet;
    }
    sheet.Rows.push_back({"Symbol Name", r->SymbolName, false, true});
    ReactantRows(scheme, *r, nullptr, sheet);
    return sheet;
  }
  // Reaction symbols list every local parameter, with no value-only limit and no locked rows.
  if (TReaction* r = FindReaction(scheme, key)) {
    sheet.Header = " " + r->SymbolType;
    sheet.Rows.push_back({"Symbol Name", r->SymbolName, false, true});
    for (const TKineticVariable& v : r->LocalParameters)
      sheet.Rows.push_back({v.Name, v.Value, v.AllowMinusQuantity, true, EditorOf(v.Name)});
    if (r->LocalParameters.size() > 9) sheet.ColumnWidth = 81;
  }
  // A key that matches neither a reactant nor a reaction gives a sheet with no header and no rows.
  return sheet;
}

std::vector<std::string> PropertyChoices(const TReactionScheme& scheme, PropertyEditor editor) {
  switch (editor) {
    case PropertyEditor::ReactantType: return {"Variable", "Pool"};
    case PropertyEditor::Inverse: return {"True", "False"};
    case PropertyEditor::Compartment: return CompartmentNames(scheme);
    default: return {};
  }
}

// The name row defers to IsSymbolNameCharacter. The Coefficient row takes only digits and '.', so
// no sign and no exponent.
std::optional<char> FilterPropertyCharacter(const std::string& rowName, char c) {
  if (rowName == "Symbol Name") {
    if (IsSymbolNameCharacter(c)) return c;
    return std::nullopt;
  }
  const bool digit = c >= '0' && c <= '9';
  if (rowName == "Coefficient") {
    if (digit || c == '.') return c;
    return std::nullopt;
  }
  // A lower-case e becomes E before the check, so typing "1e-3" yields "1E-3".
  if (c == 'e') c = 'E';
  if (digit || c == '+' || c == '-' || c == '.' || c == 'E') return c;
  // These rows accept numbers only; every other value row falls through to the letters of
  // "unknown".
  static const char* const kNumberOnly[] = {"Concentration", "Amplitude", "Offset", "Cycle",
                                            "Phase",         "Slope",     "Maximum", "Minimum"};
  if (std::any_of(std::begin(kNumberOnly), std::end(kNumberOnly), [&](const char* n) { return rowName == n; }))
    return std::nullopt;
  // Other value rows also take "unknown".
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == 'k' || lower == 'n' || lower == 'o' || lower == 'u' || lower == 'w') return lower;
  return std::nullopt;
}

std::string CheckPropertyRow(const TReactionScheme& scheme, SymbolKey key, const TPropertyRow& row,
                             const std::string& text) {
  // The key is tried as a reactant first and then as a reaction; an unknown key is checked against
  // a default TSymbol.
  if (row.Name == "Symbol Name") {
    const TSymbol* symbol = FindReactant(scheme, key);
    if (!symbol) symbol = FindReaction(scheme, key);
    TSymbol none;
    return ValidateSymbolName(scheme, symbol ? *symbol : none, text);
  }
  // A row named "Name" is stored as typed, without any check.
  if (row.Name == "Name") return text;
  // Every other row goes to the value checker with that row's own minus flag.
  return ValidatePropertyValue(row.Name, text, row.AllowMinus);
}

bool ApplyPropertyRow(TReactionScheme& scheme, SymbolKey key, const std::string& rowName, const std::string& value) {
  // setLocal changes the first local parameter of that name. It returns false when no parameter
  // has the name or the value is unchanged, so re-applying the same text reports no change.
  auto setLocal = [&](TSymbol& s, const std::string& name) {
    for (TKineticVariable& v : s.LocalParameters)
      if (v.Name == name) {
        if (v.Value == value) return false;
        v.Value = value;
        return true;
      }
    return false;
  };
  if (TReactant* r = FindReactant(scheme, key)) {
    if (rowName == "Symbol Name") {
      // Renaming a shortcut is ignored, and so is a same-name edit; both report no change.
      if (r->SymbolName == value || AsShortcut(r)) return false;
      RenameSymbol(scheme, key, value);
      return true;
    }
    TReactant* owner = r;
    // A shortcut keeps its own coefficient, and every other row is written to its target. If the
    // target cannot be resolved, the edit is dropped.
    if (AsShortcut(r)) {
      if (rowName == "Coefficient") return setLocal(*r, rowName);
      owner = ResolveTarget(scheme, r);
      if (!owner) return false;
    }
    if (rowName == "Reactant Type") {
      if (owner->ReactantType == value) return false;
      owner->ReactantType = value;
      return true;
    }
    if (rowName == "Compartment") {
      if (owner->Compartment == value) return false;
      owner->Compartment = value;
      return true;
    }
    const bool changed = setLocal(*owner, rowName);
    if (changed && owner != r) setLocal(*r, rowName);  // the shortcut shows the target's value
    return changed;
  }
  if (TReaction* r = FindReaction(scheme, key)) {
    if (rowName == "Symbol Name") {
      if (r->SymbolName == value) return false;
      RenameSymbol(scheme, key, value);
      return true;
    }
    const bool changed = setLocal(*r, rowName);
    // After a parameter change, only equation symbols are normalized; mass-action symbols are left
    // as set.
    if (changed)
      if (TMathematicalEquation* eq = AsEquation(r)) NormalizeEquationSymbol(*eq);
    return changed;
  }
  return false;
}

}  // namespace zymo
