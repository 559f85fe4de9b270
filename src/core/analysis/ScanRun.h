#pragma once
// Running a parameter scan: one time course per scan value, each into its own
// sheet of the result table, computed in parallel on all cores. Every run has
// its own integrator, model copy and random generator seeded as a sequential
// scan seeds it, so the results do not depend on the number of threads.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ScanConditions.h"
#include "calc/GearMethod.h"
#include "calc/ResultTable.h"
#include "calc/TimeCourseRun.h"

namespace zymo {

struct ScanRequest {
  TScanConditions Conditions;
  TimeCourseConditions Time;
  TStepSettings Settings;
  std::optional<uint32_t> Seed;  // the fixed seed; none: from the clock
  int Threads = 0;               // 0: all cores
  // Called from the worker threads (serialised): runs finished, the least
  // progress of the runs in work (percent), and the share of the whole scan
  // done (percent, rising to 100); returning false aborts.
  std::function<bool(int finished, int total, double percent, double overall)> Progress;
  std::optional<CompiledModeRequest> Compiled;  // compiled modules run one sheet at a time
  // This process's share when several processes split the scan: sheet k is
  // computed here when k % Count == Index; the others keep row 0 until their
  // rows arrive (MergeScanSheet) and FinishScan decides the outcome.
  struct { int Index = 0, Count = 1; } Share;
  // Every run is computed whatever another run's outcome (a script's scan):
  // each sheet keeps its own rows and outcome, and Outcome names the first
  // failure. Otherwise a failed run stops the runs after it, as in the dialog.
  bool IndependentRuns = false;
};

struct ScanResult {
  TDerivedModel Model;
  TResultTable Table;  // one sheet per scan value
  std::vector<double> Values;
  std::vector<std::string> SheetNames;  // "k1 = 0.5"
  std::vector<bool> Ran;                // per sheet: its run ended (completed or not)
  std::vector<TRunOutcome> Outcomes;    // per sheet
  TRunOutcome Outcome;                  // of the first run that failed, else completed
  int FailedSheet = -1;
  double Seconds = 0;
  std::string CompileMessage;
};

// Throws UserError for a failed derivation or an initial value that is no number.
ScanResult RunScan(TReactionScheme& scheme, const ScanRequest& request);

// Takes the rows and outcome of a sheet another process computed.
void MergeScanSheet(ScanResult& result, int sheet, const std::vector<double>& values, const TRunOutcome& outcome);
// As a sequential scan: the first sheet that failed, was aborted or never ran
// decides the outcome; the sheets after it keep only their initial state.
// RunScan does this itself when it computed every sheet. With independent
// runs only sheets that never ran are cleared.
void FinishScan(ScanResult& result, bool independentRuns = false);

// The results dialog's label: "Parameter scanning has completed.", the error
// detail of a failed run, or "Parameter scanning has been aborted !!".
std::string ScanResultLabel(const ScanResult& result);

}  // namespace zymo
