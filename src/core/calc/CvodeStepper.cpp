#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "calc/CheckSystemSolver.h"
#include "calc/CvodeSolver.h"
#include "calc/SparseJacobian.h"
#include "calc/Stepper.h"
#include "derive/Signals.h"
#include "expr/Comparison.h"
#include "expr/IndexReferences.h"

// The "CVODE" method: SUNDIALS CVODE (CvodeSolver) driven between the run's
// discontinuities, which it locates instead of stepping across them.
namespace zymo {
namespace {

class CvodeStepper final : public IStepper {
 public:
  explicit CvodeStepper(TRunState& run) : IStepper(run), m(run.m), s(run.s), N(run.N) {}

  bool Start(const std::vector<double>&) override {
    StartCvode(run_.x);
    return true;
  }
  bool Step() override { return CvodeStep() && (!locateEvents || LocateEvent()); }
  void Restart() override {
    cvodeRestart = true;
    StopSliding();
  }
  void RightHandSideChanged() override { cvodeRestart = true; }
  bool WatchesChanges() const override { return !cvodeSmooth; }
  // Only a real change of the state (a signal, perturbation, algebraic
  // target or event) is a discontinuity for CVODE.
  void AfterChanges(const std::vector<double>& before, bool) override {
    if (!cvodeSmooth && StateChanged(run_.x, before)) Restart();
  }
  bool ExactTimes() const override { return true; }
  bool Smooth() const override { return cvodeSmooth; }
  bool Interpolate(double time, double* y) override {
    return cvode->Interpolate(time, y) && (!check || check->Interpolate(time, y + modelSize));
  }
  // CVODE keeps the check system's sum within its tolerances, not exactly.
  double CheckSumLimit() const override { return std::max(1e-10, 100 * s.Convergence); }
  long long StepCount(long long) const override { return cvode->Steps(); }

 private:
  const TDerivedModel& m;
  const TStepSettings& s;
  const int& N;

  std::unique_ptr<CvodeSolver> cvode;
  // The check system apart (null: integrated with the model), and the number
  // of variables the model's CVODE integrates.
  std::unique_ptr<CheckSystemSolver> check;
  bool checkStarted = false;
  int modelSize = 0;
  bool cvodeRestart = true;
  // Nothing changes the state or the right-hand side from outside during the
  // run: CVODE steps freely and the output rows are interpolated.
  bool cvodeSmooth = false;
  std::vector<double> cvodeState, sampleState;

  void StartCvode(const std::vector<double>& initial) {
    CvodeSolver::Settings settings;
    settings.RelativeTolerance = s.Convergence;
    double scale = 1;
    // The largest initial value in concentrations; compartments' sizes do not
    // count (a size says nothing of the magnitudes integrated in it).
    for (int i = 1; i < N; ++i)
      if (!run_.hasCompartments || m.CompartmentIndex[static_cast<size_t>(i)] != -1)
        scale = std::max(scale, std::fabs(initial[static_cast<size_t>(i)]) / run_.UnitScale(i, initial));
    settings.AbsoluteTolerance = s.AbsoluteTolerance > 0 ? s.AbsoluteTolerance : DefaultAbsoluteTolerance(s.Convergence, scale);
    run_.zeroBand = settings.AbsoluteTolerance;
    // The tolerance holds for concentrations: a variable held as an amount
    // gets it times its compartment's size (run_.x holds the sizes).
    // The lab stops at every output time (its perturbations restart from there).
    // Where rates and algebraic equations jump (conditionals' conditions,
    // step functions) is located like triggers: CVODE stops where one changes
    // and starts again there (a rate that jumps inside a step fails its error
    // test repeatedly).
    // Only jumps in time: a condition on a variable that integration changes
    // may flip back and forth where the state is held near it (homeostasis),
    // and where such a rate is continuous (most are) CVODE's error control
    // follows it at less cost than a restart at every flip.
    std::vector<expr::CompiledExpression> conditions;
    // Functions of time alone: the time, values no integration changes, and
    // targets of algebraic equations that read only such values.
    std::vector<bool> ofTime(static_cast<size_t>(N), false), ruleSet(static_cast<size_t>(N), false);
    ofTime[0] = true;
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules)
      if (rule.Variable > 0 && rule.Variable < N) ruleSet[static_cast<size_t>(rule.Variable)] = true;
    for (int i = 1; i < N; ++i)
      ofTime[static_cast<size_t>(i)] = m.MassBalanceEquations[static_cast<size_t>(i)] == "0.0" &&
                                       !ruleSet[static_cast<size_t>(i)] &&
                                       !(run_.hasCompartments && m.CompartmentIndex[static_cast<size_t>(i)] > 0);
    for (bool changed = true; changed;) {
      changed = false;
      for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
        if (rule.Variable <= 0 || rule.Variable >= N || ofTime[static_cast<size_t>(rule.Variable)]) continue;
        bool onlyTime = true;
        onlyTime &= expr::ForEachIndexReference(rule.IndexText, [&](char letter, size_t index) {
          if (letter == 'X') onlyTime = onlyTime && index < ofTime.size() && ofTime[index];
        });
        if (onlyTime) changed = ofTime[static_cast<size_t>(rule.Variable)] = true;
      }
    }
    auto fixedInTime = [&](uint32_t i) { return i < ofTime.size() && ofTime[i]; };
    auto collect = [&](const std::string& text) {
      for (expr::CompiledExpression& c : expr::JumpsInside(text)) {
        const std::vector<uint32_t> reads = c.StateReads();
        if (std::all_of(reads.begin(), reads.end(), fixedInTime)) conditions.push_back(std::move(c));
      }
    };
    for (const std::string& text : m.RateTerms) collect(text);
    for (const std::string& text : m.AlternativeTerms) collect(text);
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) collect(rule.IndexText);
    cvodeSmooth = m.Switches.empty() && !run_.hasDiscontinuities && m.Changes.Perturbations.empty() &&
                  run_.mode != CalculationMode::VirtualLab && conditions.empty();
    settings.MaxStep = cvodeSmooth ? 0 : s.MaxStepSize;
    if (const double d = run_.delays.Shortest; d > 0) settings.MaxStep = settings.MaxStep > 0 ? std::min(settings.MaxStep, d) : d;
    run_.rulesInRhs = !m.Changes.AlgebraicRules.empty();
    ruleTarget.assign(static_cast<size_t>(N), false);
    run_.ruleCompartments.clear();
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
      ruleTarget[static_cast<size_t>(rule.Variable)] = true;
      if (run_.hasCompartments && m.CompartmentIndex[static_cast<size_t>(rule.Variable)] == -1)
        run_.ruleCompartments.push_back(rule.Variable);
    }
    // Sine waves and ramps are functions of time: CVODE's right-hand side
    // computes them at its own times, so they never count as a change of the
    // state (a restart after every step). Square waves (jumps) and noise keep
    // being set after each step.
    signalTarget.assign(static_cast<size_t>(N), false);
    for (const TSineWaveData& d : m.Changes.SineWaves)
      if (!run_.Scaled(d.X)) signalTarget[static_cast<size_t>(d.X)] = true;
    for (const TRampSignalData& d : m.Changes.RampSignals)
      if (!run_.Scaled(d.X)) signalTarget[static_cast<size_t>(d.X)] = true;
    signalsInRhs = std::find(signalTarget.begin(), signalTarget.end(), true) != signalTarget.end();
    // Triggers of events executed at every step are watched too (their
    // assignments start when the trigger changes), unless they draw random numbers.
    watchTrigger.assign(m.Changes.Events.size(), true);
    watchedTriggers.assign(m.Changes.Events.size(), nullptr);
    for (size_t i = 0; i < watchTrigger.size(); ++i) {
      const TEventData& d = m.Changes.Events[i];
      try {
        const expr::CompiledExpression& trigger = triggerCache.Get(d.Trigger);
        if (trigger.Repeatable()) watchedTriggers[i] = &trigger;
        if (d.Execute == "Always") watchTrigger[i] = trigger.Repeatable();
      } catch (const expr::SyntaxError&) {
        if (d.Execute == "Always") watchTrigger[i] = false;
      }
    }
    locateEvents = std::find(watchTrigger.begin(), watchTrigger.end(), true) != watchTrigger.end();
    // The comparisons inside combined triggers are watched one by one too: a
    // trigger true for less than a step differs at neither end, its parts do.
    triggerParts.clear();
    for (size_t i = 0; i < watchTrigger.size(); ++i)
      if (watchTrigger[i] && watchedTriggers[i])
        for (expr::CompiledExpression& part : expr::ComparisonsInside(m.Changes.Events[i].Trigger))
          triggerParts.push_back(std::move(part));
    locateEvents |= !conditions.empty();
    timeJumps = conditions;
    for (expr::CompiledExpression& c : conditions) triggerParts.push_back(std::move(c));
    locateSwitches.clear();
    surfaces.clear();
    for (size_t n = 0; n < m.SwitchConditions.size(); ++n)
      if (m.SwitchConditions[n] != "1") {
        locateSwitches.push_back(n);
        surfaces.push_back(SurfaceOf(n));
      }
    locateEvents |= !locateSwitches.empty();
    sliding = -1;
    run_.bypassCompiled = false;
    slideCandidates.clear();
    forcedStop = thenStop = lastLocated = lastJumpFailure = -1;
    crossJump = false;
    // A smooth model steps apart from the check system (no equation of one
    // reads the other). Its solver stays for the next run of the model (an
    // estimation's), which replays its values where it starts alike.
    checkStarted = false;
    modelSize = N - 1;
    if (cvodeSmooth && CanIntegrateCheckSystemApart(m)) {
      modelSize = N - 1 - CheckSystemSolver::kSize;
      if (!check || !check->SameTolerances(settings.RelativeTolerance, settings.AbsoluteTolerance))
        check = std::make_unique<CheckSystemSolver>(m, run_.k, settings.RelativeTolerance, settings.AbsoluteTolerance);
    } else {
      check.reset();
    }
    const std::vector<std::vector<int>> termReads = N - 1 > s.SparseFrom ? TermReads(m) : std::vector<std::vector<int>>{};
    if (N - 1 > s.SparseFrom) settings.SparsePattern = JacobianPattern(m, termReads, 1);
    if (!settings.SparsePattern.empty()) settings.SparsePattern.resize(static_cast<size_t>(modelSize));
    const bool partial = !settings.SparsePattern.empty() && !run_.sde && !run_.rulesInRhs && !run_.hasCompartments &&
                         !signalsInRhs;
    if (partial)
      settings.GroupRhs = [this](double time, const double* y, double* ydot, int group) {
        return GroupDerivatives(time, y, ydot, group);
      };
    settings.AbsoluteTolerances.clear();
    if (run_.hasCompartments) {
      settings.AbsoluteTolerances.resize(static_cast<size_t>(modelSize));
      for (int i = 1; i <= modelSize; ++i)
        settings.AbsoluteTolerances[static_cast<size_t>(i - 1)] = settings.AbsoluteTolerance * run_.UnitScale(i, initial);
    }
    // Species (in the state's units) may be read at 0 where they lie below it within the tolerance.
    speciesBand.assign(static_cast<size_t>(N), 0.0);
    for (int i = 1; i <= modelSize && i < N; ++i)
      if (m.CompartmentIndex[static_cast<size_t>(i)] >= 0)
        speciesBand[static_cast<size_t>(i)] = settings.AbsoluteTolerances.empty()
                                                  ? settings.AbsoluteTolerance
                                                  : settings.AbsoluteTolerances[static_cast<size_t>(i - 1)];
    FindDetachedVariables();
    cvodeState.assign(static_cast<size_t>(N), 0.0);
    cvode = std::make_unique<CvodeSolver>(
        modelSize, [this](double time, const double* y, double* ydot) { return Rhs(time, y, ydot); }, settings);
    groupWork.clear();
    if (partial) groupWork = GroupEvaluations(*cvode->Pattern(), m, termReads, 1);
    cvodeRestart = true;
  }

  bool Rhs(double time, const double* y, double* ydot) {
    cvodeState[0] = time;
    std::copy(y, y + modelSize, cvodeState.begin() + 1);
    if (signalsInRhs && !TimeSignalsAt(time, cvodeState)) return false;
    if (!Derivatives(cvodeState, run_.df) && !DerivativesAtZeroBand()) return false;
    std::copy(run_.df.begin() + 1, run_.df.begin() + 1 + modelSize, ydot);
    return true;
  }

  // Species below 0 by less than their absolute tolerance (an iterate's noise
  // around a species that is 0) where the rates cannot be evaluated (a power
  // of a negative product): the rates are taken with those species at 0, a
  // state the tolerance cannot tell apart. No other state is changed.
  std::vector<double> speciesBand;  // by state index: the tolerance, 0 for what is no species
  bool DerivativesAtZeroBand() {
    bool moved = false;
    for (size_t i = 1; i < speciesBand.size(); ++i)
      if (cvodeState[i] < 0 && cvodeState[i] > -speciesBand[i]) cvodeState[i] = 0, moved = true;
    if (!moved) return false;
    run_.faulted = false;
    run_.faultClass = ErrorClass::None;
    return Derivatives(cvodeState, run_.df);
  }

  // The Jacobian's differences (interpreter, sparse pattern): per group of
  // columns only the rate terms that read those columns and the equations of
  // their rows are evaluated again; every other term keeps its value at the
  // Jacobian's state. The rows read are the same numbers as from whole
  // right-hand sides, for a fraction of the work.
  std::vector<GroupEvaluation> groupWork;
  std::vector<double> jacobianTerms;  // the terms at the Jacobian's state

  bool GroupDerivatives(double time, const double* y, double* ydot, int group) {
    const bool partial = group >= 0 && !groupWork.empty() && sliding < 0 && jacobianTerms.size() == run_.t.size();
    if (partial && PartialGroup(time, y, ydot, static_cast<size_t>(group))) return true;
    // The whole right-hand side: at the Jacobian's state (the groups start
    // from its terms), or for a group the batch could not evaluate.
    if (!Rhs(time, y, ydot)) return false;
    if (group < 0) jacobianTerms = run_.t;
    else if (partial) run_.t = jacobianTerms;
    return true;
  }

  bool PartialGroup(double time, const double* y, double* ydot, size_t group) {
    cvodeState[0] = time;
    std::copy(y, y + modelSize, cvodeState.begin() + 1);
    const GroupEvaluation& w = groupWork[group];
    const bool ok = run_.interp.PartialDerivatives(cvodeState, run_.k, run_.t, run_.df, w.Terms, w.Equations);
    for (int p : w.Terms) run_.t[static_cast<size_t>(p)] = jacobianTerms[static_cast<size_t>(p)];
    if (!ok) return false;
    ++run_.evaluations;  // counted as the whole right-hand side it stands for
    for (int i : w.Equations) ydot[i - 1] = run_.df[static_cast<size_t>(i)];
    return true;
  }

  // One CVODE step, stopping exactly at the next output time, perturbation
  // time or delayed event execution, so that they happen at their times.
  bool CvodeStep() {
    std::vector<double>& x = run_.x;
    const double now = x[0];
    stepStart = now;
    stepped = false;
    if (locateEvents) stepStartState = x;
    if (!slideCandidates.empty() && now > slideFrom) slideCandidates.clear();
    if (cvodeRestart) {
      // Tested where the run starts again at the located change.
      if (!slideCandidates.empty() && now == slideFrom && !StartSliding(x)) return false;
      if (!cvode->Restart(now, x.data() + 1)) return run_.Fault(ErrorClass::None);
      // The check system apart never meets a change: it starts once and goes on.
      if (check && !checkStarted && !check->Restart(now, x.data() + 1 + modelSize)) return run_.Fault(ErrorClass::None);
      checkStarted = true;
      cvodeRestart = false;
    }
    double stop = run_.nextOutput;
    if (cvodeSmooth) stop = now < run_.endTime ? run_.endTime : run_.endTime + run_.interval;
    const auto& schedule = m.Changes.Perturbations;
    if (run_.nextPerturbation < schedule.size() && schedule[run_.nextPerturbation].Time > now)
      stop = std::min(stop, schedule[run_.nextPerturbation].Time);
    for (const TRunState::Pending& p : run_.pending)
      if (p.time > now) stop = std::min(stop, p.time);
    if (forcedStop > now) stop = std::min(stop, forcedStop);
    double reached = now;
    // A stop closer than CVODE can step (after a located event) is reached by
    // one Euler step: the state must still move, or a trigger located there
    // would not yet hold when the event is due.
    if (stop - now <= 1e-13 * std::max(1.0, std::fabs(now)) || (crossJump && stop == forcedStop)) {
      crossJump = false;
      if (!EulerStep(now, stop)) return false;
      x[0] = stop;
      cvodeRestart = true;
      if (forcedStop >= 0 && stop >= forcedStop) PassForcedStop();
      return true;
    }
    if (!detached.empty()) detachedValues = x;
    const bool modelStepped = cvode->Step(stop, reached, x.data() + 1);
    // A step that fails on a jump in time (its error test fails ever again
    // on the far side) is taken again up to the jump, found from the time alone.
    // The jump right at the step's start is crossed by one Euler step (the
    // bisection's width), once per jump.
    if (!modelStepped && !run_.faulted && !timeJumps.empty() && now != lastJumpFailure) {
      double before = 0, after = 0;
      if (!NextTimeJump(now, stop, before, after)) return false;
      if (after > now && after < stop) {
        lastJumpFailure = now;
        forcedStop = before > now ? before : after;
        thenStop = before > now ? after : -1;
        crossJump = !(before > now);
        cvodeRestart = true;
        return true;
      }
    }
    // Faults of trial states CVODE stepped around (a smaller step succeeded) are no fault of the run.
    if (modelStepped && run_.faulted) {
      run_.faulted = false;
      run_.faultClass = ErrorClass::None;
      run_.location = {};
    }
    if (!detached.empty())
      for (size_t i = 1; i < detached.size(); ++i)
        if (detached[i]) x[i] = detachedValues[i];
    // The check system apart is only read on output rows: it advances to the
    // first output time the step reached (a row at the step's end reads the
    // state as it is) and from there to the next ones as they are interpolated.
    const bool checkStepped = !check || reached < run_.nextOutput ||
                              check->AdvanceTo(run_.nextOutput, x.data() + 1 + modelSize);
    if (!modelStepped || !checkStepped) {
      if (!run_.faulted) {
        run_.message = "\r\nThe CVODE method failed at time " + std::to_string(now) + ": " +
                       (modelStepped ? check->Message() : cvode->Message()) + "\t";
        run_.Fault(ErrorClass::None);
      }
      return false;
    }
    x[0] = reached;
    stepped = true;
    // A step taken again up to a located change was checked the first time.
    if (forcedStop >= 0 && reached >= forcedStop) {
      PassForcedStop();
      stepped = false;
    }
    return sliding < 0 || KeepSliding(x);
  }

  bool EulerStep(double now, double stop) {
    cvodeState[0] = now;
    std::copy(run_.x.begin() + 1, run_.x.begin() + 1 + modelSize, cvodeState.begin() + 1);
    if (signalsInRhs && !TimeSignalsAt(now, cvodeState)) return false;
    if (!Derivatives(cvodeState, run_.df)) return false;
    for (int i = 1; i <= modelSize; ++i) run_.x[static_cast<size_t>(i)] += (stop - now) * run_.df[static_cast<size_t>(i)];
    return true;
  }

  // The step taken again reached the last moment before the change; one more
  // (tiny) step reaches the change itself, where CVODE starts afresh.
  void PassForcedStop() {
    forcedStop = thenStop;
    thenStop = -1;
    if (forcedStop < 0) cvodeRestart = true;
  }

  // Events on a transition of their trigger happen when the trigger changes,
  // and a switched rate changes branch when its condition does, not somewhere
  // inside a step: after each step the triggers and switch conditions along
  // it (from CVODE's interpolation, with the algebraic equations applied) are
  // bisected to the first moment one differs from its value at the step's
  // start; the step is then taken again from its start up to exactly that
  // moment, so the solution never integrates across the change.
  double stepStart = 0, forcedStop = -1, thenStop = -1, lastLocated = -1;
  bool stepped = false, locateEvents = false;
  // CVODE evaluates the algebraic equations inside the right-hand side, so
  // that the rates always see their current values (not those of the last
  // step's end); their targets then never count as a change of the state.
  std::vector<double> stepStartState, locateState, locateConcentrations;
  std::vector<int> locateValues, startValues;
  std::vector<size_t> locateSwitches;  // reactions whose rate has a condition

  std::vector<bool> ruleTarget;  // by state index: set by an algebraic equation

  // A located part's value as an integer: a comparison's 0 or 1, a step
  // function's whole value; 0 when it cannot be evaluated.
  int PartValue(const expr::CompiledExpression& part, const std::vector<double>& values) const {
    double value = 0;
    if (part.Evaluate({values, run_.k, run_.t, nullptr}, value).Status != expr::EvalStatus::Ok) return 0;
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
  }

  // Jumps that depend on the time alone (copies of their located parts).
  std::vector<expr::CompiledExpression> timeJumps;
  std::vector<double> jumpState, jumpValues;
  bool crossJump = false;      // the next step to the forced stop is an Euler step
  double lastJumpFailure = -1;  // where a failed step was last taken up to a jump

  // The values of the time jumps at a time (the state as it is: they read
  // only the time and values that do not change in time).
  bool TimeJumpValues(double time, std::vector<int>& out) {
    jumpState = run_.x;
    jumpState[0] = time;
    if (!ConditionValues(jumpState, jumpValues)) return false;
    out.assign(timeJumps.size(), 0);
    for (size_t p = 0; p < timeJumps.size(); ++p) out[p] = PartValue(timeJumps[p], jumpValues);
    return true;
  }

  // The first change of the time jumps after `from`, up to `to`: found by 64
  // samples, then bisected to the last time before it and the first after.
  // `after` stays at `to` when nothing changes.
  bool NextTimeJump(double from, double to, double& before, double& after) {
    std::vector<int> start, values;
    before = from;
    after = to;
    if (!TimeJumpValues(from, start)) return false;
    double lo = from, hi = to;
    bool found = false;
    for (int i = 1; i <= 64 && !found; ++i) {
      const double t = from + (to - from) * i / 64;
      if (!TimeJumpValues(t, values)) return false;
      if (values != start) hi = t, found = true;
      else lo = t;
    }
    if (!found) return true;
    for (int i = 0; i < 200 && hi - lo > 1e-12 * std::max(1.0, std::fabs(hi)); ++i) {
      const double mid = lo + (hi - lo) / 2;
      if (!TimeJumpValues(mid, values)) return false;
      (values != start ? hi : lo) = mid;
    }
    before = lo;
    after = hi;
    return true;
  }

  bool StateChanged(const std::vector<double>& x, const std::vector<double>& before) const {
    if (!run_.rulesInRhs && !signalsInRhs && detached.empty()) return x != before;
    for (size_t i = 0; i < x.size(); ++i)
      if (!(run_.rulesInRhs && ruleTarget[i]) && !signalTarget[i] && !(i < detached.size() && detached[i]) &&
          x[i] != before[i])
        return true;
    return false;
  }

  // Variables that never change by integration (their equation is 0) and
  // that no rate, equation, algebraic equation, switch or trigger reads: an
  // event may set them at every step without a restart of CVODE, which only
  // keeps a stale copy of them (their values are kept across its steps).
  // Empty when there is none, or when a text cannot be read.
  std::vector<bool> detached;
  std::vector<double> detachedValues;

  void FindDetachedVariables() {
    detached.clear();
    if (m.Changes.Events.empty()) return;
    std::vector<bool> free(static_cast<size_t>(N), false);
    bool any = false;
    // Compartments are read by every conversion between amounts and concentrations.
    for (int i = 1; i <= modelSize; ++i)
      if (m.MassBalanceEquations[static_cast<size_t>(i)] == "0.0" &&
          !(run_.hasCompartments && m.CompartmentIndex[static_cast<size_t>(i)] == -1))
        free[static_cast<size_t>(i)] = any = true;
    if (!any) return;
    bool readable = true;
    auto reads = [&](const std::string& text) {
      readable &= expr::ForEachIndexReference(text, [&](char letter, size_t index) {
        if (letter == 'X' && index < free.size()) free[index] = false;
      });
    };
    for (const auto* texts :
         {&m.RateTerms, &m.SwitchConditions, &m.AlternativeTerms, &m.MassBalanceEquations, &m.EquationFactors})
      for (const std::string& text : *texts) reads(text);
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) reads(rule.IndexText);
    for (const TEventData& d : m.Changes.Events) reads(d.Trigger);
    for (const TSwitchData& sw : m.Switches)
      if (static_cast<size_t>(sw.Switcher) < free.size()) free[static_cast<size_t>(sw.Switcher)] = false;
    if (!readable || std::find(free.begin(), free.end(), true) == free.end()) return;
    detached = std::move(free);
  }

  // The sine waves and ramps computed in CVODE's right-hand side.
  bool signalsInRhs = false;
  std::vector<bool> signalTarget;  // by state index
  // What conditions and triggers read at a state of amounts: its
  // concentrations with the algebraic equations applied.
  bool ConditionValues(const std::vector<double>& state, std::vector<double>& values) {
    if (!run_.ruleCompartments.empty()) return run_.RuleValues(state, values);
    run_.ToConcentrations(state, values, state);
    return run_.ApplyRulesTo(values);
  }

  bool TimeSignalsAt(double time, std::vector<double>& x) {
    try {
      for (const TSineWaveData& d : m.Changes.SineWaves)
        if (signalTarget[static_cast<size_t>(d.X)]) x[static_cast<size_t>(d.X)] = ZeroThreshold(SineWaveValue(d, time));
      for (const TRampSignalData& d : m.Changes.RampSignals)
        if (signalTarget[static_cast<size_t>(d.X)]) x[static_cast<size_t>(d.X)] = ZeroThreshold(RampSignalValue(d, time));
    } catch (const expr::EvaluationFault& f) {
      return run_.Fault(f.errorClass);
    }
    return true;
  }

  // The values of the watched triggers (transition events, then switch
  // conditions) at a time of the last step.
  bool ConditionsAt(double time, std::vector<int>& out) {
    locateState.assign(static_cast<size_t>(N), 0.0);
    locateState[0] = time;
    if (!Interpolate(time, locateState.data() + 1)) return run_.Fault(ErrorClass::None);
    if (signalsInRhs && !TimeSignalsAt(time, locateState)) return false;
    if (!ConditionValues(locateState, locateConcentrations)) return false;
    const auto& defs = m.Changes.Events;
    out.assign(defs.size() + locateSwitches.size() + triggerParts.size(), 0);
    for (size_t i = 0; i < defs.size(); ++i) {
      if (!watchTrigger[i]) continue;
      double value = 0;
      run_.location.Term = defs[i].Reaction;
      if (const expr::CompiledExpression* trigger = watchedTriggers[i]) {
        // Compiled once (the bisection evaluates it many times); it draws no random numbers.
        const expr::EvalOutcome outcome = trigger->Evaluate({locateConcentrations, run_.k, run_.t, nullptr}, value);
        if (outcome.Status != expr::EvalStatus::Ok) return run_.Fault(EvalFailure{outcome.Status, outcome.Class});
      } else if (!run_.EvaluateText(defs[i].Trigger, locateConcentrations, value)) {
        return false;
      }
      run_.location.Term = -1;
      out[i] = TriggerValue(value);
    }
    for (size_t j = 0; j < locateSwitches.size(); ++j) {
      // The sliding condition flickers on its surface: not a change.
      if (static_cast<int>(j) == sliding) {
        out[defs.size() + j] = 2;
        continue;
      }
      double value = 0;
      run_.location.Term = static_cast<int>(locateSwitches[j]);
      if (!run_.EvaluateText(m.SwitchConditions[locateSwitches[j]], locateConcentrations, value)) return false;
      run_.location.Term = -1;
      out[defs.size() + j] = value == 1 ? 1 : 0;
    }
    // A part that cannot be evaluated counts as false (its trigger reports the
    // fault); a step function's part counts by its whole value.
    const size_t first = defs.size() + locateSwitches.size();
    for (size_t p = 0; p < triggerParts.size(); ++p) out[first + p] = PartValue(triggerParts[p], locateConcentrations);
    return true;
  }

  // Events compare with the trigger values the events last saw, conditions
  // with their values at the step's start.
  bool Differs(const std::vector<int>& values) const {
    const auto& defs = m.Changes.Events;
    for (size_t i = 0; i < defs.size(); ++i)
      if (watchTrigger[i] && values[i] != run_.events[i].current) return true;
    for (size_t j = defs.size(); j < values.size(); ++j)
      if (values[j] != startValues[j]) return true;
    return false;
  }

  bool LocateEvent() {
    std::vector<double>& x = run_.x;
    const double end = x[0];
    if (!stepped || !(end > stepStart)) return true;
    if (!ConditionsAt(stepStart, startValues)) return false;
    if (!ConditionsAt(end, locateValues)) return false;
    if (!Differs(locateValues)) return true;
    double lo = stepStart, hi = end;
    for (int i = 0; i < 200 && hi - lo > 1e-12 * std::max(1.0, std::fabs(hi)); ++i) {
      const double mid = lo + (hi - lo) / 2;
      if (!ConditionsAt(mid, locateValues)) return false;
      (Differs(locateValues) ? hi : lo) = mid;
    }
    // A change right after the step's start (lo did not move): the step is
    // taken again up to the change alone, unless the step starts where a
    // change was just located (the state there, integrated again, may still
    // lie on the other side: stepping on by the bisection's width would never end).
    slideCandidates.clear();
    if (!(lo > stepStart) && stepStart == lastLocated) return true;
    lastLocated = hi;
    x = stepStartState;
    forcedStop = lo > stepStart ? lo : hi;
    thenStop = lo > stepStart ? hi : -1;
    cvodeRestart = true;
    // A condition that changed may have reached a surface it slides on.
    if (!ConditionsAt(hi, locateValues)) return false;
    for (size_t j = 0; j < locateSwitches.size(); ++j)
      if (surfaces[j] && locateValues[m.Changes.Events.size() + j] != startValues[m.Changes.Events.size() + j]) slideCandidates.push_back(j);
    slideFrom = hi;
    return true;
  }

  // ---------------------------------------------------------------- sliding (CVODE)
  // A rate switched by a condition `Left < Right` (or >) whose two branches
  // both drive the state back across Left = Right would flip at every step
  // without end (chattering). There the state slides along the surface: the
  // right-hand side is the combination beta * f(rate) + (1 - beta) *
  // f(alternative) whose motion keeps Left - Right constant (Filippov's convex
  // combination), until one branch alone no longer drives the state back
  // (beta leaves 0..1) or the state is changed from outside.
  struct Surface {
    size_t term = 0;
    expr::CompiledExpression left, right;
    int sign = 1;  // the condition holds where sign * (Left - Right) > 0
  };
  std::vector<std::optional<Surface>> surfaces;  // per watched switch (locateSwitches)
  int sliding = -1;                              // the watched switch that slides, -1 none
  std::vector<size_t> slideCandidates;           // switches that changed at slideFrom
  double slideFrom = 0;
  std::vector<double> f0, f1, surfaceState, surfaceConcentrations;
  std::vector<bool> watchTrigger;  // by event
  expr::ExpressionCache triggerCache;
  std::vector<const expr::CompiledExpression*> watchedTriggers;  // by event; null: one that draws random numbers
  std::vector<expr::CompiledExpression> triggerParts;             // comparisons inside combined triggers

  std::optional<Surface> SurfaceOf(size_t term) const {
    const std::optional<expr::ComparisonSides> sides = expr::SplitComparison(m.SwitchConditions[term]);
    if (!sides) return std::nullopt;
    try {
      return Surface{term, expr::CompiledExpression::Compile(sides->Left + "\r"),
                     expr::CompiledExpression::Compile(sides->Right + "\r"), sides->Sign};
    } catch (const expr::SyntaxError&) {
      return std::nullopt;
    }
  }

  // Left - Right at a state of amounts (read as concentrations with the algebraic equations applied).
  bool SurfaceValue(const Surface& surface, const std::vector<double>& state, double& value) {
    if (!ConditionValues(state, surfaceConcentrations)) return false;
    const expr::ValueTables tables{surfaceConcentrations, run_.k, run_.t, run_.random};
    double left = 0, right = 0;
    for (auto [side, out] : {std::pair{&surface.left, &left}, {&surface.right, &right}}) {
      const expr::EvalOutcome outcome = side->Evaluate(tables, *out);
      if (outcome.Status != expr::EvalStatus::Ok) return run_.Fault(EvalFailure{outcome.Status, outcome.Class});
    }
    value = left - right;
    return true;
  }

  // The rate of change of Left - Right along the field f at the state.
  bool SurfaceRate(const Surface& surface, const std::vector<double>& state, const std::vector<double>& f, double value,
                   double& rate) {
    double scale = 0;
    for (size_t i = 0; i < state.size(); ++i) scale = std::max(scale, std::fabs(f[i]) / std::max(1.0, std::fabs(state[i])));
    const double dt = 1e-6 / std::max(scale, 1e-300);
    surfaceState = state;
    for (size_t i = 0; i < state.size(); ++i) surfaceState[i] += dt * f[i];
    double moved = 0;
    if (!SurfaceValue(surface, surfaceState, moved)) return false;
    rate = (moved - value) / dt;
    return true;
  }

  // Both branches' fields at the state (f0: alternative, f1: rate) and the
  // surface's rates of change along them.
  bool BranchRates(const Surface& surface, const std::vector<double>& state, double& rate0, double& rate1) {
    f0.resize(state.size());
    f1.resize(state.size());
    // The compiled module cannot hold a condition: the interpreter computes both.
    run_.bypassCompiled = true;
    run_.interp.HoldCondition(surface.term, 0);
    bool ok = run_.Evaluate(state, f0);
    run_.interp.HoldCondition(surface.term, 1);
    ok = ok && run_.Evaluate(state, f1);
    run_.interp.HoldCondition(surface.term, -1);
    run_.bypassCompiled = sliding >= 0;
    double value = 0;
    return ok && SurfaceValue(surface, state, value) && SurfaceRate(surface, state, f0, value, rate0) &&
           SurfaceRate(surface, state, f1, value, rate1);
  }

  // beta of the combination that moves along the surface (outside 0..1 when
  // one branch alone no longer drives the state back).
  static double SlidingWeight(double rate0, double rate1) { return rate0 != rate1 ? rate0 / (rate0 - rate1) : 0.5; }

  bool Derivatives(const std::vector<double>& state, std::vector<double>& out) {
    return sliding >= 0 ? SlidingDerivatives(state, out) : run_.Evaluate(state, out);
  }

  bool SlidingDerivatives(const std::vector<double>& state, std::vector<double>& out) {
    double rate0 = 0, rate1 = 0;
    if (!BranchRates(*surfaces[static_cast<size_t>(sliding)], state, rate0, rate1)) return false;
    const double beta = std::clamp(SlidingWeight(rate0, rate1), 0.0, 1.0);
    out.resize(state.size());
    for (size_t i = 0; i < state.size(); ++i) out[i] = f0[i] + beta * (f1[i] - f0[i]);
    return true;
  }

  // At the moment a watched condition changed: slides when, for one of the
  // changed conditions, the rate drives the state out of where the condition
  // holds and the alternative drives it back in.
  bool StartSliding(const std::vector<double>& state) {
    const std::vector<size_t> candidates = std::move(slideCandidates);
    slideCandidates.clear();
    for (size_t j : candidates) {
      const Surface& surface = *surfaces[j];
      double rate0 = 0, rate1 = 0;
      if (!BranchRates(surface, state, rate0, rate1)) return false;
      if (surface.sign * rate1 < 0 && surface.sign * rate0 > 0) {
        sliding = static_cast<int>(j);
        run_.bypassCompiled = true;
        return true;
      }
    }
    return true;
  }

  // After a sliding step: leaves the surface where beta has left 0..1.
  bool KeepSliding(const std::vector<double>& state) {
    double rate0 = 0, rate1 = 0;
    if (!BranchRates(*surfaces[static_cast<size_t>(sliding)], state, rate0, rate1)) return false;
    const double beta = SlidingWeight(rate0, rate1);
    if (!(beta >= 0 && beta <= 1)) StopSliding();
    return true;
  }

  void StopSliding() {
    if (sliding < 0) return;
    sliding = -1;
    run_.bypassCompiled = false;
    cvodeRestart = true;
  }

};

}  // namespace

std::unique_ptr<IStepper> MakeCvodeStepper(TRunState& run) { return std::make_unique<CvodeStepper>(run); }

}  // namespace zymo
