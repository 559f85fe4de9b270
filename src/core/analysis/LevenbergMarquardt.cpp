// Levenberg-Marquardt on the relative residuals of the fitness, within the
// search space's bounds, from the initial guess and from further starts spread
// over the search space by a Latin hypercube.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/OptimizationMethod.h"
#include "analysis/ResidualJacobian.h"
#include "base/NumberFormat.h"

namespace zymo {
namespace {

constexpr int kMaxIterations = 100;
constexpr double kInitialDamping = 1e-3;
constexpr double kMaxDamping = 1e12;
// The relative decrease of the sum of squares below which the search has
// converged (smaller ones chase the integrator's error, not the data), and
// the step (relative to the coordinates) likewise.
constexpr double kConverged = 1e-6;
constexpr double kStepTolerance = 1e-8;

double SumOfSquares(const std::vector<double>& r) {
  return std::accumulate(r.begin(), r.end(), 0.0, [](double s, double v) { return s + v * v; });
}

}  // namespace

// Unknowns whose bounds are both above 0 are searched by their logarithms (rate
// constants span decades); the others by their values.
struct LeastSquaresSpace {
  std::vector<bool> logarithmic;
  std::vector<double> lower, upper;  // in the search coordinates

  explicit LeastSquaresSpace(const std::vector<TUnknownKineticVariable>& unknowns) {
    for (const TUnknownKineticVariable& u : unknowns) {
      const bool log = u.Minimum > 0 && u.Maximum > 0;
      logarithmic.push_back(log);
      lower.push_back(log ? std::log(u.Minimum) : u.Minimum);
      upper.push_back(log ? std::log(u.Maximum) : u.Maximum);
    }
  }
  double ToSearch(size_t j, double value) const {
    return std::clamp(logarithmic[j] ? std::log(value) : value, lower[j], upper[j]);
  }
  double ToValue(size_t j, double coordinate) const { return logarithmic[j] ? std::exp(coordinate) : coordinate; }
  std::vector<double> Values(const std::vector<double>& z) const {
    std::vector<double> v(z.size());
    for (size_t j = 0; j < z.size(); ++j) v[j] = ToValue(j, z[j]);
    return v;
  }
};

std::vector<std::vector<double>> TOptimizationMethod::LeastSquaresStarts() {
  std::vector<std::vector<double>> starts;
  // The guess within the bounds; without one (the genetic algorithm's dialog
  // sets none) the middle of the bounds, by logarithm when both are positive.
  std::vector<double> guess;
  for (const TUnknownKineticVariable& u : c_.Unknowns) {
    const bool given = u.InitialGuess != 0 && u.InitialGuess >= u.Minimum && u.InitialGuess <= u.Maximum;
    const bool positive = u.Minimum > 0 && u.Maximum > 0;
    guess.push_back(given ? u.InitialGuess : positive ? std::sqrt(u.Minimum * u.Maximum) : (u.Minimum + u.Maximum) / 2);
  }
  starts.push_back(guess);
  const int more = std::max(1, c_.Starts) - 1;
  if (more == 0) return starts;
  // A Latin hypercube: each unknown's range cut into `more` strata (by
  // logarithm for positive bounds), one point in each, the strata paired at random.
  const LeastSquaresSpace space(c_.Unknowns);
  std::vector<std::vector<double>> columns(static_cast<size_t>(n_));
  for (size_t j = 0; j < columns.size(); ++j) {
    for (int s = 0; s < more; ++s) {
      const double z = space.lower[j] + (space.upper[j] - space.lower[j]) * (s + random_.Uniform()) / more;
      columns[j].push_back(space.ToValue(j, z));
    }
    for (int s = more - 1; s > 0; --s)
      std::swap(columns[j][static_cast<size_t>(s)], columns[j][random_.Below(static_cast<uint32_t>(s + 1))]);
  }
  for (int s = 0; s < more; ++s) {
    std::vector<double> start;
    for (const auto& column : columns) start.push_back(column[static_cast<size_t>(s)]);
    starts.push_back(start);
  }
  return starts;
}

std::pair<std::vector<double>, double> TOptimizationMethod::LeastSquaresFrom(const std::vector<double>& start) {
  const LeastSquaresSpace space(c_.Unknowns);
  const size_t n = start.size();
  std::vector<double> z(n);
  for (size_t j = 0; j < n; ++j) z[j] = space.ToSearch(j, start[j]);
  const auto keepGoing = [this] { return progress_.Continue(); };
  // Nielsen's damping: shrunk by how well the linear model predicted the
  // decrease, grown ever faster while steps fail.
  double damping = kInitialDamping, growth = 2;
  // A step is at most `reach` long in the search coordinates (as a trust
  // region's radius: a first Gauss-Newton step far from the data can leap
  // across the whole space).
  double reach = 0;
  for (double v : z) reach += v * v;
  reach = std::max(1.0, std::sqrt(reach));
  std::vector<double> values = space.Values(z);
  std::vector<double> residuals;  // at `values`, once known from an accepted step
  bool residualsKnown = false;
  for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
    CheckAbort();
    const auto jacobian =
        ResidualJacobianAt(pool_, values, keepGoing, Differences::Forward, residualsKnown ? &residuals : nullptr);
    if (!jacobian) break;
    const double cost = SumOfSquares(jacobian->Residuals);
    Note(values, std::accumulate(jacobian->Residuals.begin(), jacobian->Residuals.end(), 0.0,
                                 [](double s, double r) { return s + std::fabs(r); }) /
                     static_cast<double>(jacobian->Residuals.size()) * 100);
    c_.LastIteration = iteration;
    // The derivatives by the search coordinates.
    std::vector<std::vector<double>> J = jacobian->Columns;
    for (size_t j = 0; j < n; ++j)
      if (space.logarithmic[j])
        for (double& d : J[j]) d *= values[j];
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    std::vector<double> gradient(n, 0.0);
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b <= a; ++b) {
        double s = 0;
        for (size_t i = 0; i < J[a].size(); ++i) s += J[a][i] * J[b][i];
        A[a][b] = A[b][a] = s;
      }
      for (size_t i = 0; i < J[a].size(); ++i) gradient[a] += J[a][i] * jacobian->Residuals[i];
    }
    // An unknown at a bound that the descent pushes against stays there: the
    // step is taken in the others (so that a clamped step cannot stall them).
    for (size_t j = 0; j < n; ++j) {
      const bool held = (z[j] <= space.lower[j] && gradient[j] > 0) || (z[j] >= space.upper[j] && gradient[j] < 0);
      if (!held) continue;
      for (size_t k = 0; k < n; ++k) A[j][k] = A[k][j] = 0;
      A[j][j] = 1;
      gradient[j] = 0;
    }
    bool improved = false, converged = false;
    double newCost = cost;
    std::vector<double> trialZ;
    while (!improved && damping <= kMaxDamping) {
      std::vector<std::vector<double>> damped = A;
      for (size_t j = 0; j < n; ++j) damped[j][j] += damping * std::max(A[j][j], 1e-12);
      std::vector<double> step(n);
      for (size_t j = 0; j < n; ++j) step[j] = -gradient[j];
      if (!SolveSymmetric(damped, step)) {
        damping *= growth, growth *= 2;
        continue;
      }
      double length = 0;
      for (double d : step) length += d * d;
      length = std::sqrt(length);
      const bool capped = length > reach;
      if (capped)
        for (double& d : step) d *= reach / length;
      trialZ = z;
      double stepNorm = 0, zNorm = 0;
      for (size_t j = 0; j < n; ++j) {
        trialZ[j] = std::clamp(z[j] + step[j], space.lower[j], space.upper[j]);
        stepNorm += (trialZ[j] - z[j]) * (trialZ[j] - z[j]);
        zNorm += z[j] * z[j];
      }
      // A step too small to change the values: converged in the coordinates.
      if (std::sqrt(stepNorm) <= kStepTolerance * (kStepTolerance + std::sqrt(zNorm))) {
        converged = true;
        break;
      }
      CheckAbort();
      std::vector<ResidualsOrNone> trial = pool_.ResidualsOfAll({space.Values(trialZ)}, keepGoing);
      const bool simulated = trial[0].has_value() && trial[0]->size() == jacobian->Residuals.size();
      if (simulated) newCost = SumOfSquares(*trial[0]);
      // The decrease the linear model predicts for the step taken (within the bounds).
      double predicted = 0;
      for (size_t a = 0; a < n; ++a) {
        double Ad = 0;
        for (size_t b = 0; b < n; ++b) Ad += A[a][b] * (trialZ[b] - z[b]);
        predicted -= (trialZ[a] - z[a]) * (2 * gradient[a] + Ad);
      }
      if (simulated && newCost < cost) {
        improved = true;
        const double rho = predicted > 0 ? (cost - newCost) / predicted : 1;
        damping = std::max(damping * std::max(1.0 / 3, 1 - std::pow(2 * rho - 1, 3)), 1e-12);
        growth = 2;
        if (capped && rho > 0.75) reach *= 2;
        else if (rho < 0.25) reach = std::max(reach / 4, std::sqrt(stepNorm));
        residuals.swap(*trial[0]);
        residualsKnown = true;
      } else {
        damping *= growth, growth *= 2;
        reach = std::max(std::sqrt(stepNorm) / 2, kStepTolerance);
      }
    }
    if (!improved) break;
    z = trialZ;
    values = space.Values(z);
    if (converged || cost - newCost <= kConverged * cost) break;
  }
  const double fitness = Fitness(values);
  return {values, fitness};
}

void TOptimizationMethod::RunLevenbergMarquardt() {
  stars_ = false;
  progress_.SearchProgress(0);
  const std::vector<std::vector<double>> starts = LeastSquaresStarts();
  std::vector<double> bestValues;
  double bestFitness = kPenalty;
  for (size_t s = 0; s < starts.size(); ++s) {
    const auto [values, fitness] = LeastSquaresFrom(starts[s]);
    if (fitness < bestFitness || bestValues.empty()) bestValues = values, bestFitness = fitness;
    progress_.SearchProgress(static_cast<int>((s + 1) * 100 / starts.size()));
  }
  // The result table shows the time courses of the estimate (simulated last
  // when there was one start).
  if (starts.size() > 1) bestFitness = Fitness(bestValues);
  c_.EstimatedValues = bestValues;
  c_.StandardDeviations.assign(static_cast<size_t>(n_), 0.0);
  c_.AverageRelativeError = bestFitness;
  c_.SuccessfulTrials = bestFitness <= c_.Allowance ? 1 : 0;
  c_.Status = bestFitness > c_.Allowance ? EstimationStatus::AllowanceNotReached : EstimationStatus::Completed;
  progress_.SearchProgress(100);
}

}  // namespace zymo
