#pragma once
// Running a parameter estimation: derive the model (which lists the values
// written "unknown"), seed, prepare the result table from the datasets' initial
// rows, run the chosen method, and on a fault leave the missing-value results.
#include <optional>
#include <string>

#include "analysis/EstimationConditions.h"
#include "analysis/OptimizationMethod.h"
#include "calc/TimeCourseRun.h"

namespace zymo {

// Settles compartments, clears the unknown list and derives; the conditions
// then hold the model's unknowns (guesses and bounds of unchanged ones kept).
// Throws UserError (DerivationError) when the derivation fails.
TDerivedModel DeriveForEstimation(TReactionScheme& scheme, TOptConditions& conditions, const TStepSettings& settings);

struct EstimationRequest {
  TStepSettings Settings;
  std::optional<uint32_t> Seed;  // the fixed seed; none: from the clock
  int Threads = 0;               // parallel evaluations of the genetic algorithm; 0: all cores
  IEstimationProgress* Progress = nullptr;
  std::optional<CompiledModeRequest> Compiled;
  IRemoteEvaluations* Remote = nullptr;  // other processes sharing the batches (genetic algorithm, least squares)
  bool Statistics = true;                // standard errors, intervals and correlations of the estimate
};

struct EstimationResult {
  TResultTable Table;  // one sheet per dataset, the time courses of the estimate
  TBestVector Best;    // the best vector evaluated, also after an abort
  double Seconds = 0;
  long long ModelRuns = 0;  // the search's simulations of the datasets (the statistics' not counted)
  std::string CompileMessage;
  std::string FaultText;  // the fault that ended the run, "" when none
};

// Runs the method of the conditions; sets their results and status.
EstimationResult RunEstimation(const TDerivedModel& model, TOptConditions& conditions, const EstimationRequest& request);

// The other side of `EstimationRequest::Remote`: evaluates the batches another
// process sends, with the same model, conditions and request (the seed must be
// given), until that process ends the work.
void ServeEstimation(const TDerivedModel& model, const TOptConditions& conditions, const EstimationRequest& request,
                     IEvaluationRequests& requests);

// The results dialog's label by status ("Estimation has completed." ...).
// A genetic search (alone or in the hybrid) that stopped before its last
// generation because the allowance was met: its estimate is no optimum.
bool StoppedEarly(const TOptConditions& c);
std::string EstimationResultLabel(const TOptConditions& conditions);
// Words beside the status of a finished estimation that may not be the best
// fit: a search that stopped at its first generation or iteration, an average
// relative error above 1 %. Lines joined by "\n"; "" when nothing is to be said.
std::string EstimationAdvice(const TOptConditions& conditions);

// Whether the estimation command is enabled: a variable symbol, a reaction
// symbol and at least one value "unknown".
bool CanRunEstimation(const TReactionScheme& scheme);

// Writes the values into the parameters written "unknown" (names as the
// derivation gives them: "step" or "step:parameter" for kinetic parameters,
// the global parameter's name). Returns how many were written.
int ApplyEstimatedValues(TReactionScheme& scheme, const std::vector<TUnknownKineticVariable>& unknowns,
                         const std::vector<double>& values);

}  // namespace zymo
