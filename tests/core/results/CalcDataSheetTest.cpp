#include "results/CalcDataSheet.h"

#include <gtest/gtest.h>

namespace zymo {
namespace {

TDerivedModel TwoVariables() {
  TDerivedModel m;
  m.N = 2;
  m.VariableNames = {"Time", "A", "B", "CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP", "CHKMAL_P", "CHKMAL_S"};
  return m;
}

TEST(CalcDataSheet, FormatsAndStopsAtTheFirstMissingValue) {
  const TDerivedModel m = TwoVariables();
  TResultTable t;
  t.AllocateResults(1, 8, 4);
  for (int p = 0; p < 4; ++p) {
    t.SetResultValue(0, 0, 1.25 * p, p);
    t.SetResultValue(0, 1, 1.0 / (p + 1), p);
    t.SetResultValue(0, 2, p == 2 ? kMissingValue : 0.0025, p);
  }
  const TCalcDataGrid grid = BuildCalcDataGrid(t, m, 0);
  ASSERT_EQ(grid.size(), 3u);  // heading + time points 0 and 1
  EXPECT_EQ(grid[0], (std::vector<std::string>{"Time", "A", "B"}));
  EXPECT_EQ(grid[2], (std::vector<std::string>{"1.250", "5.0000000E-1", "2.5000000E-3"}));
  EXPECT_EQ(CalcDataCsv({{"Time", "a,b"}, {"0.000", "1.0000000E+0"}}), "Time,\"a,b\"\r\n0.000,1.0000000E+0\r\n");

  // A run that stopped before the second time point still shows one data row.
  TResultTable early;
  early.AllocateResults(1, 8, 3);
  for (int v = 0; v < 3; ++v) early.SetResultValue(0, v, kMissingValue, 0);
  EXPECT_EQ(BuildCalcDataGrid(early, m, 0).size(), 2u);
}

}  // namespace
}  // namespace zymo
