#pragma once
// The workbook layouts of the result window, the estimation results, the
// experimental datasets and the symbol list.
#include <string>
#include <vector>

#include "calc/ResultTable.h"
#include "derive/DerivedModel.h"
#include "results/Workbook.h"

namespace zymo {

inline constexpr double kWorkbookRowHeight = 21.75;
inline const char* const kTimeFormat = "#0.000";
inline const char* const kValueFormat = "#.0000000E+0";

// One sheet per result sheet, named by `sheetNames`: a heading row ("Time" and
// the variable names) and one row per time point up to the first missing
// value (at least one). Values are the full doubles; the number formats give
// the look of the grid (3 decimals, 8 significant digits).
Workbook ResultWorkbook(const TResultTable& table, const TDerivedModel& model, const std::vector<std::string>& sheetNames);

// The "Optimization Results" sheet appended after an estimation: the names
// and estimated values (a missing value leaves its cell empty), with the
// standard error and 95 % confidence limits when any value has them, then the
// average relative error.
struct EstimatedValue {
  std::string Name;
  double Value = 0;
  double StandardError = kMissingValue, Lower = kMissingValue, Upper = kMissingValue;
};
void AppendEstimationResults(Workbook& book, const std::vector<EstimatedValue>& values, double averageError);

// A symbol-list tab: its caption and its grid of texts (heading row first).
struct SymbolListTab {
  std::string Caption;
  std::vector<std::vector<std::string>> Grid;  // [row][column]
};
Workbook SymbolListWorkbook(const std::vector<SymbolListTab>& tabs);

// Experimental datasets: one sheet each, heading row (the model's column
// names) then rows of texts; an empty time cell ends a sheet.
struct TDataset {
  std::string Name;
  std::vector<std::vector<std::string>> Rows;  // [row][column], row 0 the headings
};
// Throws WorkbookError for a cell that does not read as a number.
Workbook DatasetWorkbook(const std::vector<TDataset>& sets, size_t columns);

struct DatasetsRead {
  std::vector<TDataset> Sets;
  std::string Error;  // the message of a heading that names no model column ("" when read)
  int CellsLeftEmpty = 0;  // cells with text that is no number, or a negative one
  int RowsBeyondLimit = 0;  // rows past the 65,536 read from a sheet
};
// One line saying what CellsLeftEmpty and RowsBeyondLimit count ("" when both are 0).
std::string DatasetReadWarning(const DatasetsRead& read);
// The datasets of a workbook for a model with these column names ("Time"
// first): sheets whose cell A2 is empty are skipped; the headings place the
// columns by name (PlaceDatasetColumns, any order and subset); a time cell that is empty or reads
// "sec", "min", "hour" or "day" ends a sheet; a cell that is not a number or
// is negative stays empty (and is counted), others are written in the
// shortest general form; rows past 65,536 are ignored (and counted).
DatasetsRead ReadDatasets(const Workbook& book, const std::vector<std::string>& modelColumns);

}  // namespace zymo
