/*
 * Decides where each column of a dataset goes among the model's columns. Matching is by trimmed
 * heading, without letter case, or by position from the left when no heading names a variable.
 */
#include "model/DatasetColumns.h"

#include <algorithm>

#include "base/Text.h"
#include "base/UserError.h"

namespace zymo {
namespace {

// Returns modelColumns.size() for "not found"; the first match wins.
size_t ColumnNamed(const std::string& heading, const std::vector<std::string>& modelColumns) {
  for (size_t c = 0; c < modelColumns.size(); ++c)
    if (EqualsNoCase(heading, modelColumns[c])) return c;
  return modelColumns.size();
}

}  // namespace

TColumnPlacement PlaceDatasetColumns(const std::vector<std::string>& headings, const std::vector<std::string>& modelColumns,
                                     const std::string& dataset, bool fromLeftAllowed) {
  std::vector<std::string> trimmed;
  for (const std::string& h : headings) trimmed.push_back(TrimSpaces(h));
  TColumnPlacement placement;
  bool namesVariable = false;
  // Starts at 1 and requires c > 0, so a heading that names only Time counts for nothing; e.g.
  // {Time, t} against {Time, A} falls back to the left when allowed.
  for (size_t i = 1; i < trimmed.size(); ++i) {
    const size_t c = ColumnNamed(trimmed[i], modelColumns);
    namesVariable = namesVariable || (c > 0 && c < modelColumns.size());
  }
  if (!namesVariable && fromLeftAllowed) {
    placement.FromLeft = true;
    // Only min(headings, model) entries are pushed, so columns beyond the model's get no entry at
    // all.
    for (size_t i = 0; i < trimmed.size() && i < modelColumns.size(); ++i) placement.Place.push_back(i);
    return placement;
  }
  if (trimmed.empty() || !EqualsNoCase(trimmed[0], "Time"))
    throw UserError("\r\nThe data name of first column need to be'Time'!!\t\r\nThe first column is named \"" +
                    (trimmed.empty() ? std::string() : trimmed[0]) + "\".\t");
  for (size_t i = 0; i < trimmed.size(); ++i) {
    // Empty headings are skipped before any look-up, so they are never reported as unknown.
    if (trimmed[i].empty()) {
      placement.Place.push_back(TColumnPlacement::kSkipped);
      continue;
    }
    const size_t c = ColumnNamed(trimmed[i], modelColumns);
    if (c == modelColumns.size())
      throw UserError("\r\nReactant name " + trimmed[i] + " does not exist in the reaction scheme !!\t");
    // A repeat is refused, Time included; kSkipped entries never equal a found index.
    if (std::find(placement.Place.begin(), placement.Place.end(), c) != placement.Place.end())
      throw UserError("\r\nThe column " + trimmed[i] + " appears twice in " + dataset + ".\t");
    placement.Place.push_back(c);
  }
  return placement;
}

std::string MsgColumnsFromLeft(const std::vector<std::string>& modelColumns) {
  std::string names;
  for (size_t c = 0; c < modelColumns.size(); ++c) names += (c ? ", " : "") + modelColumns[c];
  return "The headings name no variable of the scheme: the columns were read from the left as " + names + ".";
}

}  // namespace zymo
