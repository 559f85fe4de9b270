#pragma once
// A reaction scheme as a script sees it: loaded from a document or SBML,
// values read and written by name, and the program's analyses run on it with
// their results as plain arrays. No Python here: Module.cpp binds this to
// Python and converts the arrays.
#include <array>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/EstimationChoices.h"
#include "calc/TimeCourseRun.h"
#include "interchange/SbmlBuilder.h"
#include "interchange/SbmlComponents.h"
#include "model/ReactionScheme.h"

namespace zymo::script {

// A refusal with the program's message (folded to plain lines).
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The refusals a Python user catches by kind: a name the model does not have,
// a value or setting refused, a file that is not there.
class ScriptNameError : public ScriptError {
 public:
  using ScriptError::ScriptError;
};
class ScriptValueError : public ScriptError {
 public:
  using ScriptError::ScriptError;
};
class ScriptFileError : public ScriptError {
 public:
  using ScriptError::ScriptError;
};

// Called now and then during long work; false stops it.
using Progress = std::function<bool(double percent)>;

struct RunOptions {
  std::optional<double> End;        // none: the document's
  std::optional<int> Points;        // output intervals; none: the document's
  std::string Method;               // "": the document's
  std::optional<double> Tolerance;  // convergence or relative tolerance; none: the document's
  std::optional<double> AbsoluteTolerance, MaxStep;
  std::optional<uint32_t> Seed;
  bool Compiled = false;
  std::string Compiler;  // "": cc on the PATH
};

// The time course as the engine left it: the table holds time in column 0
// and the variables in 1..N, one row per output time up to Rows.
struct RunResult {
  std::shared_ptr<const TimeCourseResult> Full;
  std::vector<std::string> Names;  // the variables
  size_t Rows = 0;
  bool Completed = false;
  bool Aborted = false;  // stopped by the progress callback (not a failure)
  std::string Status;  // the results dialog's words
  std::string Message;
  double Seconds = 0;
  // A cell (NaN where the table holds no value).
  double At(size_t row, size_t column) const;
};

struct ScanOptions : RunOptions {
  std::string Target, Kind;   // kind: "", "initial", "kinetic" or "global"
  std::string Range = "value";  // "value", "sensitivity" or "specify"
  std::string Minimum, Maximum;  // "": the range's defaults
  std::vector<double> Values;    // the values of "specify"
  int Runs = 11;
  int Threads = 0;
};

struct ScanResult {
  std::vector<double> ScanValues;
  std::vector<std::string> Names, Labels;
  size_t Runs = 0, Rows = 0, Columns = 0;
  std::vector<double> Values;  // [run][row][column]; NaN where a run stopped
  std::vector<std::string> Failures;  // per run: "" when it completed, else why it failed or was refused
  bool Completed = false;
  std::string Status;
  double Seconds = 0;
};

// A measured dataset: a file (CSV, .xlsx, .xls), or columns with headings
// ("Time" and variable names) and a name.
struct DataInput {
  std::string Path, Name;
  std::vector<std::string> Headings;
  std::vector<std::vector<double>> Columns;
};

struct EstimateOptions {
  std::vector<DataInput> Data;
  EstimationChoices Choices;  // the method, guesses and bounds, the search's settings
  std::string Integrator;
  std::optional<double> Tolerance, MaxStep;
  std::optional<uint32_t> Seed;
  int Threads = 0;
  bool Statistics = true;
};

struct EstimateResult {
  std::vector<std::string> Names;
  std::vector<double> Values, StandardErrors, Lower, Upper;
  std::vector<std::vector<double>> Correlations;  // between the unknowns; empty without statistics
  double AverageRelativeError = 0;  // percent
  bool Completed = false;
  std::string Status;
  std::vector<std::string> Warnings;
  long long ModelRuns = 0;
  double Seconds = 0;
};

class ScriptModel {
 public:
  static ScriptModel Load(const std::string& path);
  // The import's information lines go to `information` also when it fails.
  // mode: "Incorporate", "NonConstantParameters" or "AllParameters" (see the
  // import's parameter modes).
  static ScriptModel ImportSbml(const std::string& path, std::vector<std::string>& information,
                                const std::string& mode = "Incorporate");

  // A small model from text (see SbmlFromText), read by the SBML import with
  // a symbol for every parameter, so that each keeps its name.
  static ScriptModel FromText(const TextModel& text, std::vector<std::string>& information);

  // Every value a script may read or write, by name: reactant-like symbols'
  // initial values (concentration, amount, value, size), kinetic parameters
  // ("step" for a mass-action step's rate constant, "step:parameter" for the
  // others), global parameters. The text as typed: a number or "unknown".
  std::vector<std::pair<std::string, std::string>> Values() const;
  // The kind of each value of Values(), in the same order: "species",
  // "parameter", "compartment" (symbols' initial values), "rate constant" (a
  // mass-action step's), "kinetic parameter" (another step's), "global".
  std::vector<std::string> Kinds() const;
  // The names of the reaction steps (mass-action and user-defined).
  std::vector<std::string> Reactions() const;
  std::string Value(const std::string& name) const;
  // A number (the shortest text that reads back the same) or "unknown" for a
  // kinetic or global parameter. Throws ScriptError for an unknown name or a
  // value the property sheet would refuse.
  void SetValue(const std::string& name, const std::string& text);
  void SetNumber(const std::string& name, double value);

  std::vector<std::string> Variables() const;
  std::string Equations(bool expanded) const;

  RunResult Run(const RunOptions& options, const Progress& progress) const;
  ScanResult Scan(const ScanOptions& options, const Progress& progress) const;
  // apply: the estimate is written into the values "unknown" of this model.
  EstimateResult Estimate(const EstimateOptions& options, const Progress& progress, bool apply);

  void Save(const std::string& path);
  void ExportSbml(const std::string& path, unsigned level, unsigned version);
  void ExportMatlab(const std::string& path, std::optional<double> end, std::optional<int> points);
  static void WriteRunWorkbook(const RunResult& result, const std::string& path);

  const TReactionScheme& Scheme() const { return scheme_; }

 private:
  TReactionScheme scheme_;
  std::shared_ptr<const TSBMLComponents> lastImport_;
};

}  // namespace zymo::script
