#pragma once
// Whether a fit's misses look like noise: the runs of equal signs of the
// residuals (simulated - measured) of each measured variable, in time order,
// against what random signs give (the Wald-Wolfowitz runs test). A model that
// misses the data's shape leaves long stretches of one sign; measurement
// noise changes sign about every other point, whatever its size.
#include <string>
#include <vector>

#include "analysis/EstimationConditions.h"
#include "calc/ResultTable.h"

namespace zymo {

struct TResidualRuns {
  std::string Variable, Dataset;
  int Count = 0;          // residuals of either sign (zeros left out)
  int Runs = 0;           // stretches of one sign
  double Expected = 0;    // runs random signs give: 1 + 2 n+ n- / n
  double Z = 0;           // (Runs - Expected) / its standard deviation; 0 where undefined
  // Far fewer runs than random signs give (one-sided 1 %), with at least 8
  // residuals of both signs together: a misfit of the shape, not noise.
  bool Systematic() const { return Count >= 8 && Z < -2.326; }
};

// Sheet k of `table` holds the simulation of dataset k; `names` are the
// table's column names (time first).
std::vector<TResidualRuns> ResidualRunsOf(const TResultTable& table, const std::vector<TExperimentalDataset>& datasets,
                                          const std::vector<std::string>& names);

}  // namespace zymo
