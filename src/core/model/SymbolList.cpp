/*
 * Builds the tabbed symbol list used to edit symbol values in a grid, with one tab per symbol
 * type, and writes the edits back. FillSymbolList gathers a tab's columns in the order symbols
 * first supply them, so each row's Cells and AllowMinus run parallel to the tab's Columns. The
 * first Put on every row is the layer name, so column 0 is the layer name and column 1 the symbol
 * name. CheckSymbolList validates the edited cells, rewrites Coefficient cells in place and
 * requires names to be unique across all tabs. ApplySymbolList then stores the cell text into the
 * scheme as it stands.
 */
#include "model/SymbolList.h"

#include <algorithm>
#include <map>

#include "base/NumberFormat.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "model/PropertyRows.h"
#include "model/SymbolRules.h"

namespace zymo {
namespace {

// The map creates the tab on first use; its caption is the type name.
TSymbolListTab& TabOf(std::map<std::string, TSymbolListTab>& tabs, const std::string& type) {
  TSymbolListTab& tab = tabs[type];
  tab.Caption = type;
  return tab;
}

// Adds a column heading once; returns its position.
size_t Column(TSymbolListTab& tab, const std::string& name) {
  const auto it = std::find(tab.Columns.begin(), tab.Columns.end(), name);
  if (it != tab.Columns.end()) return static_cast<size_t>(it - tab.Columns.begin());
  tab.Columns.push_back(name);
  return tab.Columns.size() - 1;
}

// A row grows only up to the index of the column being set, so columns it never sets stay shorter
// or empty until FillSymbolList pads every row at the end.
void Put(TSymbolListTab& tab, TSymbolListRow& row, const std::string& column, const std::string& value, bool minus) {
  const size_t c = Column(tab, column);
  if (row.Cells.size() <= c) {
    row.Cells.resize(c + 1);
    row.AllowMinus.resize(c + 1, false);
  }
  row.Cells[c] = value;
  row.AllowMinus[c] = minus;
}

// A key whose layer is negative or out of range gives an empty name.
std::string LayerName(const TReactionScheme& scheme, SymbolKey key) {
  const int layer = LayerOf(scheme, key);
  return layer >= 0 && static_cast<size_t>(layer) < scheme.Layers.size() ? scheme.Layers[static_cast<size_t>(layer)].Name
                                                                           : std::string();
}

}  // namespace

std::vector<TSymbolListTab> FillSymbolList(TReactionScheme& scheme, const std::vector<std::string>& paletteOrder) {
  std::map<std::string, TSymbolListTab> byType;
  // The Compartment column appears only when the scheme has at least one compartment symbol.
  const bool compartments = CountCompartmentSymbols(scheme) > 0;
  for (TReactant* r : CollectReactantSymbols(scheme)) {
    // Shortcuts are skipped, so each reactant appears once, through its own symbol.
    if (AsShortcut(r)) continue;
    TSymbolListTab& tab = TabOf(byType, r->SymbolType);
    TSymbolListRow row;
    row.Key = r->Key;
    // Disabled rows let empty cells pass the check and are skipped by ApplySymbolList.
    row.Disabled = r->DefinedByAlgebraicEquation;
    Put(tab, row, kLayerNameColumn, " " + LayerName(scheme, r->Key), false);
    Put(tab, row, kSymbolNameColumn, r->SymbolName, false);
    if (IsSignalType(r->SymbolType)) {
      Put(tab, row, kSignalGeneratorColumn, "Open...", false);
    } else {
      // For "Reactant" the first shown parameter goes under "Concentration" whatever its name.
      // ApplySymbolList maps that heading back to parameter index 0.
      for (size_t i = 0; i < ShownLocalParameters(*r); ++i) {
        const TKineticVariable& v = r->LocalParameters[i];
        // Amounts and concentrations share the first column.
        const std::string column = i == 0 && r->SymbolType == "Reactant" ? "Concentration" : v.Name;
        Put(tab, row, column, v.Value, v.AllowMinusQuantity);
      }
      if (r->SymbolType == "Reactant") {
        Put(tab, row, "Reactant Type", r->ReactantType, false);
        if (compartments) Put(tab, row, "Compartment", r->Compartment, false);
      }
    }
    tab.Rows.push_back(std::move(row));
  }
  // Reaction symbols list every local parameter, each under its own name.
  for (TReaction* r : CollectReactionSymbols(scheme)) {
    TSymbolListTab& tab = TabOf(byType, r->SymbolType);
    TSymbolListRow row;
    row.Key = r->Key;
    Put(tab, row, kLayerNameColumn, " " + LayerName(scheme, r->Key), false);
    Put(tab, row, kSymbolNameColumn, r->SymbolName, false);
    for (const TKineticVariable& v : r->LocalParameters) Put(tab, row, v.Name, v.Value, v.AllowMinusQuantity);
    tab.Rows.push_back(std::move(row));
  }
  // Rows added before a later column appeared are shorter. They are padded to the final width
  // because CheckSymbolList and ApplySymbolList index Cells by column position.
  for (auto& [type, tab] : byType) {
    for (TSymbolListRow& row : tab.Rows) {
      row.Cells.resize(tab.Columns.size());
      row.AllowMinus.resize(tab.Columns.size(), false);
    }
    if (type == "Reactant") {
      const bool amounts = std::any_of(tab.Rows.begin(), tab.Rows.end(), [&](const TSymbolListRow& row) {
        const TReactant* r = FindReactant(scheme, row.Key);
        return r && r->HasOnlySubstanceUnits;
      });
      // One reactant with only substance units renames the heading for the whole tab; the
      // character filter and ApplySymbolList accept both headings.
      if (amounts) tab.Columns[2] = "Amount, Concentration";
    }
  }
  // Standard types first, in the palette's order; the others sorted after them.
  std::vector<TSymbolListTab> tabs;
  // With palette order {"Reactant", "Enzyme"} and tabs Enzyme, Reactant and Zeta, the result is
  // Reactant, Enzyme, Zeta. Erasing each moved tab keeps it from being appended again.
  for (const std::string& type : paletteOrder)
    if (auto it = byType.find(type); it != byType.end()) {
      tabs.push_back(std::move(it->second));
      byType.erase(it);
    }
  for (auto& [type, tab] : byType) tabs.push_back(std::move(tab));
  return tabs;
}

// These columns are filtered with the concentration rules.
std::optional<char> FilterSymbolListCharacter(const std::string& column, char c) {
  if (column == "Value" || column == "Frequency" || column == "Amount, Concentration")
    return FilterPropertyCharacter("Concentration", c);
  return FilterPropertyCharacter(column, c);
}

// Returns the first problem found, with the tab, row and column to point at, or nullopt when every
// cell passes. Column 0, the layer name, is never checked.
std::optional<TSymbolListProblem> CheckSymbolList(std::vector<TSymbolListTab>& tabs) {
  auto incorrect = [&](int t, int r, int c) {
    return TSymbolListProblem{"\r\nAn incorrect data was found in " + tabs[static_cast<size_t>(t)].Caption +
                                  " symbols.\t",
                              t, r, c};
  };
  for (size_t t = 0; t < tabs.size(); ++t) {
    TSymbolListTab& tab = tabs[t];
    for (size_t r = 0; r < tab.Rows.size(); ++r) {
      TSymbolListRow& row = tab.Rows[r];
      for (size_t c = 1; c < tab.Columns.size(); ++c) {
        const std::string& column = tab.Columns[c];
        std::string& cell = row.Cells[c];
        const int ti = static_cast<int>(t), ri = static_cast<int>(r), ci = static_cast<int>(c);
        if (column == kSymbolNameColumn) {
          if (cell.empty()) return incorrect(ti, ri, ci);
          continue;
        }
        if (column == kSignalGeneratorColumn) continue;
        if (tab.Caption == "Reactant" && column == "Reactant Type") {
          if (cell != "Variable" && cell != "Pool") return incorrect(ti, ri, ci);
          continue;
        }
        if (tab.Caption == "Reactant" && column == "Compartment") {
          if (cell.empty()) return incorrect(ti, ri, ci);
          continue;
        }
        // Inverse cells are never checked, and empty cells of disabled rows are allowed.
        if (column == "Inverse" || (cell.empty() && row.Disabled)) continue;
        // A reactant's Coefficient must be above zero unless minus is allowed, whereas other
        // numbers need only be at least zero. A valid coefficient is rewritten in general format,
        // so ApplySymbolList stores the normalised text.
        if (tab.Caption == "Reactant" && column == "Coefficient") {
          const auto v = ParseFloat(cell);
          if (!v || (*v <= 0 && !row.AllowMinus[c])) return incorrect(ti, ri, ci);
          cell = FormatGeneral(*v);
          continue;
        }
        // The literal "unknown" passes in every numeric column.
        if (cell == "unknown") continue;
        const auto v = ParseFloat(cell);
        if (!v || (*v < 0 && !row.AllowMinus[c])) return incorrect(ti, ri, ci);
      }
    }
  }
  // Names are unique over all tabs.
  std::map<std::string, std::vector<std::pair<size_t, size_t>>> places;
  // The order of first appearance decides which duplicate is reported. For names k1, k2, k1 the
  // report names k1 and points at its first row in column 1; the message gives the captions of its
  // first and last tabs.
  std::vector<std::string> order;
  for (size_t t = 0; t < tabs.size(); ++t)
    for (size_t r = 0; r < tabs[t].Rows.size(); ++r) {
      const std::string& name = tabs[t].Rows[r].Cells[1];
      if (places[name].empty()) order.push_back(name);
      places[name].emplace_back(t, r);
    }
  for (const std::string& name : order) {
    const auto& at = places[name];
    if (at.size() < 2) continue;
    return TSymbolListProblem{"\r\nThe symbol name [" + name + "] overlaps.\t\r\nThe symbols which have same name include [" +
                                  tabs[at.front().first].Caption + "] and [" + tabs[at.back().first].Caption + "]\t",
                              static_cast<int>(at.front().first), static_cast<int>(at.front().second), 1};
  }
  return std::nullopt;
}

// Rows are matched to symbols by key; disabled rows and keys that no longer resolve are skipped.
// Returns true if any symbol was renamed through RenameSymbol.
bool ApplySymbolList(TReactionScheme& scheme, const std::vector<TSymbolListTab>& tabs) {
  bool renamed = false;
  for (const TSymbolListTab& tab : tabs)
    for (const TSymbolListRow& row : tab.Rows) {
      if (row.Disabled) continue;
      TSymbol* symbol = FindReactant(scheme, row.Key);
      if (!symbol) symbol = FindReaction(scheme, row.Key);
      if (!symbol) continue;
      for (size_t c = 1; c < tab.Columns.size(); ++c) {
        const std::string& column = tab.Columns[c];
        const std::string& cell = row.Cells[c];
        if (column == kSymbolNameColumn) {
          if (symbol->SymbolName != cell) {
            RenameSymbol(scheme, row.Key, cell);
            renamed = true;
          }
        } else if (column == kSignalGeneratorColumn) {
        } else if (column == "Reactant Type" || column == "Compartment") {
          // Only reactants carry these two columns; when the key finds no reactant, the cell is
          // ignored.
          if (TReactant* r = FindReactant(scheme, row.Key)) (column == "Reactant Type" ? r->ReactantType : r->Compartment) = cell;
        } else if (column == "Concentration" || column == "Amount, Concentration") {
          // The first parameter is written whatever its name, which mirrors how FillSymbolList
          // filled this column.
          if (!symbol->LocalParameters.empty()) symbol->LocalParameters[0].Value = cell;
        } else {
          // Matched by name, so every parameter with that name receives the value.
          for (TKineticVariable& v : symbol->LocalParameters)
            if (v.Name == column) v.Value = cell;
        }
      }
      // Equation symbols are normalised after all of their cells have been written.
      if (TMathematicalEquation* eq = AsEquation(FindReaction(scheme, row.Key))) NormalizeEquationSymbol(*eq);
    }
  return renamed;
}

}  // namespace zymo
