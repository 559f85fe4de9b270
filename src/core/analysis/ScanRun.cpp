/*
 * Runs one time course per scan value, each into its own sheet, then decides the scan's outcome as
 * a sequential scan would. RunScan derives the model, writes every sheet's row 0 and hands this
 * process's sheets to RunInParallel. Each worker reuses one TGearMethod. The workers share the
 * atomics firstFailed, aborted and finished, plus the progress state guarded by one mutex. When
 * processes split the sheets, the other sheets' rows arrive through MergeScanSheet, and FinishScan
 * must run after all of them.
 */
#include "analysis/ScanRun.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <atomic>

#include "analysis/ParallelRuns.h"
#include "base/NumberFormat.h"
#include "base/Random.h"
#include "base/TempFolder.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "calc/CompiledModel.h"
#include "derive/DeriveEquations.h"
#include "model/ConfigurationDataset.h"
#include "model/SymbolRules.h"

namespace zymo {

ScanResult RunScan(TReactionScheme& scheme, const ScanRequest& request) {
  ScanResult result;
  // Undefined values stop the scan before anything is derived or allocated.
  if (const std::string unknown = MsgUnknownValues(scheme); !unknown.empty()) throw UserError(unknown);
  const auto started = std::chrono::steady_clock::now();
  AssignCompartments(scheme);
  DeriveOptions options;
  options.Method = request.Settings.Method;
  options.MaxStepSize = request.Settings.MaxStepSize;
  DeriveEquations(scheme, options, result.Model);
  const TDerivedModel& m = result.Model;
  const TScanConditions& c = request.Conditions;
  const bool initial = c.Kind == ScanTargetKind::InitialValue;
  // Initial-value targets are result columns 1..N. Parameter targets index Parameters from 1, so
  // entry 0 is never a target.
  if (initial ? (c.TargetIndex < 1 || c.TargetIndex > m.N)
              : (c.TargetIndex < 1 || c.TargetIndex >= static_cast<int>(m.Parameters.size())))
    throw UserError("\r\nSelect a scan target !\t");

  const TimeCourseConditions time = NormalizeConditions(request.Time);
  const double interval = time.EndTime / time.PlotPoints;
  const int points = std::max(2, c.Range == ScanRangeType::Specify ? static_cast<int>(c.Specified.size()) : c.Points);
  // Each sheet holds the PlotPoints + 1 plotted rows plus the extra rows that PerturbationRows
  // gives for this model and end time.
  const int rows = time.PlotPoints + 1 + PerturbationRows(m, time.EndTime, interval);
  result.Table.AllocateResults(points, m.StateSize(), rows);

  // Row 0 of every sheet: the initial values (NAN/INF start at 0).
  const uint32_t clockSeed = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // The same seed drives row 0 here and every run below, so a fixed seed reproduces the whole
  // scan.
  const uint32_t seed = request.Seed ? *request.Seed : clockSeed;
  TRandom random(seed);
  const std::vector<double> row0 = InitialState(scheme, m, random);

  // The base of a sensitivity range is the target's current value: its row-0 entry for an initial
  // value, otherwise its parameter.
  const double base = initial ? row0[static_cast<size_t>(c.TargetIndex)] : m.Parameters[static_cast<size_t>(c.TargetIndex)];
  result.Values = ScanValues(c, base);
  for (double v : result.Values) result.SheetNames.push_back(ScanSheetName(c.TargetName, v));

  // Scanning a compartment's size keeps the amounts of its concentrations.
  const bool compartment = initial && m.CompartmentCount > 0 &&
                           static_cast<size_t>(c.TargetIndex) < m.CompartmentIndex.size() &&
                           m.CompartmentIndex[static_cast<size_t>(c.TargetIndex)] == -1;
  // Every start begins as a copy of row0. A parameter scan changes no start; its value goes into
  // the parameters when the run starts.
  std::vector<std::vector<double>> starts(static_cast<size_t>(points), row0);
  for (int k = 0; k < points; ++k) {
    std::vector<double>& start = starts[static_cast<size_t>(k)];
    const double value = result.Values[static_cast<size_t>(k)];
    if (initial) {
      if (compartment) {
        const double size = row0[static_cast<size_t>(c.TargetIndex)];
        // Only columns whose compartment is the target are rescaled, and columns exempt from
        // compartment scaling keep their row-0 value. For example, a concentration of 2 in a
        // compartment of size 1 scanned to size 4 starts at 0.5, so the amount stays 2.
        for (int i = 1; i <= m.N; ++i)
          if (m.CompartmentIndex[static_cast<size_t>(i)] == c.TargetIndex && !m.NoCompartmentScaling[static_cast<size_t>(i)])
            start[static_cast<size_t>(i)] = row0[static_cast<size_t>(i)] * size / value;
      }
      start[static_cast<size_t>(c.TargetIndex)] = value;
    }
    // Row 0 is written for every sheet, including those another process computes, so those sheets
    // show their start until merged.
    for (int i = 0; i < m.StateSize(); ++i) result.Table.SetResultValue(k, i, start[static_cast<size_t>(i)], 0);
  }

  TStepSettings settings = request.Settings;
  // The step is capped at the plot interval: an end time of 10 over 100 points caps it at 0.1.
  if (interval < settings.MaxStepSize) settings.MaxStepSize = interval;

  RunModules modules;
  if (request.Compiled) {
    PrepareRunModules(m, *request.Compiled, request.Seed, modules);
    result.CompileMessage = modules.Message;
  }
  const bool compiled = modules.Ready();

  // Compiled modules keep state of their own: they run one sheet at a time.
  int threads = compiled ? 1 : ThreadsFor(request.Threads);

  // The sheets of this process's share.
  std::vector<int> mine;
  const int count = std::max(1, request.Share.Count);
  // Sheets are dealt round-robin: with Count 3 and Index 1 this process takes sheets 1, 4, 7 and
  // so on. A Count below 1 counts as 1.
  for (int k = 0; k < points; ++k)
    if (k % count == request.Share.Index) mine.push_back(k);
  result.Outcomes.assign(static_cast<size_t>(points), TRunOutcome{});
  result.Ran.assign(static_cast<size_t>(points), false);
  std::atomic<int> finished{0};
  // A failed run stops only the runs after it (those before it complete, as
  // in a sequential scan, so the outcome does not depend on the threads); an
  // abort stops them all.
  std::atomic<int> firstFailed{points};
  std::atomic<bool> aborted{false};
  // Lowers firstFailed to the smallest failed sheet. A failed weak compare-exchange reloads seen,
  // and the loop ends once seen is no longer above sheet.
  const auto failed = [&](int sheet) {
    for (int seen = firstFailed.load(); sheet < seen && !firstFailed.compare_exchange_weak(seen, sheet);) {
    }
  };
  std::mutex progressLock;
  // Each worker's run in work and how far it is; the report costs one pass
  // over the workers, not over the sheets.
  const int workers = std::max(1, threads);
  std::vector<double> workerPercent(static_cast<size_t>(workers), -1.0);  // -1: no run in work
  auto report = [&](int worker, double p, bool runEnded) {
    std::lock_guard lock(progressLock);
    workerPercent[static_cast<size_t>(worker)] = runEnded ? -1.0 : p;
    if (!request.Progress) return true;
    double least = 100, working = 0;
    for (double w : workerPercent)
      if (w >= 0) least = std::min(least, w), working += w;
    const int done = finished.load();
    const double total = static_cast<double>(mine.size());
    // Finished runs count 100 each, plus the progress of the runs in work. With 4 runs, 1 finished
    // and workers at 50 and 30, the share is (100 + 80) / 4 = 45 percent.
    const double overall = total > 0 ? std::min(100.0, (done * 100.0 + working) / total) : 100.0;
    return request.Progress(done, static_cast<int>(mine.size()), least, overall);
  };
  // One method object per worker, kept from run to run: its compiled
  // expressions, and CVODE's check system where it is integrated apart, serve
  // every run of the worker (each run gives what a method of its own gives).
  std::vector<std::unique_ptr<TGearMethod>> gears(static_cast<size_t>(std::max(1, threads)));
  RunInParallel(static_cast<int>(mine.size()), threads, [&](int worker, int item) {
    const int k = mine[static_cast<size_t>(item)];
    std::unique_ptr<TGearMethod>& kept = gears[static_cast<size_t>(worker)];
    // A worker's method is built and set up on its first run only. Model, settings, end time, mode
    // and compiled modules are the same for all its later runs.
    if (!kept) {
      kept = std::make_unique<TGearMethod>();
      kept->SetModel(m);
      kept->SetSettings(settings);
      kept->SetEndTime(time.EndTime, interval);
      kept->SetMode(CalculationMode::Scanning);
      if (compiled) kept->SetCompiled(&modules.Modules);
    }
    TGearMethod& gear = *kept;
    // Parameters are reset from the model on every run, because this worker's previous run wrote
    // its own scan value into them.
    gear.Parameters() = m.Parameters;
    if (!initial) gear.Parameters()[static_cast<size_t>(c.TargetIndex)] = result.Values[static_cast<size_t>(k)];
    TRandom sheetRandom(seed);  // every run starts the generator afresh, as a sequential scan does
    gear.SetRandom(&sheetRandom);
    const bool independent = request.IndependentRuns;
    gear.SetProgress(
        [&, k, worker, independent](double p) {
          // The progress callback stops this run when the scan is aborted, when the report returns
          // false, or, for dependent runs, once some sheet before k has failed.
          return !aborted.load() && (independent || k < firstFailed.load()) && report(worker, p, false);
        });
    gear.InitialState() = starts[static_cast<size_t>(k)];
    TRunOutcome outcome = gear.Run(result.Table, k);
    {
      // Several workers can finish at once, so Outcomes and Ran are written under the progress
      // lock.
      std::lock_guard lock(progressLock);
      result.Outcomes[static_cast<size_t>(k)] = outcome;
      result.Ran[static_cast<size_t>(k)] = true;
    }
    if (outcome.Result != RunResult::Completed) failed(k);
    ++finished;
    // finished is raised before the final report, so the overall share counts this run in full and
    // its worker leaves the in-work set.
    if (!report(worker, 100, true)) aborted = true;
    // Later items are later sheets: none is started after a failure.
    return !aborted.load() && (independent || firstFailed.load() == points);
  });
  // With a single share every sheet ran here, so the outcome is settled now. A split scan leaves
  // FinishScan to the caller after merging.
  if (count == 1) FinishScan(result, request.IndependentRuns);
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

void MergeScanSheet(ScanResult& result, int sheet, const std::vector<double>& values, const TRunOutcome& outcome) {
  TResultTable& t = result.Table;
  const size_t points = static_cast<size_t>(t.TimePoints());
  // values keeps each variable's time points together: entry v * TimePoints + p is variable v at
  // row p. It must hold Variables × TimePoints numbers.
  for (int v = 0; v < t.Variables(); ++v)
    for (int p = 0; p < t.TimePoints(); ++p)
      t.SetResultValue(sheet, v, values[static_cast<size_t>(v) * points + static_cast<size_t>(p)], p);
  result.Outcomes[static_cast<size_t>(sheet)] = outcome;
  result.Ran[static_cast<size_t>(sheet)] = true;
}

void FinishScan(ScanResult& result, bool independentRuns) {
  TResultTable& t = result.Table;
  for (int k = 0; k < t.Sheets(); ++k) {
    const bool ran = result.Ran[static_cast<size_t>(k)];
    if (ran && result.Outcomes[static_cast<size_t>(k)].Result == RunResult::Completed) continue;
    // Only the first unfinished sheet sets FailedSheet and Outcome, and a sheet that never ran is
    // reported as aborted.
    if (result.FailedSheet < 0) {
      result.FailedSheet = k;
      result.Outcome = ran ? result.Outcomes[static_cast<size_t>(k)] : TRunOutcome{RunResult::Aborted, {}, -1, -1, {}, 0, 0};
    }
    // With independent runs, a failed sheet keeps its rows and the search goes on. The first sheet
    // that never ran still clears itself and every sheet after it.
    if (independentRuns && ran) continue;
    // Example: sheets completed, failed, completed, not run. Dependent runs clear sheets 2 and 3,
    // independent runs clear only sheet 3, and both report sheet 1.
    for (int later = ran ? k + 1 : k; later < t.Sheets(); ++later) t.ClearComputedRows(later);
    return;
  }
}

std::string ScanResultLabel(const ScanResult& result) {
  switch (result.Outcome.Result) {
    case RunResult::Completed: return "Parameter scanning has completed.";
    case RunResult::Aborted: return "Parameter scanning has been aborted !!";
    // Failures other than an abort get the time-course label of the failed run's outcome.
    default: return ResultLabel(result.Outcome, result.Model);
  }
}

}  // namespace zymo
