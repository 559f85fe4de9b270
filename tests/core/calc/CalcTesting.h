#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calc/TimeCourseRun.h"
#include "DeriveTesting.h"

namespace zymo::testing {

inline TimeCourseRequest Request(double end, int points, const std::string& method = "Gear", double maxStep = 0.1,
                                 double convergence = 0.1) {
  TimeCourseRequest r;
  r.Conditions = {end, points};
  r.Settings.Method = method;
  r.Settings.MaxStepSize = maxStep;
  r.Settings.Convergence = convergence;
  r.Seed = 1;
  return r;
}

inline int Index(const TDerivedModel& m, const std::string& name) {
  for (size_t i = 0; i < m.VariableNames.size(); ++i)
    if (m.VariableNames[i] == name) return static_cast<int>(i);
  ADD_FAILURE() << "no variable " << name;
  return 0;
}

// The value of a variable at time point p.
inline double At(const TimeCourseResult& r, const std::string& name, int p) {
  return r.Table.ResultValue(0, Index(r.Model, name), p);
}
inline double TimeAt(const TimeCourseResult& r, int p) { return r.Table.ResultValue(0, 0, p); }

// Largest deviation from an analytic solution over all stored time points,
// weighted like an error test: |y - exact| / (atol + rtol |exact|).
inline double WeightedError(const TimeCourseResult& r, const std::string& name,
                            const std::function<double(double)>& exact, double rtol, double atol) {
  double worst = 0;
  for (int p = 0; p < r.Table.TimePoints(); ++p) {
    const double t = TimeAt(r, p);
    if (t == kMissingValue) break;
    const double e = exact(t);
    worst = std::max(worst, std::fabs(At(r, name, p) - e) / (atol + rtol * std::fabs(e)));
  }
  return worst;
}

}  // namespace zymo::testing
