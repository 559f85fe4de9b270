/*
 * Implements the modified Powell search, the genetic algorithm and their hybrid, in which the
 * genetic algorithm's elite individuals are refined by a short Powell run. Every evaluation goes
 * through Fitness or FitnessOfAll, which pass the lowest fitness seen so far to Note. So the best
 * vector survives an abort, which CheckAbort raises as an exception whenever the progress object
 * says to stop. The genetic algorithm draws offspring in log10 or linear coordinates and keeps its
 * expansion rate between generations, in members reset at the start of each trial. Each run writes
 * its estimate, deviations, error and status back into the shared conditions.
 */
#include "analysis/OptimizationMethod.h"

#include <algorithm>
#include <cmath>

#include "base/NumberFormat.h"

namespace zymo {
namespace {

// The full Powell run's iteration cap; the percent shown at each iteration also divides by 20, so
// a change here should be made there too.
constexpr int kPowellIterations = 20;
constexpr int kRefineIterations = 5;
constexpr int kBracketedTrials = 10;
constexpr int kOffspringAttempts = 1000;
// These mark a line-search bracket end that has not yet been found.
constexpr double kLowSentinel = -1e300, kHighSentinel = 1e300;

double Square(double v) { return v * v; }

// The exchange sort of the methods: each later position whose fitness is
// smaller than position i's is swapped into position i. Gives the order of
// indices.
std::vector<size_t> ExchangeOrder(const std::vector<double>& fitness) {
  std::vector<size_t> order(fitness.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Selection-style exchange that yields ascending fitness; e.g. fitness {3,1,2} gives order
  // {1,0,2} after i=0 and then {1,2,0}.
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j)
      if (fitness[order[j]] < fitness[order[i]]) std::swap(order[i], order[j]);
  return order;
}

// The individual of smallest fitness, the later one on ties.
size_t Elite(const std::vector<double>& fitness) {
  size_t e = 0;
  // Using <= lets a tie move the pick forward; e.g. {2,1,1} gives index 2.
  for (size_t i = 1; i < fitness.size(); ++i)
    if (fitness[i] <= fitness[e]) e = i;
  return e;
}

}  // namespace

std::string FitnessText(double fitness, int exponentDigits) { return FormatGeneral(fitness, 8, exponentDigits); }

TOptimizationMethod::TOptimizationMethod(TOptConditions& conditions, TEvaluationPool& pool, TRandom& random,
                                         IEstimationProgress& progress)
    : c_(conditions), pool_(pool), random_(random), progress_(progress), n_(static_cast<int>(conditions.Unknowns.size())) {}

void TOptimizationMethod::CheckAbort() {
  // Thrown from deep inside any run, it unwinds through every method here.
  if (!progress_.Continue()) throw EstimationAborted();
}

void TOptimizationMethod::Note(const std::vector<double>& values, double fitness) {
  // Strictly smaller only, so on equal fitness the first vector noted stays the best.
  if (fitness < best_.Fitness) best_ = {values, fitness};
}

double TOptimizationMethod::Fitness(const std::vector<double>& values) {
  const double f = pool_.Evaluate(values, [this](double percent) {
    progress_.CalculationProgress(percent);
    return progress_.Continue();
  });
  Note(values, f);
  // Only the genetic algorithm sets stars_, so that each of its single evaluations shows a star.
  if (stars_) progress_.AppendStatus("*");
  return f;
}

std::vector<double> TOptimizationMethod::FitnessOfAll(const std::vector<std::vector<double>>& vectors) {
  // The best is noted as evaluations finish, so an abort keeps it too.
  return pool_.EvaluateAll(
      vectors, [this] { return progress_.Continue(); },
      [&](size_t k, double f) {
        Note(vectors[k], f);
        progress_.AppendStatus("*");
      });
}

bool TOptimizationMethod::WithinBounds(const std::vector<double>& x) const {
  for (int p = 0; p < n_; ++p) {
    const TUnknownKineticVariable& u = c_.Unknowns[static_cast<size_t>(p)];
    // The negated test also rejects NaN coordinates.
    if (!(x[static_cast<size_t>(p)] >= u.Minimum && x[static_cast<size_t>(p)] <= u.Maximum)) return false;
  }
  return true;
}

// ---- modified Powell method ------------------------------------------------

double TOptimizationMethod::ParabolicStep(double a, double m, double b, double fa, double fm, double fb) {
  // When an end lies above the middle, this takes the vertex of the parabola through the three
  // points; e.g. a=0, m=1, b=2 with fa=1, fm=0, fb=1 gives den=-4 and the step 1. Collinear points
  // give den 0 and return a.
  if (fa > fm || fm < fb) {
    const double den = 2 * ((m - a) * (fm - fb) - (m - b) * (fm - fa));
    if (den == 0) return a;
    return m - (Square(m - a) * (fm - fb) - Square(m - b) * (fm - fa)) / den;
  }
  // Otherwise the lower of the two ends is taken.
  return fa > fb ? b : a;
}

// Gives the multiple of d to move from x, with 0 meaning no move; any non-positive coordinate
// gives 0 at once.
double TOptimizationMethod::LineSearch(const std::vector<double>& x, const std::vector<double>& d) {
  for (double v : x)
    if (v <= 0) return 0;
  double h = 0;
  bool any = false;
  for (size_t j = 0; j < x.size(); ++j)
    if (d[j] != 0) {
      // The first trial length is the smallest x_j/|d_j|, so along a unit direction the first
      // trial doubles that coordinate; e.g. x=(0.5,2), d=(1,0) tries (1,2).
      const double step = x[j] / std::fabs(d[j]);
      h = any ? std::min(h, step) : step;
      any = true;
    }
  if (h == 0) h = 1;
  const int trialLimit = c_.Method == EstimationMethod::Hybrid ? 5 : 50;
  double lambda = 0, a = kLowSentinel, b = kHighSentinel, fa = kPenalty, fb = kPenalty;
  int trials = 0, bracketed = 0;
  double f0 = Fitness(x);
  if (f0 == kPenalty) return 0;
  auto along = [&](double step) {
    std::vector<double> y = x;
    for (size_t j = 0; j < y.size(); ++j) y[j] += step * d[j];
    return y;
  };
  for (;;) {
    ++trials;
    const double fy = Fitness(along(lambda + h));
    // An improvement is accepted and the step doubles; a finite worse value closes the bracket on
    // the side of the step's sign, then reverses and halves the step; a penalty only halves it.
    if (fy < f0) {
      lambda += h;
      h *= 2;
      f0 = fy;
    } else if (fy != kPenalty) {
      if (h >= 0) b = lambda + h, fb = fy;
      else a = lambda + h, fa = fy;
      h = -0.5 * h;
    } else {
      h /= 2;
    }
    // Once both ends are known, each further trial counts toward kBracketedTrials. The trial limit
    // applies only while the bracket is still open: 5 trials for the hybrid, 50 otherwise.
    if (a != kLowSentinel && b != kHighSentinel) {
      if (++bracketed == kBracketedTrials) {
        const double m = (a + b) / 2;
        const double fm = Fitness(along(m));
        return fm != kPenalty ? ParabolicStep(a, m, b, fa, fm, fb) : 0;
      }
    } else if (trials >= trialLimit) {
      return 0;
    }
  }
}

// Line-searches along each of n directions (s[0] is unused), then may replace one direction by the
// overall displacement. It returns false when it stops on a point other than the one last
// simulated (no move, no step along the new direction, or a refined point out of bounds); in that
// last case f0 still belongs to the previous x0.
bool TOptimizationMethod::Powell(std::vector<double>& x0, double& f0, bool refine) {
  const size_t n = static_cast<size_t>(n_);
  std::vector<std::vector<double>> s(n + 1, std::vector<double>(n, 0.0));
  for (size_t j = 1; j <= n; ++j) s[j][j - 1] = 1;
  const int limit = refine ? kRefineIterations : kPowellIterations;
  std::vector<std::vector<double>> x(n + 1);
  std::vector<double> f(n + 1);
  for (int i = 1;; ++i) {
    if (refine) {
      // A NaN f0 also ends the refinement, because the comparison is then false.
      if (!(f0 > c_.Allowance) || i > limit) return true;
      progress_.NewStatus("Search (" + std::to_string(i) + ")\r\n");
    }
    double delta = 0;
    size_t k = 1;
    bool moved = false;
    x[0] = x0;
    f[0] = f0;
    for (size_t j = 1; j <= n; ++j) {
      const double lambda = LineSearch(x[j - 1], s[j]);
      x[j] = x[j - 1];
      for (size_t p = 0; p < n; ++p) x[j][p] += lambda * s[j][p];
      if (lambda != 0) {
        moved = true;
        f[j] = Fitness(x[j]);
      } else {
        f[j] = f[j - 1];
      }
      // Keeps the largest single decrease and its direction k; with no decrease k stays 1.
      if (f[j - 1] - f[j] > delta) delta = f[j - 1] - f[j], k = j;
    }
    if (!moved) return false;
    std::vector<double> xe(n);
    // The extrapolated point lies as far beyond x[n] as x[n] lies from the start.
    for (size_t p = 0; p < n; ++p) xe[p] = 2 * x[n][p] - x0[p];
    const double fe = Fitness(xe);
    const double fn = f[n];
    // Powell's test for replacing a direction; when it fails, the directions stay and the point
    // moves to x[n].
    if (f0 > fe && Square(f0 - fe) * delta / 2 > Square(f0 - fn - delta) * (f0 - 2 * fn + fe)) {
      std::vector<double> s0(n);
      for (size_t p = 0; p < n; ++p) s0[p] = x[n][p] - x0[p];
      const double lambda0 = LineSearch(x[n], s0);
      if (lambda0 == 0) return false;
      // Shifting drops direction k, and the new displacement becomes the last direction, so n
      // directions remain.
      for (size_t m = k; m < n; ++m) s[m] = s[m + 1];
      s[n] = s0;
      for (size_t p = 0; p < n; ++p) x0[p] = x[n][p] + lambda0 * s0[p];
    } else {
      x0 = x[n];
    }
    if (refine && !WithinBounds(x0)) return false;
    f0 = Fitness(x0);
    if (!refine) c_.LastIteration = i;
    // Progress in percent, e.g. iteration 5 shows 25.
    if (!refine) progress_.SearchProgress(static_cast<int>(std::lround(i / 20.0 * 100)));
    if (!refine && (f0 <= c_.Allowance || i == limit)) return true;
  }
}

void TOptimizationMethod::RunModifiedPowell() {
  stars_ = false;
  progress_.SearchProgress(0);
  std::vector<double> x0(static_cast<size_t>(n_));
  // The initial guesses are used as they are, without clamping to the bounds.
  for (int p = 0; p < n_; ++p) x0[static_cast<size_t>(p)] = c_.Unknowns[static_cast<size_t>(p)].InitialGuess;
  double f0 = Fitness(x0);
  c_.LastIteration = 0;
  // When the search ends on a trial point, the estimate is simulated once
  // more so that the result table shows its time courses.
  if (!Powell(x0, f0, false)) f0 = Fitness(x0);
  c_.EstimatedValues = x0;
  c_.StandardDeviations.assign(static_cast<size_t>(n_), 0.0);
  c_.AverageRelativeError = f0;
  c_.Status = f0 > c_.Allowance ? EstimationStatus::AllowanceNotReached : EstimationStatus::Completed;
  progress_.SearchProgress(100);
}

std::pair<std::vector<double>, double> TOptimizationMethod::RefinePowell(const std::vector<double>& x, double f) {
  progress_.NewStatus("Apply the modified Powell's method:");
  // Writes the point being refined into the unknowns' initial guesses, a side effect that persists
  // after the call.
  for (int p = 0; p < n_; ++p) c_.Unknowns[static_cast<size_t>(p)].InitialGuess = x[static_cast<size_t>(p)];
  std::vector<double> x0 = x;
  double f0 = f;
  Powell(x0, f0, true);
  return {x0, f0};
}

// ---- genetic algorithm ------------------------------------------------------

double TOptimizationMethod::SampleParameter(double lo, double hi) {
  // Draws a decimal exponent between those of the bounds, then a value uniform in [0, 10^e),
  // signed as the bounds allow, and repeats until it lies strictly inside (lo, hi). E.g. lo=0.01,
  // hi=100 give exponents -2 and 2, so e is drawn with a random sign from 0..2.
  const bool positive = lo > 0 && hi > 0, negative = lo < 0 && hi < 0;
  for (long attempt = 1;; ++attempt) {
    // Rejection can repeat many times for a narrow range, so aborts are checked periodically.
    if (attempt % 100000 == 0) CheckAbort();
    int eLo = static_cast<int>(std::ceil(std::log10(std::fabs(lo))));
    int eHi = static_cast<int>(std::ceil(std::log10(std::fabs(hi))));
    // For a range that straddles zero, the exponents span the five decades up to the larger
    // bound's.
    if (!positive && !negative) {
      eHi = std::max(eHi, eLo);
      eLo = eHi - 4;
    }
    int e = 0;
    if ((eHi < 0 && eLo < 0) || (eHi >= 0 && eLo >= 0)) {
      const int from = std::min(eLo, eHi), to = std::max(eLo, eHi);
      e = from + static_cast<int>(random_.Below(static_cast<uint32_t>(to - from + 1)));
    } else {
      const int sign = random_.Uniform() >= 0.5 ? -1 : 1;
      const int top = std::max(std::abs(eLo), eHi);
      e = sign * static_cast<int>(random_.Below(static_cast<uint32_t>(top + 1)));
    }
    double value = random_.Uniform() * std::pow(10.0, e);
    if (negative) value = -value;
    else if (!positive && random_.Uniform() < 0.5) value = -value;
    if (lo < value && value < hi) return value;
  }
}

bool TOptimizationMethod::Refine(std::vector<double>& x, double& f) {
  const auto [refined, fitness] = RefinePowell(x, f);
  // The bounds check also discards a Powell run that ended out of bounds with a stale fitness.
  const bool better = fitness < f && WithinBounds(refined);
  if (better) {
    progress_.NewStatus("\r\nSuccess !!");
    progress_.NewStatus("Fitness: " + FitnessText(f, 2) + " -> " + FitnessText(fitness, 2));
    x = refined;
    f = fitness;
    progress_.Pause(500);
  }
  progress_.AppendStatus("\r\n");
  return better;
}

bool TOptimizationMethod::GenerateOffspring(const std::vector<std::vector<double>>& parents,
                                            const std::vector<double>& parentFitness,
                                            std::vector<std::vector<double>>& offspring,
                                            std::vector<double>& offspringFitness) {
  const size_t n = static_cast<size_t>(n_), mu = parents.size();
  const size_t lambda = static_cast<size_t>(c_.Offsprings);
  std::vector<std::vector<double>> z(mu, std::vector<double>(n));
  std::vector<double> centre(n, 0.0);
  for (size_t i = 0; i < mu; ++i)
    for (size_t p = 0; p < n; ++p) {
      // Parents are taken in log10 unless some bound is negative.
      z[i][p] = linear_ ? parents[i][p] : std::log10(parents[i][p]);
      centre[p] += z[i][p] / static_cast<double>(mu);
    }
  const std::vector<size_t> rank = ExchangeOrder(parentFitness);
  std::vector<std::vector<double>> u(mu, std::vector<double>(n));
  std::vector<double> weighted(n, 0.0);
  const double m = static_cast<double>(mu);
  for (size_t r = 0; r < mu; ++r) {
    // Rank weights sum to 1; e.g. mu=3 gives 1/2, 1/3 and 1/6, the best parent weighted most.
    const double w = 2 * (m - static_cast<double>(r)) / (m * (m + 1));
    for (size_t p = 0; p < n; ++p) {
      u[r][p] = w * z[rank[r]][p];
      weighted[p] += u[r][p];
    }
  }
  // Every offspring is drawn before any is evaluated: the draws do not depend
  // on fitness, so the evaluations can run in parallel.
  std::vector<std::vector<double>> y(lambda, std::vector<double>(n));
  offspring.assign(lambda, std::vector<double>(n));
  for (size_t j = 0; j < lambda; ++j) {
    for (int attempt = 1;; ++attempt) {
      // After 1000 out-of-bounds draws for one offspring, the call fails and the caller draws new
      // parents.
      if (attempt > kOffspringAttempts) return false;
      if (attempt % 100 == 0) CheckAbort();
      y[j] = weighted;
      for (size_t i = 0; i < mu; ++i) {
        const double epsilon = random_.Normal(0, 1);
        // Each parent contributes its offset from the centroid, scaled by one normal draw divided
        // by n and by alpha_.
        for (size_t p = 0; p < n; ++p) y[j][p] += alpha_ * (epsilon / static_cast<double>(n)) * (z[i][p] - centre[p]);
      }
      for (size_t p = 0; p < n; ++p) offspring[j][p] = linear_ ? y[j][p] : std::pow(10.0, y[j][p]);
      if (WithinBounds(offspring[j])) break;
    }
  }
  offspringFitness = FitnessOfAll(offspring);

  // Adapt the expansion rate from how far the best offspring moved.
  const std::vector<size_t> order = ExchangeOrder(offspringFitness);
  std::vector<double> mean(n, 0.0);
  // Reads the best mu offspring, so Offsprings must be at least mu.
  for (size_t r = 0; r < mu; ++r)
    for (size_t p = 0; p < n; ++p) mean[p] += y[order[r]][p] / m;
  double cdp = 0, spread = 0;
  for (size_t p = 0; p < n; ++p) cdp += Square(mean[p] - weighted[p]);
  for (size_t r = 0; r < mu; ++r) {
    double d = 0;
    for (size_t p = 0; p < n; ++p) d += Square(u[r][p] - weighted[p]);
    spread += std::sqrt(d);
  }
  const double average = Square(alpha_) / std::sqrt(m - 1) * spread / m;
  const double share = 1.0 / (5.0 * static_cast<double>(n));
  // cdp equal to the reference average keeps alpha unchanged; e.g. n=2 gives share 0.1, and cdp=0
  // scales alpha by sqrt(0.9), about 0.95. The rate never falls below 1.
  const double next = alpha_ * std::sqrt((1 - share) + share * cdp / average);
  // Parents that all coincide give no spread to compare with: the rate stays.
  if (std::isfinite(next)) alpha_ = next < 1.0 ? 1.0 : next;
  progress_.AppendStatus("\r\n");
  return true;
}

void TOptimizationMethod::GenerationStep(std::vector<std::vector<double>>& population, std::vector<double>& fitness,
                                         std::vector<bool>& refine) {
  // The number of parents, and so of slots replaced each generation, is the number of unknowns
  // plus one.
  const size_t mu = static_cast<size_t>(n_) + 1;
  const uint32_t drawable = static_cast<uint32_t>(population.size()) - 1;  // the last one is never a parent
  std::vector<size_t> drawn(mu);
  std::vector<std::vector<double>> offspring;
  std::vector<double> offspringFitness;
  for (;;) {
    CheckAbort();
    for (bool adjacentEqual = true; adjacentEqual;) {
      // Draws are repeated until no two cyclically adjacent indices coincide; with mu=3 this makes
      // all three distinct.
      for (size_t k = 0; k < mu; ++k) drawn[k] = random_.Below(drawable);
      adjacentEqual = false;
      for (size_t k = 0; k < mu; ++k)
        if (drawn[k] == drawn[(k + 1) % mu]) adjacentEqual = true;
    }
    std::vector<std::vector<double>> parents(mu);
    std::vector<double> parentFitness(mu);
    for (size_t k = 0; k < mu; ++k) parents[k] = population[drawn[k]], parentFitness[k] = fitness[drawn[k]];
    progress_.NewStatus("Generating offsprings:\r\n");
    if (GenerateOffspring(parents, parentFitness, offspring, offspringFitness)) break;
  }
  std::vector<bool> offspringRefine(offspring.size(), true);
  const size_t best = Elite(offspringFitness);
  // Refining before the ranking lets the refined fitness decide the elite's slot.
  if (c_.Method == EstimationMethod::Hybrid && offspringFitness[best] != kPenalty && offspringRefine[best]) {
    progress_.NewStatus("Elite individual fitness: " + FitnessText(offspringFitness[best], 2) + "\r\n");
    offspringRefine[best] = Refine(offspring[best], offspringFitness[best]);
  }
  const std::vector<size_t> order = ExchangeOrder(offspringFitness);
  for (size_t k = 0; k < mu; ++k) {
    // The best offspring replace the drawn slots in ascending order of fitness, drawn[0] receiving
    // the best.
    population[drawn[k]] = offspring[order[k]];
    fitness[drawn[k]] = offspringFitness[order[k]];
    refine[drawn[k]] = offspringRefine[order[k]];
  }
}

void TOptimizationMethod::RunGeneticAlgorithm() {
  stars_ = true;
  const size_t n = static_cast<size_t>(n_);
  const size_t P = static_cast<size_t>(c_.PopulationSize);
  const int T = c_.Trials;
  c_.SuccessfulTrials = 0;
  std::vector<std::vector<double>> trialBest;
  for (int t = 1; t <= T; ++t) {
    std::vector<std::vector<double>> population(P, std::vector<double>(n, 0.0));
    std::vector<bool> refine(P, true);
    progress_.ShowTrial(t);
    progress_.InitialPopulation(true);
    progress_.ClearStatus();
    progress_.NewStatus("Generating initial population:\r\n");
    for (auto& individual : population)
      for (size_t p = 0; p < n; ++p) individual[p] = SampleParameter(c_.Unknowns[p].Minimum, c_.Unknowns[p].Maximum);
    std::vector<double> fitness = FitnessOfAll(population);
    progress_.NewStatus("End");
    if (std::all_of(fitness.begin(), fitness.end(), [](double f) { return f == kPenalty; })) {
      progress_.NewStatus("\r\nCalculation error in all individual !!");
      throw UserError("Estimation has been aborted !!");
    }
    progress_.InitialPopulation(false);
    // Chosen after sampling, which does not use it, and before the first offspring are drawn.
    linear_ = std::any_of(c_.Unknowns.begin(), c_.Unknowns.end(),
                          [](const TUnknownKineticVariable& u) { return u.Minimum < 0 || u.Maximum < 0; });
    size_t elite = Elite(fitness);
    progress_.Report(0, population[elite], fitness[elite]);
    progress_.Pause(500);
    if (c_.Method == EstimationMethod::Hybrid && refine[elite]) {
      progress_.ClearStatus();
      progress_.NewStatus("Elite individual fitness: " + FitnessText(fitness[elite], 2) + "\r\n");
      const double before = fitness[elite];
      refine[elite] = Refine(population[elite], fitness[elite]);
      if (fitness[elite] < before) progress_.Report(0, population[elite], fitness[elite]);
    }
    // The expansion rate restarts at 1 for each trial.
    alpha_ = 1.0;
    int g = 0;
    // Generations run until the elite meets the allowance or the generation limit is reached.
    while (fitness[elite] > c_.Allowance && g < c_.MaximumGeneration) {
      ++g;
      progress_.ClearStatus();
      GenerationStep(population, fitness, refine);
      elite = Elite(fitness);
      progress_.Report(g, population[elite], fitness[elite]);
    }
    c_.LastGeneration = std::max(c_.LastGeneration, g);
    trialBest.push_back(population[elite]);
    if (fitness[elite] <= c_.Allowance) ++c_.SuccessfulTrials;
    if (T != 1) {
      progress_.ClearStatus();
      progress_.NewStatus("Trial: " + std::to_string(t) + " has completed.\r\n");
      progress_.Pause(1000);
      progress_.ResetDisplay();
    }
  }
  std::vector<double> mean(n, 0.0), deviation(n, 0.0);
  for (const auto& v : trialBest)
    for (size_t p = 0; p < n; ++p) mean[p] += v[p] / T;
  if (T > 1)
    for (size_t p = 0; p < n; ++p) {
      double sum = 0;
      for (const auto& v : trialBest) sum += Square(v[p] - mean[p]);
      // The sample deviation across trials, with divisor T-1; a single trial leaves every
      // deviation at zero.
      deviation[p] = std::sqrt(sum / (T - 1));
    }
  stars_ = false;
  const double f = Fitness(mean);
  c_.EstimatedValues = mean;
  c_.StandardDeviations = deviation;
  c_.AverageRelativeError = f;
  // The status follows the count of successful trials, not the fitness of the mean, which can
  // exceed the allowance even when this reports completion.
  c_.Status = c_.SuccessfulTrials == 0 ? EstimationStatus::AllowanceNotReached : EstimationStatus::Completed;
  progress_.ShowTrial(0);
  progress_.Report(0, mean, f);
}

}  // namespace zymo
