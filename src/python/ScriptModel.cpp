/*
 * Implements the script-facing model, which owns one reaction scheme. The scheme is read from a
 * document, from SBML or from text lists, and its named values can be read and written as text.
 * Time courses, scans and estimations run on copies of the scheme and come back as flat numeric
 * results. Named values are found by one fixed walk over reactants, reactions and global
 * parameters; Values, Value and SetValue use that walk, and Kinds repeats it. Failures are raised
 * as ScriptError kinds whose messages go through FoldMessage.
 */
#include "python/ScriptModel.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "analysis/EstimationChoices.h"
#include "analysis/EstimationRun.h"
#include "analysis/ScanRun.h"
#include "app/DatasetFiles.h"
#include "app/Folders.h"
#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/TempFolder.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "derive/DeriveEquations.h"
#include "derive/MassBalanceView.h"
#include "interchange/MatlabExport.h"
#include "interchange/SbmlExport.h"
#include "interchange/SbmlImport.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"
#include "model/SymbolLibraries.h"
#include "results/Workbook.h"
#include "results/WorkbookLayouts.h"

namespace zymo::script {
namespace {

// Marks missing cells and values in the results handed to Python.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The three helpers differ only in the error kind thrown, which the Python layer maps to
// ZymoscopeError, NotFoundError and RefusedValueError.
[[noreturn]] void Fail(const std::string& message) { throw ScriptError(FoldMessage(message)); }
[[noreturn]] void FailName(const std::string& message) { throw ScriptNameError(FoldMessage(message)); }
[[noreturn]] void FailValue(const std::string& message) { throw ScriptValueError(FoldMessage(message)); }

// The error_code overload keeps is_regular_file from throwing, so a path that cannot be examined
// counts as missing, as does a directory.
void RequireFile(const std::string& path) {
  std::error_code error;
  // A NUL byte is refused before the file check, since a C-level path would end at it.
  if (path.find('\0') != std::string::npos) FailValue("A path cannot hold a NUL character.");
  if (!std::filesystem::is_regular_file(path, error)) throw ScriptFileError("cannot open " + path + ": no such file");
}

// Collects the document reader's messages; errors make the load fail.
class CollectingPrompt final : public IPrompt {
 public:
  // Every question is answered Yes, so the reader goes on without a user; information and warnings
  // are dropped.
  PromptAnswer Ask(const std::string&, PromptButtons) override { return PromptAnswer::Yes; }
  void Inform(const std::string&) override {}
  void Warn(const std::string&) override {}
  // Errors are joined with newlines, so "a" then "b" gives "a\nb"; Load fails when any error was
  // collected.
  void Error(const std::string& text) override { errors_ += (errors_.empty() ? "" : "\n") + FoldMessage(text); }
  const std::string& Errors() const { return errors_; }

 private:
  std::string errors_;
};

// When the lookup gives an empty path, Standard is left default-constructed and the load goes on
// without it.
TSymbolLibraries StandardLibraries() {
  TSymbolLibraries libraries;
  const std::string path = FindStandardSymbols(ProgramFolder(), ZYMO_SOURCE_DATA_DIR);
  if (!path.empty()) libraries.Standard = ReadSymbolLibrary(ReadFileBytes(path));
  return libraries;
}

// to_chars with no format gives the shortest text that reads back as the same double: 0.1 gives
// "0.1", 1e21 gives "1e+21" and NaN gives "nan". 32 characters hold any double.
std::string ShortestText(double v) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, v);
  return std::string(text, written.ptr);
}

// The value a name stands for, and whether "unknown" may be written there.
struct NamedValue {
  // Points into the scheme, so it is valid only while the scheme it came from is alive and
  // unchanged in shape.
  TKineticVariable* Variable = nullptr;
  // True for reaction and global parameters, the only values SetValue allows to be "unknown";
  // reactant values are initial values.
  bool Kinetic = false;
};

template <typename Visit>
void ForEachValue(TReactionScheme& scheme, const Visit& visit) {
  for (TReactant* r : CollectReactantSymbols(scheme)) {
    if (AsShortcut(r) || IsSignalType(r->SymbolType) || r->LocalParameters.empty()) continue;
    visit(r->SymbolName, NamedValue{&r->LocalParameters.front(), false});
  }
  for (TReaction* r : CollectReactionSymbols(scheme)) {
    if (r->SymbolType == "Mass Action") {
      if (!r->LocalParameters.empty()) visit(r->SymbolName, NamedValue{&r->LocalParameters.front(), true});
    } else {
      for (TKineticVariable& v : r->LocalParameters) visit(r->SymbolName + ":" + v.Name, NamedValue{&v, true});
    }
  }
  for (TKineticVariable& g : scheme.GlobalParameters) visit(g.Name, NamedValue{&g, true});
}

// The first match in visit order wins, so when a reactant and a global parameter share a name, the
// name finds the reactant.
NamedValue FindValue(TReactionScheme& scheme, const std::string& name) {
  NamedValue found;
  ForEachValue(scheme, [&](const std::string& n, NamedValue v) {
    if (!found.Variable && n == name) found = v;
  });
  if (!found.Variable) FailName("The scheme has no value named \"" + name + "\".");
  return found;
}

// An unset option takes the scheme's numerical setting, and so does an empty method. The negated
// comparisons refuse NaN as well as zero and negatives. The method must match one of four names
// exactly.
TStepSettings StepSettings(const TReactionScheme& scheme, const std::string& method, std::optional<double> tolerance,
                           std::optional<double> maxStep) {
  TStepSettings s;
  s.Method = method.empty() ? scheme.Numerical.Method : method;
  s.MaxStepSize = maxStep.value_or(scheme.Numerical.MaxStepSize);
  s.Convergence = tolerance.value_or(scheme.Numerical.Convergence);
  if (!(s.MaxStepSize > 0) || !(s.Convergence > 0) || !std::isfinite(s.MaxStepSize) || !std::isfinite(s.Convergence))
    FailValue("The maximum step and the tolerance must be numbers greater than 0.");
  for (const char* known : {"CVODE", "Gear", "Runge-Kutta", "Euler"})
    if (s.Method == known) return s;
  FailValue("The method \"" + s.Method + "\" is none of CVODE, Gear, Runge-Kutta and Euler.");
}

// An explicit seed wins. Otherwise the scheme's stored seed applies only when its use is switched
// on, and if not, the result is empty.
std::optional<uint32_t> SeedOf(const TReactionScheme& scheme, std::optional<uint32_t> seed) {
  if (seed) return seed;
  if (scheme.Numerical.UseRandSeed) return static_cast<uint32_t>(scheme.Numerical.RandSeed);
  return std::nullopt;
}

// The time grid a script asks for, refused where the dialog would change it
// (an end time below its least is raised to it there).
void CheckTimeGrid(double end, int points) {
  // The negated range test also refuses NaN. An end below kLeastEndTime is refused here, where the
  // dialog would raise it.
  if (!(end >= kLeastEndTime && end <= 1000000))
    FailValue("The end time must lie in [" + ShortestText(kLeastEndTime) + ", 1000000], not " + ShortestText(end) + ".");
  if (points < 1 || points > 1000000) FailValue("The points must lie in [1, 1000000], not " + std::to_string(points) + ".");
}

double AbsoluteTolerance(const RunOptions& options) {
  if (!options.AbsoluteTolerance) return 0;  // the default, from the model's scale
  // A given value must be positive and finite, so 0, -1e-9 or NaN are refused.
  const double atol = *options.AbsoluteTolerance;
  if (!(atol > 0) || !std::isfinite(atol)) FailValue("The absolute tolerance must be a number greater than 0, not " + ShortestText(atol) + ".");
  return atol;
}

void RefuseUnknownValues(const TReactionScheme& scheme) {
  // A non-empty message from MsgUnknownValues is raised as the failure, before any copy or run.
  if (const std::string unknown = MsgUnknownValues(scheme); !unknown.empty()) Fail(unknown);
}

// Rows until the first missing time (where a run ended).
size_t FilledRows(const TResultTable& table, int sheet) {
  // Counts rows from 0 while column 0 holds a value. A run that stopped after 3 of 11 rows reports
  // 3 rows even though the table has 11.
  int rows = 0;
  while (rows < table.TimePoints() && table.ResultValue(sheet, 0, rows) != kMissingValue) ++rows;
  return static_cast<size_t>(rows);
}

double Cell(const TResultTable& table, int sheet, int column, int row) {
  const double v = table.ResultValue(sheet, column, row);
  // The engine's missing marker becomes NaN, so Python sees NaN where a run left no value.
  return v == kMissingValue ? kNaN : v;
}

// The derived model of a copy of the scheme (compartments settled).
TDerivedModel Derive(const TReactionScheme& scheme, const DeriveOptions& options = {}) {
  // The work is done on a copy, so assigning compartments leaves the caller's scheme unchanged; a
  // UserError from either step is raised as a ScriptError with its text.
  TReactionScheme copy = scheme;
  TDerivedModel model;
  try {
    AssignCompartments(copy);
    DeriveEquations(copy, options, model);
  } catch (const UserError& e) {
    Fail(e.what());
  }
  return model;
}

std::vector<std::string> VariableNamesOf(const TDerivedModel& m) {
  // Skips entry 0, the time column, and takes the next N names: names [t, A, B, C] with N = 2 give
  // [A, B].
  return std::vector<std::string>(m.VariableNames.begin() + 1, m.VariableNames.begin() + m.N + 1);
}

// Compiled mode: modules built by the system compiler, cached in the user's
// private folder as the command line caches them.
std::optional<CompiledModeRequest> CompiledRequest(const RunOptions& options) {
  // Returns empty unless compiled mode was asked for. An empty compiler name means the compiler
  // found on the PATH, and a failure to get the private folder is raised as a ScriptError.
  if (!options.Compiled) return std::nullopt;
  CompiledModeRequest compiled;
  compiled.Compiler.Compiler = options.Compiler.empty() ? FindCompilerOnPath() : options.Compiler;
  try {
    compiled.Folder = PrivateTempFolder();
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return compiled;
}

// The share of an estimation done, rising once from 0 to 100: the genetic
// search's generations over all trials; a local search (whose length is not
// known ahead) tells only its end.
class EstimationProgress final : public IEstimationProgress {
 public:
  // Trial and generation counts below 1 are raised to 1, so the share in Report never divides by
  // zero.
  EstimationProgress(const Progress& progress, int trials, int generations)
      : progress_(progress), trials_(std::max(1, trials)), generations_(std::max(1, generations)) {}
  // Reports the current share whenever the engine asks whether to go on; a false answer from the
  // progress function stops the search.
  bool Continue() override { return !progress_ || progress_(percent_); }
  // Trials count from 1, and smaller numbers are raised to 1.
  void ShowTrial(int trial) override { trial_ = std::max(trial, 1); }
  void Report(int generation, const std::vector<double>&, double) override {
    // Example: with 2 trials of 10 generations, generation 5 of trial 2 gives 100 × (1 × 10 + 5) /
    // (2 × 10) = 75%.
    Rise(100.0 * ((trial_ - 1) * generations_ + generation) / (static_cast<double>(trials_) * generations_));
  }
  // Forces 100, so the end is told even when a local search reported nothing along the way.
  void Finish() {
    if (progress_) progress_(percent_ = 100);
  }

 private:
  // The share never falls and never exceeds 100, even when counts run past the expected total.
  void Rise(double percent) { percent_ = std::max(percent_, std::min(percent, 100.0)); }

  // A reference, so the adapter must not outlive the Progress it was built from; Estimate keeps
  // both on its own frame.
  const Progress& progress_;
  int trials_, generations_, trial_ = 1;
  double percent_ = 0;
};

}  // namespace

// The libraries and the prompt are locals whose addresses go into the context, so they live
// through the read. A reader problem either throws a UserError or reaches the prompt, and either
// one fails the load; the second kind lists every collected error.
ScriptModel ScriptModel::Load(const std::string& path) {
  RequireFile(path);
  ScriptModel model;
  const TSymbolLibraries libraries = StandardLibraries();
  CollectingPrompt prompt;
  DocumentContext context;
  context.Libraries = &libraries;
  context.Prompt = &prompt;
  try {
    LoadReactionSchemeDocument(model.scheme_, path, context);
  } catch (const UserError& e) {
    Fail(e.what());
  }
  if (!prompt.Errors().empty()) Fail(path + " was not read whole: " + prompt.Errors());
  return model;
}

ScriptModel ScriptModel::ImportSbml(const std::string& path, std::vector<std::string>& information,
                                    const std::string& mode) {
  // The mode is checked before the file, so a wrong mode is reported even when the file is
  // missing.
  if (mode != "Incorporate" && mode != "NonConstantParameters" && mode != "AllParameters")
    FailValue("The parameter mode \"" + mode + "\" is none of Incorporate, NonConstantParameters and AllParameters.");
  RequireFile(path);
  ScriptModel model;
  SbmlImportResult result = zymo::ImportSbml(path, model.scheme_, ParseParameterMode(mode));
  // information is cleared, then filled even when the import fails, so the caller can show the
  // lines with the error.
  information.clear();
  for (const InfoLine& line : result.Info.Lines()) {
    std::string text = line.Text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    information.push_back(text);
  }
  if (!result.Ok) Fail("The SBML document cannot be imported: " + result.Error);
  // The parsed SBML components are kept for ExportSbml.
  model.lastImport_ = std::make_shared<const TSBMLComponents>(std::move(result.Components));
  return model;
}

ScriptModel ScriptModel::FromText(const TextModel& text, std::vector<std::string>& information) {
  std::string sbml;
  try {
    // An invalid_argument from building the SBML text is raised as a ScriptError with its message.
    sbml = SbmlFromText(text);
  } catch (const std::invalid_argument& e) {
    Fail(e.what());
  }
  // Writes the SBML text as model.xml in a scratch folder that stays in scope until the import
  // below returns, then imports it in AllParameters mode.
  const ScratchFolder folder(PrivateTempFolder());
  const std::string path = folder.Path() + "/model.xml";
  WriteFileAtomically(path, sbml);
  return ImportSbml(path, information, "AllParameters");
}

std::vector<std::pair<std::string, std::string>> ScriptModel::Values() const {
  std::vector<std::pair<std::string, std::string>> out;
  // The walk takes a mutable scheme, hence the const_cast; Values only reads the text of each
  // visited value.
  ForEachValue(const_cast<TReactionScheme&>(scheme_),
               [&](const std::string& name, NamedValue v) { out.emplace_back(name, v.Variable->Value); });
  return out;
}

// Repeats ForEachValue's walk and filters so that kinds()[i] describes values()[i]; a change to
// one walk must be made to the other. Reactant kinds are parameter, compartment or otherwise
// species.
std::vector<std::string> ScriptModel::Kinds() const {
  std::vector<std::string> kinds;
  TReactionScheme& scheme = const_cast<TReactionScheme&>(scheme_);
  for (TReactant* r : CollectReactantSymbols(scheme)) {
    if (AsShortcut(r) || IsSignalType(r->SymbolType) || r->LocalParameters.empty()) continue;
    kinds.push_back(r->SymbolType == "Parameter" ? "parameter" : r->SymbolType == "Compartment" ? "compartment" : "species");
  }
  for (TReaction* r : CollectReactionSymbols(scheme)) {
    if (r->SymbolType == "Mass Action") {
      if (!r->LocalParameters.empty()) kinds.emplace_back("rate constant");
    } else {
      kinds.insert(kinds.end(), r->LocalParameters.size(), "kinetic parameter");
    }
  }
  kinds.insert(kinds.end(), scheme.GlobalParameters.size(), "global");
  return kinds;
}

std::vector<std::string> ScriptModel::Reactions() const {
  std::vector<std::string> names;
  // Lists every reaction, including mass-action steps without a local parameter, which Values
  // skips.
  for (TReaction* r : CollectReactionSymbols(const_cast<TReactionScheme&>(scheme_))) names.push_back(r->SymbolName);
  return names;
}

std::string ScriptModel::Value(const std::string& name) const {
  return FindValue(const_cast<TReactionScheme&>(scheme_), name).Variable->Value;
}

// "unknown" is allowed only for kinetic values. Any other text must parse as a finite number, and
// a negative one is allowed only where AllowMinusQuantity is set. The text is stored as given, so
// "1e-3" stays "1e-3".
void ScriptModel::SetValue(const std::string& name, const std::string& text) {
  NamedValue v = FindValue(scheme_, name);
  if (text == "unknown") {
    if (!v.Kinetic) FailValue("[" + name + "] is an initial value: only a kinetic or global parameter may be \"unknown\".");
    v.Variable->Value = text;
  } else {
    const auto number = ParseFloat(text);
    if (!number || !std::isfinite(*number)) FailValue("[" + name + "] takes a number, not \"" + text + "\".");
    if (*number < 0 && !v.Variable->AllowMinusQuantity) FailValue("[" + name + "] takes a number >= 0, not " + text + ".");
    v.Variable->Value = text;
  }
  // Modified is set even when the new text equals the old one.
  scheme_.Modified = true;
}

// The double becomes its shortest text, then passes the same checks: 2.5 is written "2.5", and
// NaN, written "nan", is refused.
void ScriptModel::SetNumber(const std::string& name, double value) { SetValue(name, ShortestText(value)); }

// Derives the model on every call, so a scheme that cannot be derived raises here.
std::vector<std::string> ScriptModel::Variables() const { return VariableNamesOf(Derive(scheme_)); }

std::string ScriptModel::Equations(bool expanded) const {
  DeriveOptions options;
  // Derives with the scheme's own method and step size, while Variables uses default options.
  options.Method = scheme_.Numerical.Method;
  options.MaxStepSize = scheme_.Numerical.MaxStepSize;
  const TDerivedModel model = Derive(scheme_, options);
  std::string text;
  for (const std::string& line : MassBalanceEquationLines(model, expanded)) text += line + "\n";
  return text;
}

RunResult ScriptModel::Run(const RunOptions& options, const Progress& progress) const {
  RefuseUnknownValues(scheme_);
  TReactionScheme copy = scheme_;
  TimeCourseRequest request;
  // A scheme without stored time-course settings uses the default grid, and each given option
  // overrides its part.
  const TTimeCourseSettings grid = copy.TimeCourse.value_or(TTimeCourseSettings{});
  request.Conditions.EndTime = options.End.value_or(grid.EndTime);
  request.Conditions.PlotPoints = options.Points.value_or(grid.PlotPoints);
  CheckTimeGrid(request.Conditions.EndTime, request.Conditions.PlotPoints);
  request.Settings = StepSettings(copy, options.Method, options.Tolerance, options.MaxStep);
  request.Settings.AbsoluteTolerance = AbsoluteTolerance(options);
  request.Seed = SeedOf(copy, options.Seed);
  request.Progress = progress;
  request.Compiled = CompiledRequest(options);
  // The full result is held in a shared_ptr, so the returned handle keeps the table that At and
  // WriteRunWorkbook read.
  auto full = std::make_shared<TimeCourseResult>();
  try {
    *full = RunTimeCourse(copy, request);
  } catch (const UserError& e) {
    Fail(e.what());
  }
  RunResult out;
  const TDerivedModel& m = full->Model;
  out.Names = VariableNamesOf(m);
  out.Rows = FilledRows(full->Table, 0);
  out.Completed = full->Outcome.Result == zymo::RunResult::Completed;
  out.Aborted = full->Outcome.Result == zymo::RunResult::Aborted;
  // A run asked to be compiled but done otherwise is refused, with the compiler's message when
  // there is one.
  if (options.Compiled && !full->RanCompiled)
    Fail("The model could not be run compiled (run it without compiled=True to use the interpreter)" +
         (full->CompileMessage.empty() ? std::string(".") : ": " + full->CompileMessage));
  out.Status = FoldMessage(ResultLabel(full->Outcome, m));
  out.Message = FoldMessage(full->Outcome.Message);
  out.Seconds = full->Seconds;
  out.Full = std::move(full);
  return out;
}

double RunResult::At(size_t row, size_t column) const {
  // Reads sheet 0; column 0 is time, and cells the run left empty come back as NaN.
  return Cell(Full->Table, 0, static_cast<int>(column), static_cast<int>(row));
}

ScanResult ScriptModel::Scan(const ScanOptions& options, const Progress& progress) const {
  RefuseUnknownValues(scheme_);
  TReactionScheme copy = scheme_;
  // Targets come from a derivation of the copy. A kind name, when given, restricts the lookup of
  // the target name to that kind.
  const TScanTargets targets = ScanTargetsOf(Derive(copy), copy);
  const std::optional<ScanTargetKind> kind = options.Kind.empty() ? std::nullopt : ScanTargetKindOf(options.Kind);
  if (!options.Kind.empty() && !kind) FailValue("The kind \"" + options.Kind + "\" is none of initial, kinetic and global.");
  const auto found = FindScanTarget(targets, options.Target, kind);
  if (!found) FailName("The scheme has no scan target \"" + options.Target + "\".");
  TScanDialogInput input;
  // The pair found gives the target's kind and its position in that kind's list, which picks the
  // target record below.
  std::tie(input.Kind, input.ListPosition) = *found;
  const TScanTarget& target = targets.Of(input.Kind)[static_cast<size_t>(input.ListPosition)];
  const std::optional<ScanRangeType> range = ScanRangeTypeOf(options.Range);
  if (!range) FailValue("The range \"" + options.Range + "\" is none of value, sensitivity and specify.");
  input.Range = *range;
  if (input.Range == ScanRangeType::Specify && options.Values.empty()) FailValue("The scan has no values.");
  // A generated range needs at least 2 runs, while a specified list needs at least one value.
  if (input.Range != ScanRangeType::Specify && options.Runs < 2) FailValue("A scan takes at least 2 runs.");
  const auto bounds = DefaultBounds(input.Range);
  // A bound left empty takes the default for the range type.
  input.Minimum = options.Minimum.empty() ? bounds.first : options.Minimum;
  input.Maximum = options.Maximum.empty() ? bounds.second : options.Maximum;
  input.Points = options.Runs;
  const TTimeCourseSettings grid = copy.TimeCourse.value_or(TTimeCourseSettings{});
  input.EndTime = options.End.value_or(grid.EndTime);
  input.PlotPoints = options.Points.value_or(grid.PlotPoints);
  CheckTimeGrid(input.EndTime, input.PlotPoints);

  // The values asked for, in the caller's order: given, or equal steps from
  // the minimum to the maximum (any number of them); each checked as the
  // property sheet checks a typed value. A refused value is a failed run.
  std::vector<double> asked = options.Values;
  // A value range with more runs than the dialog allows becomes an explicit list: minimum 0,
  // maximum 1 and 5 runs give 0, 0.25, 0.5, 0.75 and 1. A sensitivity range has no such list and
  // is refused.
  if (input.Range == ScanRangeType::Value && options.Runs > kMaxScanDialogRuns) {
    const auto low = ParseFloat(input.Minimum), high = ParseFloat(input.Maximum);
    if (!low || !high || !(*low < *high)) FailValue("The maximum of a scan must be larger than its minimum.");
    for (int i = 0; i < options.Runs; ++i) asked.push_back(*low + (*high - *low) * i / (options.Runs - 1));
    input.Range = ScanRangeType::Specify;
  } else if (input.Range == ScanRangeType::Sensitivity && options.Runs > kMaxScanDialogRuns) {
    FailValue("A sensitivity scan takes at most " + std::to_string(kMaxScanDialogRuns) +
         " runs; give the values for more.");
  }
  const bool initial = input.Kind == ScanTargetKind::InitialValue;
  // For an initial value, negatives are allowed only when the symbol is a parameter; for other
  // kinds the target's AllowMinus decides.
  const bool minusAllowed = initial ? target.ParameterSymbol : target.AllowMinus;
  std::vector<std::string> refusals(asked.size());
  std::vector<double> accepted;
  // Each refused value keeps its place as a message, and accepted values are collected in order.
  // On a non-negative target, [1, -2, 3] gives accepted [1, 3] and one refusal for -2.
  for (size_t i = 0; i < asked.size(); ++i) {
    const double v = asked[i];
    if (!std::isfinite(v)) refusals[i] = "[" + target.Name + "] takes a number, not " + ShortestText(v) + ".";
    else if (v < 0 && !minusAllowed) refusals[i] = "[" + target.Name + "] takes a number >= 0, not " + ShortestText(v) + ".";
    else accepted.push_back(v);
  }
  const bool listed = input.Range == ScanRangeType::Specify;
  if (listed) input.Specify = "0,1";  // the dialog's checks of the target and time; the values follow
  ScanRequest request;
  // The dialog's check fills the conditions and the time grid, and its message is raised when it
  // refuses.
  if (const auto error = AcceptScanConditions(input, targets, request.Conditions, request.Time)) Fail(error->Message);
  if (listed) {
    // The list set for the check is replaced by the accepted values, written as shortest text.
    request.Conditions.Specified.clear();
    for (double v : accepted) request.Conditions.Specified.push_back(ShortestText(v));
    request.Conditions.Points = static_cast<int>(accepted.size());
  }
  request.Settings = StepSettings(copy, options.Method, options.Tolerance, options.MaxStep);
  request.Settings.AbsoluteTolerance = AbsoluteTolerance(options);
  request.Seed = SeedOf(copy, options.Seed);
  request.Threads = options.Threads;
  request.IndependentRuns = true;
  // The closure captures progress by reference, which holds because RunScan returns before Scan
  // does; only the overall share reaches the progress function.
  if (progress) request.Progress = [&](int, int, double, double overall) { return progress(overall); };
  request.Compiled = CompiledRequest(options);
  zymo::ScanResult scan;
  // When every listed value was refused, nothing runs and only the model is derived, so names and
  // columns can still be reported.
  if (!listed || !accepted.empty()) {
    try {
      scan = RunScan(copy, request);
    } catch (const UserError& e) {
      Fail(e.what());
    }
    // An aborted scan fails as a whole, and its partial runs are not returned.
    if (scan.Outcome.Result == zymo::RunResult::Aborted) Fail("Parameter scanning has been aborted.");
  } else {
    scan.Model = Derive(copy);
  }

  // Sheet k of the engine's table for run i of the result (-1: refused).
  std::vector<int> sheetOf;
  if (listed) {
    // Accepted values map to consecutive sheets and refused ones to -1: refusals ["", "x", ""]
    // give sheets [0, -1, 1].
    for (int k = 0; const std::string& refusal : refusals) sheetOf.push_back(refusal.empty() ? k++ : -1);
  } else {
    for (int k = 0; k < scan.Table.Sheets(); ++k) sheetOf.push_back(k);
    // For a generated range, the engine's own values are reported, and none of them is refused.
    asked = scan.Values;
    refusals.assign(asked.size(), "");
  }
  ScanResult out;
  out.ScanValues = asked;
  out.Names = VariableNamesOf(scan.Model);
  out.Runs = asked.size();
  // With nothing run, the row count comes from the time grid as points plus one, so 100 points
  // give 101 rows; otherwise it comes from the engine's table.
  out.Rows = static_cast<size_t>(NormalizeConditions(request.Time).PlotPoints) + 1;
  if (!accepted.empty() || !listed) out.Rows = static_cast<size_t>(scan.Table.TimePoints());
  out.Columns = static_cast<size_t>(scan.Model.N) + 1;
  // Every cell starts as NaN, so a refused run stays NaN throughout.
  out.Values.assign(out.Runs * out.Rows * out.Columns, kNaN);
  out.Failures = refusals;
  out.Completed = true;
  for (size_t i = 0; i < out.Runs; ++i) {
    out.Labels.push_back(ScanSheetName(target.Name, asked[i]));
    const int k = sheetOf[i];
    if (k >= 0) {
      for (size_t r = 0; r < out.Rows; ++r)
        for (size_t c = 0; c < out.Columns; ++c)
          out.Values[(i * out.Rows + r) * out.Columns + c] =
              Cell(scan.Table, k, static_cast<int>(c), static_cast<int>(r));
      const TRunOutcome& outcome = scan.Outcomes[static_cast<size_t>(k)];
      // A run the engine did not complete gets its outcome label as its failure.
      if (outcome.Result != zymo::RunResult::Completed) out.Failures[i] = FoldMessage(ResultLabel(outcome, scan.Model));
    }
    // Completed stays true only when no run was refused or failed.
    if (!out.Failures[i].empty()) out.Completed = false;
  }
  out.Status = out.Completed ? "Parameter scanning has completed."
                             : "Parameter scanning has completed with failed runs: see failures.";
  out.Seconds = scan.Seconds;
  return out;
}

EstimateResult ScriptModel::Estimate(const EstimateOptions& options, const Progress& progress, bool apply) {
  // Works on a copy; the held scheme changes only at the end, when apply is set and the status is
  // Completed or AllowanceNotReached.
  TReactionScheme copy = scheme_;
  const TStepSettings settings = StepSettings(copy, options.Integrator, options.Tolerance, options.MaxStep);
  TOptConditions c;
  TDerivedModel model;
  EstimateResult out;
  try {
    model = DeriveForEstimation(copy, c, settings);
    if (c.Unknowns.empty()) Fail("The scheme has no value written \"unknown\": there is nothing to estimate.");
    if (options.Data.empty()) Fail("No dataset is given.");
    // The column list is the N + 1 names with time first, the layout the datasets are matched
    // against.
    const std::vector<std::string> columns(model.VariableNames.begin(), model.VariableNames.begin() + model.N + 1);
    TRandom random(options.Seed.value_or(0));
    std::vector<double> initial = InitialState(copy, model, random);
    // initial is resized to the column count, so each column has one entry.
    initial.resize(columns.size());
    for (const DataInput& d : options.Data) {
      // A file dataset is first checked to exist, then read with its warnings kept; a tuple
      // dataset is built from the given columns.
      if (!d.Path.empty()) {
        RequireFile(d.Path);
        ReadDatasetFiles({d.Path}, columns, initial, c.Datasets, out.Warnings);
      }
      else
        c.Datasets.push_back(DatasetFromColumns(d.Name, d.Headings, d.Columns, columns, initial));
    }
  } catch (const UserError& e) {
    Fail(e.what());
  }
  if (!HasComparableValue(c.Datasets)) Fail(kMsgNoComparableValue);
  // A refusal that starts with "The scheme has no unknown value" is raised as a name error, and
  // any other refusal as a value error.
  if (const auto refused = ApplyEstimationChoices(options.Choices, c)) {
    if (refused->rfind("The scheme has no unknown value", 0) == 0) FailName(*refused);
    FailValue(*refused);
  }
  EstimationRequest request;
  request.Settings = settings;
  request.Seed = SeedOf(copy, options.Seed);
  request.Threads = options.Threads;
  request.Statistics = options.Statistics;
  // The adapter lives on this frame and is passed by pointer, so it outlives RunEstimation.
  EstimationProgress adapter(progress, options.Choices.Trials, options.Choices.Generations);
  request.Progress = &adapter;
  const EstimationResult result = RunEstimation(model, c, request);
  // Finish is skipped for an aborted run, so no 100% is reported after a stop.
  if (c.Status != EstimationStatus::Aborted) adapter.Finish();
  for (const TUnknownKineticVariable& u : c.Unknowns) out.Names.push_back(u.Name);
  // Engine vectors mark missing entries with kMissingValue, which becomes NaN here.
  auto numbers = [](const std::vector<double>& v) {
    std::vector<double> o(v);
    for (double& x : o)
      if (x == kMissingValue) x = kNaN;
    return o;
  };
  out.Values = numbers(c.EstimatedValues);
  // Standard errors, bounds and correlations are filled only when there is one standard error per
  // unknown; otherwise they stay empty.
  if (c.StandardErrors.size() == c.Unknowns.size()) {
    out.StandardErrors = numbers(c.StandardErrors);
    out.Lower = numbers(c.ConfidenceLower);
    out.Upper = numbers(c.ConfidenceUpper);
    out.Correlations = c.Correlations;
  }
  out.AverageRelativeError = c.AverageRelativeError == kMissingValue ? kNaN : c.AverageRelativeError;
  out.Completed = c.Status == EstimationStatus::Completed;
  out.Status = FoldMessage(EstimationResultLabel(c));
  // What the result means (stopped early, unknowns not determined separately, ...), as on the CLI.
  for (std::string rest = EstimationAdvice(c); !rest.empty();) {
    const size_t end = rest.find('\n');
    out.Warnings.push_back(rest.substr(0, end));
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  }
  out.ModelRuns = result.ModelRuns;
  out.Seconds = result.Seconds;
  // The abort is raised only after the result is filled; the Python layer then raises the stop's
  // cause when there is one.
  if (c.Status == EstimationStatus::Aborted) Fail("Estimation has been aborted.");
  if (apply && (c.Status == EstimationStatus::Completed || c.Status == EstimationStatus::AllowanceNotReached))
    ApplyEstimatedValues(scheme_, c.Unknowns, c.EstimatedValues);
  return out;
}

void ScriptModel::Save(const std::string& path) {
  try {
    // Any std::exception from writing is raised as a ScriptError with its text.
    SaveReactionSchemeDocument(scheme_, path);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void ScriptModel::ExportSbml(const std::string& path, unsigned level, unsigned version) {
  // Only level 2 version 4 and level 3 versions 1 and 2 pass, so level 3 version 3 is refused.
  if (!((level == 2 && version == 4) || (level == 3 && (version == 1 || version == 2))))
    Fail("SBML level " + std::to_string(level) + " version " + std::to_string(version) +
         " is not offered: level 2 version 4, level 3 version 1 or 2.");
  TReactionScheme copy = scheme_;
  if (const std::string refusal = CheckSbmlExport(copy); !refusal.empty()) Fail(refusal);
  // Uses a copy. The components kept from the last SBML import are passed along, or null when the
  // model was not imported.
  const SbmlExportResult result = zymo::ExportSbml(copy, path, lastImport_.get(), level, version);
  if (!result.Ok) {
    std::string why;
    // Only red information lines form the reason, joined by spaces.
    for (const InfoLine& line : result.Info.Lines())
      if (line.Colour == InfoColour::Red) why += (why.empty() ? "" : " ") + line.Text;
    Fail("The SBML document cannot be written: " + why);
  }
}

void ScriptModel::ExportMatlab(const std::string& path, std::optional<double> end, std::optional<int> points) {
  TReactionScheme copy = scheme_;
  // Both refusals are checked before the time grid, so the first problem found is the one
  // reported.
  if (const std::string refusal = CheckMatlabExport(copy); !refusal.empty()) Fail(refusal);
  if (const std::string refusal = CheckMatlabFileName(path); !refusal.empty()) Fail(refusal);
  const TTimeCourseSettings grid = copy.TimeCourse.value_or(TTimeCourseSettings{});
  // The same defaulted end and points are checked here and then used to build the files.
  CheckTimeGrid(end.value_or(grid.EndTime), points.value_or(grid.PlotPoints));
  try {
    SaveMatlabFiles(BuildMatlabFiles(copy, path, end.value_or(grid.EndTime), points.value_or(grid.PlotPoints)));
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void ScriptModel::WriteRunWorkbook(const RunResult& result, const std::string& path) {
  // The path must pass the .xlsx or .xls test. The workbook has one sheet, named Sheet1, built
  // from the full run table the handle keeps.
  if (!IsXlsxPath(path) && !IsXlsPath(path)) Fail("A workbook is a .xlsx or .xls file, not " + path + ".");
  try {
    WriteWorkbook(ResultWorkbook(result.Full->Table, result.Full->Model, {"Sheet1"}), path);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

}  // namespace zymo::script
