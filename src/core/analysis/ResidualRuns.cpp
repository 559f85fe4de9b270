/*
 * Runs test on residual signs. For each dataset and each measured column, every other column is
 * blanked to kMissingValue so ForEachComparison yields only that column's comparisons. The signs
 * of simulated against measured are kept in order, and the number of runs (maximal blocks of one
 * sign) is compared with its expectation under random order.
 */
#include "analysis/ResidualRuns.h"

#include <cmath>

#include "analysis/Fitness.h"

namespace zymo {

std::vector<TResidualRuns> ResidualRunsOf(const TResultTable& table, const std::vector<TExperimentalDataset>& datasets,
                                          const std::vector<std::string>& names) {
  std::vector<TResidualRuns> out;
  // Sheet k of the table is compared with dataset k; column 0 is never tested.
  for (size_t k = 0; k < datasets.size() && static_cast<int>(k) < table.Sheets(); ++k) {
    const TExperimentalDataset& data = datasets[k];
    for (size_t a = 1; a < data.Values.size() && a < names.size(); ++a) {
      // The comparisons of this column alone, in time order.
      TExperimentalDataset column = data;
      for (size_t other = 1; other < column.Values.size(); ++other)
        if (other != a) column.Values[other].assign(column.Values[other].size(), kMissingValue);
      std::vector<int> signs;
      ForEachComparison(table, static_cast<int>(k), column, [&](double simulated, double measured) {
        // Exact ties carry no sign and are dropped.
        if (simulated != measured) signs.push_back(simulated > measured ? 1 : -1);
      });
      if (signs.empty()) continue;
      TResidualRuns r;
      r.Variable = names[a];
      r.Dataset = data.Name;
      r.Count = static_cast<int>(signs.size());
      r.Runs = 1;
      double plus = signs[0] > 0, minus = signs[0] < 0;
      for (size_t i = 1; i < signs.size(); ++i) {
        r.Runs += signs[i] != signs[i - 1];
        (signs[i] > 0 ? plus : minus) += 1;
      }
      const double n = plus + minus;
      // For example, 5 plus and 3 minus give n 8, Expected 1 + 30/8 = 4.75 and variance 3.75 x
      // 2.75 / 7, about 1.47.
      r.Expected = 1 + 2 * plus * minus / n;
      const double variance = (r.Expected - 1) * (r.Expected - 2) / (n - 1);
      r.Z = n > 1 && variance > 0 ? (r.Runs - r.Expected) / std::sqrt(variance) : 0;
      // All of one sign: as far from random as it gets.
      if (plus == 0 || minus == 0) r.Z = n >= 8 ? -INFINITY : 0;
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace zymo
