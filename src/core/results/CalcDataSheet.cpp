#include "results/CalcDataSheet.h"

#include <algorithm>
#include <cmath>

#include "base/NumberFormat.h"
#include "base/Text.h"

namespace zymo {

int TimeDecimals(const TResultTable& table, int sheet) {
  double closest = 0;
  for (int r = 1; r < table.TimePoints(); ++r) {
    const double a = table.ResultValue(sheet, 0, r - 1), b = table.ResultValue(sheet, 0, r);
    if (a == kMissingValue || b == kMissingValue) break;
    const double gap = std::fabs(b - a);
    if (gap > 0 && (closest == 0 || gap < closest)) closest = gap;
  }
  if (closest == 0 || closest >= 1e-3) return 3;
  return std::min(15, static_cast<int>(std::ceil(-std::log10(closest))) + 1);
}

TCalcDataGrid BuildCalcDataGrid(const TResultTable& table, const TDerivedModel& model, int sheet) {
  TCalcDataGrid grid;
  const int decimals = TimeDecimals(table, sheet);
  const int columns = model.N + 1;
  grid.emplace_back(model.VariableNames.begin(), model.VariableNames.begin() + columns);
  for (int r = 0; r < table.TimePoints(); ++r) {
    std::vector<std::string> row;
    bool complete = true;
    for (int c = 0; c < columns; ++c) {
      const double v = table.ResultValue(sheet, c, r);
      if (v == kMissingValue) {
        complete = false;
        break;
      }
      row.push_back(c == 0 ? FormatFixed(v, decimals) : FormatExponent(v, 8));
    }
    if (!complete) break;
    grid.push_back(std::move(row));
  }
  if (grid.size() < 2) grid.emplace_back(static_cast<size_t>(columns));  // the grid keeps one (empty) data row
  return grid;
}

std::string CalcDataCsv(const TCalcDataGrid& grid) {
  std::string out;
  for (const auto& row : grid) {
    for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + CsvField(row[i]);
    out += "\r\n";
  }
  return out;
}

}  // namespace zymo
