#pragma once
// The numerical time-course data as the data window shows it: one grid of texts
// per result sheet, and its CSV form.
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

// The grid as CSV: one line per row, cells as displayed, separated by commas
// (cells holding a comma or a quote are quoted), CR LF line ends.
std::string CalcDataCsv(const TCalcDataGrid& grid);

}  // namespace zymo
