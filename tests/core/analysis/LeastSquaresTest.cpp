// Levenberg-Marquardt and the statistics of an estimate.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/EstimationRun.h"
#include "analysis/ProfileLikelihood.h"
#include "analysis/ResidualJacobian.h"
#include "SchemeBuilder.h"
#include "model/Connections.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

TStepSettings Tight() {
  TStepSettings s;
  s.Method = kCvodeMethod;
  s.Convergence = 1e-8;
  return s;
}

// A -k-> B with k "unknown", A measured at 1..10 (relative noise `noise`
// times the given standard normal draws).
struct Decay {
  TOptConditions c;
  TDerivedModel model;
  Decay() {
    SchemeBuilder b;
    const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
    const auto k = b.MassAction("k", "unknown");
    b.MA(k).Substrates = {a};
    b.MA(k).Products = {bb};
    model = DeriveForEstimation(b.scheme, c, Tight());
    for (auto& u : c.Unknowns) u.Minimum = 0.01, u.Maximum = 10, u.InitialGuess = 1;
    c.Method = EstimationMethod::LevenbergMarquardt;
    c.Allowance = 50;
    c.PlotPoints = 20;
  }
  void Measure(double k, double noise, TRandom& random) {
    MeasureShape([&](double t) { return std::exp(-k * t) * (1 + random.Normal(0, noise)); }, 11, 0.2);
  }
  // A measured at rows - 1 times `step` apart, from a curve of any shape.
  template <typename Curve>
  void MeasureShape(const Curve& a, int rows, double step) {
    TExperimentalDataset d;
    d.Name = "Sheet1";
    d.Rows = rows;
    d.Values.assign(3, std::vector<double>(static_cast<size_t>(rows), kMissingValue));
    d.Values[0][0] = 0, d.Values[1][0] = 1, d.Values[2][0] = 0;
    for (int r = 1; r < rows; ++r) {
      d.Values[0][static_cast<size_t>(r)] = step * r;
      d.Values[1][static_cast<size_t>(r)] = a(step * r);
    }
    d.EndTime = step * (rows - 1);
    c.Datasets = {d};
  }
  EstimationResult Run(int threads = 1) {
    EstimationRequest request;
    request.Settings = Tight();
    request.Seed = 3;
    request.Threads = threads;
    return RunEstimation(model, c, request);
  }
};

TEST(LevenbergMarquardt, RecoversExactParametersFromEveryStart) {
  Decay d;
  TRandom random(1);
  d.Measure(0.7, 0, random);
  for (const double guess : {0.02, 1.0, 9.0}) {
    d.c.Unknowns[0].InitialGuess = guess;
    d.Run();
    ASSERT_EQ(d.c.Status, EstimationStatus::Completed) << guess;
    EXPECT_NEAR(d.c.EstimatedValues[0], 0.7, 1e-6) << guess;
    EXPECT_LT(d.c.AverageRelativeError, 1e-4) << guess;
  }
  // Several starts spread over the bounds, searched side by side, find the
  // same estimate, to the bit on any number of threads.
  d.c.Starts = 5;
  const long long runs = d.Run().ModelRuns;
  EXPECT_NEAR(d.c.EstimatedValues[0], 0.7, 1e-6);
  const double estimate = d.c.EstimatedValues[0];
  EXPECT_EQ(d.Run(3).ModelRuns, runs);
  EXPECT_EQ(d.c.EstimatedValues[0], estimate);
}

// A -k1-> B -k2-> C, A and B measured, made with k2 = 0.05 while k2's search
// space starts at 0.5: the search holds k2 at that bound and fits k1 as well
// as a search of k1 alone with k2 known to be 0.5.
TEST(LevenbergMarquardt, AnUnknownPushedAgainstItsBoundStaysThereWhileTheOthersFit) {
  auto chain = [](const std::string& k2) {
    SchemeBuilder b;
    const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0"),
               cc = b.Reactant("C", "Reactant", 0, "0.0");
    const auto first = b.MassAction("k1", "unknown"), second = b.MassAction("k2", k2);
    b.MA(first).Substrates = {a};
    b.MA(first).Products = {bb};
    b.MA(second).Substrates = {bb};
    b.MA(second).Products = {cc};
    return b.scheme;
  };
  TExperimentalDataset d;
  d.Name = "Sheet1";
  d.Rows = 11;
  d.Values.assign(4, std::vector<double>(11, kMissingValue));
  d.Values[0][0] = 0, d.Values[1][0] = 1, d.Values[2][0] = 0, d.Values[3][0] = 0;
  for (int r = 1; r < 11; ++r) {
    const double t = 0.5 * r, k1 = 0.7, k2 = 0.05;
    d.Values[0][static_cast<size_t>(r)] = t;
    d.Values[1][static_cast<size_t>(r)] = std::exp(-k1 * t);
    d.Values[2][static_cast<size_t>(r)] = k1 / (k2 - k1) * (std::exp(-k1 * t) - std::exp(-k2 * t));
  }
  d.EndTime = 5;
  EstimationRequest request;
  request.Settings = Tight();
  request.Threads = 1;
  auto fit = [&](TReactionScheme scheme, double k2Minimum) {
    TOptConditions c;
    const TDerivedModel model = DeriveForEstimation(scheme, c, Tight());
    for (auto& u : c.Unknowns) u.Minimum = 0.01, u.Maximum = 100, u.InitialGuess = 1;
    if (c.Unknowns.size() == 2) c.Unknowns[1].Minimum = k2Minimum;
    c.Method = EstimationMethod::LevenbergMarquardt;
    c.Allowance = 50;
    c.PlotPoints = 50;
    c.Datasets = {d};
    const EstimationResult result = RunEstimation(model, c, request);
    return std::make_pair(c.EstimatedValues, SumOfSquaredResiduals(result.Table, c.Datasets));
  };
  const auto [both, bothCost] = fit(chain("unknown"), 0.5);
  const auto [alone, aloneCost] = fit(chain("0.5"), 0.5);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1], 0.5);
  EXPECT_NEAR(both[0], alone[0], 1e-4 * alone[0]);
  EXPECT_LE(bothCost, aloneCost * (1 + 1e-4));
}

// On data with 2 % relative noise the 95 % intervals hold the truth in about
// 95 % of the datasets (the binomial spread of 200 keeps it within 90 to 99 %).
TEST(EstimateStatistics, ConfidenceIntervalsHoldTheTruthAtTheirLevel) {
  Decay d;
  TRandom random(2024);
  int covered = 0, computed = 0;
  for (int set = 0; set < 200; ++set) {
    d.Measure(0.7, 0.02, random);
    d.Run();
    ASSERT_EQ(d.c.StandardErrors.size(), 1u);
    ++computed;
    if (d.c.ConfidenceLower[0] <= 0.7 && 0.7 <= d.c.ConfidenceUpper[0]) ++covered;
    EXPECT_NEAR(d.c.ConfidenceUpper[0] - d.c.EstimatedValues[0], d.c.EstimatedValues[0] - d.c.ConfidenceLower[0], 1e-12);
  }
  EXPECT_EQ(computed, 200);
  RecordProperty("covered", covered);
  EXPECT_GE(covered, 180);
  EXPECT_LE(covered, 198);
}

// Two parallel steps A -> B whose sum alone the data fix: the estimate says
// so and names them, and gives no standard errors (J^T J is singular).
TEST(EstimateStatistics, ParallelStepsAreNotDeterminedSeparately) {
  Decay d;
  SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
  for (const char* name : {"k1", "k2"}) {
    const auto k = b.MassAction(name, "unknown");
    b.MA(k).Substrates = {a};
    b.MA(k).Products = {bb};
  }
  TOptConditions c = d.c;
  const TDerivedModel model = DeriveForEstimation(b.scheme, c, Tight());
  for (auto& u : c.Unknowns) u.Minimum = 0.01, u.Maximum = 10, u.InitialGuess = 0.2;
  TRandom random(1);
  d.Measure(0.7, 0, random);
  c.Datasets = d.c.Datasets;
  c.Method = EstimationMethod::LevenbergMarquardt;
  EstimationRequest request;
  request.Settings = Tight();
  request.Seed = 3;
  RunEstimation(model, c, request);
  ASSERT_EQ(c.EstimatedValues.size(), 2u);
  EXPECT_NEAR(c.EstimatedValues[0] + c.EstimatedValues[1], 0.7, 1e-4);
  EXPECT_EQ(c.Inseparable, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_TRUE(c.StandardErrors.empty());
  EXPECT_NE(EstimationAdvice(c).find("The data do not determine k1 and k2 separately"), std::string::npos)
      << EstimationAdvice(c);
}

// A genetic search that stops where the allowance is met reports no
// intervals (its estimate is no optimum) and says it stopped early; one that
// runs all its generations gives them.
TEST(EstimateStatistics, AGeneticSearchThatStoppedEarlyGivesNoIntervals) {
  Decay d;
  TRandom random(5);
  d.Measure(0.7, 0.02, random);
  d.c.Method = EstimationMethod::GeneticAlgorithm;
  d.c.PopulationSize = 20, d.c.Offsprings = 10, d.c.MaximumGeneration = 30;
  d.c.Allowance = 20;
  const EstimationResult first = d.Run();
  ASSERT_EQ(d.c.Status, EstimationStatus::Completed) << first.FaultText;
  ASSERT_LT(d.c.LastGeneration, 30);
  EXPECT_TRUE(d.c.StandardErrors.empty());
  EXPECT_NE(EstimationAdvice(d.c).find("Stopped early: the allowance was reached"), std::string::npos);
  d.c.Allowance = 1e-9;  // never met: all 30 generations
  d.Run();
  EXPECT_EQ(d.c.LastGeneration, 30);
  EXPECT_EQ(d.c.StandardErrors.size(), 1u);
  EXPECT_EQ(EstimationAdvice(d.c).find("Stopped early"), std::string::npos);
}

// A correct model fitted to data with 3 % noise misses by more than 1 % on
// average, but its misses change sign as noise does: no misfit is claimed. A
// single exponential fitted to a curve of another shape misses in long
// stretches of one sign, and that is said, naming the variable.
TEST(EstimateStatistics, TheFitIsJudgedByTheSignsOfItsMissesNotByTheirSize) {
  Decay noisy;
  TRandom random(11);
  noisy.Measure(0.7, 0.03, random);
  noisy.Run();
  ASSERT_EQ(noisy.c.Status, EstimationStatus::Completed);
  ASSERT_GT(noisy.c.AverageRelativeError, 1);
  EXPECT_TRUE(noisy.c.ResidualsExamined);
  EXPECT_TRUE(noisy.c.SystematicResiduals.empty()) << noisy.c.SystematicResiduals[0];
  const std::string calm = EstimationAdvice(noisy.c);
  EXPECT_EQ(calm.find("does not follow"), std::string::npos) << calm;
  EXPECT_NE(calm.find("look like the data's noise"), std::string::npos) << calm;

  Decay misfit;
  misfit.MeasureShape([](double t) { return 1 / (1 + t * t); }, 21, 0.2);
  misfit.Run();
  ASSERT_EQ(misfit.c.SystematicResiduals.size(), 1u);
  EXPECT_EQ(misfit.c.SystematicResiduals[0].rfind("A in Sheet1: ", 0), 0u) << misfit.c.SystematicResiduals[0];
  EXPECT_NE(EstimationAdvice(misfit.c).find("does not follow the shape of the data"), std::string::npos);
}

// A positive unknown whose linearised interval reaches below 0 is flagged.
TEST(EstimateStatistics, AnIntervalBelowZeroOfAPositiveUnknownIsFlagged) {
  Decay d;
  d.c.Status = EstimationStatus::Completed;
  d.c.EstimatedValues = {0.5};
  d.c.StandardErrors = {2};
  d.c.ConfidenceLower = {-3.5}, d.c.ConfidenceUpper = {4.5};
  EXPECT_NE(EstimationAdvice(d.c).find("The 95 % interval of k reaches below 0 ([-3.5, 4.5])"), std::string::npos)
      << EstimationAdvice(d.c);
  d.c.ConfidenceLower = {0.1};
  EXPECT_EQ(EstimationAdvice(d.c).find("reaches below 0"), std::string::npos);
}

TEST(EstimateStatistics, StudentQuantilesAndCorrelatedColumns) {
  // Tabled two-sided 95 % quantiles.
  const std::pair<int, double> table[] = {{1, 12.706}, {3, 3.182}, {4, 2.776}, {5, 2.571}, {10, 2.228}, {30, 2.042}, {1000, 1.962}};
  for (const auto& [dof, t] : table) EXPECT_NEAR(StudentT975(dof), t, 2e-3) << dof;
  // Two columns in proportion: J^T J is singular, so nothing is claimed.
  TResidualJacobian j;
  j.Residuals = {0.01, -0.02, 0.01};
  j.Columns = {{1, 2, 3}, {2, 4, 6}};
  EXPECT_FALSE(StatisticsOf(j, {1, 1}).has_value());
  EXPECT_EQ(InseparablePair(j), (std::pair<size_t, size_t>{0, 1}));
  j.Columns = {{1, 0, 1}, {-2, 1e-9, -2}, {0, 1, 0}};  // opposite, within rounding
  EXPECT_EQ(InseparablePair(j), (std::pair<size_t, size_t>{0, 1}));
  // Independent columns: correlations from (J^T J)^-1, unit diagonal.
  j.Columns = {{1, 0, 1}, {0, 1, 1}};
  EXPECT_FALSE(InseparablePair(j).has_value());
  const auto stats = StatisticsOf(j, {1, 2});
  ASSERT_TRUE(stats.has_value());
  EXPECT_NEAR(stats->Correlations[0][1], -0.5, 1e-12);
  EXPECT_EQ(stats->Correlations[0][0], 1);
  // s^2 = 6e-4 / (3 - 2); (J^T J)^-1 = [[2, -1], [-1, 2]] / 3.
  EXPECT_NEAR(stats->StandardErrors[0], std::sqrt(6e-4 * 2 / 3), 1e-15);
  // Fewer comparisons than unknowns: nothing.
  j.Residuals = {0.01};
  j.Columns = {{1}, {2}};
  EXPECT_FALSE(StatisticsOf(j, {1, 1}).has_value());
}

// A -> B at a rate a * b * [A] with a and b "unknown": the data fix only the
// product, so each profile stays flat; with one constant the profile rises on
// both sides.
TEST(ProfileLikelihood, FlagsWhatTheDataCannotDetermine) {
  Decay single;
  TRandom random(5);
  single.Measure(0.7, 0.01, random);
  single.Run();
  EstimationRequest request;
  request.Settings = Tight();
  request.Seed = 3;
  request.Threads = 1;
  const std::vector<TProfile> determined = ProfileLikelihood(single.model, single.c, request, 7, 2);
  ASSERT_EQ(determined.size(), 1u);
  EXPECT_TRUE(determined[0].Identifiable());
  EXPECT_EQ(determined[0].Points.size(), 7u);
  EXPECT_NEAR(determined[0].Points[3].Value, single.c.EstimatedValues[0], 1e-8);  // the fit polished once more

  SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
  const auto step = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "a * b * SA",
                               {{"a", "unknown", false}, {"b", "unknown", false}});
  ASSERT_TRUE(ToggleConnection(b.scheme, {a, step, PortKind::Substrate, 0}));
  ASSERT_TRUE(ToggleConnection(b.scheme, {bb, step, PortKind::Product, 0}));
  TOptConditions c;
  const TDerivedModel model = DeriveForEstimation(b.scheme, c, Tight());
  ASSERT_EQ(c.Unknowns.size(), 2u);
  for (auto& u : c.Unknowns) u.Minimum = 0.01, u.Maximum = 100, u.InitialGuess = 1;
  c.Method = EstimationMethod::LevenbergMarquardt;
  c.Allowance = 50;
  c.PlotPoints = 20;
  c.Datasets = single.c.Datasets;
  RunEstimation(model, c, request);
  EXPECT_NEAR(c.EstimatedValues[0] * c.EstimatedValues[1], single.c.EstimatedValues[0], 1e-3);
  for (const TProfile& profile : ProfileLikelihood(model, c, request, 5, 3)) {
    EXPECT_FALSE(profile.BoundedBelow) << profile.Name;
    EXPECT_FALSE(profile.BoundedAbove) << profile.Name;
  }

  // Data without noise: the fit's residuals are at rounding level, so the
  // threshold takes the noise floor; the product's factors stay flat under
  // it, the single constant still rises above it.
  Decay exact;
  exact.Measure(0.7, 0, random);
  exact.Run();
  const std::vector<TProfile> sharp = ProfileLikelihood(exact.model, exact.c, request, 7, 2);
  EXPECT_TRUE(sharp[0].Identifiable()) << ProfileVerdict(sharp[0]);
  EXPECT_EQ(sharp[0].Source, NoiseSource::Floor);
  EXPECT_EQ(sharp[0].Noise, kNoiseFloor);
  c.Datasets = exact.c.Datasets;
  RunEstimation(model, c, request);
  for (const TProfile& profile : ProfileLikelihood(model, c, request, 5, 3)) {
    EXPECT_FALSE(profile.BoundedBelow || profile.BoundedAbove) << profile.Name << ": " << ProfileVerdict(profile);
    EXPECT_NE(ProfileVerdict(profile).find("not identifiable"), std::string::npos);
  }

  // A span too short to reach the threshold leaves the constant undecided,
  // not "not identifiable"; a given noise level sets the threshold.
  const std::vector<TProfile> narrow = ProfileLikelihood(exact.model, exact.c, request, 5, 1.0001);
  EXPECT_FALSE(narrow[0].BoundedBelow || narrow[0].BoundedAbove);
  EXPECT_EQ(ProfileVerdict(narrow[0]).rfind("undecided on both sides", 0), 0u) << ProfileVerdict(narrow[0]);
  const std::vector<TProfile> given = ProfileLikelihood(exact.model, exact.c, request, 5, 2, 0.05);
  EXPECT_EQ(given[0].Source, NoiseSource::Given);
  EXPECT_NEAR(given[0].Threshold - given[0].Points[2].SumOfSquares, 3.841458820694124 * 0.05 * 0.05, 1e-9);
}

}  // namespace
}  // namespace zymo
