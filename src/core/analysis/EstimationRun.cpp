/*
 * Derives a reaction scheme into a model whose unknowns become the estimation conditions'
 * unknowns, then runs one estimation. The run seeds a generator, optionally prepares compiled
 * modules, prepares the result table, resets the conditions' results and runs Powell,
 * Levenberg-Marquardt or the genetic algorithm on a TEvaluationPool. Afterwards it may linearise
 * the residuals at the estimate for standard errors, intervals and correlations, and checks the
 * residuals' signs for a systematic misfit. ServeEstimation builds the same setup and pool so
 * another process can answer the batches this one shares. The remaining functions turn the
 * conditions into labels and advice, and write estimates back into the scheme.
 */
#include "analysis/EstimationRun.h"

#include <chrono>

#include "analysis/ResidualJacobian.h"
#include "analysis/ResidualRuns.h"
#include "base/NumberFormat.h"
#include "derive/DeriveEquations.h"
#include "model/ConfigurationDataset.h"

namespace zymo {

TDerivedModel DeriveForEstimation(TReactionScheme& scheme, TOptConditions& conditions, const TStepSettings& settings) {
  AssignCompartments(scheme);
  // Copied before the list is cleared, so that TakeUnknowns can carry the guesses and bounds of
  // unknowns that are still present after the derivation.
  const std::vector<TUnknownKineticVariable> previous = conditions.Unknowns;
  ClearUnknownList(conditions, CountUnknownValues(scheme));
  DeriveOptions options;
  options.Method = settings.Method;
  options.MaxStepSize = settings.MaxStepSize;
  TDerivedModel model;
  DeriveEquations(scheme, options, model);
  TakeUnknowns(conditions, model.Unknowns, previous);
  return model;
}

namespace {

// The setup keeps pointers to the model and the datasets, so both must outlive the setup and any
// pool built from it.
TFitnessSetup SetupOf(const TDerivedModel& model, const TOptConditions& c, const EstimationRequest& request, uint32_t seed,
                      const RunModules& modules) {
  TFitnessSetup setup;
  setup.Model = &model;
  setup.Datasets = &c.Datasets;
  setup.Unknowns = c.Unknowns;
  setup.Settings = request.Settings;
  // A PlotPoints of 0 or below becomes 1, because the fitness divides each dataset's end time by
  // it.
  setup.PlotPoints = c.PlotPoints > 0 ? c.PlotPoints : 1;
  setup.Seed = seed;
  // Compiled modules are used only when they are ready; otherwise the setup carries null.
  setup.Compiled = modules.Ready() ? &modules.Modules : nullptr;
  return setup;
}

}  // namespace

void ServeEstimation(const TDerivedModel& model, const TOptConditions& c, const EstimationRequest& request,
                     IEvaluationRequests& requests) {
  RunModules modules;
  // The optional seed is passed on as it stands. The setup below uses 0 when there is none, so the
  // serving process matches the caller only when a seed is given.
  if (request.Compiled) PrepareRunModules(model, *request.Compiled, request.Seed, modules);
  const TFitnessSetup setup = SetupOf(model, c, request, request.Seed.value_or(0), modules);
  TResultTable table;
  PrepareEstimationTable(setup, table);
  TEvaluationPool pool(setup, table, request.Threads);
  ServeEvaluations(pool, requests);
}

EstimationResult RunEstimation(const TDerivedModel& model, TOptConditions& c, const EstimationRequest& request) {
  EstimationResult result;
  const auto started = std::chrono::steady_clock::now();
  IEstimationProgress quiet;
  IEstimationProgress& progress = request.Progress ? *request.Progress : quiet;
  // Without a fixed seed, the clock's tick count is truncated to 32 bits. Two runs then differ,
  // and a run cannot be repeated unless its seed is known.
  const uint32_t seed = request.Seed ? *request.Seed
                                     : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  TRandom random(seed);

  RunModules modules;
  if (request.Compiled) {
    PrepareRunModules(model, *request.Compiled, request.Seed, modules);
    // The compile message is kept whether or not the modules became ready.
    result.CompileMessage = modules.Message;
  }
  const TFitnessSetup setup = SetupOf(model, c, request, seed, modules);
  PrepareEstimationTable(setup, result.Table);

  // The results are reset before the search. A fault or abort then leaves missing values or empty
  // lists, never the previous run's numbers.
  const size_t n = c.Unknowns.size();
  c.EstimatedValues.assign(n, kMissingValue);
  c.StandardDeviations.assign(n, kMissingValue);
  c.AverageRelativeError = kMissingValue;
  c.SuccessfulTrials = 0;
  c.LastGeneration = c.LastIteration = -1;
  c.StandardErrors.clear();
  c.ConfidenceLower.clear();
  c.ConfidenceUpper.clear();
  c.Correlations.clear();
  c.Inseparable.clear();
  c.ResidualsExamined = false;
  c.SystematicResiduals.clear();
  TEvaluationPool pool(setup, result.Table, request.Threads);
  // A null remote keeps every batch in this process.
  pool.SetRemote(request.Remote);
  TOptimizationMethod method(c, pool, random, progress);
  try {
    // Any method other than the two named here runs the genetic algorithm.
    if (c.Method == EstimationMethod::ModifiedPowell) method.RunModifiedPowell();
    else if (c.Method == EstimationMethod::LevenbergMarquardt) method.RunLevenbergMarquardt();
    else method.RunGeneticAlgorithm();
    // The count is read before the statistics run, so their simulations are not included.
    result.ModelRuns = pool.Runs();
    // How well the data determine the estimate, whatever the method; not for a
    // genetic search that stopped where the allowance was met (no optimum there).
    const auto jacobian = request.Statistics && !StoppedEarly(c)
                              ? ResidualJacobianAt(pool, c.EstimatedValues, [&] { return progress.Continue(); })
                              : std::nullopt;
    // A proportional pair of unknowns is recorded by name, and then no statistics are stored at
    // all.
    const auto inseparable = jacobian ? InseparablePair(*jacobian) : std::nullopt;
    if (inseparable)
      c.Inseparable = {c.Unknowns[inseparable->first].Name, c.Unknowns[inseparable->second].Name};
    else if (const auto stats = jacobian ? StatisticsOf(*jacobian, c.EstimatedValues) : std::nullopt) {
      // Reached only when a Jacobian exists, no pair is inseparable and StatisticsOf gives a
      // result.
      c.StandardErrors = stats->StandardErrors;
      c.ConfidenceLower = stats->Lower;
      c.ConfidenceUpper = stats->Upper;
      c.Correlations = stats->Correlations;
    }
    // The table shows the estimate's time courses again; their misses tell
    // noise from a misfit of the shape.
    if (jacobian) {
      // The Jacobian's simulations leave other vectors' time courses in the table. One more
      // evaluation writes the estimate's courses back before the residual runs are read from them.
      pool.Evaluate(c.EstimatedValues, [&](double) { return progress.Continue(); });
      c.ResidualsExamined = true;
      // One entry per variable and dataset. Only the systematic ones become messages, and
      // EstimationAdvice later reports them.
      for (const TResidualRuns& r : ResidualRunsOf(result.Table, c.Datasets, model.VariableNames))
        if (r.Systematic())
          c.SystematicResiduals.push_back(r.Variable + " in " + r.Dataset + ": " + std::to_string(r.Runs) +
                                          " runs of signs in " + std::to_string(r.Count) + " residuals where about " +
                                          FormatGeneral(r.Expected, 2) + " are expected of noise");
    }
  } catch (const std::exception& e) {
    // Any fault, the abort included, leaves the missing-value results.
    result.FaultText = e.what();
    // The dynamic cast tells the user's abort apart from every other exception.
    c.Status = dynamic_cast<const EstimationAborted*>(&e) ? EstimationStatus::Aborted : EstimationStatus::CalculationError;
    c.EstimatedValues.assign(n, kMissingValue);
    c.StandardDeviations.assign(n, kMissingValue);
    c.AverageRelativeError = kMissingValue;
    // Clearing every sheet's computed rows keeps a half-finished simulation from showing as a
    // result.
    for (int s = 0; s < result.Table.Sheets(); ++s) result.Table.ClearComputedRows(s);
  }
  // When a fault skipped the count above, the pool's count up to the fault is used.
  if (result.ModelRuns == 0) result.ModelRuns = pool.Runs();
  // Read after the catch, so the best vector is reported after an abort or fault too.
  result.Best = method.Best();
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

// True only for a genetic search that completed with a recorded generation below the maximum. With
// a maximum of 500, generation 120 gives true; -1 (the reset value) and 500 give false.
bool StoppedEarly(const TOptConditions& c) {
  return UsesGeneticAlgorithm(c.Method) && c.Status == EstimationStatus::Completed && c.LastGeneration >= 0 &&
         c.LastGeneration < c.MaximumGeneration;
}

std::string EstimationResultLabel(const TOptConditions& c) {
  switch (c.Status) {
    case EstimationStatus::CalculationError: return "Calculation error !!";
    case EstimationStatus::Aborted: return "Estimation has been aborted !!";
    default: break;
  }
  // The trial counts are shown only for a completed genetic search with more than one trial.
  if (c.Status == EstimationStatus::Completed && UsesGeneticAlgorithm(c.Method) && c.Trials > 1)
    return "Estimation has completed (" + std::to_string(c.SuccessfulTrials) + " / " + std::to_string(c.Trials) + ").";
  return "Estimation has completed.";
}

std::string EstimationAdvice(const TOptConditions& c) {
  // Errors, aborts and any other status get no advice.
  if (c.Status != EstimationStatus::Completed && c.Status != EstimationStatus::AllowanceNotReached) return "";
  const std::string allowance = FormatGeneral(c.Allowance) + " %";
  std::string advice;
  // Joins the lines with "\n", putting none before the first.
  auto add = [&](const std::string& line) { advice += (advice.empty() ? "" : "\n") + line; };
  if (UsesGeneticAlgorithm(c.Method) && c.LastGeneration == 0)
    add("The genetic algorithm stopped at its first generation: the random start already met the allowance of " +
        allowance + ". A smaller allowance searches further.");
  if (StoppedEarly(c))
    add("Stopped early: the allowance was reached (generation " + std::to_string(c.LastGeneration) + " of " +
        std::to_string(c.MaximumGeneration) + "). The estimate is where the search stopped, not an optimum, so no "
        "standard errors or intervals are given; Levenberg-Marquardt from this estimate finds the optimum and gives them.");
  // Iteration 0 or 1 counts as a first-iteration stop; -1 means no iteration was recorded.
  if (c.Method == EstimationMethod::ModifiedPowell && c.LastIteration >= 0 && c.LastIteration <= 1)
    add("The modified Powell method stopped after its first iteration (the allowance of " + allowance +
        " was met, or no direction improved the fit). A smaller allowance or another initial guess searches further.");
  if (c.Inseparable.size() == 2)
    add("The data do not determine " + c.Inseparable[0] + " and " + c.Inseparable[1] +
        " separately: their effects on the fit are proportional, so only a combination of them is determined. "
        "No standard errors or intervals are given.");
  // Intervals of the linearisation that cross 0 for an unknown that cannot be negative.
  for (size_t i = 0; i < c.Unknowns.size() && i < c.ConfidenceLower.size(); ++i)
    if (!c.Unknowns[i].AllowMinusQuantity && c.ConfidenceLower[i] != kMissingValue && c.ConfidenceLower[i] < 0)
      add("The 95 % interval of " + c.Unknowns[i].Name + " reaches below 0 ([" + FormatGeneral(c.ConfidenceLower[i], 4) +
          ", " + FormatGeneral(c.ConfidenceUpper[i], 4) + "]), where " + c.Unknowns[i].Name +
          " cannot lie: the linearisation does not hold that far, and the data determine it poorly. "
          "A profile (zymo profile) gives its interval as the data do.");
  // The error is in percent: 1.5 counts as large, 0.8 does not, and a missing error never does.
  const bool large = c.AverageRelativeError != kMissingValue && c.AverageRelativeError > 1;
  const std::string error = "The average relative error is " + FormatGeneral(c.AverageRelativeError, 3) + " %";
  // A systematic misfit takes precedence over the other two messages. The entries are joined as ";
  // a; b", and substr(2) drops the leading "; ".
  if (!c.SystematicResiduals.empty()) {
    std::string where;
    for (const std::string& s : c.SystematicResiduals) where += "; " + s;
    add(error + ", and the misses run in long stretches of one sign (" + where.substr(2) +
        "): the model does not follow the shape of the data. Other bounds, another method or another model may fit "
        "better.");
  } else if (large && c.ResidualsExamined) {
    add(error + "; the misses change sign as measurement noise does, so they look like the data's noise rather "
        "than a misfit.");
  } else if (large) {
    add(error + ", above 1 %: the model may not follow the data closely. A smaller allowance, other bounds or "
        "another method may fit better.");
  }
  return advice;
}

bool CanRunEstimation(const TReactionScheme& scheme) { return HasVariableAndReaction(scheme) && CountUnknownValues(scheme) > 0; }

// Only variables whose Value is the literal "unknown" are written, using the first unknown with a
// matching name. A missing value leaves the variable unknown and is not counted.
int ApplyEstimatedValues(TReactionScheme& scheme, const std::vector<TUnknownKineticVariable>& unknowns,
                         const std::vector<double>& values) {
  int written = 0;
  auto write = [&](TKineticVariable& v, const std::string& name) {
    if (v.Value != "unknown") return;
    for (size_t i = 0; i < unknowns.size() && i < values.size(); ++i)
      if (unknowns[i].Name == name && values[i] != kMissingValue) {
        v.Value = FormatGeneral(values[i]);
        ++written;
        return;
      }
  };
  for (TKineticVariable& g : scheme.GlobalParameters) write(g, g.Name);
  for (TLayer& layer : scheme.Layers)
    for (ReactionSymbol& s : layer.Reactions) {
      TReaction& r = Base(s);
      // For mass action, only the first local parameter is written, under the bare symbol name.
      // Other reactions use "symbol:parameter" for each local parameter.
      if (std::holds_alternative<TMassAction>(s)) {
        if (!r.LocalParameters.empty()) write(r.LocalParameters.front(), r.SymbolName);
      } else {
        for (TKineticVariable& v : r.LocalParameters) write(v, r.SymbolName + ":" + v.Name);
      }
    }
  // The scheme is marked modified only when at least one value was written.
  if (written > 0) scheme.Modified = true;
  return written;
}

}  // namespace zymo
