// zymo run FILE.zsm: the time-course calculation, the main job.
#include <unistd.h>


#include <cstdlib>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/TempFolder.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "calc/InProcessCompiler.h"
#include "calc/ModuleBuildQueue.h"
#include "calc/TimeCourseRun.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GraphRequest.h"
#include "cli/TableOutput.h"
#include "model/ConfigurationDataset.h"
#include "results/WorkbookLayouts.h"

namespace zymo::cli {
namespace {

// The optional fields fall back to the document's settings when left empty; format defaults to
// csv.
struct RunArgs {
  std::string file, output, vars, format = "csv", method, cc, plot;
  bool compiled = false;
  std::optional<double> end, maxStep, convergence, absTol;
  std::optional<int> points;
  std::optional<uint32_t> seed;
};


// The columns to write: time and the chosen (or all) model variables.
bool Columns(const TDerivedModel& m, const std::string& vars, std::vector<int>& columns) {
  columns = {0};
  if (vars.empty()) {
    for (int i = 1; i <= m.N; ++i) columns.push_back(i);
    return true;
  }
  std::stringstream list(vars);
  std::string name;
  while (std::getline(list, name, ',')) {
    int found = -1;
    for (int i = 1; i <= m.N; ++i)
      if (m.VariableNames[static_cast<size_t>(i)] == name) found = i;
    if (found < 0) {
      std::cerr << "--vars: the scheme has no variable \"" << name << "\"\n";
      return false;
    }
    columns.push_back(found);
  }
  return true;
}

// The header is CSV-escaped. Rows stop at the first point whose time is missing, and a missing
// cell stays empty between its commas. Display format writes time with three fixed decimals and
// the other columns with 8-digit exponents; csv writes shortest round-trip numbers.
void WriteTable(const TimeCourseResult& r, const std::vector<int>& columns, bool display, TableOutput& out) {
  std::string row;
  for (size_t c = 0; c < columns.size(); ++c) row += (c ? "," : "") + CsvField(r.Model.VariableNames[static_cast<size_t>(columns[c])]);
  row += "\n";
  out.Write(row);
  for (int p = 0; p < r.Table.TimePoints(); ++p) {
    if (r.Table.ResultValue(0, 0, p) == kMissingValue) break;  // the run ended here
    row.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      const double v = r.Table.ResultValue(0, columns[c], p);
      if (c) row += ",";
      if (v == kMissingValue) continue;
      row += display ? (c == 0 ? FormatFixed(v, 3) : FormatExponent(v, 8)) : Shortest(v);
    }
    row += "\n";
    out.Write(row);
  }
  out.Finish();
}

int Run(const RunArgs& args) {
  TReactionScheme scheme;
  if (!LoadSchemeForCli(args.file, scheme)) return kExitUsage;
  if (const std::string unknown = MsgUnknownValues(scheme); !unknown.empty()) {
    PrintError(unknown);
    return kExitUsage;
  }
  WarnOfInitialValuesStartingAtZero(scheme);
  TimeCourseRequest request;
  // The document's own grid unless the command gives one.
  const TTimeCourseSettings grid = scheme.TimeCourse.value_or(TTimeCourseSettings{});
  // A value given on the command line wins, otherwise the document's grid applies.
  request.Conditions.EndTime = args.end.value_or(grid.EndTime);
  request.Conditions.PlotPoints = args.points.value_or(grid.PlotPoints);
  request.Settings.Method = args.method.empty() ? scheme.Numerical.Method : args.method;
  request.Settings.MaxStepSize = args.maxStep.value_or(scheme.Numerical.MaxStepSize);
  request.Settings.Convergence = args.convergence.value_or(scheme.Numerical.Convergence);
  request.Settings.AbsoluteTolerance = args.absTol.value_or(0);
  // Seed precedence: --seed, then the document's fixed seed when enabled, otherwise the request's
  // own default.
  if (args.seed) request.Seed = *args.seed;
  else if (scheme.Numerical.UseRandSeed) request.Seed = static_cast<uint32_t>(scheme.Numerical.RandSeed);
  // The ranges of the conditions dialog.
  if (!(request.Conditions.EndTime <= 1000000) || request.Conditions.PlotPoints > 1000000) {
    std::cerr << "--end must be at most 1000000 and --points at most 1000000\n";
    return kExitUsage;
  }
  if (!(request.Settings.MaxStepSize > 0) || !(request.Settings.Convergence > 0)) {
    std::cerr << "--max-step and --convergence must be greater than 0\n";
    return kExitUsage;
  }
  // Compiled mode's optimised builds go on behind the run: the table is
  // written first, the program ends once the cache has them.
  ModuleBuildQueue moduleBuilds(&CompileInProcess);
  if (args.compiled) {
    CompiledModeRequest compiled;
    compiled.Background = &moduleBuilds;
    compiled.Compiler.Compiler = args.cc.empty() ? FindCompilerOnPath() : args.cc;
    try {
      // Without a private temporary folder compiled mode cannot start, which returns exit code 1.
      compiled.Folder = PrivateTempFolder();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
    request.Compiled = compiled;
  }
  // The bar is drawn only when stderr is a terminal, so redirected output gets no carriage-return
  // noise.
  const bool bar = ::isatty(STDERR_FILENO);
  int shown = -1;
  // The bar is redrawn only when the whole percent changes. At 37%, 37·40/100 gives 14 '#' and 26
  // spaces. Returning false after an interrupt asks the run to stop.
  request.Progress = [&](double percent) {
    if (bar) {
      const int p = static_cast<int>(percent);
      if (p != shown) {
        shown = p;
        const int width = 40, filled = std::min(width, p * width / 100);
        std::cerr << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(width - filled), ' ')
                  << "] " << std::min(p, 100) << "%" << std::flush;
      }
    }
    return !InterruptCatcher::Interrupted();
  };
  TimeCourseResult result;
  try {
    // The interrupt catcher is scoped to the calculation alone.
    const InterruptCatcher catcher;
    result = RunTimeCourse(scheme, request);
  } catch (const UserError& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  // Fifty spaces cover the 47-character bar line ("[", 40 cells, "] 100%").
  if (bar) std::cerr << "\r" << std::string(50, ' ') << "\r";
  if (!result.CompileMessage.empty()) PrintError(result.CompileMessage);

  std::vector<int> columns;
  // Variable names are checked only after the run, so an unknown --vars name costs the calculation
  // before it returns exit code 2.
  if (!Columns(result.Model, args.vars, columns)) return kExitUsage;
  // A workbook ignores --vars and --format and holds every variable.
  if (IsXlsxPath(args.output) || IsXlsPath(args.output)) {
    // The data window's workbook: every variable, with its cell layout.
    try {
      WriteWorkbook(ResultWorkbook(result.Table, result.Model, {"Sheet1"}), args.output);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
  } else {
    try {
      TableOutput out(args.output);
      WriteTable(result, columns, args.format == "display", out);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
  }
  // Messages go to stderr; standard output holds only results (the table, or
  // with --output the values at the last computed time point).
  std::cerr << ResultLabel(result.Outcome, result.Model) << "\n" << CalculationTimeText(result.Seconds) << "\n";
  if (!result.Outcome.Message.empty()) std::cerr << FoldMessage(result.Outcome.Message) << "\n";
  if (!args.output.empty()) {
    int last = 0;
    while (last + 1 < result.Table.TimePoints() && result.Table.ResultValue(0, 0, last + 1) != kMissingValue) ++last;
    std::cout << "Values at time " << FormatGeneral(result.Table.ResultValue(0, 0, last)) << ":\n";
    // These values go to standard output only with --output, so standard output holds either the
    // table or this summary, never both.
    for (size_t c = 1; c < columns.size(); ++c)
      std::cout << "  " << result.Model.VariableNames[static_cast<size_t>(columns[c])] << " = "
                << FormatGeneral(result.Table.ResultValue(0, columns[c], last), 6) << "\n";
    std::cerr << "wrote " << args.output << "\n";
  }
  if (!args.plot.empty()) {
    std::vector<std::string> names;
    for (size_t c = 1; c < columns.size(); ++c) names.push_back(result.Model.VariableNames[static_cast<size_t>(columns[c])]);
    // The graph gets the end time as NormalizeConditions returns it, not the raw request value.
    const double endTime = NormalizeConditions(request.Conditions).EndTime;
    GraphRequest graph;
    graph.Table = &result.Table;
    graph.Model = &result.Model;
    graph.EndTime = endTime;
    graph.Names = names;
    graph.Path = args.plot;
    if (std::string error; !RenderGraph(graph, error)) {
      std::cerr << error << "\n";
      return kExitFailure;
    }
    std::cerr << "wrote " << args.plot << "\n";
  }
  // Results other than Completed and Aborted map to exit code 1, matching the footer's codes.
  switch (result.Outcome.Result) {
    case RunResult::Completed: return kExitOk;
    case RunResult::Aborted: return kExitInterrupted;
    default: return kExitFailure;
  }
}

}  // namespace

void RegisterRunCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("run", "Compute the time course of a scheme and write the result table as CSV");
  auto args = std::make_shared<RunArgs>();
  cmd->add_option("FILE", args->file, "reaction scheme document (.zsm)")->required();
  // --end accepts 0 here, unlike matlab-export; the help text states that small values are raised
  // to 0.001.
  cmd->add_option("--end", args->end, "end time (default: the document's, else 1; below 0.001 becomes 0.001)")->check(FiniteWithin(0, 1000000));
  cmd->add_option("--points", args->points, "number of plot points (default: the document's, else 100)")->check(CLI::Range(1, 1000000));
  cmd->add_option("--method", args->method, "CVODE, Gear, Runge-Kutta or Euler (default: the document's)")
      ->check(CLI::IsMember({"CVODE", "Gear", "Runge-Kutta", "Euler"}));
  cmd->add_option("--max-step", args->maxStep, "maximum step size (default: the document's)")->check(FinitePositive());
  cmd->add_option("--convergence", args->convergence,
                  "convergence of Gear, relative tolerance of CVODE (default: the document's)")
      ->check(FinitePositive());
  cmd->add_option("--abs-tol", args->absTol,
                  "absolute tolerance of CVODE, in concentrations; an amount's is times its compartment's size "
                  "(default: the largest initial concentration, at least 1, times 1e-12 or times 1e-8 of the "
                  "relative tolerance when that is smaller)")
      ->check(FinitePositive());
  cmd->add_option("--seed", args->seed, "seed of the random generator (default: the document's fixed seed, else the clock)");
  cmd->add_option("--output", args->output,
                  "file to write: CSV, or the data window's workbook for .xlsx and .xls (default: CSV on standard output)");
  cmd->add_option("--vars", args->vars, "comma-separated variables to write (default: all)");
  cmd->add_option("--format", args->format, "csv: shortest round-trip numbers; display: the data window's layout")
      ->check(CLI::IsMember({"csv", "display"}));
  cmd->add_option("--plot", args->plot, "also draw the time-course graph into an image (.png, .jpg, .bmp or .pdf)");
  cmd->add_flag("--compiled", args->compiled, "build the model into C modules with the system C compiler and run them");
  cmd->add_option("--cc", args->cc, "the C compiler for --compiled (default: cc, gcc or clang on PATH)");
  cmd->footer("Exit codes: 0 completed, 1 calculation or derivation error, 2 bad input, 130 interrupted.");
  cmd->callback([args, &exitCode] { exitCode = Run(*args); });
}

}  // namespace zymo::cli
