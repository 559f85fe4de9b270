/*
 * Checks the time-course calculation against closed-form solutions and a fine reference run, for
 * each integration method. It also checks the calculation error labels, abort through the progress
 * callback, the estimation time limits, the F5/F6 conditions history and result-table allocation.
 * Most tests build a scheme with SchemeBuilder, run it through RunTimeCourse with a Request, and
 * read values back by variable name and time point with At and TimeAt. A Request with n plot
 * points yields n + 1 time points, indexed 0 to n.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "CalcTesting.h"

namespace zymo {
namespace {

using namespace testing;

// One parameter set for the analytic suite: the method name and step settings passed into Request,
// and the relative tolerance the results must meet.
struct Method {
  const char* name;
  double maxStep, convergence;
  double rtol;  // the accuracy the method reaches with these settings
};

// Names the case in test listings (the default prints the raw bytes).
void PrintTo(const Method& m, std::ostream* os) {
  *os << m.name << " max step " << m.maxStep << " convergence " << m.convergence;
}

// Each TEST_P below runs once per Method listed in INSTANTIATE_TEST_SUITE_P.
class AnalyticSolutions : public ::testing::TestWithParam<Method> {};

TEST_P(AnalyticSolutions, FirstOrderDecay) {
  const Method& method = GetParam();
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "2.0");
  Connect(b, a, b.MassAction("k", "0.7"), PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(5, 50, method.name, method.maxStep, method.convergence));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  // The exact solution is the integrated first-order decay law, 2·exp(-0.7t). The check passes
  // when the error, weighted by the method's rtol and an absolute 1e-6, stays at or below 1.
  EXPECT_LE(WeightedError(r, "A", [](double t) { return 2 * std::exp(-0.7 * t); }, method.rtol, 1e-6), 1.0);
}

TEST_P(AnalyticSolutions, ReversibleConversion) {
  const Method& method = GetParam();
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "1.0");
  const SymbolKey bb = b.Reactant("B", "Reactant", 0, "0.0");
  const SymbolKey forward = b.MassAction("kf", "2");
  const SymbolKey back = b.MassAction("kr", "1");
  Connect(b, a, forward, PortKind::Substrate);
  Connect(b, bb, forward, PortKind::Product);
  Connect(b, bb, back, PortKind::Substrate);
  Connect(b, a, back, PortKind::Product);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(4, 40, method.name, method.maxStep, method.convergence));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  // A(t) = 1/3 + 2/3 exp(-3t); A + B stays 1.
  EXPECT_LE(WeightedError(r, "A", [](double t) { return 1.0 / 3 + 2.0 / 3 * std::exp(-3 * t); }, method.rtol, 1e-6), 1.0);
  // Conservation is checked at every one of the 41 time points, with a tolerance far tighter than
  // any method's rtol, so each scheme must move mass from A to B exactly.
  for (int p = 0; p <= 40; ++p) EXPECT_NEAR(At(r, "A", p) + At(r, "B", p), 1.0, 1e-9);
}

TEST_P(AnalyticSolutions, SecondOrderReaction) {
  const Method& method = GetParam();
  SchemeBuilder b;
  // The fifth argument gives A a stoichiometric coefficient of 2, which makes the step second
  // order in A.
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "1.0", "2");
  Connect(b, a, b.MassAction("k", "0.5"), PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(4, 40, method.name, method.maxStep, method.convergence));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  // dA/dt = -2 k A^2: A = 1 / (1 + 2 k t).
  EXPECT_LE(WeightedError(r, "A", [](double t) { return 1 / (1 + t); }, method.rtol, 1e-6), 1.0);
}

// Default settings (max step 0.1, convergence 0.1) and tight ones.
INSTANTIATE_TEST_SUITE_P(Methods, AnalyticSolutions,
                         ::testing::Values(Method{"Gear", 0.1, 0.1, 5e-2}, Method{"Gear", 0.1, 1e-3, 1e-3},
                                           Method{"Runge-Kutta", 0.1, 0.1, 1e-4}, Method{"Runge-Kutta", 0.01, 0.1, 1e-8},
                                           Method{"Euler", 0.1, 0.1, 0.15}, Method{"Euler", 0.001, 0.1, 2e-3}),
                         [](const ::testing::TestParamInfo<Method>& info) {
                           // gtest accepts only letters, digits and underscores in parameter
                           // names, so "Runge-Kutta" becomes "RungeKutta".
                           std::string name = info.param.name;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           // The suffix keeps the two entries of each method distinct, such as
                           // GearDefault and GearTight; gtest rejects duplicate generated names.
                           return name + (info.param.convergence < 0.1 || info.param.maxStep < 0.1 ? "Tight" : "Default");
                         });

TEST(TimeCourse, EnzymeMechanismAgainstAConvergedReference) {
  // Derivation writes into the scheme, for example SymbolIDs and the order of substrates, so each
  // run gets its own freshly built scheme.
  auto scheme = [] {
    auto b = std::make_unique<SchemeBuilder>();
    const SymbolKey e = b->Reactant("E", "Reactant", 0, "0.1");
    const SymbolKey s = b->Reactant("S", "Reactant", 0, "10");
    const SymbolKey es = b->Reactant("ES", "Reactant", 0, "0");
    const SymbolKey p = b->Reactant("P", "Reactant", 0, "0");
    const SymbolKey k1 = b->MassAction("k1", "10"), k2 = b->MassAction("k2", "1"), k3 = b->MassAction("k3", "5");
    Connect(*b, e, k1, PortKind::Substrate);
    Connect(*b, s, k1, PortKind::Substrate);
    Connect(*b, es, k1, PortKind::Product);
    Connect(*b, es, k2, PortKind::Substrate);
    Connect(*b, e, k2, PortKind::Product);
    Connect(*b, s, k2, PortKind::Product);
    Connect(*b, es, k3, PortKind::Substrate);
    Connect(*b, e, k3, PortKind::Product);
    Connect(*b, p, k3, PortKind::Product);
    return b;
  };
  // A tightly converged Runge-Kutta reference on a fine grid.
  auto ref = scheme();
  // 21000 points over 21 time units put reference points 1e-3 apart. The run goes past 20 so that
  // Gear times stored a little past 20 still have a reference point.
  const TimeCourseResult reference = RunTimeCourse(ref->scheme, Request(21, 21000, "Runge-Kutta", 1e-3));
  ASSERT_EQ(reference.Outcome.Result, RunResult::Completed);
  for (const auto& [convergence, rtol] : std::vector<std::pair<double, double>>{{0.1, 2e-2}, {1e-3, 1e-3}}) {
    SCOPED_TRACE(convergence);
    auto b = scheme();
    const TimeCourseResult gear = RunTimeCourse(b->scheme, Request(20, 20, "Gear", 0.1, convergence));
    ASSERT_EQ(gear.Outcome.Result, RunResult::Completed);
    for (int p = 1; p <= 20; ++p) {
      // Gear stores the state of the step that passed the output time: compare at that time.
      const int q = static_cast<int>(std::lround(TimeAt(gear, p) / 1e-3));
      ASSERT_LE(q, 21000);
      ASSERT_NEAR(TimeAt(reference, q), TimeAt(gear, p), 1e-3);
      for (const char* name : {"P", "S", "ES"})
        EXPECT_NEAR(At(gear, name, p), At(reference, name, q), rtol * std::fabs(At(reference, name, q)) + 1e-4)
            << name << " at " << TimeAt(gear, p);
      // E starts at 0.1 and ES at 0, and the steps only move enzyme between the two forms, so E +
      // ES stays 0.1.
      EXPECT_NEAR(At(gear, "E", p) + At(gear, "ES", p), 0.1, 1e-9);
    }
  }
}

// Even with no reactions, the step loop must run: stored times must advance, and the check system
// must be integrated.
TEST(TimeCourse, ModelWithoutReactionsAdvancesTimeAndTheCheckSystem) {
  SchemeBuilder b;
  b.Reactant("A", "Reactant", 0, "3");
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(1, 10, "Gear"));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  for (int p = 0; p <= 10; ++p) {
    EXPECT_NE(TimeAt(r, p), kMissingValue);
    EXPECT_GE(TimeAt(r, p), p * 0.1 - 1e-12);
    EXPECT_EQ(At(r, "A", p), 3);
    // The check system's equations move E only into ES and EP and back again, so E + ES + EP keeps
    // its starting total of 10.
    EXPECT_NEAR(At(r, "CHKMAL_E", p) + At(r, "CHKMAL_ES", p) + At(r, "CHKMAL_EP", p), 10, 1e-10);
  }
}

TEST(TimeCourse, ConditionsAndInitialValues) {
  // An end time below 0.001 is raised to 0.001, and zero plot points become one. A positive count
  // such as 7 is kept.
  EXPECT_EQ(NormalizeConditions({0.0001, 0}).EndTime, 0.001);
  EXPECT_EQ(NormalizeConditions({0.0001, 0}).PlotPoints, 1);
  EXPECT_EQ(NormalizeConditions({5, 7}).PlotPoints, 7);

  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "inf");
  Connect(b, a, b.MassAction("k", "1"), PortKind::Substrate);
  TimeCourseResult r = RunTimeCourse(b.scheme, Request(1, 1));
  // One plot point gives two time points, 0 and 1. The stored time at point 1 may pass 1 by up to
  // a step.
  EXPECT_EQ(At(r, "A", 0), 0);  // NAN, INF and -INF start at 0
  EXPECT_EQ(r.Table.TimePoints(), 2);
  EXPECT_NEAR(TimeAt(r, 1), 1, 0.1);

  // An initial value that is not a number raises UserError instead of being read as 0, unlike
  // "inf".
  b.R(a).LocalParameters[0].Value = "lots";
  try {
    RunTimeCourse(b.scheme, Request(1, 1));
    FAIL();
  } catch (const UserError& e) {
    // The message text is compared exactly, including the CRLF before it and the tab after it.
    EXPECT_STREQ(e.what(), "\r\nThe initial value of [A] is an incorrect value: 'lots'.\t");
  }
}

TEST(TimeCourse, HmaxFollowsTheOutputInterval) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "1");
  Connect(b, a, b.MassAction("k", "1"), PortKind::Substrate);
  const TimeCourseResult r = RunTimeCourse(b.scheme, Request(1, 100, "Euler", 0.1));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  // At most one step between time points: stored times exceed nominal ones by less than a step.
  for (int p = 1; p <= 100; ++p) {
    EXPECT_GE(TimeAt(r, p), p * 0.01 - 1e-9);
    EXPECT_LT(TimeAt(r, p), p * 0.01 + 0.01 + 1e-9);
  }
  EXPECT_EQ(r.Outcome.Steps, 100);
}

// Each case builds a scheme that fails in a different way and checks both the outcome and the
// exact label ResultLabel produces for it.
TEST(TimeCourse, FailuresAndTheirLabels) {
  struct Case {
    std::string name;
    std::function<void(SchemeBuilder&)> build;
    std::string method;
    double maxStep, end;
    std::string label;
  };
  const std::vector<Case> cases = {
      {"DivisionInARate",
       [](SchemeBuilder& b) {
         const SymbolKey a = b.Reactant("A", "Reactant", 0, "0");
         const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k / SA");
         Connect(b, a, r, PortKind::Substrate);
       },
       "Gear", 0.1, 1, "Calculation error !!  Floating-point divide-by-zero errors in [R]."},
      {"DivisionInTheSecondOfTwoRates",  // the step named is the one that faults, not the first
       [](SchemeBuilder& b) {
         const SymbolKey a = b.Reactant("A", "Reactant", 0, "1");
         const SymbolKey fine = b.Equation("Fine", EquationRole::ReactionStep, 1, 0, 0, "2 * SA");
         // With A = 1 at the start, SA - 1 is 0, so R2 divides by zero on the first evaluation,
         // while Fine gives 2·1 = 2 without error.
         const SymbolKey r = b.Equation("R2", EquationRole::ReactionStep, 1, 0, 0, "1 / (SA - 1)");
         Connect(b, a, fine, PortKind::Substrate);
         // The shortcut to A lets R2 read A without a second connection of the reactant symbol
         // itself.
         Connect(b, b.Shortcut("A"), r, PortKind::Substrate);
       },
       "Euler", 0.1, 1, "Calculation error !!  Floating-point divide-by-zero errors in [R2]."},
      {"Overflow",
       [](SchemeBuilder& b) {
         const SymbolKey a = b.Reactant("A", "Reactant", 0, "1");
         // At A = 1 this is exp(1000), beyond the double range, so the overflow label is expected.
         const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "exp(1000 * SA)");
         Connect(b, a, r, PortKind::Substrate);
       },
       "Euler", 0.1, 1, "Calculation error !!  Floating-point register overflows in [R]."},
      {"BlowUpCannotContinue",
       [](SchemeBuilder& b) {
         const SymbolKey a = b.Reactant("A", "Reactant", 0, "1");
         const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "SA^3");
         Connect(b, a, r, PortKind::Substrate);
         Connect(b, a, r, PortKind::Product);
       },
       "Gear", 0.1, 2, "Calculation error !!  The calculation cannot be unconvergenced."},
      {"StabilityCheck", [](SchemeBuilder& b) { Connect(b, b.Reactant("A"), b.MassAction("k"), PortKind::Substrate); },
       "Euler", 20, 1000, "Calculation error !!  Stability check errors."},
  };
  // SCOPED_TRACE tags any failure with the case name, since all cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBuilder b;
    c.build(b);
    const TimeCourseResult r = RunTimeCourse(b.scheme, Request(c.end, 50, c.method, c.maxStep));
    EXPECT_EQ(r.Outcome.Result, RunResult::CalculationError);
    EXPECT_EQ(ResultLabel(r.Outcome, r.Model), c.label);
    // Time points after the failure keep the missing-value marker.
    EXPECT_EQ(TimeAt(r, 50), kMissingValue);
  }
}

TEST(TimeCourse, AbortEndsTheRun) {
  SchemeBuilder b;
  Connect(b, b.Reactant("A"), b.MassAction("k"), PortKind::Substrate);
  TimeCourseRequest request = Request(10, 100);
  int calls = 0;
  // The callback's return value decides whether the run goes on: returning false on the fifth call
  // must abort it.
  request.Progress = [&](double percent) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    return ++calls < 5;
  };
  const TimeCourseResult r = RunTimeCourse(b.scheme, request);
  EXPECT_EQ(r.Outcome.Result, RunResult::Aborted);
  EXPECT_EQ(ResultLabel(r.Outcome, r.Model), "Calculation has been aborted !!");
  // Exactly 5 calls shows that no further progress is reported once the callback has returned
  // false.
  EXPECT_EQ(calls, 5);
  // The time is rounded to three decimals: 1.23456 becomes 1.235.
  EXPECT_EQ(CalculationTimeText(1.23456), "Calculation time: 1.235 sec");
}

// Drives TGearMethod directly instead of through RunTimeCourse, setting model, end time, mode and
// time limits before Run.
TEST(TimeCourse, EstimationTimeLimitsFollowTheFastestRun) {
  SchemeBuilder b;
  Connect(b, b.Reactant("A"), b.MassAction("k"), PortKind::Substrate);
  TDerivedModel model = Derive(b);
  TGearMethod gear;
  gear.SetModel(model);
  gear.SetEndTime(1, 0.1);
  gear.SetMode(CalculationMode::Estimation);
  gear.ResetTimeLimits(2);
  // ResetTimeLimits(2) gives both runs the same starting limit.
  EXPECT_EQ(gear.TimeLimits(), (std::vector<uint32_t>{42500000u, 42500000u}));
  TResultTable table;
  table.AllocateResults(2, model.StateSize(), 11);
  gear.InitialState().assign(static_cast<size_t>(model.StateSize()), 0.0);
  // The initial state is copied from time point 0 of result set 0, where AllocateResults has
  // seeded the check-system values.
  for (int i = 0; i < model.StateSize(); ++i) gear.InitialState()[static_cast<size_t>(i)] = table.ResultValue(0, i, 0);
  EXPECT_EQ(gear.Run(table, 1).Result, RunResult::Completed);
  EXPECT_EQ(gear.TimeLimits()[0], 42500000u);
  // Only the limit of the run index passed to Run (1) changes; entry 0 keeps its starting value.
  EXPECT_EQ(gear.TimeLimits()[1], 50u);  // a fast run: never below 50 ms
}

// Accept appends a pair unless it equals the last one and makes it current; Earlier and Later step
// the index and return the entry there, or nullptr at either end.
TEST(TimeCourse, ConditionsHistoryWalksWithF5AndF6) {
  TConditionsHistory h;
  EXPECT_EQ(h.Earlier(), nullptr);
  h.Accept("1.0", "100");
  h.Accept("1.0", "100");  // the same pair again is not appended
  h.Accept("5", "200");
  h.Accept("10", "50");
  ASSERT_EQ(h.Entries.size(), 3u);
  EXPECT_EQ(h.Current, 2);
  EXPECT_EQ(*h.Earlier(), std::make_pair(std::string("5"), std::string("200")));
  EXPECT_EQ(*h.Earlier(), std::make_pair(std::string("1.0"), std::string("100")));
  // At the first entry Earlier returns nullptr and leaves Current at 0, so the next Later returns
  // the second entry.
  EXPECT_EQ(h.Earlier(), nullptr);
  EXPECT_EQ(*h.Later(), std::make_pair(std::string("5"), std::string("200")));
  EXPECT_EQ(*h.Later(), std::make_pair(std::string("10"), std::string("50")));
  EXPECT_EQ(h.Later(), nullptr);
  h.Clear();
  // Clear resets Current to -1; Earlier then returns nullptr as on a new history.
  EXPECT_EQ(h.Current, -1);
}

TEST(ResultTable, AllocationKeepsCellsAndSeedsTimePointZero) {
  TResultTable table;
  // Arguments are result sets, columns per time point, and time points. Time point 0 of each set
  // has columns 3 and 7 (CHKMAL_E and CHKMAL_S in an 8-column model) seeded to 10.
  table.AllocateResults(1, 8, 3);
  table.SetResultValue(0, 1, 4.5, 2);
  EXPECT_EQ(table.ResultValue(0, 3, 0), 10);  // CHKMAL_E
  EXPECT_EQ(table.ResultValue(0, 7, 0), 10);  // CHKMAL_S
  EXPECT_EQ(table.ResultValue(0, 4, 0), 0);
  // Reallocating with more sets and time points keeps existing cells such as the 4.5. The new set
  // starts at 0 apart from the same seeded check values.
  table.AllocateResults(2, 8, 5);
  EXPECT_EQ(table.ResultValue(0, 1, 2), 4.5);
  EXPECT_EQ(table.ResultValue(1, 1, 2), 0);
  EXPECT_EQ(table.ResultValue(1, 3, 0), 10);
}

}  // namespace
}  // namespace zymo
