// Parameter scanning: the dialog's checks, the scan values, compartment
// scans that keep amounts, and parallel runs identical to sequential ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/ScanRun.h"
#include "base/NumberFormat.h"
#include "calc/TimeCourseRun.h"
#include "derive/DeriveEquations.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

// A -> B by mass action k (2 unless given), a parameter P, a compartment-free scheme.
SchemeBuilder Simple(const std::string& rate = "2") {
  // Simple builds A (initially 1.0) and B (0.0) plus a parameter P (0.5), with one mass-action
  // step k turning A into B. With rate k, A follows exp(-k t), so at the end time 2 A is exp(-2k).
  SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
  b.Reactant("P", "Parameter", 0, "0.5");
  const auto k = b.MassAction("k", rate);
  b.MA(k).Substrates = {a};
  b.MA(k).Products = {bb};
  return b;
}

// DeriveEquations works on a copy, so anything it changes in the scheme it receives never reaches
// the caller's scheme. The targets are then taken from the derived model together with the
// original scheme.
TScanTargets TargetsOf(TReactionScheme& scheme) {
  TDerivedModel m;
  TReactionScheme copy = scheme;
  DeriveEquations(copy, DeriveOptions{}, m);
  return ScanTargetsOf(m, scheme);
}

// Returns the index of the first target of that kind named name, or -1 when none matches. The
// first dialog case below uses -1 to mean no target is selected.
int PositionOf(const TScanTargets& t, ScanTargetKind kind, const std::string& name) {
  const auto& list = t.Of(kind);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Name == name) return static_cast<int>(i);
  return -1;
}

// Each case must fail with its exact message and field, and must leave the conditions equal to a
// default TScanConditions, so a refused dialog stores nothing.
TEST(ScanConditions, TheDialogsChecksInOrder) {
  SchemeBuilder b = Simple();
  const TScanTargets t = TargetsOf(b.scheme);
  ASSERT_EQ(t.KineticParameters.size(), 1u);
  EXPECT_EQ(t.KineticParameters[0].Name, "k");
  EXPECT_EQ(t.KineticParameters[0].Index, 31);
  // A is a reactant and P a parameter symbol, both initial-value targets; the difference matters
  // for the below-0 check.
  const int a = PositionOf(t, ScanTargetKind::InitialValue, "A"), p = PositionOf(t, ScanTargetKind::InitialValue, "P");
  struct Case {
    TScanDialogInput in;
    std::string message;
    ScanField field;
  };
  // input sets only the fields the cases vary; Points, EndTime and PlotPoints keep their defaults.
  auto input = [](ScanTargetKind kind, ScanRangeType range, int position, std::string min, std::string max,
                  std::string specify = "") {
    TScanDialogInput in;
    in.Kind = kind, in.Range = range, in.ListPosition = position, in.Minimum = min, in.Maximum = max, in.Specify = specify;
    return in;
  };
  // The cases follow the dialog's order of checks. A missing target comes first. The Specify
  // parsing follows: fewer than two distinct values, then a non-number. "1 1.0" parses as two
  // texts with one value, so it fails the maximum-above-minimum check on Minimum. Then come the
  // below-0 floor for Value ranges, the -100% floor for Sensitivity, and a maximum not above the
  // minimum.
  const std::vector<Case> cases = {
      {input(ScanTargetKind::InitialValue, ScanRangeType::Value, -1, "0", "1"), "\r\nSelect a scan target !\t", ScanField::Target},
      {input(ScanTargetKind::InitialValue, ScanRangeType::Specify, a, "", "", "1"),
       "\r\nIncorrect value.\t\r\nThe values \"1\" hold fewer than two different values.\t", ScanField::Specify},
      {input(ScanTargetKind::InitialValue, ScanRangeType::Specify, a, "", "", "1 x"),
       "\r\nIncorrect value.\t\r\nThe value \"x\" is no number.\t", ScanField::Specify},
      {input(ScanTargetKind::InitialValue, ScanRangeType::Specify, a, "", "", "1 1.0"),
       "\r\nThe maximum range must be set to larger than the minimum one !\t", ScanField::Minimum},
      {input(ScanTargetKind::InitialValue, ScanRangeType::Value, a, "-1", "1"),
       "\r\nIncorrect value.\t\r\nThe minimum \"-1\" is below 0.\t", ScanField::Minimum},
      {input(ScanTargetKind::InitialValue, ScanRangeType::Sensitivity, a, "-101", "1"),
       "\r\nThe minimum range must be set to equal to or larger than -100% !\t", ScanField::Minimum},
      {input(ScanTargetKind::InitialValue, ScanRangeType::Value, a, "2", "1"),
       "\r\nThe maximum range must be set to larger than the minimum one !\t", ScanField::Minimum},
      {input(ScanTargetKind::KineticParameter, ScanRangeType::Value, 0, "-1", "1"),
       "\r\nIncorrect value.\t\r\nThe minimum \"-1\" is below 0.\t", ScanField::Minimum},
  };
  for (const Case& c : cases) {
    TScanConditions conditions;
    TimeCourseConditions time;
    // An empty optional means the input was accepted; an error carries the message and the field
    // to focus.
    const auto error = AcceptScanConditions(c.in, t, conditions, time);
    ASSERT_TRUE(error.has_value()) << c.message;
    EXPECT_EQ(error->Message, c.message);
    EXPECT_EQ(error->Field, c.field) << c.message;
    EXPECT_EQ(conditions, TScanConditions{}) << "nothing stored";
  }
  // A value range below 0 is fine for a parameter symbol; specify drops the repeated text.
  TScanConditions conditions;
  TimeCourseConditions time;
  // P is a parameter symbol, so a Value minimum of -1 is accepted, though the same minimum was
  // refused above for reactant A and for the kinetic parameter.
  EXPECT_FALSE(AcceptScanConditions(input(ScanTargetKind::InitialValue, ScanRangeType::Value, p, "-1", "1"), t, conditions, time));
  // Commas and spaces both separate values. The repeated 0.5 is dropped and the rest are sorted,
  // so Specified holds 0.5, 1 and 2, and Points follows their count, 3.
  EXPECT_FALSE(AcceptScanConditions(input(ScanTargetKind::InitialValue, ScanRangeType::Specify, a, "", "", "1, 0.5 0.5 2"), t,
                                    conditions, time));
  EXPECT_EQ(conditions.Specified, (std::vector<std::string>{"0.5", "1", "2"}));
  EXPECT_EQ(conditions.Points, 3);
  // Unlike the sensitivity range in the next test, specified values are not scaled by the second
  // argument: with 0 they come back as given.
  EXPECT_EQ(ScanValues(conditions, 0), (std::vector<double>{0.5, 1, 2}));
  // A point count of 40 is not refused here; the accepted conditions hold 11 points instead.
  auto outside = input(ScanTargetKind::KineticParameter, ScanRangeType::Value, 0, "0", "1");
  outside.Points = 40;
  EXPECT_FALSE(AcceptScanConditions(outside, t, conditions, time));
  EXPECT_EQ(conditions.Points, 11);
}

TEST(ScanConditions, SensitivityValues) {
  TScanConditions c;  // sensitivity -10 % .. 10 %, 11 points
  // With base 2 the range runs from 2 × 0.9 = 1.8 to 2 × 1.1 = 2.2 in ten steps of 0.04.
  const std::vector<double> values = ScanValues(c, 2);
  ASSERT_EQ(values.size(), 11u);
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], 1.8 + 0.04 * static_cast<double>(i), 1e-12);
  // Each value is a fraction of the base, so base 0 gives 0 at every point.
  for (double v : ScanValues(c, 0)) EXPECT_EQ(v, 0);
  EXPECT_EQ(ScanSheetName("k1", 0.5), "k1 = 0.5");
}

// Runs a whole scan of one target with five points, end time 2, 20 plot points, fixed numerical
// settings and seed 7. Two calls with the same target and range thus differ only in thread count
// and method. The dialog input must be accepted, and the target is looked up by name.
ScanResult Scan(TReactionScheme& scheme, ScanTargetKind kind, const std::string& target, ScanRangeType range,
                const std::string& min, const std::string& max, int threads, const std::string& method = "CVODE") {
  const TScanTargets t = TargetsOf(scheme);
  TScanDialogInput in;
  in.Kind = kind, in.Range = range, in.ListPosition = PositionOf(t, kind, target), in.Minimum = min, in.Maximum = max;
  in.Points = 5, in.EndTime = 2, in.PlotPoints = 20;
  ScanRequest request;
  EXPECT_FALSE(AcceptScanConditions(in, t, request.Conditions, request.Time));
  request.Settings.Method = method;
  request.Settings.Convergence = 1e-8;
  request.Settings.MaxStepSize = 0.01;
  request.Seed = 7;
  request.Threads = threads;
  return RunScan(scheme, request);
}

TEST(ScanRun, ParameterScanMatchesSingleRuns) {
  SchemeBuilder b = Simple();
  // Five points from 1 to 3 give k = 1, 1.5, 2, 2.5 and 3, one sheet each, computed on two
  // threads.
  const ScanResult r = Scan(b.scheme, ScanTargetKind::KineticParameter, "k", ScanRangeType::Value, "1", "3", 2);
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  ASSERT_EQ(r.Table.Sheets(), 5);
  EXPECT_EQ(r.SheetNames[4], "k = 3");
  for (int s = 0; s < 5; ++s) {
    const double k = 1 + 0.5 * s;
    // Column 1 at row 20, the end time 2, must match the exact solution of A for that sheet's k.
    EXPECT_NEAR(r.Table.ResultValue(s, 1, 20), std::exp(-2 * k), 1e-6) << "k = " << k;  // A(2)
  }
}

// A worker's runs share one method object: every sheet holds exactly what a
// run of its own gives, with each method.
TEST(ScanRun, EverySheetEqualsARunOfItsOwn) {
  // Each scan runs on one thread, and every sheet is compared value by value with a separate time
  // course. That time course uses the sheet's k written as text to 15 significant digits, so one
  // run must not carry any state of the shared method object into the next.
  for (const char* method : {"Gear", "CVODE", "Runge-Kutta", "Euler"}) {
    SCOPED_TRACE(method);
    SchemeBuilder b = Simple();
    const ScanResult r = Scan(b.scheme, ScanTargetKind::KineticParameter, "k", ScanRangeType::Value, "1", "3", 1, method);
    ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
    for (int s = 0; s < r.Table.Sheets(); ++s) {
      SchemeBuilder single = Simple(FormatGeneral(1 + 0.5 * s, 15));
      TimeCourseRequest request;
      request.Conditions = {2, 20};
      request.Settings.Method = method;
      request.Settings.Convergence = 1e-8;
      request.Settings.MaxStepSize = 0.01;
      request.Seed = 7;
      // The single run's result sits on its only sheet, 0, and is compared with sheet s of the
      // scan.
      const TimeCourseResult own = RunTimeCourse(single.scheme, request);
      ASSERT_EQ(own.Table.TimePoints(), r.Table.TimePoints());
      for (int p = 0; p < r.Table.TimePoints(); ++p)
        for (int i = 0; i < r.Table.Variables(); ++i)
          ASSERT_EQ(r.Table.ResultValue(s, i, p), own.Table.ResultValue(0, i, p)) << "sheet " << s << " variable " << i << " row " << p;
    }
  }
}

TEST(ScanRun, CompartmentScansKeepAmounts) {
  TReactionScheme scheme;
  LoadReactionSchemeDocument(scheme, std::string(ZYMO_DATA_DIR) + "/examples/compartment.zsm", DocumentContext{});
  // This scans the initial size of the compartment "cell" in the example document from 1 to 5.
  const ScanResult r = Scan(scheme, ScanTargetKind::InitialValue, "cell", ScanRangeType::Value, "1", "5", 2);
  ASSERT_EQ(r.Outcome.Result, RunResult::Completed);
  const auto& names = r.Model.VariableNames;
  const int cell = static_cast<int>(std::find(names.begin(), names.end(), "cell") - names.begin());
  const int x = static_cast<int>(std::find(names.begin(), names.end(), "X") - names.begin());
  ASSERT_LE(cell, r.Model.N);
  // The product of concentration and size is 2 on every sheet, so a new size rescales X's starting
  // concentration; at size 5, X starts at 0.4.
  for (int s = 0; s < r.Table.Sheets(); ++s)  // X starts at 1.0 in size 2: amount 2
    EXPECT_NEAR(r.Table.ResultValue(s, x, 0) * r.Table.ResultValue(s, cell, 0), 2.0, 1e-12) << s;
}

TEST(ScanRun, ThreadsDoNotChangeTheResults) {
  // Noise in the rates: each run draws from a generator seeded alike.
  SchemeBuilder b = Simple();
  // The mass-action step is removed and replaced by a user equation on A whose rate holds RANDU,
  // so every run draws random numbers.
  b.scheme.Layers[0].Reactions.clear();
  const auto a = b.scheme.Layers[0].Reactants.size() ? Base(b.scheme.Layers[0].Reactants[0]).Key : kNoSymbol;
  const auto step = b.Equation("noisy", EquationRole::ReactionStep, 1, 0, 0, "k * SA * (1 + RANDU)");
  b.EQ(step).Substrates = {a};
  // The equation's own parameter is listed as a scan target under the name noisy:k.
  ScanResult one = Scan(b.scheme, ScanTargetKind::KineticParameter, "noisy:k", ScanRangeType::Value, "1", "3", 1, "Euler");
  ScanResult two = Scan(b.scheme, ScanTargetKind::KineticParameter, "noisy:k", ScanRangeType::Value, "1", "3", 2, "Euler");
  ASSERT_EQ(one.Outcome.Result, RunResult::Completed);
  // Every value matches between one and two threads, so a run's draws depend only on the seed and
  // never on which worker runs it.
  for (int s = 0; s < one.Table.Sheets(); ++s)
    for (int p = 0; p < one.Table.TimePoints(); ++p)
      for (int i = 0; i < one.Table.Variables(); ++i)
        ASSERT_EQ(one.Table.ResultValue(s, i, p), two.Table.ResultValue(s, i, p)) << s << " " << i << " " << p;
}

// A failing run ends the scan as a sequential scan would, on any number of
// threads: the runs before it complete, it decides the outcome, the later
// sheets keep only row 0. Here the second run overflows at once while the
// first is long: on two threads it fails while the first still runs.
TEST(ScanRun, AFailedRunEndsTheScanAsInOrder) {
  SchemeBuilder b = Simple();
  const TScanTargets t = TargetsOf(b.scheme);
  TScanDialogInput in;
  in.Kind = ScanTargetKind::KineticParameter, in.Range = ScanRangeType::Specify;
  in.ListPosition = PositionOf(t, ScanTargetKind::KineticParameter, "k");
  // With step 1E-5 the first value, 0.001, needs 2 / 1E-5 = 200000 Euler steps up to time 2, which
  // makes it the long run.
  in.Specify = "0.001, 1E300, 1E301, 1E302", in.EndTime = 2, in.PlotPoints = 20;
  // Only the thread count varies between calls; Euler, the step size and seed 7 stay fixed.
  const auto scan = [&](int threads) {
    ScanRequest request;
    EXPECT_FALSE(AcceptScanConditions(in, t, request.Conditions, request.Time));
    request.Settings.Method = "Euler";
    request.Settings.MaxStepSize = 1E-5;
    request.Seed = 7;
    request.Threads = threads;
    return RunScan(b.scheme, request);
  };
  const ScanResult one = scan(1);
  ASSERT_EQ(one.Outcome.Result, RunResult::CalculationError);
  // FailedSheet is the index of the failing run: sheet 1, the one with k = 1E300.
  ASSERT_EQ(one.FailedSheet, 1);
  EXPECT_NE(one.Table.ResultValue(0, 1, 20), kMissingValue);  // the first run completed
  EXPECT_EQ(one.Table.ResultValue(2, 1, 1), kMissingValue);   // the later ones are empty
  for (int threads : {2, 4}) {
    const ScanResult many = scan(threads);
    EXPECT_EQ(many.Outcome.Result, one.Outcome.Result) << threads;
    EXPECT_EQ(many.FailedSheet, one.FailedSheet) << threads;
    // The label shown for the outcome is the same for any number of threads.
    EXPECT_EQ(ScanResultLabel(many), ScanResultLabel(one)) << threads;
    for (int s = 0; s < one.Table.Sheets(); ++s)
      for (int p = 0; p < one.Table.TimePoints(); ++p)
        for (int i = 0; i < one.Table.Variables(); ++i)
          ASSERT_EQ(many.Table.ResultValue(s, i, p), one.Table.ResultValue(s, i, p)) << threads << ": " << s << " " << i << " " << p;
  }
}

TEST(ScanRun, AnAbortKeepsTheFinishedRunsAndEmptiesTheRest) {
  SchemeBuilder b = Simple();
  const TScanTargets t = TargetsOf(b.scheme);
  TScanDialogInput in;
  in.Kind = ScanTargetKind::KineticParameter, in.Range = ScanRangeType::Value, in.ListPosition = 0;
  in.Minimum = "1", in.Maximum = "3", in.Points = 21, in.EndTime = 2, in.PlotPoints = 20;
  ScanRequest request;
  ASSERT_FALSE(AcceptScanConditions(in, t, request.Conditions, request.Time));
  request.Threads = 1;
  // The callback receives the number of finished runs, and returning false aborts. It answers
  // false once three runs have finished, so a scan of 21 points stops early on its single thread.
  request.Progress = [](int finished, int, double, double) { return finished < 3; };
  const ScanResult r = RunScan(b.scheme, request);
  EXPECT_EQ(r.Outcome.Result, RunResult::Aborted);
  EXPECT_EQ(ScanResultLabel(r), "Parameter scanning has been aborted !!");
  // The abort falls on sheet 2 or later, so at least sheets 0 and 1 completed.
  ASSERT_GE(r.FailedSheet, 2);
  EXPECT_NE(r.Table.ResultValue(0, 1, 20), kMissingValue);
  // Sheet 20, the last of the 21, never ran, so it has no value at row 1.
  EXPECT_EQ(r.Table.ResultValue(20, 1, 1), kMissingValue);
  EXPECT_EQ(r.Table.ResultValue(20, 1, 0), 1.0);  // the initial state stays
}

}  // namespace
}  // namespace zymo
