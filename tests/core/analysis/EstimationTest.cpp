// Parameter estimation: the fitness walk, the dialogs' refusals, datasets from
// grids and CSV, the methods recovering known parameters, a fixed seed
// reproducing the genetic algorithm on any number of threads, and abort.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "analysis/EstimationRun.h"
#include "base/TempFolder.h"
#include "base/UserError.h"
#include "calc/CompiledModel.h"
#include "derive/DeriveEquations.h"
#include "model/ConfigurationDataset.h"
#include "model/DatasetColumns.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::SchemeBuilder;

// A -k1-> B -k2-> C by mass action with both rate constants "unknown".
SchemeBuilder Chain() {
  SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0"),
             c = b.Reactant("C", "Reactant", 0, "0.0");
  const auto k1 = b.MassAction("k1", "unknown"), k2 = b.MassAction("k2", "unknown");
  b.MA(k1).Substrates = {a};
  b.MA(k1).Products = {bb};
  b.MA(k2).Substrates = {bb};
  b.MA(k2).Products = {c};
  return b;
}

// The chain's exact time courses for k1 = 2, k2 = 0.5, measured at 0, 0.5, ... 5
// (A and B; C left missing).
TExperimentalDataset ChainData(const std::string& name = "Sheet1") {
  const double k1 = 2, k2 = 0.5;
  TExperimentalDataset d;
  d.Name = name;
  d.Rows = 11;
  d.Values.assign(4, std::vector<double>(11, kMissingValue));
  for (int r = 0; r < 11; ++r) {
    const double t = 0.5 * r;
    d.Values[0][static_cast<size_t>(r)] = t;
    d.Values[1][static_cast<size_t>(r)] = std::exp(-k1 * t);
    d.Values[2][static_cast<size_t>(r)] = k1 / (k2 - k1) * (std::exp(-k1 * t) - std::exp(-k2 * t));
  }
  d.Values[3][0] = 0;
  d.EndTime = 5;
  return d;
}

TStepSettings Tight() {
  TStepSettings s;
  s.Method = kCvodeMethod;
  s.Convergence = 1e-9;
  return s;
}

// Records what the windows would show; aborts after a number of checks when asked.
struct Recorder : IEstimationProgress {
  std::vector<std::pair<int, double>> reports;
  std::string status;
  long checks = 0, abortAfter = -1;
  std::atomic<bool> aborted{false};
  bool Continue() override {
    if (abortAfter >= 0 && ++checks > abortAfter) aborted = true;
    return !aborted;
  }
  void Report(int generation, const std::vector<double>&, double fitness) override { reports.emplace_back(generation, fitness); }
  void ClearStatus() override { status.clear(); }
  void NewStatus(const std::string& line) override { status += (status.empty() ? "" : "\r\n") + line; }
  void AppendStatus(const std::string& text) override { status += text; }
};

struct Estimation {
  SchemeBuilder b = Chain();
  TOptConditions c;
  TDerivedModel model;
  Estimation() {
    model = DeriveForEstimation(b.scheme, c, Tight());
    c.Datasets = {ChainData()};
    c.Allowance = 0.5;
  }
  EstimationResult Run(EstimationMethod method, int threads = 1, IEstimationProgress* progress = nullptr) {
    c.Method = method;
    EstimationRequest request;
    request.Settings = Tight();
    request.Seed = 12345;
    request.Threads = threads;
    request.Progress = progress;
    return RunEstimation(model, c, request);
  }
  void Bounds(double lo, double hi) {
    for (auto& u : c.Unknowns) u.Minimum = lo, u.Maximum = hi;
  }
};

TEST(Fitness, WalksTheSimulatedTimePointsAndInterpolates) {
  // Simulated: time 0..3, value 10 t; measurements between, on and beyond the points.
  TResultTable table;
  table.AllocateResults(1, 2, 4);
  for (int p = 0; p < 4; ++p) table.SetResultValue(0, 0, p, p), table.SetResultValue(0, 1, 10.0 * p, p);
  TExperimentalDataset d;
  d.Rows = 6;
  d.Values = {{0, 0.5, 2, 3, 2.5, 1}, {1, 4, 20, 33, kMissingValue, 0}};
  double sum = 0;
  int count = 0;
  AddDeviations(table, 0, d, sum, count);
  // 0.5 -> 5 (measured 4), 2 -> 20, 3 -> 30 (measured 33); missing and 0 are skipped.
  EXPECT_EQ(count, 3);
  EXPECT_NEAR(sum, 0.25 + 0 + 3.0 / 33, 1e-15);
  // A row earlier than the one before it starts the walk again.
  d.Values = {{0, 2.5, 0.5}, {1, 26, 4}};
  d.Rows = 3;
  sum = 0, count = 0;
  AddDeviations(table, 0, d, sum, count);
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(sum, 1.0 / 26 + 0.25, 1e-15);
}

TEST(Fitness, AveragesTheRelativeErrorOverEveryDatasetInPercent) {
  Estimation e;
  // Two datasets: one measured exactly, one with A 10 % too high at t = 0.5 and 1.
  TExperimentalDataset off = ChainData("Sheet2");
  off.Values[1][1] *= 1.1, off.Values[1][2] *= 1.1;
  e.c.Datasets.push_back(off);
  TFitnessSetup setup;
  setup.Model = &e.model;
  setup.Datasets = &e.c.Datasets;
  setup.Unknowns = e.c.Unknowns;
  setup.Settings = Tight();
  TResultTable table;
  PrepareEstimationTable(setup, table);
  TFitness fitness(setup, table);
  const auto go = [](double) { return true; };
  ASSERT_EQ(table.Sheets(), 2);
  // 20 values per dataset (A and B at 10 times, C missing): two of 40 deviate by 1/11.
  EXPECT_NEAR(fitness.Evaluate({2, 0.5}, go), 2 * (0.1 / 1.1) / 40 * 100, 1e-4);
  EXPECT_NEAR(table.ResultValue(1, 1, table.TimePoints() - 1), std::exp(-10.0), 1e-7);
  // A value below 0 that its parameter does not allow is the penalty, without a run.
  EXPECT_EQ(fitness.Evaluate({-2, 0.5}, go), kPenalty);
  EXPECT_THROW(fitness.Evaluate({2, 0.5}, [](double) { return false; }), EstimationAborted);
}

TEST(EstimationDialogs, RefuseBadEntriesInOrder) {
  Estimation e;
  ASSERT_EQ(e.c.Unknowns.size(), 2u);
  EXPECT_EQ(e.c.Unknowns[0].Name, "k1");
  e.c.Unknowns[1].AllowMinusQuantity = true;
  struct Case {
    std::vector<std::pair<std::string, std::string>> bounds;
    int offsprings;
    std::string message;
    int row, column;
  };
  const std::vector<Case> cases = {
      {{{"x", "1"}, {"1", "2"}}, 10, "\r\nMinimum range of k1 is an invalid value !!\t", 1, 1},
      {{{"-1", "1"}, {"1", "2"}}, 10, "\r\nMinimum range of k1 is an invalid value !!\t", 1, 1},
      {{{"0", "1"}, {"1", "2"}}, 10, "\r\nMinimum range can not set 0 !!\t", 1, 1},
      {{{"1", ""}, {"1", "2"}}, 10, "\r\nMaximum range of k1 is an invalid value !!\t", 1, 2},
      {{{"1", "0"}, {"1", "2"}}, 10, "\r\nMaximum range can not set 0 !!\t", 1, 2},
      {{{"1", "1"}, {"1", "2"}}, 10, "\r\nk1 of maximum range must be larger than minimum one !!\t", 1, 2},
      {{{"1", "2"}, {"-5", "-6"}}, 10, "\r\nk2 of maximum range must be larger than minimum one !!\t", 2, 2},
      {{{"1", "2"}, {"-5", "10"}}, 2, "\r\nNumber of Offsprings must be at least 3 (the number of unknown values + 1) !!\t", -1, -1},
  };
  for (const Case& c : cases) {
    TGASettingsInput in;
    in.Bounds = c.bounds;
    in.Offsprings = c.offsprings;
    const auto error = AcceptGASettings(in, e.c);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->Message, c.message);
    EXPECT_EQ(error->Row, c.row);
    EXPECT_EQ(error->Column, c.column);
  }
  TGASettingsInput ok;
  ok.Bounds = {{"0.01", "100"}, {"-5", "10"}};
  ok.Trials = 3, ok.PopulationSize = 100, ok.Offsprings = 20;
  EXPECT_FALSE(AcceptGASettings(ok, e.c));
  EXPECT_EQ(e.c.Unknowns[1].Minimum, -5);
  EXPECT_EQ(e.c.Trials, 3);

  EXPECT_EQ(AcceptPowellGuesses({"0", "1"}, e.c)->Message, "\r\nInitial Guess can not set 0 !!\t");
  EXPECT_EQ(AcceptPowellGuesses({"-1", "1"}, e.c)->Message, "\r\nInitial Guess of k1 is an incorrect value !!\t");
  EXPECT_FALSE(AcceptPowellGuesses({"1", "-1"}, e.c));  // k2 allows minus
  EXPECT_EQ(e.c.Unknowns[1].InitialGuess, -1);

  EXPECT_EQ(*CheckSheetName(""), "\r\nA blank is not accepted in the sheet name.\t");
  EXPECT_EQ(*CheckSheetName(std::string(31, 'a')), "\r\nThe sheet name is up to 30 characters.\t");
  EXPECT_FALSE(CheckSheetName(std::string(30, 'a')));
  for (char32_t c : {U'[', U']', U':', U'*', U'?', U'/', U'\\', U'\x7f', U'\xe9'}) EXPECT_FALSE(SheetNameCharacterAllowed(c));
  EXPECT_TRUE(SheetNameCharacterAllowed(U'a'));
}

TEST(EstimationDialogs, DatasetSheetsAreCheckedOnNext) {
  const std::vector<std::string> heading{"Time", "A", "B"};
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::string message;
    int row, column;
  };
  const std::vector<Case> cases = {
      {{heading, {"0.5", "1", "0"}}, "\r\nAn incorrect data was found in S !\t\r\nThe start time must be 0.\t", 1, 0},
      {{heading, {"0", "1", ""}}, "\r\nAn incorrect data was found in S !\t\r\nPlease input the initial concentration of B.\t", 1, 2},
      {{heading, {"0", "1", "0"}, {"1", "-0.5", ""}}, "\r\nAn incorrect data was found in S !\t", 2, 1},
      {{heading, {"0", "1", "0"}, {"", "", ""}, {"2", "x", ""}}, "\r\nAn incorrect data was found in S !\t", 3, 1},
      // A time far beyond any end time ran for minutes; times out of order made the walk restart.
      {{heading, {"0", "1", "0"}, {"1e300", "1", ""}},
       "\r\nAn incorrect data was found in S !\t\r\nThe time 1E300 is beyond the largest end time, 1000000.\t", 2, 0},
      {{heading, {"0", "1", "0"}, {"2", "1", ""}, {"", "", ""}, {"1", "1", ""}},
       "\r\nAn incorrect data was found in S !\t\r\nThe times must increase from row to row: 1 follows 2.\t", 4, 0},
      {{heading, {"0", "1", "0"}, {"0", "1", ""}},
       "\r\nAn incorrect data was found in S !\t\r\nThe times must increase from row to row: 0 follows 0.\t", 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<TDataSheetTexts> sheets{{"S", c.rows}};
    std::vector<TExperimentalDataset> sets;
    const auto error = AcceptDatasets(sheets, sets);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->Message, c.message);
    EXPECT_EQ(error->Row, c.row);
    EXPECT_EQ(error->Column, c.column);
  }
  std::vector<TDataSheetTexts> start{{"S", {heading, {"0.5", "1", "0"}}}};
  std::vector<TExperimentalDataset> sets;
  AcceptDatasets(start, sets);
  EXPECT_EQ(start[0].Cells[1][0], "0");  // the refused start time is reset

  // A row without time between timed rows stays, its cells missing.
  std::vector<TDataSheetTexts> good{{"S", {heading, {"0", "1", "0"}, {"", "", ""}, {"2", "", "0.25"}, {"", "", ""}}}};
  ASSERT_FALSE(AcceptDatasets(good, sets));
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].Rows, 3);
  EXPECT_EQ(sets[0].EndTime, 2);
  EXPECT_EQ(sets[0].Values[0][1], kMissingValue);
  EXPECT_EQ(sets[0].Values[2][2], 0.25);
  EXPECT_TRUE(HasComparableValue(sets));
  sets[0].Values[2][2] = 0;
  EXPECT_FALSE(HasComparableValue(sets));
}

TEST(EstimationData, CsvFilesAndSheets) {
  const std::vector<std::string> columns{"Time", "A", "B", "C"};
  const std::vector<double> initial{0, 1, 0.5, 0};
  const TExperimentalDataset d = DatasetFromCsv("time,b,A\n0,,2\n1,0.5,\n2, 0.25 ,1\n", "d.csv", columns, initial);
  EXPECT_EQ(d.Rows, 3);
  EXPECT_EQ(d.EndTime, 2);
  EXPECT_EQ(d.Values[1][0], 2);    // A given
  EXPECT_EQ(d.Values[2][0], 0.5);  // B from the model
  EXPECT_EQ(d.Values[3][0], 0);    // C from the model
  EXPECT_EQ(d.Values[1][1], kMissingValue);
  EXPECT_EQ(d.Values[2][2], 0.25);
  EXPECT_EQ(d.Values[3][2], kMissingValue);
  // A byte-order mark (as spreadsheet programs write) before "Time" is no part of the heading.
  EXPECT_EQ(DatasetFromCsv("\xEF\xBB\xBFTime,A\n0,2\n1,1\n", "d.csv", columns, initial).Values[1][1], 1);
  for (const char* bad : {"A,B\n0,1,2\n", "Time,X\n0,1\n", "Time,A\n1,1\n", "Time,A\n0,-1\n", "Time,A\n0,1,2\n", "Time,A,A\n0,1,1\n"})
    EXPECT_THROW(DatasetFromCsv(bad, "d.csv", columns, initial), UserError) << bad;

  // The data sheet's CSV: quoted headings, CR LF, up to the first row without time; import keeps empty cells.
  const TDataSheetTexts sheet{"S", {{"Time", "A", "B"}, {"0", "1", ""}, {"1", "", "0.5"}, {"", "", ""}, {"3", "1", "1"}}};
  const std::string csv = ExportDataSheetCsv(sheet);
  EXPECT_EQ(csv, "\"Time\",\"A\",\"B\"\r\n0,1,\r\n1,,0.5\r\n");
  const auto rows = ImportDataSheetCsv("\"Time\",\"A\",\"B\"\r\n0,1,2\r\n1 0.5 x\r\n3,1,1\r\n", {"Time", "A", "B"}, "d.csv").Rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "0.5", ""}));  // the first unusable cell is emptied
  EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "1", "1"}));
}

// A sheet's CSV goes where its headings say: by name in any order and subset
// (the shipped example's Time,S,P once landed under the first two variables),
// from the left only when no heading names a variable; other headings are refused.
TEST(DatasetColumns, ImportPlacesColumnsByTheirHeadings) {
  const std::vector<std::string> columns{"Time", "E", "ES", "P", "S"};
  struct Case {
    const char* csv;
    std::vector<std::string> firstRow;
    bool fromLeft;
  };
  const Case cases[] = {
      {"Time,S,P\n0,10,0\n", {"0", "", "", "0", "10"}, false},
      {"time,p,,s\n0,1,9,2\n", {"0", "", "", "1", "2"}, false},
      {"t,x,y\n0,1,2\n", {"0", "1", "2", "", ""}, true},
      {"Time,a,b\n0,1,2,3,4,5\n", {"0", "1", "2", "3", "4"}, true},
  };
  for (const Case& c : cases) {
    const TImportedSheet sheet = ImportDataSheetCsv(c.csv, columns, "d.csv");
    ASSERT_EQ(sheet.Rows.size(), 1u) << c.csv;
    // The first empty cell of a row ends the check and stays empty.
    EXPECT_EQ(sheet.Rows[0], c.firstRow) << c.csv;
    EXPECT_EQ(sheet.FromLeft, c.fromLeft) << c.csv;
  }
  const std::pair<const char*, const char*> refused[] = {
      {"Time,S,Q\n0,1,2\n", "\r\nReactant name Q does not exist in the reaction scheme !!\t"},
      {"Zeit,S\n0,1\n", "\r\nThe data name of first column need to be'Time'!!\t\r\nThe first column is named \"Zeit\".\t"},
      {"Time,S,s\n0,1,1\n", "\r\nThe column s appears twice in d.csv.\t"},
  };
  for (const auto& [csv, message] : refused) {
    try {
      ImportDataSheetCsv(csv, columns, "d.csv");
      ADD_FAILURE() << csv;
    } catch (const UserError& e) {
      EXPECT_EQ(std::string(e.what()), message) << csv;
    }
  }
  EXPECT_EQ(MsgColumnsFromLeft(columns),
            "The headings name no variable of the scheme: the columns were read from the left as Time, E, ES, P, S.");
}

TEST(GeneticAlgorithm, InitialSamplingStaysStrictlyInsideTheBounds) {
  Estimation e;
  TResultTable table;
  TFitnessSetup setup;
  setup.Model = &e.model;
  setup.Datasets = &e.c.Datasets;
  TEvaluationPool pool(setup, table, 1);
  TRandom random(7);
  Recorder progress;
  TOptimizationMethod method(e.c, pool, random, progress);
  int small = 0, large = 0, negative = 0;
  for (int i = 0; i < 2000; ++i) {
    const double v = method.SampleParameter(0.002, 20);
    ASSERT_TRUE(v > 0.002 && v < 20) << v;
    small += v < 0.01, large += v > 10;
    const double w = method.SampleParameter(-5, 10);
    ASSERT_TRUE(w > -5 && w < 10) << w;
    negative += w < 0;
  }
  EXPECT_GT(small, 100);  // exponents -2 .. 2 are drawn evenly
  EXPECT_GT(large, 50);
  EXPECT_GT(negative, 200);
  EXPECT_LT(negative, 1800);
}

TEST(ModifiedPowell, ParabolicStep) {
  struct Case {
    double a, m, b, fa, fm, fb, step;
  };
  const std::vector<Case> cases = {
      {0, 0.5, 3, 1, 0.25, 4, 1},    // (x - 1)^2: the vertex
      {0, 1, 2, 1, 1, 1, 0},         // flat: den = 0 gives a
      {0, 1, 2, 1, 2, 3, 0},         // the middle is worst, fa < fb: a
      {0, 1, 2, 3, 4, 1, 2},         // the middle is worst, fa > fb: b
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TOptimizationMethod::ParabolicStep(c.a, c.m, c.b, c.fa, c.fm, c.fb), c.step);
}

TEST(Estimation, EveryMethodRecoversKnownParameters) {
  for (EstimationMethod method : {EstimationMethod::ModifiedPowell, EstimationMethod::GeneticAlgorithm, EstimationMethod::Hybrid}) {
    Estimation e;
    e.c.Unknowns[0].InitialGuess = 1, e.c.Unknowns[1].InitialGuess = 1;
    e.Bounds(0.01, 100);
    e.c.PopulationSize = 50, e.c.Offsprings = 20, e.c.MaximumGeneration = 200;
    const EstimationResult r = e.Run(method, 2);
    SCOPED_TRACE(static_cast<int>(method));
    EXPECT_EQ(e.c.Status, EstimationStatus::Completed) << r.FaultText;
    EXPECT_LE(e.c.AverageRelativeError, 0.5);
    EXPECT_NEAR(e.c.EstimatedValues[0], 2, 0.02);
    EXPECT_NEAR(e.c.EstimatedValues[1], 0.5, 0.005);
    // The result table holds the estimate's time courses.
    EXPECT_NEAR(r.Table.ResultValue(0, 1, r.Table.TimePoints() - 1), std::exp(-5 * e.c.EstimatedValues[0]), 1e-6);
  }
}

TEST(Estimation, CompiledModeRecoversTheParametersToo) {
  const std::string compiler = FindCompilerOnPath();
  ASSERT_FALSE(compiler.empty()) << "no C compiler on PATH";
  const fs::path parent = fs::temp_directory_path() / ("zymo-estimate-" + std::to_string(::getpid()));
  fs::create_directories(parent);
  Estimation e;
  e.Bounds(0.01, 100);
  e.c.PopulationSize = 50, e.c.Offsprings = 20, e.c.MaximumGeneration = 200;
  e.c.Method = EstimationMethod::Hybrid;
  EstimationRequest request;
  request.Settings = Tight();
  request.Seed = 12345;
  request.Compiled = CompiledModeRequest{{compiler, "", ""}, PrivateTempFolderIn(parent.string())};
  const EstimationResult r = RunEstimation(e.model, e.c, request);
  fs::remove_all(parent);
  EXPECT_EQ(r.CompileMessage, "");
  EXPECT_EQ(e.c.Status, EstimationStatus::Completed) << r.FaultText;
  EXPECT_NEAR(e.c.EstimatedValues[0], 2, 0.02);
  EXPECT_NEAR(e.c.EstimatedValues[1], 0.5, 0.005);
}

TEST(Estimation, PowellStopsWithoutAllowanceAndOnNegativeGuesses) {
  Estimation e;
  e.c.Unknowns[0].AllowMinusQuantity = true;
  e.c.Unknowns[0].InitialGuess = -1, e.c.Unknowns[1].InitialGuess = 1;
  e.Run(EstimationMethod::ModifiedPowell);
  // Every line search returns 0 at a negative point: the guesses are the estimate.
  EXPECT_EQ(e.c.EstimatedValues, (std::vector<double>{-1, 1}));
  EXPECT_EQ(e.c.Status, EstimationStatus::AllowanceNotReached);
  EXPECT_EQ(EstimationResultLabel(e.c), "Estimation has completed.");
}

TEST(GeneticAlgorithm, AFixedSeedReproducesTheRunOnAnyNumberOfThreads) {
  std::vector<double> values[2];
  std::vector<std::pair<int, double>> reports[2];
  for (int threads : {1, 2}) {
    Estimation e;
    e.c.Allowance = 1e-9;  // never reached: every generation runs
    e.Bounds(0.01, 100);
    e.c.PopulationSize = 50, e.c.Offsprings = 12, e.c.MaximumGeneration = 15, e.c.Trials = 2;
    Recorder progress;
    e.Run(EstimationMethod::GeneticAlgorithm, threads, &progress);
    values[threads - 1] = e.c.EstimatedValues;
    reports[threads - 1] = progress.reports;
    EXPECT_EQ(e.c.Status, EstimationStatus::AllowanceNotReached);
    EXPECT_EQ(e.c.SuccessfulTrials, 0);
    EXPECT_GT(e.c.StandardDeviations[0], 0);
  }
  EXPECT_EQ(values[0], values[1]);
  EXPECT_EQ(reports[0], reports[1]);
  ASSERT_EQ(reports[0].size(), 2u * 16 + 1);  // generations 0..15 of two trials, then the mean
  for (size_t g = 1; g < 16; ++g) EXPECT_EQ(reports[0][g].first, static_cast<int>(g));
}

TEST(Estimation, AbortLeavesMissingResultsButKeepsTheBest) {
  for (EstimationMethod method : {EstimationMethod::ModifiedPowell, EstimationMethod::GeneticAlgorithm}) {
    Estimation e;
    e.c.Unknowns[0].InitialGuess = 1, e.c.Unknowns[1].InitialGuess = 1;
    e.Bounds(0.01, 100);
    e.c.PopulationSize = 50, e.c.Offsprings = 10;
    Recorder progress;
    progress.abortAfter = 3000;
    const EstimationResult r = e.Run(method, 2, &progress);
    EXPECT_EQ(e.c.Status, EstimationStatus::Aborted);
    EXPECT_EQ(r.FaultText, "Optimization has been aborted !!");
    EXPECT_EQ(e.c.EstimatedValues[0], kMissingValue);
    EXPECT_EQ(e.c.AverageRelativeError, kMissingValue);
    EXPECT_EQ(r.Table.ResultValue(0, 1, 1), kMissingValue);
    EXPECT_EQ(EstimationResultLabel(e.c), "Estimation has been aborted !!");
    ASSERT_EQ(r.Best.Values.size(), 2u);
    EXPECT_LT(r.Best.Fitness, 100);
  }
}

TEST(Estimation, ADerivationKeepsGuessesAndBoundsAndResetsSizesWhenTheCountChanges) {
  Estimation e;
  e.c.Unknowns[0].InitialGuess = 3, e.c.Unknowns[1].Minimum = 0.5;
  e.c.PopulationSize = 200, e.c.Offsprings = 40;
  DeriveForEstimation(e.b.scheme, e.c, Tight());
  EXPECT_EQ(e.c.Unknowns[0].InitialGuess, 3);
  EXPECT_EQ(e.c.Unknowns[1].Minimum, 0.5);
  EXPECT_EQ(e.c.PopulationSize, 200);
  // One unknown fewer: the sizes go back to "not set", the dialog then offers unknowns x 50 and x 10.
  e.b.MA(Base(e.b.scheme.Layers[0].Reactions[1]).Key).LocalParameters[0].Value = "0.5";
  DeriveForEstimation(e.b.scheme, e.c, Tight());
  ASSERT_EQ(e.c.Unknowns.size(), 1u);
  EXPECT_EQ(e.c.Unknowns[0].InitialGuess, 3);
  EXPECT_EQ(e.c.PopulationSize, 0);
  EXPECT_EQ(OfferedPopulationSize(e.c), 50);
  EXPECT_EQ(OfferedOffsprings(e.c), 10);
}

TEST(Estimation, AppliedValuesReplaceUnknown) {
  Estimation e;
  EXPECT_TRUE(CanRunEstimation(e.b.scheme));
  EXPECT_EQ(ApplyEstimatedValues(e.b.scheme, e.c.Unknowns, {2, 0.5}), 2);
  EXPECT_EQ(CountUnknownValues(e.b.scheme), 0);
  EXPECT_EQ(e.b.MA(Base(e.b.scheme.Layers[0].Reactions[0]).Key).LocalParameters[0].Value, "2");
  EXPECT_FALSE(CanRunEstimation(e.b.scheme));
}

}  // namespace
}  // namespace zymo
