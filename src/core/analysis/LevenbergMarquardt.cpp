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

namespace {

// One search from a start, advanced by the residuals of the points it asks
// for: the Jacobian's points, then trial steps until one lowers the sum of
// squares. Several searches ask together, so their points share one batch
// (the threads and the MPI ranks); each search goes exactly as it would alone.
class LeastSquaresSearch {
 public:
  LeastSquaresSearch(const LeastSquaresSpace& space, const std::vector<double>& start) : space_(space), n_(start.size()) {
    z_.resize(n_);
    for (size_t j = 0; j < n_; ++j) z_[j] = space.ToSearch(j, start[j]);
    // A step is at most `reach_` long in the search coordinates (as a trust
    // region's radius: a first Gauss-Newton step far from the data can leap
    // across the whole space).
    double length = 0;
    for (double v : z_) length += v * v;
    reach_ = std::max(1.0, std::sqrt(length));
    values_ = space.Values(z_);
  }

  bool Done() const { return state_ == State::Done; }
  const std::vector<double>& Values() const { return values_; }
  int Iteration() const { return iteration_; }

  // The points whose residuals the search needs next (none when done).
  std::vector<std::vector<double>> Wanted() const {
    if (state_ == State::Jacobian) return JacobianPoints(values_, Differences::Forward, residualsKnown_);
    if (state_ == State::Trial) return {space_.Values(trialZ_)};
    return {};
  }

  // Takes the residuals of Wanted()'s points. Returns the average relative
  // error (percent) at a point whose residuals are now known, for the best
  // vector; nothing otherwise.
  std::optional<double> Take(const std::vector<ResidualsOrNone>& residuals) {
    return state_ == State::Jacobian ? TakeJacobian(residuals) : TakeTrial(residuals);
  }

 private:
  enum class State { Jacobian, Trial, Done };

  std::optional<double> TakeJacobian(const std::vector<ResidualsOrNone>& residuals) {
    const auto jacobian = JacobianFrom(values_, Differences::Forward, residualsKnown_ ? &residuals_ : nullptr, residuals);
    if (!jacobian) {
      state_ = State::Done;
      return std::nullopt;
    }
    ++iteration_;
    residuals_ = jacobian->Residuals;
    residualsKnown_ = true;
    cost_ = SumOfSquares(residuals_);
    // The derivatives by the search coordinates.
    std::vector<std::vector<double>> J = jacobian->Columns;
    for (size_t j = 0; j < n_; ++j)
      if (space_.logarithmic[j])
        for (double& d : J[j]) d *= values_[j];
    A_.assign(n_, std::vector<double>(n_, 0.0));
    gradient_.assign(n_, 0.0);
    for (size_t a = 0; a < n_; ++a) {
      for (size_t b = 0; b <= a; ++b) {
        double sum = 0;
        for (size_t i = 0; i < J[a].size(); ++i) sum += J[a][i] * J[b][i];
        A_[a][b] = A_[b][a] = sum;
      }
      for (size_t i = 0; i < J[a].size(); ++i) gradient_[a] += J[a][i] * residuals_[i];
    }
    // An unknown at a bound that the descent pushes against stays there: the
    // step is taken in the others (so that a clamped step cannot stall them).
    for (size_t j = 0; j < n_; ++j) {
      const bool held = (z_[j] <= space_.lower[j] && gradient_[j] > 0) || (z_[j] >= space_.upper[j] && gradient_[j] < 0);
      if (!held) continue;
      for (size_t k = 0; k < n_; ++k) A_[j][k] = A_[k][j] = 0;
      A_[j][j] = 1;
      gradient_[j] = 0;
    }
    PrepareTrial();
    const double absolute = std::accumulate(residuals_.begin(), residuals_.end(), 0.0,
                                            [](double sum, double r) { return sum + std::fabs(r); });
    return absolute / static_cast<double>(residuals_.size()) * 100;
  }

  // The next trial step from the damped normal equations; done when the
  // damping has grown past use or the step would not move the coordinates.
  void PrepareTrial() {
    while (damping_ <= kMaxDamping) {
      std::vector<std::vector<double>> damped = A_;
      for (size_t j = 0; j < n_; ++j) damped[j][j] += damping_ * std::max(A_[j][j], 1e-12);
      std::vector<double> step(n_);
      for (size_t j = 0; j < n_; ++j) step[j] = -gradient_[j];
      if (!SolveSymmetric(damped, step)) {
        damping_ *= growth_, growth_ *= 2;
        continue;
      }
      double length = 0;
      for (double d : step) length += d * d;
      length = std::sqrt(length);
      capped_ = length > reach_;
      if (capped_)
        for (double& d : step) d *= reach_ / length;
      trialZ_ = z_;
      double stepNorm = 0, zNorm = 0;
      for (size_t j = 0; j < n_; ++j) {
        trialZ_[j] = std::clamp(z_[j] + step[j], space_.lower[j], space_.upper[j]);
        stepNorm += (trialZ_[j] - z_[j]) * (trialZ_[j] - z_[j]);
        zNorm += z_[j] * z_[j];
      }
      stepLength_ = std::sqrt(stepNorm);
      // A step too small to change the values: converged in the coordinates.
      if (stepLength_ <= kStepTolerance * (kStepTolerance + std::sqrt(zNorm))) break;
      state_ = State::Trial;
      return;
    }
    state_ = State::Done;
  }

  std::optional<double> TakeTrial(const std::vector<ResidualsOrNone>& residuals) {
    const bool simulated = residuals[0].has_value() && residuals[0]->size() == residuals_.size();
    const double newCost = simulated ? SumOfSquares(*residuals[0]) : cost_;
    // The decrease the linear model predicts for the step taken (within the bounds).
    double predicted = 0;
    for (size_t a = 0; a < n_; ++a) {
      double Ad = 0;
      for (size_t b = 0; b < n_; ++b) Ad += A_[a][b] * (trialZ_[b] - z_[b]);
      predicted -= (trialZ_[a] - z_[a]) * (2 * gradient_[a] + Ad);
    }
    if (!(simulated && newCost < cost_)) {
      damping_ *= growth_, growth_ *= 2;
      reach_ = std::max(stepLength_ / 2, kStepTolerance);
      PrepareTrial();
      return std::nullopt;
    }
    // Nielsen's damping: shrunk by how well the linear model predicted the
    // decrease, grown ever faster while steps fail.
    const double rho = predicted > 0 ? (cost_ - newCost) / predicted : 1;
    damping_ = std::max(damping_ * std::max(1.0 / 3, 1 - std::pow(2 * rho - 1, 3)), 1e-12);
    growth_ = 2;
    if (capped_ && rho > 0.75) reach_ *= 2;
    else if (rho < 0.25) reach_ = std::max(reach_ / 4, stepLength_);
    residuals_ = *residuals[0];
    z_ = trialZ_;
    values_ = space_.Values(z_);
    const bool converged = cost_ - newCost <= kConverged * cost_;
    state_ = converged || iteration_ >= kMaxIterations ? State::Done : State::Jacobian;
    return std::nullopt;
  }

  const LeastSquaresSpace& space_;
  size_t n_;
  State state_ = State::Jacobian;
  std::vector<double> z_, values_, trialZ_;
  std::vector<double> residuals_;  // at `values_`, once known
  bool residualsKnown_ = false;
  std::vector<std::vector<double>> A_;
  std::vector<double> gradient_;
  double cost_ = 0, damping_ = kInitialDamping, growth_ = 2, reach_ = 1, stepLength_ = 0;
  bool capped_ = false;
  int iteration_ = 0;
};

}  // namespace

std::vector<std::vector<double>> TOptimizationMethod::LeastSquaresFromAll(const std::vector<std::vector<double>>& starts) {
  const LeastSquaresSpace space(c_.Unknowns);
  std::vector<LeastSquaresSearch> searches;
  for (const std::vector<double>& start : starts) searches.emplace_back(space, start);
  const auto keepGoing = [this] { return progress_.Continue(); };
  for (;;) {
    // Every unfinished search's points in one batch, in the searches' order.
    std::vector<std::vector<double>> batch;
    std::vector<size_t> asking, sizes;
    for (size_t s = 0; s < searches.size(); ++s) {
      if (searches[s].Done()) continue;
      std::vector<std::vector<double>> wanted = searches[s].Wanted();
      asking.push_back(s);
      sizes.push_back(wanted.size());
      for (auto& point : wanted) batch.push_back(std::move(point));
    }
    if (asking.empty()) break;
    progress_.SearchProgress(static_cast<int>((searches.size() - asking.size()) * 100 / searches.size()));
    CheckAbort();
    std::vector<ResidualsOrNone> residuals = pool_.ResidualsOfAll(batch, keepGoing);
    size_t at = 0;
    for (size_t k = 0; k < asking.size(); ++k) {
      LeastSquaresSearch& search = searches[asking[k]];
      const std::vector<double> values = search.Values();
      const std::vector<ResidualsOrNone> mine(std::make_move_iterator(residuals.begin() + static_cast<std::ptrdiff_t>(at)),
                                              std::make_move_iterator(residuals.begin() + static_cast<std::ptrdiff_t>(at + sizes[k])));
      at += sizes[k];
      if (const auto fitness = search.Take(mine)) Note(values, *fitness);
      c_.LastIteration = std::max(c_.LastIteration, search.Iteration());
    }
  }
  std::vector<std::vector<double>> ends;
  for (const LeastSquaresSearch& search : searches) ends.push_back(search.Values());
  return ends;
}

void TOptimizationMethod::RunLevenbergMarquardt() {
  stars_ = false;
  progress_.SearchProgress(0);
  const std::vector<std::vector<double>> starts = LeastSquaresStarts();
  const std::vector<std::vector<double>> ends = LeastSquaresFromAll(starts);
  // Each end's fitness (the Part's average relative error), all at once; the
  // result table then shows the time courses of the best (simulated last, on
  // this thread).
  size_t best = 0;
  if (ends.size() > 1) {
    const std::vector<double> fitness =
        pool_.EvaluateAll(ends, [this] { return progress_.Continue(); }, [&](size_t k, double f) { Note(ends[k], f); });
    for (size_t s = 1; s < ends.size(); ++s)
      if (fitness[s] < fitness[best]) best = s;
  }
  const double bestFitness = Fitness(ends[best]);
  c_.EstimatedValues = ends[best];
  c_.StandardDeviations.assign(static_cast<size_t>(n_), 0.0);
  c_.AverageRelativeError = bestFitness;
  c_.SuccessfulTrials = bestFitness <= c_.Allowance ? 1 : 0;
  c_.Status = bestFitness > c_.Allowance ? EstimationStatus::AllowanceNotReached : EstimationStatus::Completed;
  progress_.SearchProgress(100);
}

}  // namespace zymo
