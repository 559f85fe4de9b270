/*
 * Builds finite-difference Jacobians of residual vectors in two steps. JacobianPoints lists the
 * points to simulate, and JacobianFrom turns their residuals, given in the same order, into
 * columns; ResidualJacobianAt joins the two with one batch on the pool. StatisticsOf forms J^T J,
 * inverts it one unit vector at a time through the Cholesky solver, and scales the result by the
 * residual variance and the t quantile. InseparablePair compares the same columns pairwise for
 * near-proportional effects.
 */
#include "analysis/ResidualJacobian.h"

#include <cmath>

namespace zymo {

namespace {

// Relative step of the differences: large beside the integrator's tolerance,
// small beside the curvature of the residuals.
constexpr double kRelativeStep = 1e-3;

}  // namespace

namespace {

// A zero value gets the absolute step kRelativeStep rather than a zero step; a value of 50 gets a
// step of 0.05.
double StepFor(double value) { return kRelativeStep * (value != 0 ? std::fabs(value) : 1.0); }

}  // namespace

std::vector<std::vector<double>> JacobianPoints(const std::vector<double>& values, Differences differences,
                                                bool atPointKnown) {
  // The point itself (unless known), then per unknown the point moved up (and down).
  std::vector<std::vector<double>> points;
  // With 2 unknowns, central differences and the point unknown, the order is x, x+h0, x-h0, x+h1,
  // x-h1 (5 points); forward with the point known gives just x+h0 and x+h1.
  if (!atPointKnown) points.push_back(values);
  for (size_t j = 0; j < values.size(); ++j)
    for (const double sign : {1.0, -1.0}) {
      if (sign < 0 && differences == Differences::Forward) break;
      points.push_back(values);
      points.back()[j] += sign * StepFor(values[j]);
    }
  return points;
}

std::optional<TResidualJacobian> JacobianFrom(const std::vector<double>& values, Differences differences,
                                              const std::vector<double>* atPoint,
                                              const std::vector<std::optional<std::vector<double>>>& residuals) {
  const size_t n = values.size();
  const bool central = differences == Differences::Central;
  // These offsets mirror the order JacobianPoints produces, so residuals[first + perUnknown * j]
  // is unknown j moved up and the next entry is it moved down.
  const size_t first = atPoint ? 0 : 1, perUnknown = central ? 2 : 1;
  // Without residuals at the point itself no column can be formed.
  if (!atPoint && !residuals[0]) return std::nullopt;
  TResidualJacobian jacobian;
  jacobian.Residuals = atPoint ? *atPoint : *residuals[0];
  const size_t m = jacobian.Residuals.size();
  jacobian.Columns.assign(n, std::vector<double>(m, 0.0));
  for (size_t j = 0; j < n; ++j) {
    const double step = StepFor(values[j]);
    const auto& up = residuals[first + perUnknown * j];
    // A failed or wrongly sized side falls back to the residuals at the point, turning a central
    // difference into a one-sided one.
    const std::vector<double>* hi = up && up->size() == m ? &*up : &jacobian.Residuals;
    const std::vector<double>* lo = &jacobian.Residuals;
    if (central) {
      const auto& down = residuals[first + perUnknown * j + 1];
      if (down && down->size() == m) lo = &*down;
    }
    // Both sides present gives a width of 2h, one side gives h, and none gives 0, which leaves
    // that column all zero.
    const double width = (hi != &jacobian.Residuals ? step : 0) + (lo != &jacobian.Residuals ? step : 0);
    if (width == 0) continue;
    for (size_t i = 0; i < m; ++i) jacobian.Columns[j][i] = ((*hi)[i] - (*lo)[i]) / width;
  }
  return jacobian;
}

std::optional<TResidualJacobian> ResidualJacobianAt(TEvaluationPool& pool, const std::vector<double>& values,
                                                    const std::function<bool()>& keepGoing) {
  const auto residuals = pool.ResidualsOfAll(JacobianPoints(values, Differences::Central, false), keepGoing);
  return JacobianFrom(values, Differences::Central, nullptr, residuals);
}

// A is taken by value, and its lower triangle is overwritten with the Cholesky factor L; only the
// diagonal and lower triangle are read. !(d > 0) also rejects NaN. Forward substitution then
// solves L y = b and back substitution solves L^T x = y, both in b.
bool SolveSymmetric(std::vector<std::vector<double>> A, std::vector<double>& b) {
  const size_t n = b.size();
  for (size_t j = 0; j < n; ++j) {
    double d = A[j][j];
    for (size_t k = 0; k < j; ++k) d -= A[j][k] * A[j][k];
    if (!(d > 0)) return false;
    A[j][j] = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      double s = A[i][j];
      for (size_t k = 0; k < j; ++k) s -= A[i][k] * A[j][k];
      A[i][j] = s / A[j][j];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (size_t k = 0; k < i; ++k) s -= A[i][k] * b[k];
    b[i] = s / A[i][i];
  }
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t k = i + 1; k < n; ++k) s -= A[k][i] * b[k];
    b[i] = s / A[i][i];
  }
  return true;
}

// Each column of the inverse solves A e = unit vector, refactoring A every time; the first failed
// factorisation returns nothing.
std::optional<std::vector<std::vector<double>>> InverseSymmetric(const std::vector<std::vector<double>>& A) {
  const size_t n = A.size();
  std::vector<std::vector<double>> inverse(n, std::vector<double>(n, 0.0));
  for (size_t j = 0; j < n; ++j) {
    std::vector<double> e(n, 0.0);
    e[j] = 1;
    if (!SolveSymmetric(A, e)) return std::nullopt;
    for (size_t i = 0; i < n; ++i) inverse[i][j] = e[i];
  }
  return inverse;
}

double StudentT975(int dof) {
  // The normal quantile corrected by the Cornish-Fisher series of the t
  // distribution (Abramowitz and Stegun 26.7.5); below 4 degrees the exact values.
  static constexpr double kSmall[] = {0, 12.7062047362, 4.30265272975, 3.18244630528};
  // Fewer than one degree of freedom gives NaN.
  if (dof < 1) return std::nan("");
  if (dof < 4) return kSmall[dof];
  const double z = 1.959963984540054, v = dof;
  const double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z, z9 = z7 * z * z;
  return z + (z3 + z) / (4 * v) + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * v * v * v) +
         (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / (92160 * v * v * v * v);
}

std::optional<std::pair<size_t, size_t>> InseparablePair(const TResidualJacobian& jacobian) {
  const size_t n = jacobian.Columns.size();
  std::optional<std::pair<size_t, size_t>> pair;
  // Only pairs with 1 - |cos| at most 1e-6 qualify; because of <=, a later pair as close as the
  // best so far replaces it.
  double closest = 1e-6;
  auto dot = [&](size_t a, size_t b) {
    double s = 0;
    for (size_t i = 0; i < jacobian.Columns[a].size() && i < jacobian.Columns[b].size(); ++i)
      s += jacobian.Columns[a][i] * jacobian.Columns[b][i];
    return s;
  };
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      const double norms = std::sqrt(dot(a, a) * dot(b, b));
      // A zero column, an unknown with no effect on any residual, is skipped.
      if (!(norms > 0)) continue;
      const double apart = 1 - std::fabs(dot(a, b) / norms);
      if (apart <= closest) closest = apart, pair = std::pair{a, b};
    }
  return pair;
}

std::optional<TEstimateStatistics> StatisticsOf(const TResidualJacobian& jacobian, const std::vector<double>& values) {
  const size_t n = values.size(), m = jacobian.Residuals.size();
  // With m <= n there are no degrees of freedom left for the variance.
  if (n == 0 || m <= n) return std::nullopt;
  std::vector<std::vector<double>> JtJ(n, std::vector<double>(n, 0.0));
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b <= a; ++b) {
      double s = 0;
      for (size_t i = 0; i < m; ++i) s += jacobian.Columns[a][i] * jacobian.Columns[b][i];
      JtJ[a][b] = JtJ[b][a] = s;
    }
  const auto inverse = InverseSymmetric(JtJ);
  if (!inverse) return std::nullopt;
  double rss = 0;
  for (const double r : jacobian.Residuals) rss += r * r;
  const double variance = rss / static_cast<double>(m - n);
  const double t = StudentT975(static_cast<int>(m - n));
  TEstimateStatistics stats;
  for (size_t a = 0; a < n; ++a) {
    const double se = std::sqrt(variance * (*inverse)[a][a]);
    // A negative diagonal left by rounding would give NaN here; then no statistics are returned at
    // all.
    if (!std::isfinite(se)) return std::nullopt;
    stats.StandardErrors.push_back(se);
    // The interval is symmetric: estimate plus or minus t times the standard error.
    stats.Lower.push_back(values[a] - t * se);
    stats.Upper.push_back(values[a] + t * se);
  }
  stats.Correlations.assign(n, std::vector<double>(n, 0.0));
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      stats.Correlations[a][b] = (*inverse)[a][b] / std::sqrt((*inverse)[a][a] * (*inverse)[b][b]);
  return stats;
}

}  // namespace zymo
