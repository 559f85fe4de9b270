#pragma once
// Where the columns of a measured dataset (a CSV file or a workbook sheet) go
// among the model's columns (Time, then the variables): by name when the
// headings name the model's variables, in any order and any subset.
#include <cstddef>
#include <string>
#include <vector>

namespace zymo {

struct TColumnPlacement {
  // The model column of each file column; kSkipped for an empty heading (or,
  // from the left, a column beyond the model's).
  std::vector<size_t> Place;
  // No heading names a variable: the columns are taken from the left.
  bool FromLeft = false;
  static constexpr size_t kSkipped = static_cast<size_t>(-1);
};

// Headings are compared without letter case. Throws UserError (the messages of
// the estimation's dataset checks) when the first heading of a mapping by name
// is not "Time", when a heading names nothing among headings that name
// variables, or when a column is named twice in `dataset`. Headings that name
// no variable at all are taken from the left when `fromLeftAllowed`, and
// refused otherwise.
TColumnPlacement PlaceDatasetColumns(const std::vector<std::string>& headings, const std::vector<std::string>& modelColumns,
                                     const std::string& dataset, bool fromLeftAllowed);

// The warning line of a mapping from the left.
std::string MsgColumnsFromLeft(const std::vector<std::string>& modelColumns);

}  // namespace zymo
