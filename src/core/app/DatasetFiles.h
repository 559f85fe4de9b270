#pragma once
// Measured datasets read from files: a CSV file is one dataset named by its
// file name, a workbook (.xlsx or .xls) one per sheet with a time in A2.
#include <string>
#include <vector>

#include "analysis/EstimationConditions.h"

namespace zymo {

// Appends the datasets of each file, in the model's columns (time first) with
// the model's initial values filling what a file leaves out. Throws UserError
// naming the file; warnings about what a workbook leaves out are appended.
void ReadDatasetFiles(const std::vector<std::string>& paths, const std::vector<std::string>& modelColumns,
                      const std::vector<double>& initial, std::vector<TExperimentalDataset>& sets,
                      std::vector<std::string>& warnings);

}  // namespace zymo
