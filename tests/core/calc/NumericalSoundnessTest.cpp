// Accuracy that follows the tolerance: problems with known answers against
// the methods at loose and tight settings, stiff problems included.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "CalcTesting.h"
#include "base/FileIo.h"
#include "calc/CheckSystemSolver.h"
#include "model/ReactionSchemeDocument.h"
#include "expr/CompiledExpression.h"

namespace zymo {
namespace {

using namespace testing;

using Build = std::function<std::unique_ptr<SchemeBuilder>()>;
using Exact = std::function<double(const std::string& variable, double t)>;

struct Problem {
  const char* name;
  Build build;
  double end;
  std::vector<std::string> variables;
};

std::unique_ptr<SchemeBuilder> Decay() {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey a = b->Reactant("A", "Reactant", 0, "1.0");
  const SymbolKey p = b->Reactant("B", "Reactant", 0, "0.0");
  const SymbolKey k = b->MassAction("k", "1");
  Connect(*b, a, k, PortKind::Substrate);
  Connect(*b, p, k, PortKind::Product);
  return b;
}

std::unique_ptr<SchemeBuilder> Reversible() {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey a = b->Reactant("A", "Reactant", 0, "1.0");
  const SymbolKey bb = b->Reactant("B", "Reactant", 0, "0.0");
  const SymbolKey forward = b->MassAction("kf", "2"), back = b->MassAction("kr", "1");
  Connect(*b, a, forward, PortKind::Substrate);
  Connect(*b, bb, forward, PortKind::Product);
  Connect(*b, bb, back, PortKind::Substrate);
  Connect(*b, a, back, PortKind::Product);
  return b;
}

std::unique_ptr<SchemeBuilder> SecondOrder() {
  auto b = std::make_unique<SchemeBuilder>();
  Connect(*b, b->Reactant("A", "Reactant", 0, "1.0", "2"), b->MassAction("k", "0.5"), PortKind::Substrate);
  return b;
}

// Robertson's problem: A -> B (0.04), 2B -> B + C (3E7), B + C -> A + C (1E4).
std::unique_ptr<SchemeBuilder> Robertson() {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey a = b->Reactant("A", "Reactant", 0, "1.0"), bb = b->Reactant("B", "Reactant", 0, "0.0"),
                  c = b->Reactant("C", "Reactant", 0, "0.0");
  const SymbolKey r1 = b->Equation("R1", EquationRole::ReactionStep, 1, 0, 0, "0.04 * SA", {});
  const SymbolKey r2 = b->Equation("R2", EquationRole::ReactionStep, 1, 0, 0, "3e7 * SA^2", {});
  const SymbolKey r3 = b->Equation("R3", EquationRole::ReactionStep, 1, 1, 0, "1e4 * SA * MA", {});
  Connect(*b, a, r1, PortKind::Substrate);
  Connect(*b, bb, r1, PortKind::Product);
  Connect(*b, bb, r2, PortKind::Substrate);
  Connect(*b, c, r2, PortKind::Product);
  Connect(*b, bb, r3, PortKind::Substrate);
  Connect(*b, c, r3, PortKind::Modifier, 0);
  Connect(*b, a, r3, PortKind::Product);
  return b;
}

// An enzyme mechanism with fast binding: E + S <-> ES -> E + P.
std::unique_ptr<SchemeBuilder> FastBinding() {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey e = b->Reactant("E", "Reactant", 0, "0.1"), s = b->Reactant("S", "Reactant", 0, "10"),
                  es = b->Reactant("ES", "Reactant", 0, "0"), p = b->Reactant("P", "Reactant", 0, "0");
  const SymbolKey bind = b->MassAction("k1", "1000"), unbind = b->MassAction("k2", "1000"),
                  cat = b->MassAction("k3", "10");
  Connect(*b, e, bind, PortKind::Substrate);
  Connect(*b, s, bind, PortKind::Substrate);
  Connect(*b, es, bind, PortKind::Product);
  Connect(*b, es, unbind, PortKind::Substrate);
  Connect(*b, b->Shortcut("E"), unbind, PortKind::Product);
  Connect(*b, b->Shortcut("S"), unbind, PortKind::Product);
  Connect(*b, b->Shortcut("ES"), cat, PortKind::Substrate);
  Connect(*b, b->Shortcut("E"), cat, PortKind::Product);
  Connect(*b, p, cat, PortKind::Product);
  return b;
}

const std::vector<Problem>& Problems() {
  static const std::vector<Problem> problems = {
      {"Decay", Decay, 5, {"A", "B"}},
      {"Reversible", Reversible, 4, {"A", "B"}},
      {"SecondOrder", SecondOrder, 4, {"A"}},
      {"Robertson", Robertson, 40, {"A", "B", "C"}},
      {"FastBinding", FastBinding, 10, {"E", "S", "ES", "P"}},
  };
  return problems;
}

// The answer: analytic where there is one, else a CVODE run at 1E-11 on a
// fine grid, read between its rows (rows of the runs tested fall past the
// output times: a step that reaches one is stored at its own time).
Exact Answer(const Problem& problem) {
  const std::string name = problem.name;
  if (name == "Decay")
    return [](const std::string& v, double t) { return v == "A" ? std::exp(-t) : 1 - std::exp(-t); };
  if (name == "Reversible")
    return [](const std::string& v, double t) {
      const double a = 1.0 / 3 + 2.0 / 3 * std::exp(-3 * t);
      return v == "A" ? a : 1 - a;
    };
  if (name == "SecondOrder") return [](const std::string&, double t) { return 1 / (1 + t); };
  auto b = problem.build();
  const int rows = static_cast<int>(problem.end * 2000);
  auto reference = std::make_shared<TimeCourseResult>(
      RunTimeCourse(b->scheme, Request(problem.end * 1.2, rows, kCvodeMethod, problem.end, 1e-11)));
  EXPECT_EQ(reference->Outcome.Result, RunResult::Completed);
  const double step = problem.end * 1.2 / rows;
  return [reference, step, rows](const std::string& v, double t) {
    const double x = t / step;
    const int i = std::clamp(static_cast<int>(x), 0, rows - 1);
    const double f = x - i;
    return At(*reference, v, i) * (1 - f) + At(*reference, v, i + 1) * f;
  };
}

struct Measured {
  bool completed = false;
  double worstAbsolute = 0;  // largest |y - answer|
  double worstWeighted = 0;  // largest |y - answer| / (1E-12 + tolerance * the variable's peak)
  double lowest = 0;         // the lowest value of any variable
};

Measured Measure(const Problem& problem, const Exact& answer, const char* method, double tolerance) {
  auto b = problem.build();
  const TimeCourseResult r = RunTimeCourse(b->scheme, Request(problem.end, 40, method, problem.end, tolerance));
  Measured m;
  m.completed = r.Outcome.Result == RunResult::Completed;
  if (!m.completed) return m;
  for (const std::string& v : problem.variables) {
    double peak = 0;
    for (int p = 0; p < r.Table.TimePoints(); ++p) peak = std::max(peak, std::fabs(At(r, v, p)));
    for (int p = 0; p < r.Table.TimePoints(); ++p) {
      const double y = At(r, v, p), exact = answer(v, TimeAt(r, p));
      m.worstAbsolute = std::max(m.worstAbsolute, std::fabs(y - exact));
      m.worstWeighted = std::max(m.worstWeighted, std::fabs(y - exact) / (1e-12 + tolerance * peak));
      m.lowest = std::min(m.lowest, y);
    }
  }
  return m;
}

TEST(NumericalSoundness, ErrorsFollowTheToleranceForEveryProblemAndMethod) {
  for (const Problem& problem : Problems()) {
    const Exact answer = Answer(problem);
    for (const char* method : {"Gear", kCvodeMethod})
      for (double tolerance : {1e-3, 1e-6, 1e-9}) {
        SCOPED_TRACE(std::string(problem.name) + " " + method + " " + std::to_string(tolerance));
        const Measured m = Measure(problem, answer, method, tolerance);
        ASSERT_TRUE(m.completed);
        EXPECT_LE(m.worstWeighted, 100.0) << "absolute " << m.worstAbsolute;
        if (std::string(method) == kCvodeMethod) {
          EXPECT_GE(m.lowest, -tolerance);
        }
      }
  }
}

// Every convergence from 1E-1 to 1E-9 completes with Gear on a simple and a
// stiff problem, and tightening it by three decades shrinks the error.
TEST(NumericalSoundness, GearCompletesAtEveryConvergence) {
  for (const Problem& problem : Problems()) {
    const std::string name = problem.name;
    if (name != "Decay" && name != "Robertson") continue;
    const Exact answer = Answer(problem);
    std::map<double, double> error;
    for (double tolerance : {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9}) {
      SCOPED_TRACE(name + " " + std::to_string(tolerance));
      const Measured m = Measure(problem, answer, "Gear", tolerance);
      ASSERT_TRUE(m.completed);
      error[tolerance] = m.worstAbsolute;
    }
    EXPECT_LT(error[1e-6], error[1e-3]) << name;
    EXPECT_LT(error[1e-9], error[1e-6]) << name;
    EXPECT_LT(error[1e-9], 1e-7) << name;
  }
}

// A stiff cascade A -> B -> C -> D with rates over six decades.
std::unique_ptr<SchemeBuilder> StiffCascade() {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey a = b->Reactant("A", "Reactant", 0, "5"), bb = b->Reactant("B", "Reactant", 0, "0"),
                  c = b->Reactant("C", "Reactant", 0, "0"), d = b->Reactant("D", "Reactant", 0, "0");
  const SymbolKey k1 = b->MassAction("k1", "0.5"), k2 = b->MassAction("k2", "1E5"), k3 = b->MassAction("k3", "0.05");
  Connect(*b, a, k1, PortKind::Substrate);
  Connect(*b, bb, k1, PortKind::Product);
  Connect(*b, b->Shortcut("B"), k2, PortKind::Substrate);
  Connect(*b, c, k2, PortKind::Product);
  Connect(*b, b->Shortcut("C"), k3, PortKind::Substrate);
  Connect(*b, d, k3, PortKind::Product);
  return b;
}

// With its default absolute tolerance CVODE's error follows the relative
// tolerance down to 1E-8, small components included (Robertson's B peaks at
// 4E-5, the cascade's B at 2.5E-5): each variable's error against 20 times
// the tolerance of its peak. The reference runs at 1E-12 with an absolute
// tolerance far below every value.
TEST(NumericalSoundness, CvodeDefaultAbsoluteToleranceKeepsSmallComponentsAccurate) {
  const struct {
    const char* Name;
    Build Make;
    double End;
    std::vector<std::string> Variables;
  } problems[] = {
      {"Robertson", Robertson, 40, {"A", "B", "C"}},
      {"FastBinding", FastBinding, 10, {"E", "S", "ES", "P"}},
      {"StiffCascade", StiffCascade, 20, {"A", "B", "C", "D"}},
  };
  for (const auto& problem : problems) {
    auto b = problem.Make();
    TimeCourseRequest fine = Request(problem.End, 40, kCvodeMethod, problem.End, 1e-12);
    fine.Settings.AbsoluteTolerance = 1e-24;
    const TimeCourseResult reference = RunTimeCourse(b->scheme, fine);
    ASSERT_EQ(reference.Outcome.Result, RunResult::Completed) << problem.Name;
    for (double tolerance : {1e-4, 1e-5, 1e-6, 1e-7, 1e-8}) {
      SCOPED_TRACE(std::string(problem.Name) + " " + std::to_string(tolerance));
      const TimeCourseResult r = RunTimeCourse(b->scheme, Request(problem.End, 40, kCvodeMethod, problem.End, tolerance));
      ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
      for (const std::string& v : problem.Variables) {
        double peak = 0, worst = 0;
        for (int p = 0; p <= 40; ++p) peak = std::max(peak, std::fabs(At(reference, v, p)));
        for (int p = 0; p <= 40; ++p) worst = std::max(worst, std::fabs(At(r, v, p) - At(reference, v, p)));
        EXPECT_LE(worst, 20 * tolerance * peak) << v;
      }
    }
  }
}

// CVODE stores rows at the output times themselves.
TEST(NumericalSoundness, CvodeStoresRowsAtTheOutputTimes) {
  auto b = Decay();
  const TimeCourseResult r = RunTimeCourse(b->scheme, Request(5, 50, kCvodeMethod, 5, 1e-8));
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  ASSERT_EQ(r.Table.TimePoints(), 51);
  for (int p = 0; p <= 50; ++p) {
    EXPECT_NEAR(TimeAt(r, p), 0.1 * p, 1e-12);
    EXPECT_NEAR(At(r, "A", p), std::exp(-0.1 * p), 1e-7);
  }
  // Each time is i * interval, not a sum of intervals (which drifts: the last
  // row of 1000 would read 9.99999999999998).
  const TimeCourseResult many = RunTimeCourse(b->scheme, Request(10, 1000, kCvodeMethod, 10, 1e-6));
  ASSERT_EQ(many.Table.TimePoints(), 1001);
  for (int p = 0; p <= 1000; ++p) EXPECT_EQ(TimeAt(many, p), p * (10.0 / 1000)) << "row " << p;
}

// Every method's last row lies at the end time, not a step past it (Gear's
// steps are shortened to end there), and holds the state of that time.
TEST(NumericalSoundness, TheLastRowLiesAtTheEndTime) {
  // An event that sets a bystander at every step restarts Gear after every step.
  for (const bool restarts : {false, true}) {
    auto b = Decay();
    if (restarts) {
      const SymbolKey clock = b->Reactant("Clock", "Reactant", 0, "0");
      const SymbolKey tick = b->Equation("tick", EquationRole::Event, 0, 0, 0, "TIME", {});
      b->EQ(tick).TriggerEquation = "TIME >= 0";
      b->EQ(tick).Execute = "Always";
      NormalizeEquationSymbol(b->EQ(tick));
      Connect(*b, clock, tick, PortKind::Product);
    }
    const struct {
      const char* method;
      double convergence;
    } runs[] = {{"Gear", 0.1},        {"Gear", 1e-4},       {"Gear", 1e-8},
                {kCvodeMethod, 1e-6}, {"Runge-Kutta", 0.1}, {"Euler", 0.1}};
    for (const auto& run : runs) {
      for (const auto& [end, points] : {std::pair{100.0, 200}, std::pair{7.3, 3}, std::pair{1.0, 30}}) {
        SCOPED_TRACE(std::string(run.method) + " " + std::to_string(run.convergence) + " end " +
                     std::to_string(end) + (restarts ? " restarting" : ""));
        const double step = std::min(end / points, 0.01);
        const TimeCourseResult r =
            RunTimeCourse(b->scheme, Request(end, points, run.method, step, run.convergence));
        ASSERT_EQ(r.Outcome.Result, RunResult::Completed) << r.Outcome.Message;
        EXPECT_NEAR(TimeAt(r, points), end, 1e-9 * end);
        if (run.convergence < 1e-7 && !restarts)  // a restart after every step is a first-order step
          EXPECT_NEAR(At(r, "A", points), std::exp(-end), 1e-5);
      }
    }
  }
}

// A largest (or fixed) step too small to reach the end in a bounded number of
// steps is refused at once with a message naming the setting, for every
// method but CVODE (which chooses its own steps).
TEST(NumericalSoundness, AStepThatCannotReachTheEndIsRefused) {
  auto b = Decay();
  for (const char* method : {"Gear", "Runge-Kutta", "Euler"}) {
    SCOPED_TRACE(method);
    const TimeCourseResult r = RunTimeCourse(b->scheme, Request(100, 10, method, 1e-300));
    EXPECT_EQ(r.Outcome.Result, RunResult::CalculationError);
    EXPECT_NE(r.Outcome.Message.find("MaxStepSize"), std::string::npos) << r.Outcome.Message;
  }
  // 1E-300 as CVODE's largest step is no bound worth refusing: CVODE is
  // refused nothing here, and a step the bound allows runs.
  EXPECT_EQ(RunTimeCourse(b->scheme, Request(1, 10, "Euler", 1e-6)).Outcome.Result, RunResult::Completed);
}

// A decays by the given rate law (A starts at 1).
std::unique_ptr<SchemeBuilder> SlowDecay(const std::string& law) {
  auto b = std::make_unique<SchemeBuilder>();
  const SymbolKey a = b->Reactant("A", "Reactant", 0, "1.0");
  Connect(*b, a, b->Equation("R", EquationRole::ReactionStep, 1, 0, 0, law, {}), PortKind::Substrate);
  return b;
}

// CVODE integrates the check system apart from a smooth model, so that its
// fast start does not set a slow model's steps; a rate that can jump (here a
// comparison that is always 1) keeps them together. Both give the same model
// and check values within the tolerance, and the check sum holds.
TEST(NumericalSoundness, CvodeStepsASmoothModelApartFromTheCheckSystem) {
  auto smooth = SlowDecay("0.01 * SA"), jumping = SlowDecay("0.01 * SA * (SA > 0)");
  const TimeCourseRequest request = Request(200, 20, kCvodeMethod, 200, 1e-8);
  const TimeCourseResult apart = RunTimeCourse(smooth->scheme, request), together = RunTimeCourse(jumping->scheme, request);
  ASSERT_EQ(apart.Outcome.Result, RunResult::Completed);
  ASSERT_EQ(together.Outcome.Result, RunResult::Completed);
  EXPECT_LT(2 * apart.Outcome.Steps, together.Outcome.Steps);
  for (int p = 0; p <= 20; ++p) {
    EXPECT_NEAR(At(apart, "A", p), std::exp(-0.01 * TimeAt(apart, p)), 1e-7) << p;
    for (const char* check : {"CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP", "CHKMAL_P", "CHKMAL_S"})
      EXPECT_NEAR(At(apart, check, p), At(together, check, p), 1e-6) << check << " at " << p;
    EXPECT_NEAR(At(apart, "CHKMAL_E", p) + At(apart, "CHKMAL_ES", p) + At(apart, "CHKMAL_EP", p), 10, 1e-9);
  }
  // Apart, each row holds the check system's own values at its time (CVODE
  // stopping there), not an interpolation between the model's steps.
  CheckSystemSolver alone(apart.Model, apart.Model.Parameters, 1e-8, DefaultAbsoluteTolerance(1e-8, 10));
  std::vector<double> values{10, 0, 0, 0, 10};
  ASSERT_TRUE(alone.Restart(0, values.data()));
  for (int p = 1; p <= 20; ++p) {
    ASSERT_TRUE(alone.AdvanceTo(TimeAt(apart, p), values.data()));
    int i = 0;
    for (const char* check : {"CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP", "CHKMAL_P", "CHKMAL_S"})
      EXPECT_EQ(At(apart, check, p), values[static_cast<size_t>(i++)]) << check << " at " << p;
  }

  // Apart, the check rates are computed directly: the same values as the
  // model's check lines through the evaluator, at states far from the start.
  const TDerivedModel& m = apart.Model;
  CheckSystemSolver solver(m, m.Parameters, 1e-6, 1e-12);
  std::vector<double> state(static_cast<size_t>(m.StateSize()), 0.0);
  const size_t first = state.size() - CheckSystemSolver::kSize;
  for (const std::vector<double>& y : {std::vector<double>{10, 0, 0, 0, 10}, {3.25, 1.5, 5.25, 7, 1.125},
                                        {1e-9, 4, 6, 2e-7, 8}}) {
    std::copy(y.begin(), y.end(), state.begin() + static_cast<std::ptrdiff_t>(first));
    double direct[CheckSystemSolver::kSize];
    ASSERT_TRUE(solver.Rates(0, y.data(), direct));
    for (size_t i = 0; i < CheckSystemSolver::kSize; ++i) {
      double evaluated = 0;
      const expr::ValueTables tables{state, m.Parameters, {}, nullptr};
      ASSERT_EQ(expr::CompiledExpression::Compile(m.MassBalanceEquations[first + i] + "\r").Evaluate(tables, evaluated).Status,
                expr::EvalStatus::Ok);
      EXPECT_NEAR(direct[i], evaluated, 1e-14 * std::max(1.0, std::fabs(evaluated))) << "line " << i;
    }
  }
}

// The check system's solver kept for the next run of the model (an
// estimation's): a start like the last replays the recorded stops without
// integrating; a stop away from the record, or other constants, give exactly
// what a new solver gives.
TEST(NumericalSoundness, TheCheckSystemReplaysAStartLikeTheLast) {
  const auto b = SlowDecay("0.01 * SA");
  const TDerivedModel m = RunTimeCourse(b->scheme, Request(1, 1, kCvodeMethod, 1, 1e-8)).Model;
  std::vector<double> k = m.Parameters;
  const std::vector<double> start{10, 0, 0, 0, 10};
  using Values = std::vector<double>;
  // The values at each stop of a new solver.
  const auto fresh = [&](const std::vector<double>& stops) {
    CheckSystemSolver solver(m, k, 1e-8, 1e-11);
    std::vector<Values> out;
    EXPECT_TRUE(solver.Restart(0, start.data()));
    for (double t : stops) {
      out.emplace_back(CheckSystemSolver::kSize);
      EXPECT_TRUE(solver.AdvanceTo(t, out.back().data()));
    }
    return out;
  };
  CheckSystemSolver kept(m, k, 1e-8, 1e-11);
  Values v(CheckSystemSolver::kSize);
  const auto advance = [&](double t) {
    EXPECT_TRUE(kept.AdvanceTo(t, v.data()));
    return v;
  };
  ASSERT_TRUE(kept.Restart(0, start.data()));
  for (double t : {1.0, 2.0, 3.0}) advance(t);
  const long steps = kept.Steps();

  ASSERT_TRUE(kept.Restart(0, start.data()));
  EXPECT_EQ(advance(1), fresh({1})[0]);
  EXPECT_EQ(kept.Steps(), steps);  // replayed, not integrated
  EXPECT_EQ(advance(2.5), fresh({1, 2.5})[1]);
  EXPECT_EQ(advance(4), fresh({1, 2.5, 4})[2]);

  ASSERT_TRUE(kept.Restart(0, start.data()));  // the record is now 1, 2.5, 4
  EXPECT_EQ(advance(1), fresh({1})[0]);
  EXPECT_EQ(advance(2.5), fresh({1, 2.5})[1]);
  EXPECT_EQ(advance(4), fresh({1, 2.5, 4})[2]);
  EXPECT_EQ(advance(5), fresh({1, 2.5, 4, 5})[3]);  // on from the record's end

  // Another start, and other constants (k's last six), integrate afresh.
  ASSERT_TRUE(kept.Restart(0.5, start.data()));
  EXPECT_EQ(advance(1), [&] {
    CheckSystemSolver solver(m, k, 1e-8, 1e-11);
    Values out(CheckSystemSolver::kSize);
    EXPECT_TRUE(solver.Restart(0.5, start.data()) && solver.AdvanceTo(1, out.data()));
    return out;
  }());
  ASSERT_TRUE(kept.Restart(0, start.data()));
  const Values before = advance(1);
  k.back() *= 2;
  ASSERT_TRUE(kept.Restart(0, start.data()));
  EXPECT_EQ(advance(1), fresh({1})[0]);
  EXPECT_NE(v, before);
}

// Runs of one model one after another (as an estimation's, which keeps a
// method object per dataset and changes the parameters) give every row, the
// check system's included, exactly as a run of its own: with every method, on
// the examples.
TEST(NumericalSoundness, ARunAfterAnotherEqualsARunOfItsOwn) {
  for (const char* file : {"enzyme_mechanism.zsm", "pathway.zsm", "compartment.zsm", "algebra_event_switch.zsm",
                           "signals.zsm"}) {
    TReactionScheme scheme;
    ReadReactionSchemeDocument(scheme, ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/examples/" + file), {});
    for (const char* method : {"Gear", "CVODE", "Runge-Kutta", "Euler"}) {
      SCOPED_TRACE(std::string(file) + " " + method);
      const TimeCourseRequest request = Request(20, 40, method, 0.05, std::string(method) == "CVODE" ? 1e-6 : 0.01);
      TReactionScheme copy = scheme;
      const TimeCourseResult first = RunTimeCourse(copy, request);
      const TDerivedModel& m = first.Model;
      std::vector<double> start(static_cast<size_t>(m.StateSize()));
      for (int v = 0; v < m.StateSize(); ++v) start[static_cast<size_t>(v)] = first.Table.ResultValue(0, v, 0);
      std::vector<double> changed = m.Parameters;
      for (int i = 1; i <= m.LastParameter; ++i)
        if (std::isfinite(changed[static_cast<size_t>(i)])) changed[static_cast<size_t>(i)] *= 1.25;
      const auto run = [&](TGearMethod& gear, const std::vector<double>& parameters) {
        TResultTable table;
        table.AllocateResults(1, m.StateSize(), first.Table.TimePoints());
        for (int v = 0; v < m.StateSize(); ++v) table.SetResultValue(0, v, start[static_cast<size_t>(v)], 0);
        gear.InitialState() = start;
        gear.Parameters() = parameters;
        TRandom random(1);
        gear.SetRandom(&random);
        gear.Run(table, 0);
        return table;
      };
      const auto setUp = [&](TGearMethod& gear) {
        gear.SetModel(m);
        TStepSettings settings = request.Settings;
        settings.MaxStepSize = std::min(settings.MaxStepSize, 0.5);
        gear.SetSettings(settings);
        gear.SetEndTime(20, 0.5);
        gear.SetMode(CalculationMode::Estimation);
        gear.ResetTimeLimits(1);
      };
      TGearMethod kept, own;
      setUp(kept);
      setUp(own);
      run(kept, m.Parameters);
      const TResultTable again = run(kept, changed), alone = run(own, changed);
      int differing = 0;
      for (int v = 0; v < m.StateSize(); ++v)
        for (int p = 0; p < again.TimePoints(); ++p)
          if (!(again.ResultValue(0, v, p) == alone.ResultValue(0, v, p)) &&
              !(std::isnan(again.ResultValue(0, v, p)) && std::isnan(alone.ResultValue(0, v, p))) && differing++ < 3)
            ADD_FAILURE() << m.VariableNames[static_cast<size_t>(v)] << " at " << p << ": " << again.ResultValue(0, v, p)
                          << " after another run, " << alone.ResultValue(0, v, p) << " alone";
    }
  }
}

// A chain of 150 Michaelis-Menten steps and a random network: the sparse path
// (KLU, Jacobian by column groups) agrees with the dense one within the
// tolerance, for Gear and for CVODE.
TEST(NumericalSoundness, SparseAndDensePathsAgree) {
  auto chain = [] {
    auto b = std::make_unique<SchemeBuilder>();
    SymbolKey previous = b->Reactant("S000", "Reactant", 0, "10");
    for (int i = 1; i < 150; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "S%03d", i);
      const SymbolKey next = b->Reactant(name, "Reactant", 0, "0");
      const SymbolKey step = b->Equation("v" + std::to_string(i), EquationRole::ReactionStep, 1, 0, 0,
                                         "2 * SA / (0.5 + SA)", {});
      Connect(*b, previous, step, PortKind::Substrate);
      Connect(*b, next, step, PortKind::Product);
      previous = next;
    }
    return b;
  };
  for (const char* method : {"Gear", kCvodeMethod}) {
    SCOPED_TRACE(method);
    auto a = chain(), b = chain();
    TimeCourseRequest sparse = Request(20, 20, method, 20, 1e-6), dense = sparse;
    dense.Settings.SparseFrom = 1000000;
    const TimeCourseResult s = RunTimeCourse(a->scheme, sparse), d = RunTimeCourse(b->scheme, dense);
    ASSERT_EQ(s.Outcome.Result, RunResult::Completed);
    ASSERT_EQ(d.Outcome.Result, RunResult::Completed);
    ASSERT_EQ(s.Table.TimePoints(), d.Table.TimePoints());
    for (int p = 0; p < s.Table.TimePoints(); ++p) {
      ASSERT_NEAR(TimeAt(s, p), TimeAt(d, p), 0.05);
      for (int v = 1; v <= s.Model.N; ++v)
        ASSERT_NEAR(s.Table.ResultValue(0, v, p), d.Table.ResultValue(0, v, p), 1e-4) << s.Model.VariableNames[static_cast<size_t>(v)] << " at " << p;
    }
    // A Jacobian by column groups needs fewer right-hand sides than one per column.
    EXPECT_LT(s.Outcome.DerivativeEvaluations, d.Outcome.DerivativeEvaluations);
    // Mass is conserved along the chain.
    double total = 0;
    for (int v = 1; v <= s.Model.N; ++v) total += s.Table.ResultValue(0, v, s.Table.TimePoints() - 1);
    EXPECT_NEAR(total, 10, 1e-6);
  }
}

}  // namespace
}  // namespace zymo
