/*
 * Turns one result sheet into the data window's texts and CSV. TimeDecimals fixes the time
 * column's precision, and TCalcDataView counts complete rows once and formats cells only on
 * request. The grid and CSV builders walk the view row by row after its headings.
 */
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
    // Only positive gaps count, so repeated times add no decimals.
    if (gap > 0 && (closest == 0 || gap < closest)) closest = gap;
  }
  if (closest == 0 || closest >= 1e-3) return 3;
  // A closest gap of 0.0002 gives ceil(3.7) + 1 = 5 decimals.
  return std::min(15, static_cast<int>(std::ceil(-std::log10(closest))) + 1);
}

TCalcDataView::TCalcDataView(const TResultTable& table, const TDerivedModel& model, int sheet)
    : table_(&table), sheet_(sheet), decimals_(TimeDecimals(table, sheet)),
      headings_(model.VariableNames.begin(), model.VariableNames.begin() + model.N + 1) {
  const int columns = Columns();
  // Counting stops at the first time point with any missing value, so later complete points are
  // not shown.
  for (; rows_ < table.TimePoints(); ++rows_) {
    bool complete = true;
    for (int c = 0; c < columns && complete; ++c) complete = table.ResultValue(sheet, c, rows_) != kMissingValue;
    if (!complete) break;
  }
}

std::string TCalcDataView::Cell(int row, int column) const {
  // Rows() reports at least one, so a sheet without a complete row shows one empty row.
  if (row >= rows_) return "";
  const double v = table_->ResultValue(sheet_, column, row);
  return column == 0 ? FormatFixed(v, decimals_) : FormatExponent(v, 8);
}

TCalcDataGrid BuildCalcDataGrid(const TResultTable& table, const TDerivedModel& model, int sheet) {
  const TCalcDataView view(table, model, sheet);
  TCalcDataGrid grid;
  grid.emplace_back();
  for (int c = 0; c < view.Columns(); ++c) grid.back().push_back(view.Heading(c));
  for (int r = 0; r < view.Rows(); ++r) {
    grid.emplace_back();
    for (int c = 0; c < view.Columns(); ++c) grid.back().push_back(view.Cell(r, c));
  }
  return grid;
}

// Formats while writing, without building a grid, and matches the grid overload's output.
std::string CalcDataCsv(const TCalcDataView& view) {
  std::string out;
  for (int c = 0; c < view.Columns(); ++c) out += (c ? "," : "") + CsvField(view.Heading(c));
  out += "\r\n";
  for (int r = 0; r < view.Rows(); ++r) {
    for (int c = 0; c < view.Columns(); ++c) out += (c ? "," : "") + CsvField(view.Cell(r, c));
    out += "\r\n";
  }
  return out;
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
