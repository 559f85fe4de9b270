#pragma once
// The Jacobian of the relative residuals with respect to the unknowns, by
// central differences (one simulation per point, all points at once on the
// pool's threads), and what it tells about an estimate: standard errors, 95 %
// confidence intervals and correlations.
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/Fitness.h"

namespace zymo {

struct TResidualJacobian {
  std::vector<double> Residuals;           // at the point
  std::vector<std::vector<double>> Columns;  // d residuals / d value, one column per unknown
};

// Central differences (two runs per unknown) for the statistics; forward
// differences (one run per unknown) for the search, which needs only a direction.
enum class Differences { Central, Forward };

// The two halves of a Jacobian, for callers that gather the points of several
// searches into one batch: the points to simulate, then the Jacobian from
// their residuals (in the points' order). `atPoint`: the residuals at `values`
// when they are known already (then not among the points); nothing when the
// point itself cannot be simulated; a column whose points fail is all zero.
std::vector<std::vector<double>> JacobianPoints(const std::vector<double>& values, Differences differences,
                                                bool atPointKnown);
std::optional<TResidualJacobian> JacobianFrom(const std::vector<double>& values, Differences differences,
                                              const std::vector<double>* atPoint,
                                              const std::vector<std::optional<std::vector<double>>>& residuals);

// The Jacobian by central differences, all its points in one batch on the pool.
std::optional<TResidualJacobian> ResidualJacobianAt(TEvaluationPool& pool, const std::vector<double>& values,
                                                    const std::function<bool()>& keepGoing);

// Solves the symmetric positive definite system A x = b in place (Cholesky);
// false when A is not positive definite.
bool SolveSymmetric(std::vector<std::vector<double>> A, std::vector<double>& b);

// The inverse of a symmetric positive definite matrix; nothing when singular.
std::optional<std::vector<std::vector<double>>> InverseSymmetric(const std::vector<std::vector<double>>& A);

// The two-sided 95 % quantile of Student's t distribution with `dof` degrees of freedom.
double StudentT975(int dof);

// Statistics of an estimate under relative errors: measured = simulated x (1 + e)
// with e independent, normal, of one standard deviation for all values (as the
// fitness weighs every value by its size). Least-squares linearisation:
// covariance = s^2 (J^T J)^-1 with s^2 = sum of squared residuals / (m - n).
struct TEstimateStatistics {
  std::vector<double> StandardErrors, Lower, Upper;  // per unknown
  std::vector<std::vector<double>> Correlations;
};
// Nothing when there are no more comparisons than unknowns or J^T J is singular
// (an unknown the data do not determine).
std::optional<TEstimateStatistics> StatisticsOf(const TResidualJacobian& jacobian, const std::vector<double>& values);

// Two unknowns whose effects on the residuals are proportional (columns of J
// at an angle whose cosine is within 1E-6 of +-1; the most nearly so when
// several): the data determine only a combination of them, and standard errors
// computed from J^T J would be rounding. Nothing when every pair is apart.
std::optional<std::pair<size_t, size_t>> InseparablePair(const TResidualJacobian& jacobian);

}  // namespace zymo
