#pragma once
// The integrator of calculation runs: the run loop, which applies switches,
// signals, perturbation points, algebraic equations and events around every
// step of the method's stepper (Stepper.h): Gear (variable-step,
// variable-order backward differentiation), CVODE, fixed-step Runge-Kutta or Euler.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "calc/CompiledModel.h"
#include "calc/InterpretedModel.h"
#include "calc/ResultTable.h"
#include "derive/DerivedModel.h"

namespace zymo {

enum class CalculationMode : uint8_t { TimeCourse = 0, Scanning = 1, VirtualLab = 2, Estimation = 3 };

enum class RunResult : uint8_t { Completed = 0, CalculationError = 1, Aborted = 2, NoCalculation = 3 };

// Settings copied from the options before each run.
struct TStepSettings {
  double InitialStep = 1e-6;  // H0
  double MinimumStep = 1e-12; // HMIN
  double MaxStepSize = 0.1;   // HMAX, also the fixed step of Runge-Kutta and Euler
  double Convergence = 0.1;   // EPS; the relative tolerance of "CVODE"
  std::string Method = "Gear";  // "Gear", "Runge-Kutta", "Euler" or "CVODE"
  // "CVODE" only: the absolute tolerance; 0 = DefaultAbsoluteTolerance.
  double AbsoluteTolerance = 0;
  // "Gear" and "CVODE": models with more variables than this use the sparse
  // (KLU) solver and a Jacobian by column groups when their Jacobian is sparse
  // enough (at most a tenth of the entries).
  int SparseFrom = 100;
};

// CVODE's default absolute tolerance: the largest initial magnitude (at least
// 1) times 1E-12, or times 1E-8 of the relative tolerance when that is
// smaller (below 1E-4), so components far below the largest keep the relative accuracy
// asked for at tight tolerances.
inline constexpr double kAbsoluteToleranceFactor = 1e-12;
inline constexpr double kAbsoluteToleranceOfRelative = 1e-8;
inline double DefaultAbsoluteTolerance(double relative, double largestInitial) {
  return std::max(1.0, largestInitial) * std::min(kAbsoluteToleranceFactor, kAbsoluteToleranceOfRelative * relative);
}
inline const char* const kCvodeMethod = "CVODE";

// Called after every step with the percentage done; returning false aborts.
using ProgressCallback = std::function<bool(double percent)>;

struct TRunOutcome {
  RunResult Result = RunResult::Completed;
  ErrorClass Class = ErrorClass::None;
  int TermErrorIndex = -1;      // c[0]
  int EquationErrorIndex = -1;  // d[0]
  std::string Message;          // shown outside estimation (the Band threshold rule)
  long long Steps = 0;
  long long DerivativeEvaluations = 0;
};

// The rows a run stores besides the grid's: one per batch of perturbation
// points (points of one time) that falls due up to the end time.
int PerturbationRows(const TDerivedModel& model, double endTime, double interval);

class TGearMethod {
 public:
  // Everything a run reads; the model must outlive the run.
  void SetModel(const TDerivedModel& model);
  void SetSettings(const TStepSettings& settings) { settings_ = settings; }
  void SetEndTime(double endTime, double outputInterval);
  void SetMode(CalculationMode mode) { mode_ = mode; }
  void SetRandom(TRandom* random) { random_ = random; }
  void SetProgress(ProgressCallback progress) { progress_ = std::move(progress); }
  // Compiled mode: the loaded modules (null: interpreter only). A call that
  // reports a mathematical error is recomputed by interpretation.
  void SetCompiled(const CompiledModules* modules) { compiled_ = modules; }
  // The initial state (time point 0) and parameters of the next run.
  std::vector<double>& InitialState() { return initial_; }
  std::vector<double>& Parameters() { return parameters_; }

  // Integrates one run into the given sheet of the table.
  TRunOutcome Run(TResultTable& table, int sheet);

  // Virtual lab: with this hook set and the mode VirtualLab, the run has no
  // end; at every output time the hook gets the state (concentrations, as
  // stored) and may change it (a perturbation); false ends the run as
  // aborted. Nothing is written into the table after time point 0.
  using LabOutput = std::function<bool(std::vector<double>& state)>;
  void SetLabOutput(LabOutput hook) { labOutput_ = std::move(hook); }

  // Estimation mode: one limit per sheet, the fastest successful run so far in
  // milliseconds (initially 42500000); a run taking more than 100 times its
  // sheet's limit ends as a calculation error.
  void ResetTimeLimits(int sheets) { timeLimits_.assign(static_cast<size_t>(sheets), 42500000u); }
  const std::vector<uint32_t>& TimeLimits() const { return timeLimits_; }

  static constexpr double kZeroThreshold = 1e-300;
  // The most steps of the largest (or fixed) size a run may need to its end.
  static constexpr double kMaxStepsToEnd = 1e9;

 private:
  struct Impl;
  // Work storage lives in Impl, sized once per run by Prepare.
  std::shared_ptr<Impl> impl_;
  const TDerivedModel* model_ = nullptr;
  TStepSettings settings_;
  double endTime_ = 1, interval_ = 0.01;
  CalculationMode mode_ = CalculationMode::TimeCourse;
  TRandom* random_ = nullptr;
  ProgressCallback progress_;
  LabOutput labOutput_;
  const CompiledModules* compiled_ = nullptr;
  std::vector<double> initial_, parameters_;
  std::vector<uint32_t> timeLimits_;
};

}  // namespace zymo
