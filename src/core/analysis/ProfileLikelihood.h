#pragma once
// Profile likelihood of an estimate: each unknown fixed at points across a
// range around its estimate while the others are fitted again
// (Levenberg-Marquardt), the sum of squared relative residuals at each point,
// and whether it rises above the 95 % threshold on each side. An unknown whose
// profile stays under the threshold on a side is not identifiable from these
// data on that side.
#include <string>
#include <vector>

#include "analysis/EstimationRun.h"

namespace zymo {

struct TProfilePoint {
  double Value = 0;
  double SumOfSquares = 0;  // kPenalty where the fit failed
};

// Where the relative error s of the measurements comes from.
enum class NoiseSource {
  Given,     // the caller's noise level
  Residuals, // the fit's residuals: s^2 = sum of squares / (m - n)
  Floor      // the fit's residuals lie below kNoiseFloor (noise-free data): the floor
};

// The least relative error assumed of measurements (0.1 %): below it a
// threshold would measure only rounding and the integrator's accuracy.
inline constexpr double kNoiseFloor = 1e-3;

struct TProfile {
  std::string Name;
  double Estimate = 0;
  std::vector<TProfilePoint> Points;  // rising values, the estimate among them
  double Threshold = 0;               // the sum of squares at the estimate plus 3.84 s^2
  double Noise = 0;                   // s, the relative error of the measurements used
  NoiseSource Source = NoiseSource::Residuals;
  // The profile rises above the threshold below / above the estimate (a
  // failed refit counts as above: nothing near it fits).
  bool BoundedBelow = false, BoundedAbove = false;
  // A side under the threshold whose profile still rises by at least 1 % of
  // the way to it: the span was too short to tell (widen it), not a flat profile.
  bool ShortBelow = false, ShortAbove = false;
  bool Identifiable() const { return BoundedBelow && BoundedAbove; }
  // Points beside the estimate's whose refit succeeded.
  bool Computed() const {
    int fitted = 0;
    for (const TProfilePoint& p : Points) fitted += p.SumOfSquares < kPenalty && p.Value != Estimate ? 1 : 0;
    return fitted > 0;
  }
};

// "identifiable", "not identifiable below the estimate", "undecided above
// the estimate: the span does not reach the threshold" ...
std::string ProfileVerdict(const TProfile& profile);
// "s = 2 % (from the fit's residuals)", "s = 0.1 % (the floor: ...)", "s = 1 % (given)".
std::string NoiseText(const TProfile& profile);

// The sum of squared relative residuals of a simulated table against the
// datasets (and, when asked, how many values were compared).
double SumOfSquaredResiduals(const TResultTable& table, const std::vector<TExperimentalDataset>& datasets,
                             int* count = nullptr);

// `fitted`: conditions with an estimate (EstimatedValues) and bounds. `points`
// per unknown (odd: the estimate in the middle) spread by logarithm over
// estimate / span ... estimate x span, within the bounds. `noise`: the
// relative error of the measurements (0: from the fit's residuals, at least
// kNoiseFloor).
std::vector<TProfile> ProfileLikelihood(const TDerivedModel& model, const TOptConditions& fitted,
                                        const EstimationRequest& request, int points, double span, double noise = 0);

}  // namespace zymo
