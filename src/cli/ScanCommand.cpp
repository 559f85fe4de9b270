// zymo scan FILE.zsm: parameter scanning on all cores.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <tuple>
#include <thread>

#include "analysis/ParallelRuns.h"
#include "analysis/ScanRun.h"
#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ProcessGroup.h"
#include "derive/DeriveEquations.h"
#include "model/ConfigurationDataset.h"
#include "cli/GraphRequest.h"
#include "cli/TableOutput.h"
#include "results/WorkbookLayouts.h"

namespace zymo::cli {
namespace {

// An empty string or an unset optional means the document's value or a built-in default. `threads`
// 0 means all cores, and `range` defaults to "sensitivity".
struct ScanArgs {
  std::string file, target, kind, range = "sensitivity", min, max, values, output, method, plot, plotVar;
  bool list = false;
  std::optional<int> points;
  std::optional<double> end;
  std::optional<int> pointsOut;
  std::optional<double> convergence, maxStep;
  std::optional<uint32_t> seed;
  int threads = 0;
};


// Loads and derives the model, resolves the target and grid, and runs the scan, shared across
// ranks when distributed. It then writes a workbook or a long CSV and optionally a graph. The exit
// code comes from the outcome: 0 completed, 130 aborted, 1 otherwise. Earlier failures give 1 or
// 2.
int Scan(const ScanArgs& args, ProcessGroup& group) {
  TReactionScheme scheme;
  if (!LoadSchemeForCli(args.file, scheme)) return kExitUsage;
  TDerivedModel model;
  try {
    // Compartments are assigned on a copy, so the scheme handed to `RunScan` keeps its original
    // form. The derived model here serves only to list the targets.
    TReactionScheme copy = scheme;
    AssignCompartments(copy);
    DeriveEquations(copy, DeriveOptions{}, model);
  } catch (const UserError& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  const TScanTargets targets = ScanTargetsOf(model, scheme);
  // --list answers before the unknown-values check and the --target requirement, so a scheme with
  // unknown values can still be listed.
  if (args.list) {
    for (ScanTargetKind k : {ScanTargetKind::InitialValue, ScanTargetKind::KineticParameter, ScanTargetKind::GlobalParameter})
      for (const TScanTarget& t : targets.Of(k)) std::cout << ScanTargetKindWord(k) << "\t" << t.Name << "\n";
    return kExitOk;
  }
  if (const std::string unknown = MsgUnknownValues(scheme); !unknown.empty()) {
    PrintError(unknown);
    return kExitUsage;
  }
  WarnOfInitialValuesStartingAtZero(scheme);
  if (args.target.empty()) {
    std::cerr << "--target is required (zymo scan FILE --list shows the candidates)\n";
    return kExitUsage;
  }
  TScanDialogInput input;
  // Without --kind, the lookup takes the first kind that has the name.
  const std::optional<ScanTargetKind> kind = args.kind.empty() ? std::nullopt : ScanTargetKindOf(args.kind);
  const auto found = FindScanTarget(targets, args.target, kind);
  if (found) std::tie(input.Kind, input.ListPosition) = *found;
  if (!found) {
    std::cerr << "The scheme has no scan target \"" << args.target << "\" (zymo scan FILE --list shows the candidates)\n";
    return kExitUsage;
  }
  // An unrecognised range falls back to sensitivity. Empty --min or --max take that range's
  // default bounds.
  input.Range = ScanRangeTypeOf(args.range).value_or(ScanRangeType::Sensitivity);
  const auto bounds = DefaultBounds(input.Range);
  input.Minimum = args.min.empty() ? bounds.first : args.min;
  input.Maximum = args.max.empty() ? bounds.second : args.max;
  input.Specify = args.values;
  input.Points = args.points.value_or(11);
  // The document's own grid unless the command gives one.
  const TTimeCourseSettings grid = scheme.TimeCourse.value_or(TTimeCourseSettings{});
  input.EndTime = args.end.value_or(grid.EndTime);
  input.PlotPoints = args.pointsOut.value_or(grid.PlotPoints);
  ScanRequest request;
  // A returned error carries the message. On success, the target conditions and the time grid are
  // filled into the request.
  if (const auto error = AcceptScanConditions(input, targets, request.Conditions, request.Time)) {
    PrintError(error->Message);
    return kExitUsage;
  }
  request.Settings.Method = args.method.empty() ? scheme.Numerical.Method : args.method;
  request.Settings.MaxStepSize = args.maxStep.value_or(scheme.Numerical.MaxStepSize);
  request.Settings.Convergence = args.convergence.value_or(scheme.Numerical.Convergence);
  // The seed comes from --seed first, then the document's seed if it is enabled; otherwise it
  // stays unset.
  if (args.seed) request.Seed = *args.seed;
  else if (scheme.Numerical.UseRandSeed) request.Seed = static_cast<uint32_t>(scheme.Numerical.RandSeed);
  request.Threads = args.threads;
  if (group.Distributed()) {
    // Every rank computes its share of the points with the seed rank 0 chose.
    if (!request.Seed) request.Seed = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    request.Share = {group.Rank(), group.Size()};
    std::vector<std::string> extra;
    // Without --seed on the command line, the seed chosen here is passed on as "--seed N" with the
    // file, so the ranks share it.
    if (!args.seed) extra = {"--seed", std::to_string(*request.Seed)};
    group.ShareWork({args.file}, extra);
  }
  const auto started = std::chrono::steady_clock::now();
  // The bar is drawn only when stderr is a terminal, and never by a worker rank.
  const bool bar = ::isatty(STDERR_FILENO) && !group.Worker();
  int shown = -1;
  // The bar is redrawn only when the whole percentage changes, and it shows at most 100%.
  // Returning false after an interrupt asks the scan to stop.
  request.Progress = [&](int finished, int total, double percent, double) {
    if (bar) {
      const int p = static_cast<int>(percent);
      if (p != shown) {
        shown = p;
        std::cerr << "\rscan " << finished << "/" << total << "  run " << std::min(p, 100) << "%   " << std::flush;
      }
    }
    return !InterruptCatcher::Interrupted();
  };
  ScanResult result;
  try {
    // Interrupts are caught only while `RunScan` is running.
    const InterruptCatcher catcher;
    result = RunScan(scheme, request);
  } catch (const UserError& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  // A worker sends its sheets and exits 0 without writing anything. Rank 0 gathers them, finishes
  // the result and measures `Seconds` again as wall time, including the gathering.
  if (group.Worker()) {
    group.SendScanSheets(result);
    return kExitOk;
  }
  if (group.Distributed()) {
    group.GatherScanSheets(result);
    FinishScan(result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  // Overwrites the progress line with 40 spaces.
  if (bar) std::cerr << "\r" << std::string(40, ' ') << "\r";

  const TDerivedModel& m = result.Model;
  std::ostream& report = std::cerr;  // messages; standard output holds only the table
  // The output form is chosen by extension. Any other path, including an empty one, takes the CSV
  // route, and an empty path writes the table to stdout.
  if (IsXlsxPath(args.output) || IsXlsPath(args.output)) {
    try {
      WriteWorkbook(ResultWorkbook(result.Table, m, result.SheetNames), args.output);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
  } else {
    // One long table: the scan value, then time and the variables.
    std::string out = CsvField(request.Conditions.TargetName) + ",Time";
    for (int i = 1; i <= m.N; ++i) out += "," + CsvField(m.VariableNames[static_cast<size_t>(i)]);
    out += "\n";
    // Number formatting is most of the writing: each run's rows are formatted
    // by the scan's threads, then joined in order.
    std::vector<std::string> rows(static_cast<size_t>(result.Table.Sheets()));
    RunInParallel(result.Table.Sheets(), ThreadsFor(args.threads), [&](int, int s) {
      std::string& text = rows[static_cast<size_t>(s)];
      const std::string value = Shortest(result.Values[static_cast<size_t>(s)]);
      for (int p = 0; p < result.Table.TimePoints(); ++p) {
        // A sheet stops at its first row whose time is missing, or, after row 0, whose first
        // variable is missing. Runs that ended early therefore write only their computed rows.
        if (result.Table.ResultValue(s, 0, p) == kMissingValue || (p > 0 && result.Table.ResultValue(s, 1, p) == kMissingValue))
          break;
        text += value;
        // The loop starts at 0, so the time column comes first, followed by the variables 1 to N.
        for (int i = 0; i <= m.N; ++i) text += "," + Shortest(result.Table.ResultValue(s, i, p));
        text += "\n";
      }
      return true;
    });
    try {
      TableOutput table(args.output);
      table.Write(out);
      // Each sheet's text is freed as soon as it is written, so only the output buffer and the
      // unwritten sheets remain.
      for (std::string& text : rows) {
        table.Write(text);
        std::string().swap(text);
      }
      table.Finish();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
  }
  if (!args.plot.empty()) {
    // The per-reactant view: one line per run of the chosen (or first) variable.
    const std::string name = args.plotVar.empty() && m.N > 0 ? m.VariableNames[1] : args.plotVar;
    GraphRequest graph;
    graph.Table = &result.Table;
    graph.Model = &m;
    graph.EndTime = request.Time.EndTime;
    graph.Names = {name};
    graph.Path = args.plot;
    graph.ScanSheetNames = &result.SheetNames;
    graph.ScanTarget = request.Conditions.TargetName;
    graph.ScanValues = &result.Values;
    if (std::string error; !RenderGraph(graph, error)) {
      std::cerr << error << "\n";
      return kExitFailure;
    }
  }
  // The report follows the writing, so output is written even for aborted or failed scans. Only
  // the exit code below tells them apart.
  report << ScanResultLabel(result) << "\n" << CalculationTimeText(result.Seconds) << "\n";
  if (!result.Outcome.Message.empty()) report << FoldMessage(result.Outcome.Message) << "\n";
  if (!args.output.empty()) report << "wrote " << args.output << "\n";
  if (!args.plot.empty()) report << "wrote " << args.plot << "\n";
  switch (result.Outcome.Result) {
    case RunResult::Completed: return kExitOk;
    case RunResult::Aborted: return kExitInterrupted;
    default: return kExitFailure;
  }
}

}  // namespace

// Like the SBML commands, the option struct is kept alive by the callback. `group` and `exitCode`
// are captured by reference.
void RegisterScanCommand(CLI::App& app, int& exitCode, ProcessGroup& group) {
  auto* cmd = app.add_subcommand("scan", "Scan a parameter: one time course per scan value, computed on all cores");
  auto args = std::make_shared<ScanArgs>();
  cmd->add_option("FILE", args->file, "reaction scheme document (.zsm)")->required();
  cmd->add_flag("--list", args->list, "print the scan targets (kind and name) and stop");
  cmd->add_option("--target", args->target,
                  "what to scan: a variable, a step's kinetic parameter (\"step:parameter\", or the step alone when it has one) "
                  "or a global parameter");
  cmd->add_option("--kind", args->kind, "initial, kinetic or global (default: the first kind with that name)")
      ->check(CLI::IsMember({"initial", "kinetic", "global"}));
  cmd->add_option("--range", args->range, "sensitivity (percent of the value), value or specify (default sensitivity)")
      ->check(CLI::IsMember({"sensitivity", "value", "specify"}));
  cmd->add_option("--min", args->min, "lower bound (default -10 for sensitivity, 0.0 for value)");
  cmd->add_option("--max", args->max, "upper bound (default 10 for sensitivity, 1.0 for value)");
  cmd->add_option("--points", args->points, "scan points, 2 to 21 (default 11; others become 11)");
  cmd->add_option("--values", args->values, "the values of --range specify, separated by commas or blanks");
  cmd->add_option("--end", args->end, "end time of each run (default: the document's, else 1)")->check(FiniteWithin(0, 1000000));
  cmd->add_option("--points-out", args->pointsOut, "output points of each run (default: the document's, else 100)")->check(CLI::Range(1, 1000000));
  cmd->add_option("--method", args->method, "CVODE, Gear, Runge-Kutta or Euler (default: the document's)")
      ->check(CLI::IsMember({"CVODE", "Gear", "Runge-Kutta", "Euler"}));
  cmd->add_option("--convergence", args->convergence, "convergence or relative tolerance (default: the document's)")
      ->check(FinitePositive());
  cmd->add_option("--max-step", args->maxStep, "maximum step size (default: the document's)")->check(FinitePositive());
  cmd->add_option("--seed", args->seed, "seed of the random generator of every run (default: the document's, else the clock)");
  cmd->add_option("--threads", args->threads, "threads (default: all cores)")->check(CLI::Range(0, 1024));
  cmd->add_option("--output", args->output,
                  "scan.csv (one long table: the scan value, Time and the variables) or scan.xlsx/.xls (a sheet per run)");
  cmd->add_option("--plot", args->plot, "also draw the runs of one variable into an image (.png, .jpg, .bmp or .pdf)");
  cmd->add_option("--plot-var", args->plotVar, "the variable of --plot (default: the first)");
  cmd->footer(
      "Exit codes: 0 completed, 1 calculation or derivation error, 2 bad input, 130 interrupted.\n"
      "Under mpirun the scan points are shared by the ranks (same result as one process).");
  cmd->callback([args, &exitCode, &group] { exitCode = Scan(*args, group); });
}

}  // namespace zymo::cli
