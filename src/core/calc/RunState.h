#pragma once
// The record of one time-course run shared by the run loop (TGearMethod) and
// its stepper: the model and settings, the state, the evaluation of the
// right-hand side and of texts, faults, the output grid and the events.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calc/GearMethod.h"
#include "calc/RunHistory.h"

namespace zymo {

// Magnitudes below the zero threshold become exactly 0 (inline: applied to
// every state value after every step).
inline double ZeroThreshold(double v) { return std::fabs(v) < TGearMethod::kZeroThreshold ? 0.0 : v; }
// An evaluator result used as a trigger: an integer, 0 when it is not one.
int TriggerValue(double v);

// By state index: no rate, equation, algebraic equation, switch, trigger or
// event text reads the variable, and it is no compartment (all false when a
// text cannot be read).
std::vector<bool> UnreadVariables(const TDerivedModel& m);

struct TRunState {
  TRunState(const TDerivedModel& model, const TStepSettings& settings) : m(model), s(settings), interp(model) {}

  const TDerivedModel& m;
  TStepSettings s;
  InterpretedModel interp;
  TRandom* random = nullptr;
  CalculationMode mode = CalculationMode::TimeCourse;

  int N = 0;  // state size
  // The state: x[0] is the time; variables in a compartment are held as amounts.
  std::vector<double> x;
  std::vector<double> k, t, df, xEval, work, amountSave, concentrationSave, rulesBefore, ruleSizes;

  // Asked between the tries of one step; false stops the step (`interrupted`).
  std::function<bool()> keepGoing;
  bool interrupted = false;
  // A step that cannot be made small enough to converge (Gear).
  bool unconverged = false;

  // Fault of the current run.
  bool faulted = false;
  ErrorClass faultClass = ErrorClass::None;
  EvalLocation location;
  std::string message;
  long long evaluations = 0;

  // The output grid: the next output time and the row it goes to.
  double endTime = 1, interval = 0.01, nextOutput = 0;
  double gridStart = 0;
  long long gridRows = 0;
  int counter = 1;
  size_t nextPerturbation = 0;
  bool hasCompartments = false, hasDiscontinuities = false;

  // Compiled modules and their error indices c (index, seeded, seed) and d.
  CalcSDEFunction sde = nullptr;
  CalcAREFunction are = nullptr;
  CalcEVEFunction eve = nullptr;
  int cSde[3] = {-1, 0, -1}, cAre[3] = {-1, 0, -1}, cEve[3] = {-1, 0, -1}, dSde[1] = {-1};
  std::vector<double> AX, EM, EE;
  std::vector<int> ET;
  // Set by a stepper: the algebraic equations are evaluated inside the
  // right-hand side; the compiled right-hand side is not used.
  bool rulesInRhs = false, bypassCompiled = false;
  // Compartments whose size an algebraic equation sets (state indices).
  std::vector<int> ruleCompartments;
  // A species' output value below 0 by less than this (CVODE's absolute
  // tolerance, in the units written) is written as 0: it is zero within the
  // accuracy asked for, and a negative amount reads as a fault.
  double zeroBand = 0;
  // By state index: nothing reads the variable (UnreadVariables); found once per model.
  std::vector<bool> unreadTargets;
  // The delays the model reads (DelaysOf; found once per model) and the
  // run's past, kept when it reads any.
  DelayFacts delays;
  TRunHistory history;
  std::vector<double> historyValues;
  // Records what the right-hand side reads at the state x. False on a fault.
  bool RecordHistory();
  // An algebraic equation's target at a time before the start: the equations
  // at that time with every other value at the start's (a variable that is a
  // function of time has a past); none for other variables, and within such
  // an evaluation (a delay read there takes the start's value).
  std::optional<double> RuleValueBeforeStart(uint32_t index, double time, const std::vector<double>& start);
  bool beforeStart = false;

  // Events: the trigger values each event last saw, and the executions due.
  struct EventState {
    int previous = 0, current = 0;
    double equation = 0, otherwise = 0, delay = 0;
  };
  struct Pending {
    size_t definition = 0;
    int trigger = 0;
    double equation = 0, otherwise = 0, time = 0, key = 0;
  };
  std::vector<EventState> events;
  std::vector<Pending> pending;

  bool Fault(const EvalFailure& f);
  bool Fault(ErrorClass c);

  // Scaled variables are held as amounts; equations read concentrations.
  bool Scaled(int i) const {
    const int c = m.CompartmentIndex[static_cast<size_t>(i)];
    return c > 0 && !m.NoCompartmentScaling[static_cast<size_t>(i)];
  }
  // The size of one concentration unit of variable i in the units integrated:
  // its compartment's size where it is held as an amount, otherwise 1 (a
  // compartment of size 0 or none counts as 1). Tolerances and difference
  // increments scale with it, so that a model in a tiny compartment is
  // integrated as accurately as the same model in a unit one.
  double UnitScale(int i, const std::vector<double>& sizes) const {
    if (!hasCompartments || !Scaled(i)) return 1;
    const double size = std::fabs(sizes[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(i)])]);
    return size > 0 && std::isfinite(size) ? size : 1;
  }
  void ToConcentrations(const std::vector<double>& from, std::vector<double>& to, const std::vector<double>& sizes);
  void ToAmounts(std::vector<double>& values, const std::vector<double>& sizes);
  // Back to amounts after `concentrations` (of `amounts`) went through the
  // discontinuities: a concentration nothing changed gets its amount back
  // exactly (amount / size * size may differ in the last bit, and CVODE would
  // count that as a change of the state and start again after every step).
  void ToAmountsKeeping(std::vector<double>& values, const std::vector<double>& amounts,
                        const std::vector<double>& concentrations);

  // df at a state (amounts where held as amounts). False on a fault.
  bool Evaluate(const std::vector<double>& state, std::vector<double>& out);
  // What the right-hand side reads at a state: the state itself, or its
  // concentrations (with the algebraic equations settled when they are
  // computed inside it) in `scratch`. Null on a fault.
  const std::vector<double>* ValuesRead(const std::vector<double>& state, std::vector<double>& scratch);
  bool EvaluateText(const std::string& text, const std::vector<double>& values, double& value);
  // The algebraic equations applied to a state of concentrations, in order.
  bool ApplyRulesTo(std::vector<double>& state);
  // ... and again while a later equation changed what an earlier one reads.
  bool ApplyRulesUntilSettled(std::vector<double>& state);
  bool ApplyRulesUntilSettled(std::vector<double>& state, std::vector<double>& before);  // `before`: scratch
  // What the right-hand side reads at a state of amounts: the concentrations
  // with the algebraic equations settled; when equations set compartment
  // sizes, the concentrations are taken again with the new sizes until those
  // settle (the state's own sizes are those of the last step).
  bool RuleValues(const std::vector<double>& state, std::vector<double>& out);
};

}  // namespace zymo
