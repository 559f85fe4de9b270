/*
 * Runs a time course end to end and supplies the small helpers around it. RunTimeCourse rejects
 * unknown values, assigns compartments and derives the model, optionally prepares compiled
 * modules, sizes the result table and fills its first row, runs TGearMethod, and then trims the
 * trailing rows that were never written. TConditionsHistory walks a list of accepted text pairs
 * with a cursor. ResultLabel turns a run outcome into the dialog's text.
 */
#include "calc/TimeCourseRun.h"

#include <chrono>
#include <optional>

#include "base/NumberFormat.h"
#include "base/TempFolder.h"
#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/SymbolRules.h"

namespace zymo {

const std::pair<std::string, std::string>* TConditionsHistory::Earlier() {
  // Current moves back before its entry is returned; at the first entry, or with none, it stays
  // and null is returned.
  if (Current <= 0) return nullptr;
  return &Entries[static_cast<size_t>(--Current)];
}

const std::pair<std::string, std::string>* TConditionsHistory::Later() {
  // A Current of -1 (empty or cleared) gives null, as does standing at the last entry.
  if (Current < 0 || Current + 1 >= static_cast<int>(Entries.size())) return nullptr;
  return &Entries[static_cast<size_t>(++Current)];
}

void TConditionsHistory::Accept(const std::string& endTime, const std::string& plotPoints) {
  // Only a repeat of the last entry is suppressed; an earlier duplicate is appended again. Either
  // way the cursor moves to the end: with entries A, B and Current 0, accepting B keeps two
  // entries and sets Current to 1.
  if (Entries.empty() || Entries.back() != std::make_pair(endTime, plotPoints)) Entries.emplace_back(endTime, plotPoints);
  Current = static_cast<int>(Entries.size()) - 1;
}

TimeCourseConditions NormalizeConditions(TimeCourseConditions c) {
  // Zero and negative end times also become kLeastEndTime, so EndTime / PlotPoints stays positive.
  if (c.EndTime < kLeastEndTime) c.EndTime = kLeastEndTime;
  if (c.PlotPoints <= 0) c.PlotPoints = 1;
  return c;
}

std::string MsgInitialValue(const std::string& symbol, const std::string& text) {
  return "\r\nThe initial value of [" + symbol + "] is an incorrect value: '" + text + "'.\t";
}

std::vector<double> InitialState(const TReactionScheme& scheme, const TDerivedModel& m, TRandom& random) {
  TResultTable start;
  start.AllocateResults(1, m.StateSize(), 1);  // time 0 and the check system
  std::vector<double> state(static_cast<size_t>(m.StateSize()), 0.0);
  // The state starts from row 0 of a freshly allocated table. Index 0 and the entries past N keep
  // those values, and only variables 1..N are read from the scheme.
  for (int i = 0; i < m.StateSize(); ++i) state[static_cast<size_t>(i)] = start.ResultValue(0, i, 0);
  for (int i = 1; i <= m.N; ++i) {
    const TReactant* symbol = FindReactant(scheme, m.VariableKeys[static_cast<size_t>(i)]);
    const std::string text = ValueAtTimeZero(*symbol, random);
    // A non-finite word keeps the value taken from the table.
    if (IsNonFiniteWord(text)) continue;
    const auto number = ParseFloat(text);
    // The value is parsed only once it is known to be finite, so a failure means the text is not a
    // number at all.
    if (!number) throw UserError(MsgInitialValue(symbol->SymbolName, text));
    state[static_cast<size_t>(i)] = *number;
  }
  return state;
}

void PrepareRunModules(const TDerivedModel& m, const CompiledModeRequest& request, std::optional<uint32_t> seed,
                       RunModules& modules) {
  // Compiled modules do not keep the run's past: delayed values run interpreted.
  if (DelaysOf(m).Any) {
    modules.Message = kMsgDelaysInterpreted;
    return;
  }
  // Each run builds in a folder of its own, so that concurrent runs never
  // load each other's modules; a run whose modules are all cached makes none.
  const ScratchPath scratch = [&] {
    // The folder is created at the first call of the lambda, and later calls return the same path.
    if (!modules.Folder) modules.Folder.emplace(request.Folder);
    return modules.Folder->Path();
  };
  try {
    modules.Cache = PrepareCachedModules(m, request.Folder + kModuleCacheFolder, scratch, request.Compiler,
                                         request.Background, request.Folder);
    modules.Message = modules.Cache.Message;
  } catch (const std::runtime_error&) {
    // Any runtime_error while preparing the cache becomes a message instead of propagating, and
    // the modules are then not loaded.
    modules.Message = std::string(kMsgModuleWriteError) + kMsgCompileError;
  }
  // The seed is masked to 31 bits to fit a non-negative int, so 0xFFFFFFFF passes 0x7FFFFFFF; -1
  // is passed when there is no seed.
  if (modules.Message.empty())
    modules.Modules = LoadModules(m, modules.Folder ? modules.Folder->Path() : "",
                                  seed ? static_cast<int>(*seed & 0x7fffffff) : -1, &modules.Message, &modules.Cache);
}

bool HasVariableAndReaction(const TReactionScheme& scheme) {
  bool variables = false, reactions = false;
  for (const TLayer& layer : scheme.Layers) {
    for (const ReactantSymbol& s : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(s)) variables = true;
    if (!layer.Reactions.empty()) reactions = true;
  }
  return variables && reactions;
}

bool CanRunTimeCourse(const TReactionScheme& scheme) { return HasVariableAndReaction(scheme) && CountUnknownValues(scheme) == 0; }

TimeCourseResult RunTimeCourse(TReactionScheme& scheme, const TimeCourseRequest& request) {
  TimeCourseResult result;
  // A value written "unknown" would enter the run as the missing-value marker.
  if (const std::string unknown = MsgUnknownValues(scheme); !unknown.empty()) throw UserError(unknown);
  AssignCompartments(scheme);
  DeriveOptions options;
  options.Method = request.Settings.Method;
  options.MaxStepSize = request.Settings.MaxStepSize;
  options.GraphVariableNames = request.GraphVariableNames;
  DeriveEquations(scheme, options, result.Model);
  const TDerivedModel& m = result.Model;

  // Compiled mode: build the modules now; a failed build falls back to the interpreter.
  RunModules modules;
  if (request.Compiled) {
    PrepareRunModules(m, *request.Compiled, request.Seed, modules);
    result.CompileMessage = modules.Message;
    result.BuildSeconds = modules.Cache.BuildSeconds;
    result.ModulesBuilt = modules.Cache.Built;
    result.ModulesReused = modules.Cache.Reused;
    result.ModulesBuiltInProcess = modules.Cache.BuiltInProcess;
  }

  const TimeCourseConditions c = NormalizeConditions(request.Conditions);
  // Without a fixed seed, the clock's tick count, cut to 32 bits, seeds the random source.
  const uint32_t seed = request.Seed ? *request.Seed
                                     : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  TRandom random(seed);

  // For example, EndTime 10 and PlotPoints 100 give an interval of 0.1, and the table gets 101
  // grid rows plus room for perturbation batches.
  const double interval = c.EndTime / c.PlotPoints;
  // Room for the grid and for the extra row of every perturbation batch.
  result.Table.AllocateResults(1, m.StateSize(), c.PlotPoints + 1 + PerturbationRows(m, c.EndTime, interval));
  const std::vector<double> start = InitialState(scheme, m, random);
  // Only variables 1..N are written into row 0; the other columns keep what AllocateResults gave
  // them.
  for (int i = 1; i <= m.N; ++i) result.Table.SetResultValue(0, i, start[static_cast<size_t>(i)], 0);

  TStepSettings settings = request.Settings;
  // A step never spans more than one output interval: MaxStepSize 1 with interval 0.1 becomes 0.1.
  if (interval < settings.MaxStepSize) settings.MaxStepSize = interval;

  TGearMethod gear;
  gear.SetModel(m);
  gear.SetSettings(settings);
  gear.SetEndTime(c.EndTime, interval);
  gear.SetMode(CalculationMode::TimeCourse);
  gear.SetRandom(&random);
  gear.SetProgress(request.Progress);
  gear.InitialState() = start;
  // Modules are used only when loaded; otherwise the run goes on interpreted and CompileMessage
  // says why.
  if (modules.Ready()) {
    gear.SetCompiled(&modules.Modules);
    result.RanCompiled = true;
  }
  const auto started = std::chrono::steady_clock::now();
  result.Outcome = gear.Run(result.Table, 0);
  // Rows a perturbation batch did not need (points at one time as a grid row) are dropped.
  int rows = result.Table.TimePoints();
  while (rows > 1 && result.Table.ResultValue(0, 0, rows - 1) == kMissingValue) --rows;
  // Only a completed run is trimmed; an aborted or failed run keeps the whole table.
  if (result.Outcome.Result == RunResult::Completed && rows < result.Table.TimePoints())
    result.Table.AllocateResults(1, m.StateSize(), rows);
  // Seconds covers only the integration; derivation and module builds come before the clock
  // starts.
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

std::string ResultLabel(const TRunOutcome& outcome, const TDerivedModel& model) {
  switch (outcome.Result) {
    case RunResult::Completed: return "Calculation has completed.";
    case RunResult::Aborted: return "Calculation has been aborted !!";
    case RunResult::NoCalculation: return "";
    case RunResult::CalculationError: break;
  }
  std::string label = "Calculation error !!" + ErrorClassText(outcome.Class);
  // A term error takes precedence over an equation error. An index outside the name lists gives
  // empty brackets, and with neither index set the label ends in a plain ".".
  if (outcome.TermErrorIndex != -1) {
    const size_t n = static_cast<size_t>(outcome.TermErrorIndex);
    label += " in [" + (n < model.ReactionNames.size() ? model.ReactionNames[n] : std::string()) + "].";
  } else if (outcome.EquationErrorIndex == -1) {
    label += ".";
  } else {
    const size_t i = static_cast<size_t>(outcome.EquationErrorIndex);
    label += " in [" + (i < model.VariableNames.size() ? model.VariableNames[i] : std::string()) + "].";
  }
  return label;
}

// For example, 1.5 seconds gives "Calculation time: 1.500 sec".
std::string CalculationTimeText(double seconds) { return "Calculation time: " + FormatFixed(seconds, 3) + " sec"; }

}  // namespace zymo
