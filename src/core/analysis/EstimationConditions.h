#pragma once
// Parameter estimation: the conditions (method, allowance, the genetic
// algorithm's sizes, the parameters to estimate with their guesses and
// bounds), the experimental datasets, the results, and the checks of the
// datasets and of the two methods' dialogs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "derive/DerivedModel.h"

namespace zymo {

enum class EstimationMethod : uint8_t { ModifiedPowell = 0, GeneticAlgorithm = 1, Hybrid = 2, LevenbergMarquardt = 3 };
// The genetic algorithm runs (alone or in the hybrid): trials, generations, its window.
inline bool UsesGeneticAlgorithm(EstimationMethod m) {
  return m == EstimationMethod::GeneticAlgorithm || m == EstimationMethod::Hybrid;
}
enum class EstimationStatus : uint8_t { Completed = 0, AllowanceNotReached = 1, CalculationError = 2, Aborted = 3 };

inline constexpr double kPenalty = 1e300;
// The latest time of a dataset: the largest end time a calculation accepts.
inline constexpr double kMaxDatasetTime = 1000000;

// One measured time course: values[column][row] for every model column
// ("Time" first), row 0 the initial state; a missing cell holds kMissingValue.
struct TExperimentalDataset {
  std::string Name;
  int Rows = 0;  // the initial row included
  double EndTime = 0;
  std::vector<std::vector<double>> Values;
};

struct TOptConditions {
  std::vector<TUnknownKineticVariable> Unknowns;
  std::vector<TExperimentalDataset> Datasets;
  EstimationMethod Method = EstimationMethod::ModifiedPowell;
  double Allowance = 10.0;
  int PlotPoints = 100;
  int PopulationSize = 0;  // 0: not set (the dialog offers unknowns x 50)
  int MaximumGeneration = 1000;
  int Offsprings = 0;  // 0: not set (the dialog offers unknowns x 10)
  int Trials = 1;
  // Levenberg-Marquardt: the initial guess and Starts - 1 more starts spread
  // over the search space.
  int Starts = 1;

  // Results of the last estimation.
  double AverageRelativeError = kMissingValue;
  std::vector<double> EstimatedValues, StandardDeviations;
  EstimationStatus Status = EstimationStatus::Completed;
  int SuccessfulTrials = 0;
  // How far the search went: the genetic algorithm's last generation (the
  // largest over the trials; 0: the first population met the allowance) and
  // the modified Powell method's last iteration; -1 when the method did not run.
  int LastGeneration = -1, LastIteration = -1;
  // The statistics of the estimate (ResidualJacobian.h; empty when they could
  // not be computed): standard errors, 95 % confidence limits, correlations.
  std::vector<double> StandardErrors, ConfidenceLower, ConfidenceUpper;
  std::vector<std::vector<double>> Correlations;
  // Two unknowns the data do not determine separately (InseparablePair), by
  // name; then no statistics are given.
  std::vector<std::string> Inseparable;
  // The runs of signs of the residuals at the estimate (ResidualRuns.h), when
  // examined: each measured variable whose misses run in long stretches of
  // one sign ("S in data1: 3 runs of signs where 11 are expected of noise").
  bool ResidualsExamined = false;
  std::vector<std::string> SystematicResiduals;
};

// Empties the unknown list before a derivation refills it; when the number of
// records it held differs from `unknownCount`, population size and offsprings
// go back to "not set".
void ClearUnknownList(TOptConditions& conditions, int unknownCount);

// Copies the derivation's unknowns into the conditions, keeping the guesses
// and bounds `previous` held for the same name at the same place.
void TakeUnknowns(TOptConditions& conditions, const std::vector<TUnknownKineticVariable>& derived,
                  const std::vector<TUnknownKineticVariable>& previous);

// The sizes the genetic-algorithm dialog offers.
int OfferedPopulationSize(const TOptConditions& conditions);
int OfferedOffsprings(const TOptConditions& conditions);

// A refusal of a dialog: the message and the cell to focus.
struct TEstimationInputError {
  std::string Message;
  int Sheet = 0, Row = 0, Column = 0;  // grid coordinates (row 0 the heading)
};

// One data sheet as typed: its caption and cells[row][column] with row 0 the
// headings and column 0 the time (the row numbers are not part of it).
struct TDataSheetTexts {
  std::string Caption;
  std::vector<std::vector<std::string>> Cells;
};

// The checks of "Next" of the dataset window, sheet by sheet: the start time
// must be 0, the initial row complete, every cell up to the last timed row
// empty or a non-negative number. On success the datasets are stored. A sheet
// whose start time is refused gets its time cell set to "0".
std::optional<TEstimationInputError> AcceptDatasets(std::vector<TDataSheetTexts>& sheets,
                                                    std::vector<TExperimentalDataset>& datasets);

// Whether some measured value can be compared (neither missing nor 0): without
// one the fitness has nothing to average.
bool HasComparableValue(const std::vector<TExperimentalDataset>& datasets);
inline const char* const kMsgNoComparableValue =
    "\r\nNo measured value can be compared: every measured value after the initial row is empty or 0.\t";

// The genetic algorithm's dialog: minimum and maximum per parameter (texts),
// then the four sizes. Rows are checked in order; a failing row stores nothing
// for itself and the rows after it.
struct TGASettingsInput {
  std::vector<std::pair<std::string, std::string>> Bounds;  // per unknown: minimum, maximum
  int Trials = 1, MaximumGeneration = 1000, PopulationSize = 50, Offsprings = 10;
};
std::optional<TEstimationInputError> AcceptGASettings(const TGASettingsInput& input, TOptConditions& conditions);

// The modified Powell dialog: the initial guess per parameter.
std::optional<TEstimationInputError> AcceptPowellGuesses(const std::vector<std::string>& guesses, TOptConditions& conditions);

// Sheet names: the characters typing ignores, and the checks of "Ok".
bool SheetNameCharacterAllowed(char32_t c);
std::optional<std::string> CheckSheetName(const std::string& name);
// "Rename Sheet": the refusal of a caption another sheet has.
std::string MsgSheetNameExists(const std::string& name);

// A history of accepted dialog entries for the program run (F5 earlier, F6 later).
struct TEntryHistory {
  std::vector<std::vector<std::string>> Entries;
  int Current = -1;
  const std::vector<std::string>* Earlier();
  const std::vector<std::string>* Later();
  void Accept(const std::vector<std::string>& entry);
  void Clear() { Entries.clear(), Current = -1; }
};

// CSV of one data sheet. Import: fields separated by commas or blanks (double
// quotes group); the headings place the cells among the model's columns by
// name, or from the left when they name no variable (PlaceDatasetColumns;
// UserError for headings that cannot be placed); the first cell (row by row)
// that is a unit word, empty, no number or negative is emptied and the rest is
// left as read. Export: quoted headings, cells as typed, CR LF, up to the first
// row without a time.
struct TImportedSheet {
  std::vector<std::vector<std::string>> Rows;  // data rows, in the model's columns
  bool FromLeft = false;                       // no heading named a variable
};
TImportedSheet ImportDataSheetCsv(const std::string& text, const std::vector<std::string>& modelColumns,
                                  const std::string& name);
std::string ExportDataSheetCsv(const TDataSheetTexts& sheet);

// Times of a dataset (row 0 the start, missing ones skipped) must rise and
// stay within the end times a calculation accepts: the first row that does
// not, and why.
std::optional<std::pair<size_t, std::string>> TimeOrderFault(const std::vector<double>& times);

// A dataset from a CSV file of the command line: the header "Time" and any
// subset of the model's columns (letter case ignored); the first row is time 0;
// an empty cell is missing. Initial values the file does not give are the
// model's (`initial`, one per model column). Throws UserError for bad input.
TExperimentalDataset DatasetFromCsv(const std::string& text, const std::string& name,
                                    const std::vector<std::string>& modelColumns, const std::vector<double>& initial);
// A dataset from columns of numbers with their headings (the Python module),
// with the same rules; NaN is a missing value.
TExperimentalDataset DatasetFromColumns(const std::string& name, const std::vector<std::string>& headings,
                                        const std::vector<std::vector<double>>& columns,
                                        const std::vector<std::string>& modelColumns, const std::vector<double>& initial);
// A dataset from a data sheet of a workbook (see ReadDatasets) with the same rules.
TExperimentalDataset DatasetFromTexts(const std::string& name, const std::vector<std::vector<std::string>>& rows,
                                      const std::vector<double>& initial);

}  // namespace zymo
