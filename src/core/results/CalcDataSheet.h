#pragma once
// The numerical time-course data as the data window shows it: one grid of texts
// per result sheet, and its CSV form.
#include <algorithm>
#include <string>
#include <vector>

#include "calc/ResultTable.h"
#include "derive/DerivedModel.h"

namespace zymo {

// Heading row ("Time" and the variable names), then one row per time point up
// to the first missing value (at least one data row): time with 3 decimals, or
// as many more as tell the closest two different times apart (TimeDecimals),
// values in the exponent form with 8 significant digits.
using TCalcDataGrid = std::vector<std::vector<std::string>>;
TCalcDataGrid BuildCalcDataGrid(const TResultTable& table, const TDerivedModel& model, int sheet);

// The decimals of the time column: 3, or one more than the closest two
// different consecutive times need (at most 15).
int TimeDecimals(const TResultTable& table, int sheet);

// One result sheet as the data window shows it, each cell formatted when it is
// asked for (BuildCalcDataGrid's texts), so a view of a million rows keeps
// only the numbers. The table must outlive the view.
class TCalcDataView {
 public:
  TCalcDataView(const TResultTable& table, const TDerivedModel& model, int sheet);
  // Data rows up to the first missing value; at least one (then empty).
  int Rows() const { return std::max(rows_, 1); }
  int Columns() const { return static_cast<int>(headings_.size()); }
  const std::string& Heading(int column) const { return headings_[static_cast<size_t>(column)]; }
  std::string Cell(int row, int column) const;

 private:
  const TResultTable* table_;
  int sheet_, rows_ = 0, decimals_ = 3;
  std::vector<std::string> headings_;
};

// The grid as CSV: one line per row, cells as displayed, separated by commas
// (cells holding a comma or a quote are quoted), CR LF line ends.
std::string CalcDataCsv(const TCalcDataGrid& grid);
std::string CalcDataCsv(const TCalcDataView& view);

}  // namespace zymo
