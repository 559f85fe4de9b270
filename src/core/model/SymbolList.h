#pragma once
// The symbol list: every symbol of the scheme in one table per symbol type,
// edited all at once, checked as a whole and written back.
#include <optional>
#include <string>
#include <vector>

#include "model/ReactionScheme.h"

namespace zymo {

inline const char* const kLayerNameColumn = "Layer Name";
inline const char* const kSymbolNameColumn = "Symbol Name";
inline const char* const kSignalGeneratorColumn = "Signal Generator";

struct TSymbolListRow {
  SymbolKey Key = kNoSymbol;
  std::vector<std::string> Cells;  // one per column: " " + layer name, the name, the values
  std::vector<bool> AllowMinus;    // per column
  bool Disabled = false;           // a value defined by an algebraic equation
};

struct TSymbolListTab {
  std::string Caption;  // the symbol type
  std::vector<std::string> Columns;
  std::vector<TSymbolListRow> Rows;
};

// The tabs of the scheme: types sorted, the standard types first in the
// palette's order (`paletteOrder`, the standard-symbols palette's entries).
std::vector<TSymbolListTab> FillSymbolList(TReactionScheme& scheme, const std::vector<std::string>& paletteOrder);

// The key filter of a column: the character to insert, or none.
std::optional<char> FilterSymbolListCharacter(const std::string& column, char c);

struct TSymbolListProblem {
  std::string Message;
  int Tab = 0, Row = 0, Column = 0;  // the cell to focus
};
// All checks of "Ok", in tab, row and column order; coefficients are rewritten
// in the shortest decimal form. The first problem, or none.
std::optional<TSymbolListProblem> CheckSymbolList(std::vector<TSymbolListTab>& tabs);

// Writes every row back (renaming shortcuts with their targets). Returns
// whether any name changed.
bool ApplySymbolList(TReactionScheme& scheme, const std::vector<TSymbolListTab>& tabs);

}  // namespace zymo
