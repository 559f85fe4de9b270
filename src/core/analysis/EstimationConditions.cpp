/*
 * Checks and converts parameter-estimation input: the unknown list, the guesses, the genetic
 * algorithm's bounds and sizes, sheet names, an entry history, and data turned into
 * TExperimentalDataset. The CSV and column paths place their fields among the model's columns
 * through PlaceDatasetColumns. They build a text grid whose row 0 holds the model column names and
 * hand it to DatasetFromTexts. That function parses the grid, fills missing initial values from
 * the model and checks the times with TimeOrderFault. Dialog checks return a TEstimationInputError
 * naming the grid cell to focus, while the command-line paths throw UserError.
 */
#include "analysis/EstimationConditions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "model/DatasetColumns.h"

namespace zymo {
namespace {

// The common head of data refusals; callers append the detail after it.
std::string MsgIncorrectData(const std::string& caption) { return "\r\nAn incorrect data was found in " + caption + " !\t"; }

// Exact case when importing a sheet, any case when DatasetFromTexts looks for the end of the data.
bool IsUnitWord(const std::string& text, bool anyCase) {
  for (const char* word : {"Sec", "Min", "Hour", "Day"})
    if (anyCase ? EqualsNoCase(text, word) : text == word) return true;
  return false;
}

std::string Trim(const std::string& text) { return TrimSpaces(text); }

// A line of a data CSV: commas separate (an empty field stays a field), blanks
// outside double quotes separate too, runs of blanks and blanks beside a comma
// count once.
std::vector<std::string> SplitDataLine(const std::string& line) {
  // Quote characters only toggle grouping and never enter a field. Traced, `a, b  "c d",,e` gives
  // a, b, "c d", an empty field, and e.
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, inField = false, afterBlank = false;
  for (const char c : line) {
    if (!quoted && c == ',') {
      fields.push_back(field);
      field.clear();
      inField = afterBlank = false;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inField) afterBlank = true;
      continue;
    }
    if (afterBlank) {
      fields.push_back(field);
      field.clear();
      afterBlank = false;
    }
    if (c == '"') quoted = !quoted;
    else field += c;
    inField = true;
  }
  // The last field is kept when anything was read or a comma came before. A blank line yields no
  // fields, and "a," yields "a" and "".
  if (inField || !fields.empty()) fields.push_back(field);
  return fields;
}

}  // namespace

void ClearUnknownList(TOptConditions& c, int unknownCount) {
  // The old count is compared before clearing; only a change in the number of unknowns discards
  // the chosen sizes.
  if (static_cast<int>(c.Unknowns.size()) != unknownCount) c.PopulationSize = c.Offsprings = 0;
  c.Unknowns.clear();
}

void TakeUnknowns(TOptConditions& c, const std::vector<TUnknownKineticVariable>& derived,
                  const std::vector<TUnknownKineticVariable>& previous) {
  std::vector<TUnknownKineticVariable> next = derived;
  // Values carry over only where the same name sits at the same index. With previous [k1, k2] and
  // derived [k2, k3], nothing matches, so k2 takes the derivation's values.
  for (size_t i = 0; i < next.size() && i < previous.size(); ++i)
    if (previous[i].Name == next[i].Name) {
      next[i].InitialGuess = previous[i].InitialGuess;
      next[i].Minimum = previous[i].Minimum;
      next[i].Maximum = previous[i].Maximum;
    }
  c.Unknowns = std::move(next);
}

int OfferedPopulationSize(const TOptConditions& c) {
  // A stored size wins. Otherwise 4 unknowns give 200 here and 40 offspring below.
  return c.PopulationSize > 0 ? c.PopulationSize : static_cast<int>(c.Unknowns.size()) * 50;
}
int OfferedOffsprings(const TOptConditions& c) { return c.Offsprings > 0 ? c.Offsprings : static_cast<int>(c.Unknowns.size()) * 10; }

// Row 0 is not checked, and `previous` starts at 0, so the first timed row must exceed 0. A
// missing row is skipped without resetting `previous`: [0, 1, missing, 0.5] fails at index 3
// because 0.5 follows 1. The index returned is the position in `times`.
std::optional<std::pair<size_t, std::string>> TimeOrderFault(const std::vector<double>& times) {
  double previous = 0;
  for (size_t r = 1; r < times.size(); ++r) {
    const double t = times[r];
    if (t == kMissingValue) continue;
    if (t > kMaxDatasetTime)
      return std::pair{r, "The time " + FormatGeneral(t) + " is beyond the largest end time, " + FormatGeneral(kMaxDatasetTime) + "."};
    if (!(t > previous))
      return std::pair{r, "The times must increase from row to row: " + FormatGeneral(t) + " follows " + FormatGeneral(previous) + "."};
    previous = t;
  }
  return std::nullopt;
}

std::optional<TEstimationInputError> AcceptDatasets(std::vector<TDataSheetTexts>& sheets,
                                                    std::vector<TExperimentalDataset>& datasets) {
  // Datasets are built into a local list and stored only when every sheet passes, so a refusal
  // leaves the earlier datasets untouched.
  std::vector<TExperimentalDataset> accepted;
  for (size_t s = 0; s < sheets.size(); ++s) {
    TDataSheetTexts& sheet = sheets[s];
    const int sheetIndex = static_cast<int>(s);
    auto cell = [&](size_t r, size_t c) -> std::string {
      return r < sheet.Cells.size() && c < sheet.Cells[r].size() ? Trim(sheet.Cells[r][c]) : std::string();
    };
    const size_t columns = sheet.Cells.empty() ? 0 : sheet.Cells[0].size();
    const auto start = ParseFloat(cell(1, 0));
    if (!start || *start != 0) {
      // The cell is reset only when row 1 exists with at least one cell; the refusal still points
      // at grid row 1, column 0.
      if (sheet.Cells.size() > 1 && !sheet.Cells[1].empty()) sheet.Cells[1][0] = "0";
      return TEstimationInputError{MsgIncorrectData(sheet.Caption) + "\r\nThe start time must be 0.\t", sheetIndex, 1, 0};
    }
    // Every measured column needs its initial value in grid row 1; the message names the column by
    // its heading in row 0.
    for (size_t c = 1; c < columns; ++c)
      if (cell(1, c).empty())
        return TEstimationInputError{MsgIncorrectData(sheet.Caption) + "\r\nPlease input the initial concentration of " +
                                         sheet.Cells[0][c] + ".\t",
                                     sheetIndex, 1, static_cast<int>(c)};
    TExperimentalDataset set;
    set.Name = sheet.Caption;
    // The last row with a time ends the dataset. Rows after it are ignored, and earlier rows
    // without a time keep a missing time. Grid row r is stored at index r - 1, because row 0 is
    // the headings: a time in grid row 4 gives 4 rows, indices 0 to 3.
    int lastTimed = 1;
    for (size_t r = 1; r < sheet.Cells.size(); ++r)
      if (!cell(r, 0).empty()) lastTimed = static_cast<int>(r);
    set.Rows = lastTimed;
    set.Values.assign(columns, std::vector<double>(static_cast<size_t>(set.Rows), kMissingValue));
    for (int r = 1; r <= lastTimed; ++r)
      for (size_t c = 0; c < columns; ++c) {
        const std::string text = cell(static_cast<size_t>(r), c);
        if (text.empty()) continue;
        const auto value = ParseFloat(text);
        // Row and column are grid coordinates, so the dialog can focus the offending cell.
        if (!value || *value < 0) return TEstimationInputError{MsgIncorrectData(sheet.Caption), sheetIndex, r, static_cast<int>(c)};
        set.Values[c][static_cast<size_t>(r - 1)] = *value;
      }
    // The fault's index is a dataset row; adding 1 turns it back into a grid row.
    if (const auto fault = TimeOrderFault(set.Values[0]))
      return TEstimationInputError{MsgIncorrectData(sheet.Caption) + "\r\n" + fault->second + "\t", sheetIndex,
                                   static_cast<int>(fault->first) + 1, 0};
    set.EndTime = 0;
    for (double t : set.Values[0]) set.EndTime = std::max(set.EndTime, t);
    accepted.push_back(std::move(set));
  }
  datasets = std::move(accepted);
  return std::nullopt;
}

bool HasComparableValue(const std::vector<TExperimentalDataset>& datasets) {
  // Column 0 (time) and row 0 (initial state) are skipped. A value counts only when it is present,
  // nonzero, and its row has a time.
  for (const TExperimentalDataset& d : datasets)
    for (size_t c = 1; c < d.Values.size(); ++c)
      for (size_t r = 1; r < d.Values[c].size(); ++r)
        if (d.Values[c][r] != kMissingValue && d.Values[c][r] != 0 && d.Values[0][r] != kMissingValue) return true;
  return false;
}

std::optional<TEstimationInputError> AcceptGASettings(const TGASettingsInput& in, TOptConditions& c) {
  // Rows are written as each passes, so a refusal at row 3 leaves rows 1 and 2 updated. The sizes
  // below are stored only after every row and the offspring check pass.
  for (size_t i = 0; i < c.Unknowns.size(); ++i) {
    TUnknownKineticVariable& u = c.Unknowns[i];
    const int row = static_cast<int>(i) + 1;
    const std::string minText = i < in.Bounds.size() ? Trim(in.Bounds[i].first) : "";
    const std::string maxText = i < in.Bounds.size() ? Trim(in.Bounds[i].second) : "";
    const auto lo = ParseFloat(minText);
    if (!lo || (*lo < 0 && !u.AllowMinusQuantity))
      return TEstimationInputError{"\r\nMinimum range of " + u.Name + " is an invalid value !!\t", 0, row, 1};
    // Zero is refused separately, even for an unknown allowed below 0.
    if (*lo == 0) return TEstimationInputError{"\r\nMinimum range can not set 0 !!\t", 0, row, 1};
    const auto hi = ParseFloat(maxText);
    if (!hi || (*hi < 0 && !u.AllowMinusQuantity))
      return TEstimationInputError{"\r\nMaximum range of " + u.Name + " is an invalid value !!\t", 0, row, 2};
    if (*hi == 0) return TEstimationInputError{"\r\nMaximum range can not set 0 !!\t", 0, row, 2};
    // The maximum must strictly exceed the minimum: 5 and 5 are refused at the maximum's cell,
    // column 2.
    if (!(*hi > *lo)) return TEstimationInputError{"\r\n" + u.Name + " of maximum range must be larger than minimum one !!\t", 0, row, 2};
    u.Minimum = *lo;
    u.Maximum = *hi;
  }
  // The generation step ranks the n + 1 best offspring into the parents' places.
  const int parents = static_cast<int>(c.Unknowns.size()) + 1;
  // With 3 unknowns at least 4 offspring are needed. Row and column -1 point at no bounds cell.
  if (in.Offsprings < parents)
    return TEstimationInputError{"\r\nNumber of Offsprings must be at least " + std::to_string(parents) +
                                     " (the number of unknown values + 1) !!\t",
                                 0, -1, -1};
  c.Trials = in.Trials;
  c.MaximumGeneration = in.MaximumGeneration;
  c.PopulationSize = in.PopulationSize;
  c.Offsprings = in.Offsprings;
  return std::nullopt;
}

// Each unknown's guess is checked and written in turn, as with the bounds, so a refused row leaves
// the earlier guesses stored.
std::optional<TEstimationInputError> AcceptPowellGuesses(const std::vector<std::string>& guesses, TOptConditions& c) {
  for (size_t i = 0; i < c.Unknowns.size(); ++i) {
    TUnknownKineticVariable& u = c.Unknowns[i];
    const int row = static_cast<int>(i) + 1;
    const auto value = ParseFloat(i < guesses.size() ? Trim(guesses[i]) : "");
    if (!value || (*value < 0 && !u.AllowMinusQuantity))
      return TEstimationInputError{"\r\nInitial Guess of " + u.Name + " is an incorrect value !!\t", 0, row, 1};
    if (*value == 0) return TEstimationInputError{"\r\nInitial Guess can not set 0 !!\t", 0, row, 1};
    u.InitialGuess = *value;
  }
  return std::nullopt;
}

bool SheetNameCharacterAllowed(char32_t c) {
  // Every code point from 127 up is refused, so all non-ASCII characters are refused along with
  // the listed punctuation.
  if (c >= 127) return false;
  for (const char bad : std::string("'*/:;?[\\]^`{}~"))
    if (c == static_cast<char32_t>(bad)) return false;
  return true;
}

std::optional<std::string> CheckSheetName(const std::string& name) {
  if (name.empty()) return std::string("\r\nA blank is not accepted in the sheet name.\t");
  // The limit counts bytes of the string, so a name with multibyte characters reaches it sooner.
  if (name.size() > 30) return std::string("\r\nThe sheet name is up to 30 characters.\t");
  return std::nullopt;
}

std::string MsgSheetNameExists(const std::string& name) { return "\r\n" + name + " has already existed !"; }

const std::vector<std::string>* TEntryHistory::Earlier() {
  // After Accept, Current points at the last entry, so the first Earlier gives the one before.
  // With A, B, C this returns B, then A, then null; an empty history returns null.
  if (Current <= 0) return nullptr;
  return &Entries[static_cast<size_t>(--Current)];
}

const std::vector<std::string>* TEntryHistory::Later() {
  // From A, Later gives B, then C, then null; Current stays at the end.
  if (Current < 0 || Current + 1 >= static_cast<int>(Entries.size())) return nullptr;
  return &Entries[static_cast<size_t>(++Current)];
}

void TEntryHistory::Accept(const std::vector<std::string>& entry) {
  // An entry equal to the last is not stored twice, yet Current still moves to the end.
  if (Entries.empty() || Entries.back() != entry) Entries.push_back(entry);
  Current = static_cast<int>(Entries.size()) - 1;
}

TImportedSheet ImportDataSheetCsv(const std::string& text, const std::vector<std::string>& modelColumns,
                                  const std::string& name) {
  const std::vector<std::string> lines = SplitLines(WithoutByteOrderMark(text));
  TImportedSheet sheet;
  const TColumnPlacement placement =
      PlaceDatasetColumns(lines.empty() ? std::vector<std::string>{} : SplitDataLine(lines[0]), modelColumns, name, true);
  sheet.FromLeft = placement.FromLeft;
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string> fields = SplitDataLine(lines[n]);
    std::vector<std::string> row(modelColumns.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      if (placement.FromLeft) {
        // From the left, fields fill columns in order and any beyond the model's columns are
        // dropped; otherwise skipped headings drop their fields.
        if (i < row.size()) row[i] = fields[i];
      } else if (i < placement.Place.size() && placement.Place[i] != TColumnPlacement::kSkipped) {
        row[placement.Place[i]] = fields[i];
      }
    }
    sheet.Rows.push_back(std::move(row));
  }
  // The first unusable cell is emptied and ends the check.
  for (auto& row : sheet.Rows)
    for (std::string& cell : row) {
      const auto value = ParseFloat(cell);
      if (IsUnitWord(cell, false) || cell.empty() || !value || *value < 0) {
        cell.clear();
        return sheet;
      }
    }
  return sheet;
}

std::string ExportDataSheetCsv(const TDataSheetTexts& sheet) {
  std::string out;
  for (size_t r = 0; r < sheet.Cells.size(); ++r) {
    const auto& row = sheet.Cells[r];
    // Export stops at the first data row that is empty or has a blank time; row 0 is always
    // written.
    if (r > 0 && (row.empty() || Trim(row[0]).empty())) break;
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += ",";
      // Only the headings pass through CsvField; data cells are written as typed.
      out += r == 0 ? CsvField(row[c], true) : row[c];
    }
    out += "\r\n";
  }
  return out;
}

// rows[0] is a heading row and is not read. The width comes from `initial`, and cells beyond it
// are ignored. Messages use 1-based grid rows, r + 1.
TExperimentalDataset DatasetFromTexts(const std::string& name, const std::vector<std::vector<std::string>>& rows,
                                      const std::vector<double>& initial) {
  TExperimentalDataset set;
  set.Name = name;
  const size_t columns = initial.size();
  std::vector<std::vector<double>> byRow;
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::string time = r < rows.size() && !rows[r].empty() ? Trim(rows[r][0]) : "";
    // A blank time or a unit word ends the data; rows after it are ignored.
    if (time.empty() || IsUnitWord(time, true)) break;
    std::vector<double> values(columns, kMissingValue);
    for (size_t c = 0; c < columns && c < rows[r].size(); ++c) {
      const std::string text = Trim(rows[r][c]);
      if (text.empty()) continue;
      const auto v = ParseFloat(text);
      if (!v || *v < 0)
        throw UserError("\r\nAn incorrect data was found in " + name + " !\t\r\nRow " + std::to_string(r + 1) + ", column " +
                        std::to_string(c + 1) + ": '" + text + "' is not a number of 0 or more.\t");
      values[c] = *v;
    }
    byRow.push_back(std::move(values));
  }
  // Either no data row was read or the first time is not 0.
  if (byRow.empty() || byRow[0][0] != 0)
    throw UserError("\r\nAn incorrect data was found in " + name + " !\t\r\nThe start time must be 0.\t");
  for (size_t c = 1; c < columns; ++c)
    if (byRow[0][c] == kMissingValue) byRow[0][c] = initial[c];
  set.Rows = static_cast<int>(byRow.size());
  set.Values.assign(columns, std::vector<double>(byRow.size(), kMissingValue));
  for (size_t r = 0; r < byRow.size(); ++r)
    for (size_t c = 0; c < columns; ++c) set.Values[c][r] = byRow[r][c];
  if (const auto fault = TimeOrderFault(set.Values[0]))
    throw UserError("\r\nAn incorrect data was found in " + name + " !\t\r\nRow " + std::to_string(fault->first + 2) + ": " +
                    fault->second + "\t");
  set.EndTime = set.Values[0].back();
  return set;
}

TExperimentalDataset DatasetFromCsv(const std::string& text, const std::string& name,
                                    const std::vector<std::string>& modelColumns, const std::vector<double>& initial) {
  const std::vector<std::string> lines = SplitLines(WithoutByteOrderMark(text));
  if (lines.empty()) throw UserError("\r\n" + name + " is empty.\t");
  // The header only places the columns; a file line n is reported as n + 1.
  const std::vector<size_t> place = PlaceDatasetColumns(SplitDataLine(lines[0]), modelColumns, name, false).Place;
  std::vector<std::vector<std::string>> rows(1, modelColumns);
  for (size_t n = 1; n < lines.size(); ++n) {
    if (Trim(lines[n]).empty()) continue;
    const std::vector<std::string> fields = SplitDataLine(lines[n]);
    // Fewer fields than the header are allowed and stay empty (missing); more are refused.
    if (fields.size() > place.size())
      throw UserError("\r\nAn incorrect data was found in " + name + " !\t\r\nLine " + std::to_string(n + 1) + " has " +
                      std::to_string(fields.size()) + " fields, the header " + std::to_string(place.size()) + ".\t");
    std::vector<std::string> row(modelColumns.size());
    for (size_t i = 0; i < fields.size(); ++i)
      if (place[i] != TColumnPlacement::kSkipped) row[place[i]] = fields[i];
    // Checked here because DatasetFromTexts would otherwise stop silently at a row without a time
    // and drop the rest.
    if (Trim(row[0]).empty())
      throw UserError("\r\nAn incorrect data was found in " + name + " !\t\r\nLine " + std::to_string(n + 1) +
                      " has no time.\t");
    rows.push_back(std::move(row));
  }
  return DatasetFromTexts(name, rows, initial);
}

TExperimentalDataset DatasetFromColumns(const std::string& name, const std::vector<std::string>& headings,
                                        const std::vector<std::vector<double>>& columns,
                                        const std::vector<std::string>& modelColumns, const std::vector<double>& initial) {
  // Each heading must pair with exactly one column, since placement goes by index.
  if (headings.size() != columns.size())
    throw UserError("\r\n" + name + " has " + std::to_string(headings.size()) + " headings for " +
                    std::to_string(columns.size()) + " columns.\t");
  const std::vector<size_t> place = PlaceDatasetColumns(headings, modelColumns, name, false).Place;
  size_t length = columns.empty() ? 0 : columns[0].size();
  for (const auto& column : columns)
    if (column.size() != length) throw UserError("\r\nThe columns of " + name + " differ in length.\t");
  std::vector<std::vector<std::string>> rows(1, modelColumns);
  for (size_t n = 0; n < length; ++n) {
    std::vector<std::string> row(modelColumns.size());
    for (size_t i = 0; i < columns.size(); ++i)
      if (place[i] != TColumnPlacement::kSkipped && !std::isnan(columns[i][n])) {
        char text[32];
        // std::to_chars without a format writes the shortest text that reads back as the same
        // double, so the text grid loses no precision; NaN is left empty and so becomes missing.
        const auto written = std::to_chars(text, text + sizeof text, columns[i][n]);
        row[place[i]].assign(text, written.ptr);
      }
    // As in the CSV path, a row without a time is refused rather than ending the data early.
    if (Trim(row[0]).empty())
      throw UserError("\r\nAn incorrect data was found in " + name + " !\t\r\nRow " + std::to_string(n + 1) +
                      " has no time.\t");
    rows.push_back(std::move(row));
  }
  return DatasetFromTexts(name, rows, initial);
}

}  // namespace zymo
