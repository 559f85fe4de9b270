/*
 * Lays out workbooks for results, estimation results, symbol lists and datasets, and reads
 * datasets back. Every cell goes through Format, which centres vertically and maps the alignment
 * code. Writing datasets refuses non-numeric data cells; reading places columns by heading and
 * counts what it drops for DatasetReadWarning.
 */
#include "results/WorkbookLayouts.h"

#include <algorithm>

#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "model/DatasetColumns.h"

namespace zymo {
namespace {

CellFormat Format(int horizontal, bool fill, const std::string& numberFormat = "") {
  CellFormat f;
  f.Horizontal = HorizontalFromCode(horizontal);
  f.VerticalCenter = true;
  f.Fill = fill;
  f.NumberFormat = numberFormat;
  return f;
}

}  // namespace

Workbook ResultWorkbook(const TResultTable& table, const TDerivedModel& model, const std::vector<std::string>& sheetNames) {
  Workbook book;
  const int columns = model.N + 1;
  for (int s = 0; s < table.Sheets(); ++s) {
    Sheet sheet;
    // Sheets beyond the given names are called Sheet1, Sheet2 and so on, by position.
    sheet.Name = s < static_cast<int>(sheetNames.size()) ? sheetNames[static_cast<size_t>(s)] : "Sheet" + std::to_string(s + 1);
    sheet.RowHeights[0] = kWorkbookRowHeight;
    for (int c = 0; c < columns; ++c) {
      sheet.ColumnWidths[c] = 20;
      sheet.PutText(0, c, c == 0 ? "Time" : model.VariableNames[static_cast<size_t>(c)], Format(22, true));
    }
    for (int p = 0; p < table.TimePoints(); ++p) {
      bool missing = false;
      for (int c = 0; c < columns; ++c) missing |= table.ResultValue(s, c, p) == kMissingValue;
      // Rows stop at the first point with a missing value. The first point is always written, with
      // its missing values as empty formatted cells.
      if (missing && p > 0) break;
      sheet.RowHeights[p + 1] = kWorkbookRowHeight;
      for (int c = 0; c < columns; ++c) {
        const double v = table.ResultValue(s, c, p);
        const CellFormat f = c == 0 ? Format(23, true, kTimeFormat) : Format(23, false, kValueFormat);
        if (v == kMissingValue) sheet.PutEmpty(p + 1, c, f);
        else sheet.PutNumber(p + 1, c, v, f);
      }
    }
    book.Sheets.push_back(std::move(sheet));
  }
  return book;
}

void AppendEstimationResults(Workbook& book, const std::vector<EstimatedValue>& values, double averageError) {
  Sheet sheet;
  sheet.Name = "Optimization Results";
  // Statistics columns appear only if some value has a standard error; otherwise rows hold just a
  // name and a value.
  const bool statistics = std::any_of(values.begin(), values.end(),
                                      [](const EstimatedValue& v) { return v.StandardError != kMissingValue; });
  std::vector<std::string> heading{"Name", "Value"};
  if (statistics) heading.insert(heading.end(), {"Standard Error", "95 % Lower", "95 % Upper"});
  for (size_t c = 0; c < heading.size(); ++c) {
    sheet.ColumnWidths[static_cast<int>(c)] = 25;
    sheet.PutText(0, static_cast<int>(c), heading[c], Format(22, true));
  }
  int r = 1;
  for (const EstimatedValue& v : values) {
    sheet.PutText(r, 0, v.Name, Format(22, true));
    // Column c takes cells[c - 1], matching the heading order.
    const double cells[] = {v.Value, v.StandardError, v.Lower, v.Upper};
    for (int c = 1; c < static_cast<int>(heading.size()); ++c) {
      const double x = cells[c - 1];
      if (x == kMissingValue) sheet.PutEmpty(r, c, Format(23, false));
      else sheet.PutNumber(r, c, x, Format(23, false, kValueFormat));
    }
    ++r;
  }
  // After n values, row n + 1 stays blank and the average goes in row n + 2: three values put it
  // in row 5.
  for (int row = 0; row <= r + 1; ++row) sheet.RowHeights[row] = kWorkbookRowHeight;
  sheet.PutText(r + 1, 0, "Average of relative error", Format(22, true));
  if (averageError == kMissingValue) sheet.PutEmpty(r + 1, 1, Format(23, false));
  else sheet.PutNumber(r + 1, 1, averageError, Format(23, false, "#0.0000000"));
  book.Sheets.push_back(std::move(sheet));
}

Workbook SymbolListWorkbook(const std::vector<SymbolListTab>& tabs) {
  Workbook book;
  for (const SymbolListTab& tab : tabs) {
    Sheet sheet;
    sheet.Name = tab.Caption;
    size_t columns = 0;
    for (const auto& row : tab.Grid) columns = std::max(columns, row.size());
    // Walking column by column lets a Signal Generator cell end only its own column; it and the
    // cells below it are not written.
    for (size_t c = 0; c < columns; ++c)
      for (size_t r = 0; r < tab.Grid.size(); ++r) {
        const std::string text = c < tab.Grid[r].size() ? tab.Grid[r][c] : "";
        if (text == "Signal Generator") break;
        const int row = static_cast<int>(r), column = static_cast<int>(c);
        sheet.ColumnWidths[column] = 20;
        sheet.RowHeights[row] = kWorkbookRowHeight;
        const bool fill = r == 0 || c == 0;
        // Numbers keep the spreadsheet's own alignment, and unknown in any case is right-aligned.
        // The first row and first column are filled.
        if (const auto number = ParseFloat(text)) sheet.PutNumber(row, column, *number, Format(20, fill));
        else if (EqualsNoCase(text, "unknown")) sheet.PutText(row, column, text, Format(23, fill));
        else if (!text.empty()) sheet.PutText(row, column, text, Format(22, fill));
        else sheet.PutEmpty(row, column, Format(22, fill));
      }
    book.Sheets.push_back(std::move(sheet));
  }
  return book;
}

Workbook DatasetWorkbook(const std::vector<TDataset>& sets, size_t columns) {
  Workbook book;
  for (const TDataset& set : sets) {
    Sheet sheet;
    sheet.Name = set.Name;
    for (size_t r = 0; r < set.Rows.size(); ++r) {
      const auto& row = set.Rows[r];
      // Data stop at the first later row that is empty or lacks a first cell.
      if (r > 0 && (row.empty() || row[0].empty())) break;
      sheet.RowHeights[static_cast<int>(r)] = kWorkbookRowHeight;
      for (size_t c = 0; c < columns; ++c) {
        const std::string text = c < row.size() ? row[c] : "";
        const int rr = static_cast<int>(r), cc = static_cast<int>(c);
        if (r == 0) {
          sheet.ColumnWidths[cc] = 20;
          sheet.PutText(rr, cc, text, Format(22, true));
        } else if (!text.empty()) {
          const auto number = ParseFloat(text);
          if (!number) throw WorkbookError("the cell \"" + text + "\" of the dataset \"" + set.Name + "\" is not a number");
          sheet.PutNumber(rr, cc, *number, Format(23, false));
        }
      }
    }
    book.Sheets.push_back(std::move(sheet));
  }
  return book;
}

DatasetsRead ReadDatasets(const Workbook& book, const std::vector<std::string>& modelColumns) {
  DatasetsRead result;
  for (const Sheet& sheet : book.Sheets) {
    // A sheet with an empty first cell in its second row has no data and is skipped.
    if (sheet.Text(1, 0).empty()) continue;
    TDataset set;
    set.Name = sheet.Name;
    // The headings of the first row place the columns by name.
    std::vector<std::string> headings;
    // This walks row 0 left to right. Resizing to column + 1 leaves gaps as empty headings.
    for (auto it = sheet.Cells.lower_bound({0, 0}); it != sheet.Cells.end() && it->first.first == 0; ++it) {
      headings.resize(static_cast<size_t>(it->first.second) + 1);
      headings.back() = sheet.Text(0, it->first.second);
    }
    TColumnPlacement placement;
    // One unplaceable heading drops every dataset read so far.
    try {
      placement = PlaceDatasetColumns(headings, modelColumns, sheet.Name, false);
    } catch (const UserError& e) {
      result.Sets.clear();
      result.Error = e.what();
      return result;
    }
    // The heading row holds the model's column names, not the sheet's.
    set.Rows.push_back(modelColumns);
    constexpr int kMaxDatasetRows = 65536;
    // Sheet rows 1 to 65535 are read; with the heading, that makes 65536 rows.
    const int rows = std::min(sheet.Rows(), kMaxDatasetRows);
    bool ended = false;
    for (int r = 1; r < rows; ++r) {
      const std::string time = sheet.Text(r, 0);
      const std::string upper = ToUpperAscii(time);
      if (time.empty() || upper == "SEC" || upper == "MIN" || upper == "HOUR" || upper == "DAY") {
        ended = true;
        break;
      }
      std::vector<std::string> row(modelColumns.size());
      // Place maps each sheet column to a model column. Numbers at or above 0 are rewritten in
      // general form, and other non-empty texts are counted and left empty.
      for (size_t i = 0; i < placement.Place.size(); ++i) {
        if (placement.Place[i] == TColumnPlacement::kSkipped) continue;
        const std::string text = sheet.Text(r, static_cast<int>(i));
        const auto number = ParseFloat(text);
        if (number && *number >= 0)
          row[placement.Place[i]] = FormatGeneral(*number);
        else if (!text.empty())
          ++result.CellsLeftEmpty;
      }
      set.Rows.push_back(std::move(row));
    }
    // Overflow rows are counted only when no end marker came first, up to the first empty time.
    if (!ended && sheet.Rows() > kMaxDatasetRows) {
      for (int r = kMaxDatasetRows; r < sheet.Rows() && !sheet.Text(r, 0).empty(); ++r) ++result.RowsBeyondLimit;
    }
    result.Sets.push_back(std::move(set));
  }
  return result;
}

std::string DatasetReadWarning(const DatasetsRead& read) {
  // Counts take singular or plural nouns, and the two parts join with a semicolon. If nothing is
  // wrong, the result is empty.
  std::string parts;
  if (read.CellsLeftEmpty > 0)
    parts = std::to_string(read.CellsLeftEmpty) + (read.CellsLeftEmpty == 1 ? " cell" : " cells") +
            " holding text, a negative number, NAN or INF treated as missing";
  if (read.RowsBeyondLimit > 0)
    parts += (parts.empty() ? "" : "; ") + std::to_string(read.RowsBeyondLimit) +
             (read.RowsBeyondLimit == 1 ? " row" : " rows") + " past row 65536 ignored";
  return parts;
}

}  // namespace zymo
