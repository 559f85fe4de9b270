// The run's past as delayed values read it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calc/RunHistory.h"

namespace zymo {
namespace {

double Cubic(double t) { return 1 - 2 * t + 0.5 * t * t - 0.25 * t * t * t; }

// Samples of a cubic at uneven steps give it back between them; a change at
// one time (two samples) is read as its later value and is not smoothed
// over; before the start the start's value, or what BeforeStart says; after
// the last sample the value runs linearly to the value now.
TEST(RunHistory, InterpolatesWithinSmoothStretchesAndKeepsTheStart) {
  TRunHistory h;
  std::vector<double> times;
  for (double t = 0; t <= 2.0001; t += 0.15 + 0.05 * std::sin(10 * t)) times.push_back(t);
  for (double t : times) h.Record({t, Cubic(t)});
  EXPECT_NEAR(h.ValueAt(1, 1.03, 5, 0), Cubic(1.03), 1e-12);
  EXPECT_NEAR(h.ValueAt(1, 0.31, 5, 0), Cubic(0.31), 1e-12);
  EXPECT_EQ(h.ValueAt(1, -1, 5, 0), 1.0);
  const double last = times.back();
  h.Record({last, 10.0});  // a change at the last time
  EXPECT_EQ(h.ValueAt(1, last, 5, 0), 10.0);
  EXPECT_NEAR(h.ValueAt(1, last + 0.5, last + 1, 20.0), 15.0, 1e-12);
  h.BeforeStart = [](uint32_t, double time, const std::vector<double>&) { return std::optional<double>(time); };
  EXPECT_EQ(h.ValueAt(1, -3, 5, 0), -3.0);
}

// A long run forgets what no delay can reach, and still knows its start.
TEST(RunHistory, ForgetsWhatNoDelayReaches) {
  TRunHistory h;
  for (int i = 0; i <= 10000; ++i) h.Record({i * 0.01, i * 0.01});
  h.Forget(100, 1);
  EXPECT_LT(h.Samples(), 200u);
  EXPECT_NEAR(h.ValueAt(1, 99.5, 100, 100), 99.5, 1e-12);
  EXPECT_EQ(h.ValueAt(1, -1, 100, 100), 0.0);
}

}  // namespace
}  // namespace zymo
