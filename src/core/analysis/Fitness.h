#pragma once
// The fitness of a parameter vector: every dataset simulated from its own
// initial row with the vector's values, then the average relative deviation
// (percent) of the simulated from the measured values. Evaluations can run in
// parallel, each worker with its own integrators and result table.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/EstimationConditions.h"
#include "base/UserError.h"
#include "calc/CompiledModel.h"
#include "calc/GearMethod.h"
#include "calc/ResultTable.h"

namespace zymo {

// The run's abort (from the progress check): the text of the fault it raises.
inline const char* const kMsgOptimizationAborted = "Optimization has been aborted !!";
struct EstimationAborted : UserError {
  EstimationAborted() : UserError(kMsgOptimizationAborted) {}
};

struct TFitnessSetup {
  const TDerivedModel* Model = nullptr;
  const std::vector<TExperimentalDataset>* Datasets = nullptr;
  std::vector<TUnknownKineticVariable> Unknowns;
  TStepSettings Settings;
  int PlotPoints = 100;
  // Every simulation starts the generator of noise signals and random
  // functions afresh from this seed, so an evaluation does not depend on the
  // ones before it or on the thread it runs on.
  uint32_t Seed = 0;
  const CompiledModules* Compiled = nullptr;
};

// One sheet per dataset with room for the grid and the perturbation rows of
// the longest; time point 0 of every column from the dataset's initial row.
void PrepareEstimationTable(const TFitnessSetup& setup, TResultTable& table);

// The pointer walk of the fitness over one simulated sheet: every measured
// value (not missing, not 0, after the initial row) with the simulated value
// interpolated linearly at its time, in the order of columns, then rows.
void ForEachComparison(const TResultTable& table, int sheet, const TExperimentalDataset& data,
                       const std::function<void(double simulated, double measured)>& compare);
// The relative deviations |simulated - measured| / measured summed and counted.
void AddDeviations(const TResultTable& table, int sheet, const TExperimentalDataset& data, double& sum, int& count);

// Called at every integrator step with the percent done; false aborts.
using StepCheck = std::function<bool(double percent)>;

class TFitness {
 public:
  TFitness(const TFitnessSetup& setup, TResultTable& table);
  // kPenalty for a value below 0 that its parameter does not allow, a failed
  // simulation or nothing to compare; throws EstimationAborted on abort.
  double Evaluate(const std::vector<double>& values, const StepCheck& check);
  // The relative residuals (simulated - measured) / measured of every
  // comparison (ForEachComparison's order); false where Evaluate gives kPenalty.
  bool Residuals(const std::vector<double>& values, const StepCheck& check, std::vector<double>& residuals);

 private:
  bool Simulate(const std::vector<double>& values, const StepCheck& check);
  const TFitnessSetup& setup_;
  TResultTable& table_;
  std::vector<TGearMethod> gears_;  // one per dataset, so time limits stay per dataset
  TRandom random_;
};

// What a batch asks of each vector: its fitness, or its relative residuals
// (least squares).
enum class EvaluationKind { Fitness, Residuals };

// The residuals of one vector; nothing where the simulation failed.
using ResidualsOrNone = std::optional<std::vector<double>>;

// Evaluations handed to other processes (other machines' cores): the items of
// a batch whose position k has k % Processes() != 0 go to process
// k % Processes(), which evaluates them with the same setup.
class IRemoteEvaluations {
 public:
  virtual ~IRemoteEvaluations() = default;
  virtual int Processes() const = 0;  // this one included
  // Sends every other process its share of the batch (without waiting).
  virtual void Send(const std::vector<std::vector<double>>& vectors, EvaluationKind kind) = 0;
  // Waits for the shares' answers (of the kind sent) and writes them at their positions.
  virtual void Receive(std::vector<double>& fitness) = 0;
  virtual void ReceiveResiduals(std::vector<ResidualsOrNone>& residuals) = 0;
};

// Evaluations one at a time on the main table, or many at once on a pool of
// threads (and other processes); results do not depend on either number.
class TEvaluationPool {
 public:
  TEvaluationPool(const TFitnessSetup& setup, TResultTable& table, int threads);
  ~TEvaluationPool();
  int Threads() const { return threads_; }

  double Evaluate(const std::vector<double>& values, const StepCheck& check);
  // Evaluates every vector; `evaluated` is called (serialised) after each with
  // its position and fitness.
  // An abort in any worker throws EstimationAborted after all have stopped.
  std::vector<double> EvaluateAll(const std::vector<std::vector<double>>& vectors, const std::function<bool()>& keepGoing,
                                  const std::function<void(size_t, double)>& evaluated);
  // The residuals of every vector (nothing where the fitness is kPenalty),
  // shared with the other processes like EvaluateAll. An abort throws
  // EstimationAborted after all have stopped.
  std::vector<ResidualsOrNone> ResidualsOfAll(const std::vector<std::vector<double>>& vectors,
                                              const std::function<bool()>& keepGoing);
  // Shares every batch with other processes (none: this process only).
  void SetRemote(IRemoteEvaluations* remote) { remote_ = remote; }
  // The vectors evaluated so far (each a simulation of every dataset), wherever they ran.
  long long Runs() const { return runs_; }

 private:
  // Evaluates this process's share of a batch on the threads (`evaluate` with
  // a worker's context and a position), the other processes theirs (`kind`
  // says what they answer); `receive` then collects their answers, also after
  // a fault, which is rethrown after that.
  void ShareBatch(const std::vector<std::vector<double>>& vectors, EvaluationKind kind, const std::function<bool()>& keepGoing,
                  const std::function<void(TFitness&, size_t, const StepCheck&)>& evaluate,
                  const std::function<void(bool failed)>& receive);
  const TFitnessSetup& setup_;
  TFitness main_;
  int threads_;
  std::vector<std::unique_ptr<TResultTable>> tables_;
  std::vector<std::unique_ptr<TFitness>> workers_;
  IRemoteEvaluations* remote_ = nullptr;
  long long runs_ = 0;
};

// A process that evaluates the shares another process sends (see
// IRemoteEvaluations): it receives a batch, evaluates it on its threads and
// sends the fitnesses (or residuals) back, until it is told to stop.
class IEvaluationRequests {
 public:
  virtual ~IEvaluationRequests() = default;
  // The next batch and what it asks; false when the work has ended.
  virtual bool Next(std::vector<std::vector<double>>& vectors, EvaluationKind& kind) = 0;
  virtual void Answer(const std::vector<double>& fitness) = 0;
  virtual void AnswerResiduals(const std::vector<ResidualsOrNone>& residuals) = 0;
};
void ServeEvaluations(TEvaluationPool& pool, IEvaluationRequests& requests);

}  // namespace zymo
