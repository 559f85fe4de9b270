#pragma once
// The estimation methods: the modified Powell method (line searches along an
// adapting direction set), the real-coded genetic algorithm (normal-
// distribution crossover of n + 1 parents around their fitness-weighted centre
// with a self-adapting expansion rate), and their hybrid (each new elite
// polished by a short Powell search). All minimise the fitness of a vector.
#include <string>
#include <vector>

#include "analysis/EstimationConditions.h"
#include "analysis/Fitness.h"
#include "base/Random.h"

namespace zymo {

// What the progress windows show. Everything but Continue and
// CalculationProgress is called from the thread running the method;
// Continue (the abort check) is called at every integrator step, from the
// worker threads of parallel evaluations too.
class IEstimationProgress {
 public:
  virtual ~IEstimationProgress() = default;
  virtual bool Continue() { return true; }
  virtual void CalculationProgress(double /*percent*/) {}
  virtual void SearchProgress(int /*percent*/) {}  // modified Powell's search bar
  // The genetic algorithm's window.
  virtual void ShowTrial(int /*trial*/) {}  // 0 or less: "-"
  virtual void ResetDisplay() {}
  virtual void InitialPopulation(bool /*active*/) {}
  virtual void Report(int /*generation*/, const std::vector<double>& /*values*/, double /*fitness*/) {}
  virtual void ClearStatus() {}
  virtual void NewStatus(const std::string& /*line*/) {}
  virtual void AppendStatus(const std::string& /*text*/) {}
  // The pauses that let the user read the window (none on the command line).
  virtual void Pause(int /*milliseconds*/) {}
};

// The best vector evaluated so far (kept when the user aborts).
struct TBestVector {
  std::vector<double> Values;
  double Fitness = kPenalty;
};

class TOptimizationMethod {
 public:
  TOptimizationMethod(TOptConditions& conditions, TEvaluationPool& pool, TRandom& random, IEstimationProgress& progress);

  // Set the conditions' results (estimated values, deviations, error,
  // status, successful trials). Faults (the abort included) propagate.
  void RunGeneticAlgorithm();
  void RunModifiedPowell();
  void RunLevenbergMarquardt();

  const TBestVector& Best() const { return best_; }

  // Pieces with rules of their own.
  double SampleParameter(double minimum, double maximum);
  double LineSearch(const std::vector<double>& x, const std::vector<double>& d);
  static double ParabolicStep(double a, double m, double b, double fa, double fm, double fb);
  // The refinement variant: (x, f) polished by at most five iterations.
  std::pair<std::vector<double>, double> RefinePowell(const std::vector<double>& x, double f);

 private:
  double Fitness(const std::vector<double>& values);
  std::vector<double> FitnessOfAll(const std::vector<std::vector<double>>& vectors);
  void CheckAbort();
  void Note(const std::vector<double>& values, double fitness);
  // The Powell iterations from (x0, f0); `refine` selects the variant.
  // Returns whether the last evaluation was that of the returned point.
  bool Powell(std::vector<double>& x0, double& f0, bool refine);
  bool Refine(std::vector<double>& x, double& f);
  void GenerationStep(std::vector<std::vector<double>>& population, std::vector<double>& fitness,
                      std::vector<bool>& refine);
  bool GenerateOffspring(const std::vector<std::vector<double>>& parents, const std::vector<double>& parentFitness,
                         std::vector<std::vector<double>>& offspring, std::vector<double>& offspringFitness);
  bool WithinBounds(const std::vector<double>& x) const;
  // Levenberg-Marquardt (LevenbergMarquardt.cpp): its starts, and the
  // searches from all of them side by side, to the point where each ended.
  std::vector<std::vector<double>> LeastSquaresStarts();
  std::vector<std::vector<double>> LeastSquaresFromAll(const std::vector<std::vector<double>>& starts);

  TOptConditions& c_;
  TEvaluationPool& pool_;
  TRandom& random_;
  IEstimationProgress& progress_;
  int n_ = 0;
  bool stars_ = false;    // the genetic algorithm's trace marks every evaluation
  bool linear_ = false;   // crossover on the values instead of their logarithms
  double alpha_ = 1.0;    // expansion rate
  TBestVector best_;
};

// The texts of the windows: the fitness with 8 digits and at least `exponentDigits` exponent digits.
std::string FitnessText(double fitness, int exponentDigits);

}  // namespace zymo
