#pragma once
// The result table: sheets x variables x time points of doubles.
#include <vector>

#include "derive/DerivedModel.h"

namespace zymo {

class TResultTable {
 public:
  // Resizes keeping every cell that exists before and after (new cells are 0),
  // then writes time point 0 of TIME (0) and of the check system (E = 10,
  // ES = EP = P = 0, S = 10) on every sheet.
  void AllocateResults(int sheets, int variables, int timePoints);

  double ResultValue(int sheet, int variable, int timePoint) const {
    return data_[Index(sheet, variable, timePoint)];
  }
  void SetResultValue(int sheet, int variable, double value, int timePoint) {
    data_[Index(sheet, variable, timePoint)] = value;
  }

  // Marks every time point after the initial state (1 on) of a sheet as never computed.
  void ClearComputedRows(int sheet);

  int Sheets() const { return sheets_; }
  int Variables() const { return variables_; }
  int TimePoints() const { return timePoints_; }

 private:
  size_t Index(int s, int v, int p) const {
    return (static_cast<size_t>(s) * static_cast<size_t>(variables_) + static_cast<size_t>(v)) *
               static_cast<size_t>(timePoints_) +
           static_cast<size_t>(p);
  }
  int sheets_ = 0, variables_ = 0, timePoints_ = 0;
  std::vector<double> data_;
};

}  // namespace zymo
