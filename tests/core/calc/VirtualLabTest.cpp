// The virtual lab driven by a fake clock: break points, a perturbation in the
// log line of its output step, abort, and the result table rebuilt from the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "base/FileIo.h"
#include "calc/VirtualLab.h"
#include "derive/DeriveEquations.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;

class FakeLab : public ILabControl {
 public:
  void WaitForPace() override { ++paces; }
  void Output(double time, const std::vector<double>&, bool unpaced) override {
    times.push_back(time);
    unpacedSteps += unpaced ? 1 : 0;
  }
  bool PauseRequested() override { return false; }
  bool Paused(double time, std::vector<double>& state) override {
    pauses.push_back(time);
    if (pauses.size() == 1) state[static_cast<size_t>(a)] = 2.0;  // typed while paused
    return true;
  }
  bool AbortRequested() override { return times.back() >= 14; }
  TVLConditions BreakPoints() override { return {{5, 5, 12, 0, 0}}; }

  int a = 1, paces = 0, unpacedSteps = 0;
  std::vector<double> times, pauses;
};

TEST(VirtualLab, BreakPointsPerturbationAbortAndTheLog) {
  testing::SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
  const auto k = b.MassAction("k", "0.1");
  b.MA(k).Substrates = {a};
  b.MA(k).Products = {bb};
  TDerivedModel m;
  DeriveEquations(b.scheme, DeriveOptions{}, m);
  std::vector<double> initial(static_cast<size_t>(m.StateSize()), 0.0);
  initial[1] = 1.0;  // A (name order: A, B)
  initial[static_cast<size_t>(m.N) + 1] = 10, initial[static_cast<size_t>(m.N) + 5] = 10;  // the check system
  TStepSettings settings;
  settings.Method = "CVODE";
  settings.Convergence = 1e-8;
  TRandom random(1);
  FakeLab lab;
  const std::string log = (fs::temp_directory_path() / ("zymo-vl-" + std::to_string(::getpid()) + ".csv")).string();
  const TRunOutcome outcome = RunVirtualLab(m, settings, initial, random, lab, log);
  EXPECT_EQ(outcome.Result, RunResult::Aborted);

  // Pauses once at 5 (two break points there) and next at 12; unpaced before each.
  ASSERT_EQ(lab.pauses.size(), 2u);
  EXPECT_NEAR(lab.pauses[0], 5, 0.21);
  EXPECT_GE(lab.pauses[0], 5 - 1e-9);
  EXPECT_NEAR(lab.pauses[1], 12, 0.21);
  // Unpaced while a break point lies ahead; paced (one wait per step) after the last.
  const auto afterLast = std::count_if(lab.times.begin(), lab.times.end(), [&](double t) { return t > lab.pauses[1]; });
  EXPECT_EQ(lab.paces, afterLast);
  EXPECT_GT(lab.unpacedSteps, 50);
  EXPECT_NEAR(lab.times.front(), 0.2, 1e-9);

  // One log line per output step; the pause's line holds the typed value.
  std::istringstream in(ReadFileBytes(log));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), lab.times.size());
  const size_t paused = static_cast<size_t>(std::find(lab.times.begin(), lab.times.end(), lab.pauses[0]) - lab.times.begin());
  EXPECT_NE(lines[paused].find(",2,"), std::string::npos) << lines[paused];
  EXPECT_EQ(lines[paused].back(), '\r');

  // "Ok": time point 0 the initial state, then the logged lines.
  double end = 0;
  const TResultTable table = LabResults(log, initial, end);
  EXPECT_EQ(table.TimePoints(), static_cast<int>(lines.size()) + 1);
  EXPECT_EQ(table.ResultValue(0, 1, 0), 1.0);
  EXPECT_EQ(table.ResultValue(0, 1, static_cast<int>(paused) + 1), 2.0);
  EXPECT_NEAR(end, lab.times.back(), 1e-12);
  // After the perturbation A decays from 2: A(12) = 2 exp(-0.1 (12 - t5)).
  const size_t at12 = static_cast<size_t>(std::find(lab.times.begin(), lab.times.end(), lab.pauses[1]) - lab.times.begin());
  EXPECT_NEAR(table.ResultValue(0, 1, static_cast<int>(at12) + 1), 2 * std::exp(-0.1 * (lab.pauses[1] - lab.pauses[0])), 1e-5);
  fs::remove(log);
}

TEST(VirtualLab, NextBreakPoint) {
  const TVLConditions c{{12, 0, 5, 5, 0}};
  EXPECT_EQ(NextBreakPoint(c, 0), 5);
  EXPECT_EQ(NextBreakPoint(c, 5), 12);
  EXPECT_EQ(NextBreakPoint(c, 12), kMissingValue);
  EXPECT_EQ(LabLine({0.2, 1, 1e-7}), "0.2,1,1E-7");
}

}  // namespace
}  // namespace zymo
