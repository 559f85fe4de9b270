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

// Times that 3 decimals would show alike (an end time of 0.01 in 10 points
// read 0.000, 0.001, 0.002 ...) get the decimals that tell them apart.
TEST(CalcDataSheet, TimesKeepTheDecimalsThatTellRowsApart) {
  const TDerivedModel m = TwoVariables();
  struct Case {
    double step;
    int decimals;
    const char* second;
  };
  const Case cases[] = {{0.5, 3, "0.500"}, {0.001, 3, "0.001"}, {0.0005, 5, "0.00050"}, {2.5e-7, 8, "0.00000025"}};
  for (const Case& c : cases) {
    TResultTable t;
    t.AllocateResults(1, 8, 3);
    for (int p = 0; p < 3; ++p)
      for (int v = 0; v < 3; ++v) t.SetResultValue(0, v, v == 0 ? c.step * p : 1.0, p);
    EXPECT_EQ(TimeDecimals(t, 0), c.decimals) << c.step;
    EXPECT_EQ(BuildCalcDataGrid(t, m, 0)[2][0], c.second) << c.step;
  }
}

}  // namespace
}  // namespace zymo
