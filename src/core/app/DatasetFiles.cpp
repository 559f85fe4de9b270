/*
 * Reads measured datasets from a list of files in the given order. Each file's datasets are
 * appended to one vector, and workbook warnings are collected with the file's path in front.
 */
#include "app/DatasetFiles.h"

#include "base/FileIo.h"
#include "base/UserError.h"
#include "results/Workbook.h"
#include "results/WorkbookLayouts.h"

namespace zymo {

void ReadDatasetFiles(const std::vector<std::string>& paths, const std::vector<std::string>& modelColumns,
                      const std::vector<double>& initial, std::vector<TExperimentalDataset>& sets,
                      std::vector<std::string>& warnings) {
  for (const std::string& path : paths) {
    try {
      if (IsXlsxPath(path) || IsXlsPath(path)) {
        const DatasetsRead read = ReadDatasets(ReadWorkbook(path), modelColumns);
        if (!read.Error.empty()) throw UserError(read.Error);
        // A workbook that yields no dataset is an error, not an empty result.
        if (read.Sets.empty()) throw UserError("\r\n" + path + " has no sheet with a time in cell A2.\t");
        if (const std::string warning = DatasetReadWarning(read); !warning.empty()) warnings.push_back(path + ": " + warning + ".");
        for (const TDataset& d : read.Sets) sets.push_back(DatasetFromTexts(d.Name, d.Rows, initial));
      } else {
        const size_t slash = path.find_last_of('/');
        // A CSV dataset is named by the part after the last '/', or by the whole path when it has
        // none.
        sets.push_back(DatasetFromCsv(ReadFileBytes(path), slash == std::string::npos ? path : path.substr(slash + 1),
                                      modelColumns, initial));
      }
    } catch (const std::exception& e) {
      // Every std::exception, including the errors thrown above, is rethrown as UserError with the
      // path in front. Datasets from earlier files stay appended.
      throw UserError(path + ": " + e.what());
    }
  }
}

}  // namespace zymo
