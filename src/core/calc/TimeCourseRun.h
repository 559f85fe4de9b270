#pragma once
// The time-course calculation as one core operation: settle compartments,
// derive, normalize the conditions, seed, take the initial values, integrate
// with progress and abort, and describe the outcome as the results dialog does.
#include <cstdint>
#include <optional>
#include <string>

#include "base/TempFolder.h"
#include "calc/CompiledModel.h"
#include "calc/GearMethod.h"
#include "calc/ResultTable.h"
#include "derive/DeriveEquations.h"
#include "model/ReactionScheme.h"

namespace zymo {

// End time and number of output points (the document keeps its own, see
// TReactionScheme::TimeCourse).
using TimeCourseConditions = TTimeCourseSettings;

// The history of accepted conditions of the conditions dialog (for the program
// run; emptied when the document is cleared), walked with F5 and F6.
struct TConditionsHistory {
  std::vector<std::pair<std::string, std::string>> Entries;  // end time text, plot points text
  int Current = -1;
  // F5: the next earlier entry; F6: the next later one; none at either end.
  const std::pair<std::string, std::string>* Earlier();
  const std::pair<std::string, std::string>* Later();
  // Appends the pair when it differs from the last entry; it becomes the current one.
  void Accept(const std::string& endTime, const std::string& plotPoints);
  void Clear() { Entries.clear(), Current = -1; }
};

// The least end time of a run.
inline constexpr double kLeastEndTime = 0.001;
// An end time below kLeastEndTime becomes it; plot points of 0 or less become 1.
TimeCourseConditions NormalizeConditions(TimeCourseConditions conditions);

// Compiled mode: the compiler and the private folder the modules are built in
// (each run in a folder of its own) and cached (its kModuleCacheFolder).
inline const char* const kModuleCacheFolder = "modules/";
struct CompiledModeRequest {
  CompilerSettings Compiler;
  std::string Folder;  // with a trailing "/"
  // Tiered builds (see PrepareCachedModules); none: every module missing from
  // the cache is built by the system compiler before the run.
  ModuleBuildQueue* Background = nullptr;
};

// Compiled mode's modules for one run: loaded from the cache, or built in a
// folder of the run's own (removed with this object) and loaded. A `Message`
// says why the run goes on interpreted.
struct RunModules {
  std::optional<ScratchFolder> Folder;
  CompiledModules Modules;
  CacheOutcome Cache;
  std::string Message;
  bool Ready() const { return Modules.Sde() != nullptr; }
};
void PrepareRunModules(const TDerivedModel& model, const CompiledModeRequest& request, std::optional<uint32_t> seed,
                       RunModules& modules);

struct TimeCourseRequest {
  TimeCourseConditions Conditions;
  TStepSettings Settings;                // method, max step, convergence (H0, HMIN fixed)
  std::optional<uint32_t> Seed;          // the fixed seed; none: from the clock
  ProgressCallback Progress;             // may abort
  const std::vector<std::string>* GraphVariableNames = nullptr;
  std::optional<CompiledModeRequest> Compiled;  // none: interpreter mode
};

struct TimeCourseResult {
  TDerivedModel Model;
  TResultTable Table;
  TRunOutcome Outcome;
  double Seconds = 0;  // wall-clock time of the run
  // Compiled mode: the message of a failed build ("" when none; the run then
  // went on in interpreter mode) and the time the builds took.
  std::string CompileMessage;
  bool RanCompiled = false;
  double BuildSeconds = 0;
  int ModulesBuilt = 0, ModulesReused = 0;  // compiled for this run / taken from the cache
  int ModulesBuiltInProcess = 0;            // compiled in memory for this run (tiered)
};

// Runs the time course. Throws UserError for a failed derivation (DerivationError)
// and for an initial value that is not a number; calculation faults and the
// abort are part of the outcome.
TimeCourseResult RunTimeCourse(TReactionScheme& scheme, const TimeCourseRequest& request);

// The results dialog's label: "Calculation has completed.", "Calculation error !!"
// with the error class's words and the location, or "Calculation has been aborted !!".
std::string ResultLabel(const TRunOutcome& outcome, const TDerivedModel& model);
// "Calculation time: " seconds with 3 decimals, " sec".
std::string CalculationTimeText(double seconds);

// The initial state of a run (time point 0): every variable's value at time 0
// (NAN, INF and -INF start at 0) and the check system's start. Throws
// UserError for a value that is no number.
std::vector<double> InitialState(const TReactionScheme& scheme, const TDerivedModel& model, TRandom& random);

// The message of an initial value that cannot be read.
std::string MsgInitialValue(const std::string& symbol, const std::string& text);

// Whether the scheme has at least one variable symbol and one reaction symbol.
bool HasVariableAndReaction(const TReactionScheme& scheme);
// Whether time course, scanning and the virtual lab are enabled: a variable
// symbol, a reaction symbol, and no value "unknown".
bool CanRunTimeCourse(const TReactionScheme& scheme);

}  // namespace zymo
