// zymo estimate FILE.zsm: fit the values written "unknown" to measured time courses.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <algorithm>

#include "analysis/EstimationChoices.h"
#include "analysis/ProfileLikelihood.h"
#include "app/DatasetFiles.h"
#include "analysis/EstimationRun.h"
#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ProcessGroup.h"
#include "cli/GraphRequest.h"
#include "results/WorkbookLayouts.h"

namespace zymo::cli {
namespace {

// The std::optional fields mean "not given". Later code then falls back to the document's
// numerical settings, or leaves the choice to the estimation code. "profile" uses the same struct,
// with method "lm" and profilePoints 21 set before parsing.
struct EstimateArgs {
  std::string file, method = "powell", output, plot, plotVar, integrator;
  std::vector<std::string> data, unknowns;
  bool list = false;
  double allowance = 10.0;
  int trials = 1, generations = 1000, pointsOut = 100, threads = 0, starts = 1;
  int profilePoints = 0;  // zymo profile: points of each profile; 0: no profiles
  double profileSpan = 10;
  double profileNoise = 0;  // percent; 0: from the fit's residuals
  std::optional<int> population, offspring;
  std::optional<double> convergence, maxStep;
  std::optional<uint32_t> seed;
};


// Progress on a terminal: the trial, generation and elite fitness, or the search bar.
class TerminalProgress final : public IEstimationProgress {
 public:
  // shown is true when stderr is a terminal. When it is false, every output method of this class
  // prints nothing.
  TerminalProgress(bool shown, int trials, int generations) : shown_(shown), trials_(trials), generations_(generations) {}
  // Returns false once InterruptCatcher has recorded an interrupt, which lets the estimation stop
  // at its next check.
  bool Continue() override { return !InterruptCatcher::Interrupted(); }
  void ShowTrial(int trial) override { trial_ = trial; }
  // Prints only after ShowTrial has set a trial above 0. The leading \r rewrites the same terminal
  // line at each generation.
  void Report(int generation, const std::vector<double>&, double fitness) override {
    if (shown_ && trial_ > 0)
      std::cerr << "\rtrial " << trial_ << "/" << trials_ << "  generation " << generation << "/" << generations_
                << "  elite " << FitnessText(fitness, 2) << " %     " << std::flush;
  }
  void SearchProgress(int percent) override {
    if (shown_) std::cerr << "\rsearch " << percent << "%   " << std::flush;
  }
  // Blanks the progress line with 70 spaces and returns to its start, so the results that follow
  // begin on a clean line.
  void Clear() const {
    if (shown_) std::cerr << "\r" << std::string(70, ' ') << "\r";
  }

 private:
  bool shown_;
  int trials_, generations_, trial_ = 0;
};

// NAME=GUESS:MIN:MAX, any part may be empty.
bool ParseUnknown(const std::string& entry, std::string& name, std::string parts[3]) {
  // The split is at the last '=', so a name containing '=' still parses. An entry with no '=', or
  // with an empty name, is rejected.
  const size_t eq = entry.rfind('=');
  if (eq == std::string::npos || eq == 0) return false;
  name = entry.substr(0, eq);
  std::string rest = entry.substr(eq + 1);
  // Up to three colon-separated parts are taken. "Km=0.5::10" gives "0.5", "" and "10". "Km=2"
  // gives "2", and the other two parts are cleared. "Km=1:2:3:4" leaves "4" in rest after three
  // parts, so the entry is rejected.
  for (int i = 0; i < 3; ++i) {
    const size_t colon = rest.find(':');
    parts[i] = rest.substr(0, colon);
    if (colon == std::string::npos) {
      rest.clear();
      for (int j = i + 1; j < 3; ++j) parts[j].clear();
      return true;
    }
    rest = rest.substr(colon + 1);
  }
  return rest.empty();
}

// The datasets of the files; warnings and the refusal on stderr.
bool ReadData(const std::vector<std::string>& paths, const std::vector<std::string>& columns, const std::vector<double>& initial,
              std::vector<TExperimentalDataset>& sets) {
  std::vector<std::string> warnings;
  // A UserError from reading the files is printed and turns into false. Warnings are printed only
  // when the reading succeeds.
  try {
    ReadDatasetFiles(paths, columns, initial, sets, warnings);
  } catch (const UserError& e) {
    PrintError(e.what());
    return false;
  }
  for (const std::string& w : warnings) std::cerr << "Warning: " << w << "\n";
  return true;
}

// zymo profile: the profiles of a finished estimate, on stdout and as CSV.
int Profile(const EstimateArgs& args, const TDerivedModel& model, const TOptConditions& c, EstimationRequest request) {
  // Profiles are computed only when the estimate completed or ended without reaching the
  // allowance. Any other status returns exit 1 with no profile output.
  if (c.Status != EstimationStatus::Completed && c.Status != EstimationStatus::AllowanceNotReached) return kExitFailure;
  // The request is a copy, so clearing Remote here leaves the caller's request untouched. The
  // profile fits then make no use of the process group's remote evaluations.
  request.Remote = nullptr;
  std::cerr << "profiling " << c.Unknowns.size() << " unknown(s) at " << args.profilePoints << " points each...\n";
  std::vector<TProfile> profiles;
  {
    // The catcher covers only the profiling. An EstimationAborted thrown by an interrupt returns
    // kExitInterrupted straight away, and nothing is written.
    const InterruptCatcher catcher;
    try {
      // --noise is in percent and is divided into a fraction here: 5 becomes 0.05. The default 0
      // stays 0, which the footer describes as taking the noise from the fit's residuals.
      profiles = ProfileLikelihood(model, c, request, args.profilePoints, args.profileSpan, args.profileNoise / 100);
    } catch (const EstimationAborted&) {
      return kExitInterrupted;
    }
  }
  // The CSV has one row per profile point. Each row repeats its profile's threshold, so every row
  // stands on its own.
  std::string csv = "Unknown,Value,SumOfSquares,Threshold\n";
  // The threshold line is printed once, taking its noise text from the first profile.
  if (!profiles.empty()) std::cout << "threshold: optimum + 3.84 s^2, " << NoiseText(profiles.front()) << "\n";
  for (const TProfile& p : profiles) {
    std::cout << p.Name << ": " << ProfileVerdict(p) << "\n";
    for (const TProfilePoint& q : p.Points)
      csv += CsvField(p.Name) + "," + Shortest(q.Value) + "," + Shortest(q.SumOfSquares) + "," + Shortest(p.Threshold) + "\n";
  }
  if (!args.output.empty()) {
    try {
      WriteFileAtomically(args.output, csv);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
    std::cerr << "wrote " << args.output << "\n";
  }
  if (!args.plot.empty()) {
    GraphRequest graph;
    graph.Profiles = &profiles;
    graph.Path = args.plot;
    graph.Width = 800;
    graph.Height = 320;
    if (std::string error; !RenderGraph(graph, error)) {
      std::cerr << error << "\n";
      return kExitFailure;
    }
    std::cerr << "wrote " << args.plot << "\n";
  }
  return kExitOk;
}

// Runs both "estimate" and "profile" and returns the exit code. The steps are: load and derive,
// list or validate, read data, apply choices, share work across ranks, run, and print. After that
// it either profiles or writes the fitted courses and the plot.
int Estimate(const EstimateArgs& args, ProcessGroup& group) {
  TReactionScheme scheme;
  if (!LoadSchemeForCli(args.file, scheme)) return kExitUsage;
  // With --list only the names go to stdout, so the warning about initial values starting at zero
  // is skipped.
  if (!args.list) WarnOfInitialValuesStartingAtZero(scheme);
  TStepSettings settings;
  // Each command-line setting overrides the document's numerical setting only when it is given.
  settings.Method = args.integrator.empty() ? scheme.Numerical.Method : args.integrator;
  settings.MaxStepSize = args.maxStep.value_or(scheme.Numerical.MaxStepSize);
  settings.Convergence = args.convergence.value_or(scheme.Numerical.Convergence);
  TOptConditions c;
  TDerivedModel model;
  try {
    // DeriveForEstimation fills c, including its list of unknowns, and returns the model. A
    // UserError here is a calculation error and gives exit 1.
    model = DeriveForEstimation(scheme, c, settings);
  } catch (const UserError& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  if (args.list) {
    for (const TUnknownKineticVariable& u : c.Unknowns) std::cout << u.Name << "\n";
    return kExitOk;
  }
  if (c.Unknowns.empty()) {
    std::cerr << "The scheme has no value written \"unknown\": there is nothing to estimate.\n";
    return kExitUsage;
  }
  if (args.data.empty()) {
    std::cerr << "--data is required: a CSV file (header Time,<variables>) or a workbook of datasets\n";
    return kExitUsage;
  }

  // The model's columns and initial values fill what a CSV file leaves out.
  std::vector<std::string> columns(model.VariableNames.begin(), model.VariableNames.begin() + model.N + 1);
  std::vector<double> initial;
  try {
    // The generator for InitialState is seeded with --seed, or with 0 when none is given. This
    // generator is separate from the estimation's own seed chosen below.
    TRandom random(args.seed.value_or(0));
    initial = InitialState(scheme, model, random);
  } catch (const UserError& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  // Gives every column an initial value: the vector is cut or zero-padded to the N + 1 columns,
  // time included.
  initial.resize(columns.size());
  if (!ReadData(args.data, columns, initial, c.Datasets)) return kExitUsage;
  // At least one measured value must be comparable with the model, or the estimate is refused as
  // bad input.
  if (!HasComparableValue(c.Datasets)) {
    PrintError(kMsgNoComparableValue);
    return kExitUsage;
  }

  // Guesses and bounds: GUESS 1, MIN 0.001, MAX 1000 unless given.
  EstimationChoices choices;
  // Each --unknown must parse as NAME=GUESS:MIN:MAX and name an unknown the derivation found.
  // Otherwise the command stops with exit 2 before anything runs.
  for (const std::string& entry : args.unknowns) {
    std::string name, parts[3];
    if (!ParseUnknown(entry, name, parts)) {
      std::cerr << "--unknown " << entry << ": expected NAME=GUESS:MIN:MAX\n";
      return kExitUsage;
    }
    const bool known = std::any_of(c.Unknowns.begin(), c.Unknowns.end(), [&](const auto& u) { return u.Name == name; });
    if (!known) {
      std::cerr << "--unknown " << entry << ": the scheme has no unknown value \"" << name
                << "\" (zymo estimate FILE --list shows them)\n";
      return kExitUsage;
    }
    choices.Unknowns[name] = {parts[0], parts[1], parts[2]};
  }
  choices.Method = args.method;
  choices.Starts = args.starts;
  choices.Allowance = args.allowance;
  choices.PlotPoints = args.pointsOut;
  choices.Trials = args.trials;
  choices.Generations = args.generations;
  choices.Population = args.population;
  choices.Offspring = args.offspring;
  // The population range is checked here, because its option carries no validator. For example, 40
  // is refused with exit 2.
  if (args.population && (*args.population < 50 || *args.population > 10000)) {
    std::cerr << "--population must lie between 50 and 10000\n";
    return kExitUsage;
  }
  // ApplyEstimationChoices returns a message only when it refuses the choices. The message is
  // printed, and the command exits 2.
  if (const auto refused = ApplyEstimationChoices(choices, c)) {
    PrintError(*refused);
    return kExitUsage;
  }

  EstimationRequest request;
  request.Settings = settings;
  // The seed is taken from --seed first, then from the document's RandSeed when UseRandSeed is
  // set. Otherwise it stays empty.
  if (args.seed) request.Seed = *args.seed;
  else if (scheme.Numerical.UseRandSeed) request.Seed = static_cast<uint32_t>(scheme.Numerical.RandSeed);
  request.Threads = args.threads;
  std::unique_ptr<IRemoteEvaluations> remote;
  // The seed is fixed from the clock when it is still empty. It is then handed to the other ranks
  // as an extra "--seed" argument, together with the document and data files. Worker ranks answer
  // evaluations and return 0 without printing results. Rank 0 keeps the remote-evaluation object
  // alive in `remote` for the whole run.
  if (group.Distributed()) {
    // Rank 0 shares the genetic algorithm's evaluations; the others answer them.
    if (!request.Seed) request.Seed = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::vector<std::string> files{args.file};
    files.insert(files.end(), args.data.begin(), args.data.end());
    std::vector<std::string> extra;
    if (!args.seed) extra = {"--seed", std::to_string(*request.Seed)};
    group.ShareWork(files, extra);
    if (group.Worker()) {
      ServeEstimation(model, c, request, *group.EvaluationRequests());
      return kExitOk;
    }
    remote = group.RemoteEvaluations();
    request.Remote = remote.get();
  }
  // Progress appears only when stderr is a terminal. The bar is sized from the trials and the
  // maximum generation held in c after the choices were applied.
  TerminalProgress progress(::isatty(STDERR_FILENO), c.Trials, c.MaximumGeneration);
  request.Progress = &progress;
  EstimationResult result;
  {
    // The catcher lives only as long as RunEstimation. An interrupt there is reported through
    // c.Status, which the exit code switch maps to 130.
    const InterruptCatcher catcher;
    result = RunEstimation(model, c, request);
  }
  // The ranks' evaluations are ended after the run and before any printing. The progress line is
  // then cleared.
  group.EndEvaluations();
  progress.Clear();

  // "± deviation" is shown only for genetic algorithm methods with more than one trial. A missing
  // estimate prints "-" and gets no deviation.
  const bool trials = UsesGeneticAlgorithm(c.Method) && c.Trials > 1;
  for (size_t i = 0; i < c.Unknowns.size(); ++i) {
    const double v = c.EstimatedValues[i];
    std::cout << c.Unknowns[i].Name << " = " << (v == kMissingValue ? std::string("-") : FormatGeneral(v));
    if (trials && v != kMissingValue) std::cout << " ± " << FormatGeneral(c.StandardDeviations[i]);
    std::cout << "\n";
  }
  // The statistics are printed only when there is one standard error per unknown. Each pair of
  // correlations is printed once (a < b), so three unknowns give three lines.
  if (c.StandardErrors.size() == c.Unknowns.size() && !c.Unknowns.empty()) {
    std::cout << "Standard error and 95 % confidence interval (relative errors of one size, linearised):\n";
    for (size_t i = 0; i < c.Unknowns.size(); ++i)
      std::cout << "  " << c.Unknowns[i].Name << ": " << FormatGeneral(c.StandardErrors[i], 3) << " ["
                << FormatGeneral(c.ConfidenceLower[i], 6) << ", " << FormatGeneral(c.ConfidenceUpper[i], 6) << "]\n";
    if (c.Unknowns.size() > 1) {
      std::cout << "Correlations:\n";
      for (size_t a = 0; a < c.Unknowns.size(); ++a)
        for (size_t b = a + 1; b < c.Unknowns.size(); ++b)
          std::cout << "  " << c.Unknowns[a].Name << ", " << c.Unknowns[b].Name << ": "
                    << FormatGeneral(c.Correlations[a][b], 3) << "\n";
    }
  }
  std::cout << "Average of relative error: "
            << (c.AverageRelativeError == kMissingValue ? std::string("-") : FitnessText(c.AverageRelativeError, 2)) << " %\n";
  std::cerr << EstimationResultLabel(c) << "\n";
  if (c.Status == EstimationStatus::AllowanceNotReached)
    std::cerr << "The allowance of " << FormatGeneral(c.Allowance) << " % was not reached.\n";
  if (const std::string advice = EstimationAdvice(c); !advice.empty()) std::cerr << advice << "\n";
  // After an interrupt, the best vector found so far is printed on stderr, as long as the result
  // holds one.
  if (c.Status == EstimationStatus::Aborted && !result.Best.Values.empty()) {
    std::cerr << "Best vector so far (average of relative error " << FitnessText(result.Best.Fitness, 2) << " %):\n";
    for (size_t i = 0; i < c.Unknowns.size(); ++i)
      std::cerr << "  " << c.Unknowns[i].Name << " = " << FormatGeneral(result.Best.Values[i]) << "\n";
  }
  std::cerr << CalculationTimeText(result.Seconds) << "\n";
  std::cerr << "Model runs: " << result.ModelRuns << "\n";

  // With profiles requested, Profile takes over. --output and --plot then receive the profiles,
  // not the fitted time courses, and the exit code is Profile's.
  if (args.profilePoints > 0) return Profile(args, model, c, request);

  std::vector<std::string> sheetNames;
  for (const TExperimentalDataset& d : c.Datasets) sheetNames.push_back(d.Name);
  if (!args.output.empty()) {
    try {
      // The file extension decides the format: .xlsx or .xls gives a workbook with the results
      // appended, and anything else gives the long CSV.
      if (IsXlsxPath(args.output) || IsXlsPath(args.output)) {
        Workbook book = ResultWorkbook(result.Table, model, sheetNames);
        std::vector<EstimatedValue> values;
        for (size_t i = 0; i < c.Unknowns.size(); ++i) {
          values.push_back({c.Unknowns[i].Name, c.EstimatedValues[i]});
          // The standard error and interval fields are filled only for unknowns that have a
          // standard error.
          if (i < c.StandardErrors.size())
            values.back().StandardError = c.StandardErrors[i], values.back().Lower = c.ConfidenceLower[i],
            values.back().Upper = c.ConfidenceUpper[i];
        }
        AppendEstimationResults(book, values, c.AverageRelativeError);
        WriteWorkbook(book, args.output);
      } else {
        // One long table: the dataset, then time and the variables of the fitted model.
        std::string out = "Dataset,Time";
        for (int i = 1; i <= model.N; ++i) out += "," + CsvField(model.VariableNames[static_cast<size_t>(i)]);
        out += "\n";
        // Rows run sheet by sheet and then time point by time point. Within a sheet, the first
        // point whose time (column 0) is missing ends that sheet's rows. Each row holds the
        // dataset name, then columns 0 to N: time, then the variables.
        for (int s = 0; s < result.Table.Sheets(); ++s)
          for (int p = 0; p < result.Table.TimePoints(); ++p) {
            if (result.Table.ResultValue(s, 0, p) == kMissingValue) break;
            out += CsvField(sheetNames[static_cast<size_t>(s)]);
            for (int i = 0; i <= model.N; ++i) out += "," + Shortest(result.Table.ResultValue(s, i, p));
            out += "\n";
          }
        WriteFileAtomically(args.output, out);
      }
      std::cerr << "wrote " << args.output << "\n";
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return kExitFailure;
    }
  }
  if (!args.plot.empty()) {
    GraphRequest graph;
    graph.Table = &result.Table;
    graph.Model = &model;
    // The plot shows the first dataset's fitted curves up to that dataset's end time. --plot-var
    // limits it to a single variable.
    graph.EndTime = c.Datasets[0].EndTime;
    if (!args.plotVar.empty()) graph.Names = {args.plotVar};
    graph.Path = args.plot;
    graph.Datasets = &c.Datasets;
    if (std::string error; !RenderGraph(graph, error)) {
      std::cerr << error << "\n";
      return kExitFailure;
    }
    std::cerr << "wrote " << args.plot << "\n";
  }
  // An estimation that ended without reaching the allowance still completed
  // (the note above says so); 1 is for failures.
  switch (c.Status) {
    // This switch maps the status to the exit code. Any status other than the three listed gives
    // 1.
    case EstimationStatus::Completed:
    case EstimationStatus::AllowanceNotReached: return kExitOk;
    case EstimationStatus::Aborted: return kExitInterrupted;
    default: return kExitFailure;
  }
}

}  // namespace

namespace {

// The options estimate and profile share: the document, the data, the method and its settings.
void AddEstimationOptions(CLI::App* cmd, const std::shared_ptr<EstimateArgs>& args) {
  // Both commands call this function, each with its own EstimateArgs. --data and --unknown take
  // one value per occurrence, and TakeAll keeps every occurrence in order.
  cmd->add_option("FILE", args->file, "reaction scheme document (.zsm)")->required();
  cmd->add_flag("--list", args->list, "print the names of the values written \"unknown\", one a line, and stop");
  cmd->add_option("--data", args->data,
                  "a dataset: CSV with the header Time,<variables> (any subset; first row time 0; empty cells missing), "
                  "or a workbook (.xlsx/.xls) with one dataset per sheet; repeat for several")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--method", args->method,
                  "powell (default), ga, hybrid or lm (Levenberg-Marquardt on the relative residuals within the bounds)")
      ->check(CLI::IsMember({"powell", "ga", "hybrid", "lm"}));
  cmd->add_option("--starts", args->starts,
                  "lm: searches from the guesses and from STARTS - 1 points spread over the bounds (default 1)")
      ->check(CLI::Range(1, 10000));
  cmd->add_option("--unknown", args->unknowns,
                  "NAME=GUESS:MIN:MAX: Powell's initial guess and the genetic algorithm's search space "
                  "(defaults 1, 0.001 and 1000); repeat for several")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--allowance", args->allowance, "target average relative error in percent (default 10)")
      ->check(FinitePositive());
  cmd->add_option("--trials", args->trials, "genetic algorithm: independent trials (default 1)")->check(CLI::Range(1, 10000));
  cmd->add_option("--generations", args->generations, "genetic algorithm: maximum generation of a trial (default 1000)")
      ->check(CLI::Range(1, 10000));
  // The population range is checked in Estimate, not by a validator on this option.
  cmd->add_option("--population", args->population, "genetic algorithm: population size, 50 to 10000 (default unknowns x 50)");
  cmd->add_option("--offspring", args->offspring,
                  "genetic algorithm: offspring per generation, at least unknowns + 1 (default unknowns x 10)")
      ->check(CLI::Range(1, 2000));
  cmd->add_option("--points-out", args->pointsOut, "output points of each simulation (default 100)")->check(CLI::Range(1, 1000000));
  cmd->add_option("--integrator", args->integrator, "CVODE, Gear, Runge-Kutta or Euler (default: the document's)")
      ->check(CLI::IsMember({"CVODE", "Gear", "Runge-Kutta", "Euler"}));
  cmd->add_option("--convergence", args->convergence, "convergence or relative tolerance (default: the document's)")
      ->check(FinitePositive());
  cmd->add_option("--max-step", args->maxStep, "maximum step size (default: the document's)")->check(FinitePositive());
  cmd->add_option("--seed", args->seed, "seed of the random generator (default: the document's, else the clock)");
  cmd->add_option("--threads", args->threads,
                  "threads for simulations run side by side: the genetic algorithm's individuals, "
                  "Levenberg-Marquardt's points and the statistics' differences (default: all cores)")
      ->check(CLI::Range(0, 1024));
  cmd->add_option("--output", args->output,
                  "fit.csv (the fitted time courses: dataset, Time and the variables) or fit.xlsx/.xls "
                  "(a sheet per dataset and \"Optimization Results\")");
  cmd->add_option("--plot", args->plot, "draw the first dataset's fitted curves and measured points (.png, .jpg, .bmp or .pdf)");
  cmd->add_option("--plot-var", args->plotVar, "the variable of --plot (default: all)");
}

}  // namespace

// Registers "estimate" and "profile". Both run Estimate; the profile branch is chosen only because
// profileArgs->profilePoints is above 0.
void RegisterEstimateCommand(CLI::App& app, int& exitCode, ProcessGroup& group) {
  auto* cmd = app.add_subcommand("estimate", "Estimate the values written \"unknown\" from measured time courses");
  auto args = std::make_shared<EstimateArgs>();
  AddEstimationOptions(cmd, args);
  cmd->footer(
      "Prints NAME = VALUE for every unknown (with ± the standard deviation over several trials), then its standard\n"
      "error, 95 % confidence interval and the correlations (relative errors of one size, linearised at the\n"
      "estimate), the average relative error and the status. Exit codes: 0 completed (a note on stderr when the allowance\n"
      "was not reached), 1 calculation error,\n"
      "2 bad input, 130 interrupted (the best vector so far is printed on stderr).\n"
      "Under mpirun the evaluations of the genetic algorithm and of lm are shared by the ranks (same result as one\n"
      "process).");
  cmd->callback([args, &exitCode, &group] { exitCode = Estimate(*args, group); });

  auto* profile = app.add_subcommand(
      "profile", "Estimate, then profile each unknown: fixed at points around its estimate while the others are fitted again");
  auto profileArgs = std::make_shared<EstimateArgs>();
  // These defaults are set before the options are bound, so they hold unless --method or --points
  // is given.
  profileArgs->method = "lm";
  profileArgs->profilePoints = 21;
  AddEstimationOptions(profile, profileArgs);
  profile->add_option("--points", profileArgs->profilePoints, "points of each profile (odd; default 21)")->check(CLI::Range(3, 1001));
  profile->get_option("--plot")->description(
      "draw the profiles, a chart each with the 95 % threshold dashed and the estimate dotted (.png, .jpg, .bmp or .pdf)");
  // The profile plot draws the profiles themselves, so choosing a single variable has no meaning
  // here.
  profile->remove_option(profile->get_option("--plot-var"));
  // A SPAN of at least 1.0001 keeps the range from estimate / SPAN to estimate × SPAN non-empty.
  // With an estimate of 2 and a SPAN of 10, the profile runs from 0.2 to 20.
  profile->add_option("--span", profileArgs->profileSpan, "the profile runs from estimate / SPAN to estimate x SPAN (default 10)")
      ->check(CLI::Range(1.0001, 1e6));
  profile->add_option("--noise", profileArgs->profileNoise,
                      "the relative error of the measurements in percent (default: from the fit's residuals, at least 0.1)")
      ->check(CLI::Range(1e-6, 1e3));
  profile->footer(
      "Prints the estimate (the method defaults to lm), then for each unknown whether the sum of squared relative\n"
      "residuals rises above the 95 % threshold (optimum + 3.84 s^2, s the measurements' relative error: --noise, else\n"
      "from the fit's residuals but at least 0.1 %) below and above the estimate: an unknown whose profile stays flat\n"
      "under it on a side is not identifiable from these data; one that rises but not far enough is undecided (widen\n"
      "--span). --output writes the profiles as CSV\n"
      "(unknown, value, sum of squares, threshold), --plot draws them. The points run on all cores.");
  profile->callback([profileArgs, &exitCode, &group] { exitCode = Estimate(*profileArgs, group); });
}

}  // namespace zymo::cli
