#include "analysis/ProfileLikelihood.h"

#include <algorithm>
#include <cmath>

#include "analysis/ParallelRuns.h"
#include "base/NumberFormat.h"

namespace zymo {

// The 95 % quantile of the chi-square distribution with one degree of freedom.
constexpr double kChiSquare95 = 3.841458820694124;

std::string ProfileVerdict(const TProfile& p) {
  if (!p.Computed()) return "no profile (every refit failed)";
  if (p.Identifiable()) return "identifiable";
  if ((!p.BoundedBelow && p.ShortBelow) || (!p.BoundedAbove && p.ShortAbove)) {
    const bool below = !p.BoundedBelow && p.ShortBelow, above = !p.BoundedAbove && p.ShortAbove;
    const std::string side = below && above ? "on both sides" : below ? "below the estimate" : "above the estimate";
    return "undecided " + side + ": the profile rises but the span does not reach the threshold (widen it)";
  }
  if (!p.BoundedBelow && !p.BoundedAbove) return "not identifiable (the profile stays under the threshold)";
  return p.BoundedBelow ? "not identifiable above the estimate" : "not identifiable below the estimate";
}

std::string NoiseText(const TProfile& p) {
  const std::string s = "s = " + FormatGeneral(p.Noise * 100, 3) + " %";
  switch (p.Source) {
    case NoiseSource::Given: return s + " (given)";
    case NoiseSource::Residuals: return s + " (from the fit's residuals)";
    case NoiseSource::Floor: return s + " (the floor: the fit's residuals are smaller, as of data without noise)";
  }
  return s;
}

double SumOfSquaredResiduals(const TResultTable& table, const std::vector<TExperimentalDataset>& datasets, int* count) {
  double sum = 0;
  int compared = 0;
  for (size_t i = 0; i < datasets.size(); ++i)
    ForEachComparison(table, static_cast<int>(i), datasets[i], [&](double y, double measured) {
      const double r = (y - measured) / measured;
      sum += r * r;
      ++compared;
    });
  if (count) *count = compared;
  return std::isfinite(sum) ? sum : kPenalty;
}

namespace {

// Only whether to go on reaches the caller's progress from the refits' threads.
class ContinueOnly final : public IEstimationProgress {
 public:
  explicit ContinueOnly(IEstimationProgress* outer) : outer_(outer) {}
  bool Continue() override { return !outer_ || outer_->Continue(); }

 private:
  IEstimationProgress* outer_;
};

// The others fitted again with unknown `fixed` held at `value`.
double RefitWith(const TDerivedModel& model, const TOptConditions& fitted, const EstimationRequest& request, size_t fixed,
                 double value) {
  TDerivedModel held = model;
  held.Parameters[static_cast<size_t>(fitted.Unknowns[fixed].Index)] = value;
  TOptConditions c = fitted;
  c.Method = EstimationMethod::LevenbergMarquardt;
  c.Starts = 1;
  c.Unknowns.erase(c.Unknowns.begin() + static_cast<std::ptrdiff_t>(fixed));
  for (size_t i = 0, k = 0; i < fitted.Unknowns.size(); ++i)
    if (i != fixed) c.Unknowns[k++].InitialGuess = fitted.EstimatedValues[i];
  EstimationRequest quiet = request;
  quiet.Statistics = false;
  quiet.Threads = 1;  // the points of the profiles run side by side instead
  ContinueOnly progress(request.Progress);
  quiet.Progress = &progress;
  if (c.Unknowns.empty()) {
    // Nothing left to fit: the model with the value alone.
    c.Unknowns = {fitted.Unknowns[fixed]};
    c.Unknowns[0].InitialGuess = c.Unknowns[0].Minimum = c.Unknowns[0].Maximum = value;
  }
  const EstimationResult result = RunEstimation(held, c, quiet);
  if (c.Status == EstimationStatus::Aborted) throw EstimationAborted();
  if (c.Status != EstimationStatus::Completed && c.Status != EstimationStatus::AllowanceNotReached) return kPenalty;
  return SumOfSquaredResiduals(result.Table, c.Datasets);
}

}  // namespace

std::vector<TProfile> ProfileLikelihood(const TDerivedModel& model, const TOptConditions& fitted,
                                        const EstimationRequest& request, int points, double span, double noise) {
  // The fit itself: its sum of squares and the error variance it implies.
  TOptConditions best = fitted;
  best.Method = EstimationMethod::LevenbergMarquardt;
  best.Starts = 1;
  for (size_t i = 0; i < best.Unknowns.size(); ++i) {
    TUnknownKineticVariable& u = best.Unknowns[i];
    const double estimate = fitted.EstimatedValues[i];
    u.InitialGuess = estimate;
    // Without a search space (the modified Powell method has none) the
    // refits may go far beyond the profile's own range.
    if (!(u.Maximum > u.Minimum) || estimate < u.Minimum || estimate > u.Maximum) {
      const double reach = span * span * 100;
      const bool positive = estimate > 0 && !u.AllowMinusQuantity;
      u.Minimum = positive ? estimate / reach : -std::fabs(estimate) * reach - reach;
      u.Maximum = positive ? estimate * reach : std::fabs(estimate) * reach + reach;
    }
  }
  EstimationRequest quiet = request;
  quiet.Statistics = false;
  const EstimationResult atEstimate = RunEstimation(model, best, quiet);
  int m = 0;
  const double optimum = SumOfSquaredResiduals(atEstimate.Table, best.Datasets, &m);
  const int n = static_cast<int>(best.Unknowns.size());
  const double fitVariance = m > n ? optimum / (m - n) : optimum;
  NoiseSource source = NoiseSource::Given;
  if (!(noise > 0)) {
    source = fitVariance >= kNoiseFloor * kNoiseFloor ? NoiseSource::Residuals : NoiseSource::Floor;
    noise = std::sqrt(std::max(fitVariance, kNoiseFloor * kNoiseFloor));
  }
  const double variance = noise * noise;
  std::vector<TProfile> profiles;
  points = std::max(3, points | 1);
  // Every point of every profile: its refit runs on one of the threads.
  struct PointAt {
    size_t Profile, Point;
  };
  std::vector<PointAt> refits;
  for (size_t j = 0; j < best.Unknowns.size(); ++j) {
    const TUnknownKineticVariable& u = best.Unknowns[j];
    TProfile profile;
    profile.Name = u.Name;
    profile.Estimate = best.EstimatedValues[j];
    profile.Threshold = optimum + kChiSquare95 * variance;
    profile.Noise = noise;
    profile.Source = source;
    const int half = points / 2;
    for (int p = -half; p <= half; ++p) {
      const double factor = std::pow(span, static_cast<double>(p) / half);
      const double value = profile.Estimate > 0 ? profile.Estimate * factor : profile.Estimate + (factor - 1);
      if (value < u.Minimum || value > u.Maximum) continue;
      if (p != 0) refits.push_back({j, profile.Points.size()});
      profile.Points.push_back({value, optimum});
    }
    profiles.push_back(std::move(profile));
  }
  // The refits share nothing but the conditions they copy; an abort ends them all.
  RunInParallel(static_cast<int>(refits.size()), ThreadsFor(request.Threads), [&](int, int item) {
    const PointAt at = refits[static_cast<size_t>(item)];
    TProfilePoint& point = profiles[at.Profile].Points[at.Point];
    point.SumOfSquares = RefitWith(model, best, request, at.Profile, point.Value);
    return true;
  });
  for (TProfile& profile : profiles) {
    for (const TProfilePoint& point : profile.Points)
      if (point.SumOfSquares > profile.Threshold) (point.Value < profile.Estimate ? profile.BoundedBelow : profile.BoundedAbove) = true;
    // A side under the threshold: does its farthest point rise by at least
    // 1 % of the way? Then a quadratic would cross within 10 times the span's
    // reach, and a wider span can tell; a flatter profile is taken as flat.
    const double needed = profile.Threshold - optimum;
    const auto rises = [&](const TProfilePoint& far) {
      return far.Value != profile.Estimate && far.SumOfSquares < kPenalty && far.SumOfSquares - optimum >= 0.01 * needed;
    };
    if (!profile.Points.empty()) {
      profile.ShortBelow = !profile.BoundedBelow && rises(profile.Points.front());
      profile.ShortAbove = !profile.BoundedAbove && rises(profile.Points.back());
    }
  }
  return profiles;
}

}  // namespace zymo
