// Switches, events, perturbation points, algebraic equations and compartments,
// each on a scheme small enough to check by hand.
#include <gtest/gtest.h>

#include <set>
#include <memory>

#include "CalcTesting.h"

namespace zymo {
namespace {

using namespace testing;

TEST(Discontinuities, PerturbationPointsAreAppliedInBatchesWithAnExtraSample) {
  SchemeBuilder b;
  const SymbolKey dose = b.Reactant("dose", "Arbitrary Signal");
  b.R(dose).LocalParameters.clear();
  b.R(dose).PerturbationPoints = {{"0", "5"}, {"2.05", "2"}};
  const SymbolKey other = b.Reactant("other", "Arbitrary Signal");
  b.R(other).LocalParameters.clear();
  b.R(other).PerturbationPoints = {{"0", "0"}, {"2.05", "7"}};
  const SymbolKey a = b.Reactant("A");
  Connect(b, a, b.MassAction("k", "0"), PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(4, 4, "Euler", 0.1));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  EXPECT_EQ(At(r, "dose", 0), 5);
  EXPECT_EQ(At(r, "dose", 2), 5);
  // Points 1, 2 on the grid; point 3 is the extra sample at the perturbation, just after 2.05.
  EXPECT_NEAR(TimeAt(r, 3), 2.1, 1e-9);
  EXPECT_EQ(At(r, "dose", 3), 2);
  EXPECT_EQ(At(r, "other", 3), 7);  // both signals in the same step
  // The grid keeps all its rows: 3 and 4 follow, and the run ends at its end time.
  ASSERT_EQ(r.Table.TimePoints(), 6);
  EXPECT_NEAR(TimeAt(r, 4), 3, 1e-9);
  EXPECT_NEAR(TimeAt(r, 5), 4, 1e-9);
}

// A signal that jumps from 0 to 30 drives a fast production: at tight
// convergence Gear's steps just after the jump fail the error test in turn at
// orders 2 and 3, each choosing a larger step than the one that failed (the
// run never returned). A failed step must shrink.
TEST(Discontinuities, GearStepsAfterAJumpShrinkUntilTheyPass) {
  SchemeBuilder b;
  const SymbolKey dose = b.Reactant("dose", "Arbitrary Signal");
  b.R(dose).LocalParameters.clear();
  b.R(dose).PerturbationPoints = {{"0", "0"}, {"1.3", "30"}};
  const SymbolKey r = b.Reactant("R", "Reactant", 0, "0");
  const SymbolKey inject = b.Equation("inject", EquationRole::ReactionStep, 0, 1, 0, "10000 * MA", {});
  Connect(b, dose, inject, PortKind::Modifier, 0);
  Connect(b, r, inject, PortKind::Product);
  Connect(b, r, b.MassAction("decay", "0.01"), PortKind::Substrate);
  const TimeCourseResult gear = RunTimeCourse(b.scheme, Request(1.5, 1000, "Gear", 0.05, 1e-6));
  ASSERT_EQ(gear.Outcome.Result, RunResult::Completed);
  // The jump is applied at the end of the step that passes 1.3; from there R
  // grows by about 3E5 per unit of time.
  const int last = gear.Table.TimePoints() - 1;
  double jump = 0;
  for (int q = 1; q <= last && jump == 0; ++q)
    if (At(gear, "dose", q) == 30) jump = TimeAt(gear, q);
  ASSERT_GT(jump, 1.3);
  EXPECT_NEAR(At(gear, "R", last), 3e5 / 0.01 * (1 - std::exp(-0.01 * (TimeAt(gear, last) - jump))), 0.01 * 3e5 * 0.2);
}

// Every perturbation row is extra: the run still reaches its end time with all
// grid rows, and algebraic targets in those rows already see the perturbed state.
TEST(Discontinuities, PerturbationRowsKeepTheGridAndTheAlgebraicTargets) {
  SchemeBuilder b;
  const SymbolKey s1 = b.Reactant("S1", "Arbitrary Signal");
  b.R(s1).LocalParameters.clear();
  b.R(s1).PerturbationPoints = {{"0", "1"}, {"1", "2"}, {"1.75", "3"}, {"2.5", "4"}};
  const SymbolKey s2 = b.Reactant("S2", "Arbitrary Signal");
  b.R(s2).LocalParameters.clear();
  b.R(s2).PerturbationPoints = {{"0", "0"}, {"1", "1"}, {"1.75", "2"}, {"2.5", "3"}};
  const SymbolKey target = b.Reactant("B", "Reactant", 0, "0");
  const SymbolKey twice = b.Equation("twice", EquationRole::AlgebraicEquation, 0, 1, 0, "2 * MA", {});
  Connect(b, s1, twice, PortKind::Modifier, 0);
  Connect(b, target, twice, PortKind::Product);
  Connect(b, b.Reactant("A"), b.MassAction("k", "1"), PortKind::Substrate);
  for (const char* method : {"Euler", "Runge-Kutta", "Gear"}) {
    SCOPED_TRACE(method);
    TReactionScheme scheme = b.scheme;
    const TimeCourseResult r = RunTimeCourse(scheme, Request(3, 24, method, 0.01, 0.001));
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
    ASSERT_EQ(r.Table.TimePoints(), 25 + 3);  // the grid and one row per batch
    EXPECT_GE(TimeAt(r, r.Table.TimePoints() - 1), 3 - 1e-9);
    int grid = 0;
    for (int q = 0; q < r.Table.TimePoints(); ++q) {
      EXPECT_DOUBLE_EQ(At(r, "B", q), 2 * At(r, "S1", q)) << "row " << q << " at " << TimeAt(r, q);
      if (std::fabs(TimeAt(r, q) - 0.125 * grid) < 0.02) ++grid;
    }
    EXPECT_EQ(grid, 25) << "a grid row is missing";
  }
}

// A signal is a substrate of coefficient 1 (a Sine Wave's second parameter is
// its offset, not a reaction order).
// light = 2 + sin(2 pi t / 4) -k = 0.5-> P: dP/dt = 0.5 light, so
// P(t) = t + (1 - cos(pi t / 2)) / pi.
void SineDrivenProduct(SchemeBuilder& b) {
  const SymbolKey light = b.Reactant("light", "Sine Wave");
  b.R(light).LocalParameters = {{"Amplitude", "1", false}, {"Offset", "2", false}, {"Cycle", "4", false}, {"Phase", "0", true}};
  const SymbolKey p = b.Reactant("P", "Reactant", 0, "0");
  const SymbolKey k = b.MassAction("k", "0.5");
  Connect(b, light, k, PortKind::Substrate);
  Connect(b, p, k, PortKind::Product);
}

TEST(Discontinuities, ASignalAsMassActionSubstrate) {
  SchemeBuilder b;
  SineDrivenProduct(b);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(1, 10, "Runge-Kutta", 0.001));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  EXPECT_EQ(r.Model.RateTerms[0], "(k[31] * X[" + std::to_string(Index(r.Model, "light")) + "])");
  // dP/dt = 0.5 (2 + sin(2 pi t / 4)): P(1) = 1 + (1 - cos(pi / 2)) / pi.
  EXPECT_NEAR(At(r, "P", 10), 1 + 1 / M_PI, 2e-3);
}

// CVODE computes sine waves (and ramps) inside its right-hand side: the run
// follows the exact curve at a tight tolerance without starting afresh after
// every step (which took minutes on the shipped signal example).
TEST(Discontinuities, CvodeFollowsASineWaveWithoutRestarts) {
  SchemeBuilder b;
  SineDrivenProduct(b);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(8, 80, kCvodeMethod, 0.1, 1e-8));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  for (int q = 0; q <= 80; ++q) {
    const double time = TimeAt(r, q);
    EXPECT_NEAR(At(r, "P", q), time + (1 - std::cos(M_PI * time / 2)) / M_PI, 1e-6) << "at " << time;
    EXPECT_NEAR(At(r, "light", q), 2 + std::sin(M_PI * time / 2), 1e-12) << "at " << time;
  }
  EXPECT_LT(r.Outcome.DerivativeEvaluations, 20000);  // about 700; restarting after every step took 20 million
}

TEST(Discontinuities, OnSwitchWithALocalThreshold) {
  // S -> P at rate k*S, switched on while W > 0.5; W ramps up from 0 with slope 1.
  SchemeBuilder b;
  const SymbolKey s = b.Reactant("S", "Reactant", 0, "1");
  const SymbolKey p = b.Reactant("P", "Reactant", 0, "0");
  const SymbolKey w = b.Reactant("W", "Ramp Signal");
  b.R(w).LocalParameters = {{"Slope", "1", true}, {"Offset", "0", false}};
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 1, "k * SA", {{"k", "1", false}, {"On", "0.5", false}});
  Connect(b, s, r, PortKind::Substrate);
  Connect(b, p, r, PortKind::Product);
  Connect(b, w, r, PortKind::Switcher);
  const TimeCourseResult res = RunTimeCourse(b.scheme, Request(2, 20, "Runge-Kutta", 0.01));
  ASSERT_EQ(res.Outcome.Result, RunResult::Completed);
  for (int q = 0; q <= 5; ++q) EXPECT_EQ(At(res, "S", q), 1) << q;  // off until W passes 0.5
  EXPECT_NEAR(At(res, "S", 20), std::exp(-(2 - 0.51)), 0.02);
}

// A feed of 2 switched on while S < 2 against a use that starts at t = 1 (an
// event executed at every step sets Signal) and falls to 0 at t = 15: S falls
// to 2, then both branches drive S back to 2, so S stays there (the feed on
// for the fraction that matches the use) until the use ends, and then rises.
//   S = 3 - 1.5 (t - 1) + 0.05 (t^2 - 1) until t0 = 15 - sqrt(176), 2 until 15,
//   2 + 0.05 (t - 15)^2 after.
TEST(Discontinuities, CvodeSlidesAlongASwitchSurfaceAndLeavesIt) {
  SchemeBuilder b;
  const SymbolKey s = b.Reactant("S", "Reactant", 0, "3");
  const SymbolKey signal = b.Reactant("Signal", "Reactant", 0, "0");
  const SymbolKey go = b.Equation("go", EquationRole::Event, 0, 0, 0, "1", {});
  b.EQ(go).TriggerEquation = "TIME > 1";
  b.EQ(go).Execute = "Always";
  NormalizeEquationSymbol(b.EQ(go));
  Connect(b, signal, go, PortKind::Product);
  const SymbolKey use = b.Equation("use", EquationRole::ReactionStep, 1, 1, 0, "MA * (1.5 - 0.1 * TIME)", {});
  Connect(b, s, use, PortKind::Substrate);
  Connect(b, signal, use, PortKind::Modifier, 0);
  const SymbolKey feed = b.Equation("feed", EquationRole::ReactionStep, 0, 1, 0, "k", {{"k", "2", false}});
  b.EQ(feed).BiochemicalSwitch = true;
  b.EQ(feed).TriggerEquation = "MA < 2";
  b.EQ(feed).ElseEquation = "0";
  NormalizeEquationSymbol(b.EQ(feed));
  Connect(b, s, feed, PortKind::Modifier, 0);
  Connect(b, s, feed, PortKind::Product);
  const double t0 = 15 - std::sqrt(176.0);
  auto exact = [&](double t) {
    if (t <= 1) return 3.0;
    if (t <= t0) return 3 - 1.5 * (t - 1) + 0.05 * (t * t - 1);
    return t <= 15 ? 2.0 : 2 + 0.05 * (t - 15) * (t - 15);
  };
  for (const double rtol : {1e-4, 1e-6, 1e-8}) {
    SCOPED_TRACE(rtol);
    const TimeCourseResult r = RunTimeCourse(b.scheme, Request(20, 80, kCvodeMethod, 0.1, rtol));
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
    EXPECT_LT(WeightedError(r, "S", exact, rtol, rtol), 20);
    for (int q = 0; q <= 80; ++q) EXPECT_EQ(At(r, "Signal", q), TimeAt(r, q) > 1 ? 1 : 0) << "at " << TimeAt(r, q);
    // Flipping the feed at every step took millions of evaluations at 1E-8.
    EXPECT_LT(r.Outcome.DerivativeEvaluations, 50000);
  }
}

// An event executed at every step that writes a value nothing integrated
// reads (Clock = TIME) leaves CVODE's steps alone: the decay it does not touch
// takes as many steps and evaluations as with an event that never writes,
// and is as accurate; Clock still shows the time of every row.
TEST(Discontinuities, AnEventAtEveryStepThatNothingReadsCostsNoRestart) {
  const auto build = [](const char* trigger) {
    auto b = std::make_unique<SchemeBuilder>();
    const SymbolKey a = b->Reactant("A", "Reactant", 0, "1");
    const SymbolKey clock = b->Reactant("Clock", "Reactant", 0, "0");
    const SymbolKey r = b->Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k * SA", {{"k", "1", false}});
    Connect(*b, a, r, PortKind::Substrate);
    const SymbolKey tick = b->Equation("tick", EquationRole::Event, 0, 0, 0, "TIME", {});
    b->EQ(tick).TriggerEquation = trigger;
    b->EQ(tick).Execute = "Always";
    NormalizeEquationSymbol(b->EQ(tick));
    Connect(*b, clock, tick, PortKind::Product);
    return b;
  };
  for (const double rtol : {1e-6, 1e-8}) {
    SCOPED_TRACE(rtol);
    const auto never = build("TIME < 0"), always = build("TIME >= 0");
    const TimeCourseResult idle = RunTimeCourse(never->scheme, Request(10, 20, kCvodeMethod, 0.5, rtol));
    const TimeCourseResult ticking = RunTimeCourse(always->scheme, Request(10, 20, kCvodeMethod, 0.5, rtol));
    ASSERT_EQ(ticking.Outcome.Result, RunResult::Completed);
    EXPECT_EQ(ticking.Outcome.Steps, idle.Outcome.Steps);
    EXPECT_EQ(ticking.Outcome.DerivativeEvaluations, idle.Outcome.DerivativeEvaluations);
    EXPECT_LT(WeightedError(ticking, "A", [](double t) { return std::exp(-t); }, rtol, rtol), 10);
    for (int q = 1; q <= 20; ++q) EXPECT_NEAR(At(ticking, "Clock", q), TimeAt(ticking, q), 1e-12) << q;
  }
}

// A rate that jumps inside its text (a conditional's condition, a step
// function) is followed by CVODE up to the jump, which it locates, and on
// from there: P is made at rate 1 until t = 2.5 (IF), then at rate 3 until
// floor(t / 4) turns 1 at t = 4, then not at all.
// One species, made (product) or used (substrate) by one step with that law.
std::unique_ptr<SchemeBuilder> OneStep(const std::string& species, const std::string& initial, const std::string& law,
                                       PortKind port) {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey s = b->Reactant(species, "Reactant", 0, initial);
  const int substrates = port == PortKind::Substrate ? 1 : 0;
  Connect(*b, s, b->Equation("step", EquationRole::ReactionStep, substrates, 0, 0, law, {}), port);
  return b;
}

TEST(Discontinuities, CvodeLocatesJumpsInsideARate) {
  const auto b = OneStep("P", "0", "IF(TIME < 2.5; 1; 3) * (1 - floor(TIME / 4))", PortKind::Product);
  for (const double rtol : {1e-6, 1e-10}) {
    SCOPED_TRACE(rtol);
    const TimeCourseResult r = RunTimeCourse(b->scheme, Request(6, 12, kCvodeMethod, 6, rtol));
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed) << r.Outcome.Message;
    const auto exact = [](double t) { return t < 2.5 ? t : t < 4 ? 2.5 + 3 * (t - 2.5) : 7.0; };
    for (int q = 0; q <= 12; ++q) EXPECT_NEAR(At(r, "P", q), exact(TimeAt(r, q)), 20 * rtol * 7) << TimeAt(r, q);
  }
}

// A fast relaxation towards a target that jumps in time (a square wave made
// with CEIL, as published models write it): CVODE's step across the jump fails
// its error test ever again; the step is taken again up to the jump, found
// from the time alone, and the run goes on.
TEST(Discontinuities, CvodeStepsUpToAJumpInTimeItCannotCross) {
  const auto b = OneStep("A", "1", "1E4 * (SA - ceil(sin(TIME * PI / 12) * 0.9))", PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b->scheme, Request(30, 30, kCvodeMethod, 30, 1e-10));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed) << r.Outcome.Message;
  for (int q = 1; q <= 30; ++q) {
    const double t = TimeAt(r, q), target = std::ceil(std::sin(t * M_PI / 12) * 0.9);
    if (std::fabs(t - 12) > 0.01 && std::fabs(t - 24) > 0.01) EXPECT_NEAR(At(r, "A", q), target, 1e-6) << t;
  }
}

// A rate switched by a compound condition (no single surface to slide on):
// CVODE locates both changes and follows each branch between them.
TEST(Discontinuities, CvodeFollowsACompoundCondition) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "5");
  const SymbolKey s2 = b.Reactant("S2", "Reactant", 0, "0");
  const SymbolKey s3 = b.Reactant("S3", "Reactant", 0, "4");
  const SymbolKey s4 = b.Reactant("S4", "Reactant", 0, "0");
  const SymbolKey k = b.MassAction("k", "1");
  Connect(b, a, k, PortKind::Substrate);
  Connect(b, s2, k, PortKind::Product);
  const SymbolKey use = b.Equation("use", EquationRole::ReactionStep, 1, 1, 0, "p1", {{"p1", "1.5", false}});
  b.EQ(use).BiochemicalSwitch = true;
  b.EQ(use).TriggerEquation = "MA < 2 OR MA > 4 OR MA < 1";
  b.EQ(use).ElseEquation = "0.05";
  NormalizeEquationSymbol(b.EQ(use));
  Connect(b, s3, use, PortKind::Substrate);
  Connect(b, s4, use, PortKind::Product);
  Connect(b, s2, use, PortKind::Modifier, 0);
  TimeCourseRequest request = Request(3, 50, kCvodeMethod, 0.06, 1e-8);
  request.Settings.AbsoluteTolerance = 1e-12;
  const TimeCourseResult r = RunTimeCourse(b.scheme, request);
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  // S2 = 5 (1 - exp(-t)) passes 2 at ln(5/3) and 4 at ln 5: S3 falls by 1.5
  // per unit of time outside 2..4, by 0.05 inside.
  const double t2 = std::log(5.0 / 3), t4 = std::log(5.0);
  EXPECT_NEAR(At(r, "S3", 50), 4 - 1.5 * t2 - 0.05 * (t4 - t2) - 1.5 * (3 - t4), 1e-6);
  EXPECT_LT(r.Outcome.DerivativeEvaluations, 100000);
}

TEST(Discontinuities, BandWithCrossedThresholdsIsARangeFault) {
  SchemeBuilder b;
  const SymbolKey s = b.Reactant("S");
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 1, "k * SA",
                                 {{"k", "1", false}, {"High", "0.2", false}, {"Low", "0.8", false}});
  b.EQ(r).SwitchType = {"Band"};
  Connect(b, s, r, PortKind::Substrate);
  Connect(b, s, r, PortKind::Switcher);
  const TimeCourseResult res = RunTimeCourse(b.scheme, Request(1, 10));
  EXPECT_EQ(res.Outcome.Result, RunResult::CalculationError);
  EXPECT_EQ(res.Outcome.Class, ErrorClass::RangeFault);
  EXPECT_EQ(ResultLabel(res.Outcome, res.Model), "Calculation error !!  Out of range values.");
  EXPECT_EQ(res.Outcome.Message, "\r\nHigh threshold must be larger than low threshold.\t\r\nCalculation has been aborted !!\t");
  // Equal thresholds never switch on and do not fail.
  b.EQ(r).LocalParameters[2].Value = "0.2";
  const TimeCourseResult equal = RunTimeCourse(b.scheme, Request(1, 10));
  EXPECT_EQ(equal.Outcome.Result, RunResult::Completed);
  EXPECT_EQ(At(equal, "S", 10), 1);
}

TEST(Discontinuities, AlgebraicEquationHoldsAtEveryTimePoint) {
  SchemeBuilder b;
  const SymbolKey s = b.Reactant("S", "Reactant", 0, "2");
  const SymbolKey p = b.Reactant("P", "Reactant", 0, "0");
  const SymbolKey total = b.Reactant("Total", "Reactant", 0, "0");
  const SymbolKey k = b.MassAction("k", "1");
  Connect(b, s, k, PortKind::Substrate);
  Connect(b, p, k, PortKind::Product);
  const SymbolKey sum = b.Equation("sum", EquationRole::AlgebraicEquation, 0, 2, 0, "MA + 2 * MB", {});
  Connect(b, s, sum, PortKind::Modifier, 0);
  Connect(b, p, sum, PortKind::Modifier, 1);
  Connect(b, total, sum, PortKind::Product);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(3, 30, "Runge-Kutta", 0.01));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  EXPECT_EQ(At(r, "Total", 0), 2);  // computed at time 0 already
  for (int q = 0; q <= 30; ++q) EXPECT_NEAR(At(r, "Total", q), At(r, "S", q) + 2 * At(r, "P", q), 1e-12);
}

// An algebraic equation that reads another's target sees its new value under
// every method; under CVODE (whose integration never holds the targets) it
// read the value of the last restart and stayed 0.
TEST(Discontinuities, ChainedAlgebraicEquationsUnderEveryMethod) {
  SchemeBuilder b;
  const SymbolKey s = b.Reactant("S", "Reactant", 0, "1");
  const SymbolKey p = b.Reactant("P", "Reactant", 0, "0");
  const SymbolKey twice = b.Reactant("Twice", "Reactant", 0, "0");
  const SymbolKey six = b.Reactant("Six", "Reactant", 0, "0");
  const SymbolKey k = b.MassAction("k", "1");
  Connect(b, s, k, PortKind::Substrate);
  Connect(b, p, k, PortKind::Product);
  const SymbolKey first = b.Equation("first", EquationRole::AlgebraicEquation, 0, 1, 0, "2 * MA", {});
  b.EQ(first).Priority = 0;
  Connect(b, s, first, PortKind::Modifier, 0);
  Connect(b, twice, first, PortKind::Product);
  const SymbolKey second = b.Equation("second", EquationRole::AlgebraicEquation, 0, 1, 0, "3 * MA", {});
  b.EQ(second).Priority = 1;
  Connect(b, twice, second, PortKind::Modifier, 0);
  Connect(b, six, second, PortKind::Product);
  for (const char* method : {kCvodeMethod, "Gear", "Runge-Kutta"}) {
    SCOPED_TRACE(method);
    const TimeCourseResult r = RunTimeCourse(b.scheme, Request(2, 10, method, 0.01, 1e-6));
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
    // The other methods apply the equations at once from the state before
    // them, so the second lags one step behind: within a step's change of S.
    const double lag = std::string(method) == kCvodeMethod ? 1e-12 : 0.1;
    for (int q = 1; q <= 10; ++q) EXPECT_NEAR(At(r, "Six", q), 6 * At(r, "S", q), lag) << "row " << q;
  }
}

TEST(Discontinuities, EventsWithDelaysAndPersistence) {
  // A delayed execution of a non-persistent event waits while its trigger
  // holds and lapses when the trigger turns false before it is due.
  struct Case {
    std::string name, trigger, delay, execute;
    bool persistent;
    double expectFrom;  // first time at which X is 5; < 0: never
  };
  const Case cases[] = {
      {"Immediate", "TIME > 1", "0", "State Transition", true, 1.0},
      {"DelayedPersistent", "TIME > 1", "0.5", "State Transition", true, 1.5},
      {"DelayedNotPersistentTriggerHolds", "TIME > 1", "0.5", "State Transition", false, 1.5},
      {"DelayedNotPersistentTriggerLapses", "TIME > 1 AND TIME < 1.25", "0.5", "State Transition", false, -1},
      {"DelayedPersistentTriggerLapses", "TIME > 1 AND TIME < 1.25", "0.5", "State Transition", true, 1.5},
      {"AlwaysAssigns", "TIME > 1", "0", "Always", true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBuilder b;
    const SymbolKey x = b.Reactant("X", "Reactant", 0, "0");
    const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 0, 0, "5", {});
    b.EQ(ev).TriggerEquation = c.trigger;
    b.EQ(ev).DelayEquation = c.delay;
    b.EQ(ev).Execute = c.execute;
    b.EQ(ev).Persistent = c.persistent;
    NormalizeEquationSymbol(b.EQ(ev));
    Connect(b, x, ev, PortKind::Product);
    Connect(b, b.Reactant("Y"), b.MassAction("k", "0"), PortKind::Substrate);
    const TimeCourseResult r = RunTimeCourse(b.scheme, Request(3, 30, "Euler", 0.1));
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
    for (int q = 0; q <= 30; ++q) {
      const double t = TimeAt(r, q);
      const bool set = c.expectFrom >= 0 && t > c.expectFrom + 1e-9;
      EXPECT_EQ(At(r, "X", q), set ? 5 : 0) << "t = " << t;
    }
  }
}

// An event that fires at time 0 changes what the algebraic equations read:
// they hold again in the first row (y = 2 X with X set to 0 by the event).
TEST(Discontinuities, EquationsHoldAfterTheEventsOfTimeZero) {
  SchemeBuilder b;
  const SymbolKey x = b.Reactant("X", "Reactant", 0, "1");
  const SymbolKey y = b.Reactant("Y", "Reactant", 0, "0");
  const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 1, 0, "0", {});
  b.EQ(ev).TriggerEquation = "MA > -1";
  b.EQ(ev).Execute = "State Transition";
  NormalizeEquationSymbol(b.EQ(ev));
  Connect(b, x, ev, PortKind::Modifier, 0);
  Connect(b, x, ev, PortKind::Product);
  const SymbolKey twice = b.Equation("twice", EquationRole::AlgebraicEquation, 0, 1, 0, "2 * MA", {});
  Connect(b, x, twice, PortKind::Modifier, 0);
  Connect(b, y, twice, PortKind::Product);
  Connect(b, b.Reactant("Z"), b.MassAction("k", "0"), PortKind::Substrate);
  for (const char* method : {kCvodeMethod, "Gear", "Euler"}) {
    SCOPED_TRACE(method);
    const TimeCourseResult r = RunTimeCourse(b.scheme, Request(1, 4, method, 0.1, 1e-6));
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
    EXPECT_EQ(At(r, "X", 0), 0);
    EXPECT_EQ(At(r, "Y", 0), 0);
    EXPECT_EQ(At(r, "Y", 4), 0);
  }
}

// Events due at the same time with equal priorities computed from an
// expression execute in random order, like equal constant ones: over seeds
// either assignment may come last.
TEST(Discontinuities, EqualComputedPrioritiesExecuteInRandomOrder) {
  SchemeBuilder b;
  const SymbolKey x = b.Reactant("X", "Reactant", 0, "0");
  for (const char* value : {"1", "2"}) {
    const SymbolKey ev = b.Equation(std::string("set") + value, EquationRole::Event, 0, 0, 0, value, {});
    b.EQ(ev).TriggerEquation = "TIME > 1";
    b.EQ(ev).PriorityEquation = "TIME";
    b.EQ(ev).Execute = "State Transition";
    NormalizeEquationSymbol(b.EQ(ev));
    Connect(b, x, ev, PortKind::Product);
  }
  Connect(b, b.Reactant("Y"), b.MassAction("k", "0"), PortKind::Substrate);
  std::set<double> last;
  for (int seed = 1; seed <= 30; ++seed) {
    TimeCourseRequest request = Request(2, 4, "Euler", 0.1);
    request.Seed = seed;
    const TimeCourseResult run = RunTimeCourse(b.scheme, request);
    ASSERT_EQ(run.Outcome.Result, RunResult::Completed);
    last.insert(At(run, "X", 4));
  }
  EXPECT_EQ(last, (std::set<double>{1, 2}));
}

TEST(Discontinuities, EventTrueAtTimeZeroRunsDuringPreparation) {
  SchemeBuilder b;
  const SymbolKey x = b.Reactant("X", "Reactant", 0, "0");
  const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 0, 0, "X0 + 1", {{"X0", "0", false}});
  b.EQ(ev).LocalParameters = {};
  b.EQ(ev).MathematicalEquation = "3";
  b.EQ(ev).TriggerEquation = "TIME < 10";
  b.EQ(ev).Execute = "State Transition";
  NormalizeEquationSymbol(b.EQ(ev));
  Connect(b, x, ev, PortKind::Product);
  Connect(b, b.Reactant("Y"), b.MassAction("k", "0"), PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(1, 10, "Euler", 0.1));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  EXPECT_EQ(At(r, "X", 0), 3);
  EXPECT_EQ(At(r, "X", 10), 3);
}

// X -> Y at rate k*[X] in a compartment of size 2: d(2 [X])/dt = -k [X], so
// [X] = exp(-k t / 2) -- also when X stands on another layer than its compartment.
TEST(Discontinuities, CompartmentsIntegrateAmounts) {
  for (const bool otherLayer : {false, true}) {
    SCOPED_TRACE(otherLayer ? "X on another layer" : "one layer");
    SchemeBuilder b;
    b.Reactant("cell", "Compartment", 0, "2");
    const int layer = otherLayer ? b.AddLayer("second") : 0;
    const SymbolKey x = b.Reactant("X", "Reactant", layer, "1");
    const SymbolKey y = b.Reactant("Y", "Reactant", 0, "0");
    b.R(x).Compartment = "cell";
    b.R(y).Compartment = "cell";
    const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k * SA", {{"k", "1", false}});
    Connect(b, x, r, PortKind::Substrate);
    Connect(b, y, r, PortKind::Product);
    const TimeCourseResult res = RunTimeCourse(b.scheme, Request(4, 40, "Runge-Kutta", 0.01));
    ASSERT_EQ(res.Outcome.Result, RunResult::Completed);
    EXPECT_LE(WeightedError(res, "X", [](double t) { return std::exp(-t / 2); }, 1e-8, 1e-10), 1.0);
    for (int q = 0; q <= 40; ++q) EXPECT_NEAR(At(res, "X", q) + At(res, "Y", q), 1, 1e-10);  // concentrations stored
  }
}

TEST(Discontinuities, SineWaveFollowsTime) {
  SchemeBuilder b;
  const SymbolKey light = b.Reactant("light", "Sine Wave");
  b.R(light).LocalParameters = {{"Amplitude", "1", false}, {"Cycle", "4", false}, {"Phase", "0", true}, {"Offset", "1", false}};
  Connect(b, b.Reactant("A"), b.MassAction("k", "0"), PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(4, 40, "Euler", 0.1));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  for (int q = 0; q <= 40; ++q) {
    const double t = TimeAt(r, q);
    EXPECT_NEAR(At(r, "light", q), 1 + std::sin(2 * M_PI * t / 4), 1e-12);
  }
}

}  // namespace
}  // namespace zymo
