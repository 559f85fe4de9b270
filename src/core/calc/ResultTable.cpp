/*
 * Keeps the table in one flat vector, ordered by sheet, then variable, then time point.
 * AllocateResults rebuilds it at a new size and seeds time point 0, and ClearComputedRows resets
 * one sheet's later points.
 */
#include "calc/ResultTable.h"

#include <algorithm>

namespace zymo {

void TResultTable::AllocateResults(int sheets, int variables, int timePoints) {
  std::vector<double> data(static_cast<size_t>(sheets) * static_cast<size_t>(variables) * static_cast<size_t>(timePoints),
                           0.0);
  const int keepS = std::min(sheets, sheets_), keepV = std::min(variables, variables_),
            keepP = std::min(timePoints, timePoints_);
  // The copy reads through the old sizes, since data_ is replaced only afterwards. For example,
  // going from 2 to 3 variables with 10 points, cell (0, 1, 4) moves from index 14 to index
  // (0*3+1)*10+4 = 14, but cell (1, 0, 4) moves from 24 to 34.
  for (int s = 0; s < keepS; ++s)
    for (int v = 0; v < keepV; ++v)
      for (int p = 0; p < keepP; ++p)
        data[(static_cast<size_t>(s) * static_cast<size_t>(variables) + static_cast<size_t>(v)) *
                 static_cast<size_t>(timePoints) +
             static_cast<size_t>(p)] = ResultValue(s, v, p);
  data_ = std::move(data);
  sheets_ = sheets;
  variables_ = variables;
  timePoints_ = timePoints;
  // The check system takes the last kCheckSpeciesCount variables; it is skipped when there is no
  // time point or no room beside TIME.
  if (timePoints <= 0 || variables < kCheckSpeciesCount + 1) return;
  const int e = variables - kCheckSpeciesCount;
  for (int s = 0; s < sheets; ++s) {
    SetResultValue(s, 0, 0.0, 0);
    const double check[kCheckSpeciesCount] = {10, 0, 0, 0, 10};
    for (int i = 0; i < kCheckSpeciesCount; ++i) SetResultValue(s, e + i, check[i], 0);
  }
}

void TResultTable::ClearComputedRows(int sheet) {
  for (int v = 0; v < variables_; ++v)
    for (int p = 1; p < timePoints_; ++p) SetResultValue(sheet, v, kMissingValue, p);
}

}  // namespace zymo
