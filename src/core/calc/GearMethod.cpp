#include "calc/GearMethod.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "calc/RunState.h"
#include "calc/Stepper.h"
#include "base/NumberFormat.h"
#include "derive/Signals.h"

// The run loop: time, the output grid, switches, signals, perturbation
// points, algebraic equations, events, the lab's pacing and the samples, around
// the steps of the method's stepper (Stepper.h).
namespace zymo {
struct TGearMethod::Impl : TRunState {
  using TRunState::TRunState;

  std::unique_ptr<IStepper> stepper;
  std::string stepperMethod;
  std::vector<double> sampleState;
  // Per event: whether its trigger draws no random number (1), so that it
  // may be evaluated once more after executions; -1 not known yet.
  std::vector<int8_t> triggerRepeatable;
  expr::ExpressionCache triggerTexts;

  // After executions changed the state, a trigger they made false counts as
  // false: an execution that resets its own trigger must not leave it counted
  // as true, or its next rise within one step is never seen as a transition.
  // A trigger they made true stays counted as false, so the next pass sees
  // that rise as a transition and fires it.
  bool RefreshTriggers() {
    const auto& defs = m.Changes.Events;
    triggerRepeatable.resize(defs.size(), -1);
    for (size_t i = 0; i < defs.size(); ++i) {
      if (triggerRepeatable[i] < 0) {
        try {
          triggerRepeatable[i] = triggerTexts.Get(defs[i].Trigger).Repeatable() ? 1 : 0;
        } catch (const expr::SyntaxError&) {
          triggerRepeatable[i] = 0;
        }
      }
      if (triggerRepeatable[i] == 0) continue;
      location.Term = defs[i].Reaction;
      double value = 0;
      if (!EvaluateText(defs[i].Trigger, x, value)) return false;
      location.Term = -1;
      if (TriggerValue(value) == 0) events[i].current = 0;
    }
    return true;
  }

  // CVODE's output times are start + i * interval, computed each time (a sum
  // of intervals drifts); the other methods keep their running sum.
  void AdvanceOutput() {
    ++gridRows;
    nextOutput = stepper->ExactTimes() ? gridStart + static_cast<double>(gridRows + 1) * interval : nextOutput + interval;
  }

  // Smooth runs: the rows of every output time the last step passed, from
  // CVODE's interpolation at exactly those times.
  bool StoreInterpolatedSamples(TResultTable& table, int sheet) {
    while (counter < table.TimePoints() && nextOutput <= x[0]) {
      sampleState = x;
      if (nextOutput < x[0]) {
        if (!stepper->Interpolate(nextOutput, x.data() + 1)) return Fault(ErrorClass::None);
        x[0] = nextOutput;
      }
      StoreSample(table, sheet);
      x = sampleState;
    }
    return true;
  }

  // ---------------------------------------------------------------- discontinuities

  bool UpdateSwitches() {
    for (const TSwitchData& sw : m.Switches) {
      const double v = x[static_cast<size_t>(sw.Switcher)];
      const double high = k[static_cast<size_t>(sw.HighThreshold)];
      double out = 0;
      if (sw.Type == "On") {
        out = v > high ? 1 : 0;
      } else if (sw.Type == "Off") {
        out = v < high ? 1 : 0;
      } else {
        const double low = k[static_cast<size_t>(sw.LowThreshold)];
        if (low > high) {
          if (mode != CalculationMode::Estimation)
            message = "\r\nHigh threshold must be larger than low threshold.\t\r\nCalculation has been aborted !!\t";
          return Fault(ErrorClass::RangeFault);
        }
        out = (low < v && v < high) ? 1 : 0;
      }
      double& state = k[static_cast<size_t>(sw.SwitchState)];
      if (state != out) stepper->RightHandSideChanged();
      state = out;
    }
    return true;
  }

  bool ApplySignals() {
    try {
      const double time = x[0];
      for (const TSineWaveData& d : m.Changes.SineWaves) x[static_cast<size_t>(d.X)] = ZeroThreshold(SineWaveValue(d, time));
      for (const TSquareWaveData& d : m.Changes.SquareWaves) x[static_cast<size_t>(d.X)] = ZeroThreshold(SquareWaveValue(d, time));
      for (const TRampSignalData& d : m.Changes.RampSignals) x[static_cast<size_t>(d.X)] = ZeroThreshold(RampSignalValue(d, time));
      for (const TUniformNoiseData& d : m.Changes.UniformNoises) x[static_cast<size_t>(d.X)] = UniformNoiseValue(d, *random);
      for (const TGaussianNoiseData& d : m.Changes.GaussianNoises) x[static_cast<size_t>(d.X)] = GaussianNoiseValue(d, *random);
    } catch (const expr::EvaluationFault& f) {
      return Fault(f.errorClass);
    }
    return true;
  }

  // Applies one batch of due points (all of the first due point's time).
  // Returns whether a batch was applied: the caller then stores the extra row,
  // once the algebraic equations have seen the perturbed state.
  bool ApplyPerturbations() {
    const auto& schedule = m.Changes.Perturbations;
    if (nextPerturbation >= schedule.size()) return false;
    // Due once passed; CVODE stops at the time itself.
    const double batch = schedule[nextPerturbation].Time;
    if (!(batch < x[0] || (stepper->ExactTimes() && batch == x[0]))) return false;
    while (nextPerturbation < schedule.size() && schedule[nextPerturbation].Time == batch) {
      x[static_cast<size_t>(schedule[nextPerturbation].X)] = schedule[nextPerturbation].Value;
      ++nextPerturbation;
    }
    return true;
  }

  bool ApplyAlgebraicEquations() {
    std::vector<double>& copy = work;
    copy = x;
    if (are) {
      AX = x;
      cAre[0] = -1;
      if (are(cAre, AX.data(), x.data(), k.data()) == 0) {
        for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules)
          copy[static_cast<size_t>(rule.Variable)] = ZeroThreshold(AX[static_cast<size_t>(rule.Variable)]);
        x = copy;
        return true;
      }
    }
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
      double value = 0;
      if (!EvaluateText(rule.IndexText, x, value)) return false;
      copy[static_cast<size_t>(rule.Variable)] = ZeroThreshold(value);
    }
    x = copy;
    return true;
  }

  // Evaluates an event's trigger, equation and else against x.
  bool EvaluateEvent(size_t i, const std::vector<double>& x, int& trigger, double& equation, double& otherwise) {
    const TEventData& d = m.Changes.Events[i];
    location.Term = d.Reaction;
    double value = 0;
    if (!EvaluateText(d.Trigger, x, value)) return false;
    trigger = TriggerValue(value);
    if (!EvaluateText(d.Equation, x, equation)) return false;
    otherwise = 0;
    if (!d.Else.empty() && !EvaluateText(d.Else, x, otherwise)) return false;
    location.Term = -1;
    return true;
  }

  // After an execution: a non-persistent event due at `now` whose trigger the
  // execution made false no longer executes (the other parts of a source
  // event one of whose parts executed still do).
  // At time 0 (`preparing`) a trigger that cannot be evaluated keeps its event.
  bool DropLapsedAt(const std::vector<double>& state, double now, const std::vector<const std::string*>& startedGroups,
                    bool preparing) {
    for (size_t j = 0; j < pending.size();) {
      const TEventData& d = m.Changes.Events[pending[j].definition];
      const bool started = std::any_of(startedGroups.begin(), startedGroups.end(),
                                       [&](const std::string* g) { return *g == d.GroupKey; });
      if (d.Persistent || d.Execute == "Always" || !(now >= pending[j].time) || started) {
        ++j;
        continue;
      }
      location.Term = d.Reaction;
      double value = 1;
      if (!EvaluateText(d.Trigger, state, value)) {
        if (!preparing) return false;
        faulted = false;
        value = 1;
      }
      location.Term = -1;
      if (TriggerValue(value) == 0)
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(j));
      else
        ++j;
    }
    return true;
  }

  void Assign(const Pending& p, std::vector<double>& target, const std::vector<double>& x, bool& ok) {
    const TEventData& d = m.Changes.Events[p.definition];
    double value = 0;
    bool write = true;
    if (d.Execute == "Always") {
      if (p.trigger == 1) {
        value = p.equation;
      } else if (!d.Else.empty()) {
        value = p.otherwise;
      } else {
        write = false;
      }
    } else if (d.UseValuesFromTriggerTime) {
      value = p.equation;
    } else {
      location.Term = d.Reaction;
      if (!EvaluateText(d.Equation, x, value)) {
        ok = false;
        return;
      }
      location.Term = -1;
    }
    if (write)
      for (int target_index : d.Targets) target[static_cast<size_t>(target_index)] = ZeroThreshold(value);
  }

  // Schedules, orders and executes events (`preparing`: at time 0, assignments
  // go straight into the state and priorities see the unchanged state).
  bool ProcessEvents(bool preparing) {
    const auto& defs = m.Changes.Events;
    const std::vector<double> start_state = x;
    std::vector<double> W = x;
    bool compiledEvents = false;
    if (!preparing && eve) {
      std::fill(ET.begin(), ET.end(), 1);
      std::fill(EM.begin(), EM.end(), 0.0);
      std::fill(EE.begin(), EE.end(), 0.0);
      cEve[0] = -1;
      if (eve(cEve, ET.data(), EM.data(), EE.data(), const_cast<double*>(start_state.data()), k.data()) == 0) {
        compiledEvents = true;
        for (size_t i = 0; i < defs.size(); ++i) {
          events[i].previous = events[i].current;
          events[i].current = ET[i];
          events[i].equation = EM[i];
          events[i].otherwise = EE[i];
        }
      }
    }
    if (!preparing && !compiledEvents) {
      for (size_t i = 0; i < defs.size(); ++i) {
        int trigger = 0;
        double equation = 0, otherwise = 0;
        if (!EvaluateEvent(i, start_state, trigger, equation, otherwise)) return false;
        events[i].previous = events[i].current;
        events[i].current = trigger;
        events[i].equation = equation;
        events[i].otherwise = otherwise;
      }
    }
    // Schedule.
    for (size_t i = 0; i < defs.size(); ++i) {
      const TEventData& d = defs[i];
      EventState& st = events[i];
      if (!(d.Execute == "Always" || (st.previous == 0 && st.current == 1))) continue;
      if (st.delay < 0) {
        double delay = 0;
        location.Term = d.Reaction;
        if (!EvaluateText(d.DelayIndex, start_state, delay)) return false;
        location.Term = -1;
        st.delay = delay;
      }
      pending.push_back({i, st.current, st.equation, st.otherwise, start_state[0] + st.delay, 0});
    }
    // Priorities. The parts of one source event (split by the SBML import,
    // same group key and time) share one random share, so a source event's
    // chance to go first does not grow with its number of assignments.
    std::vector<std::pair<std::pair<const std::string*, double>, double>> groupShares;
    auto share = [&](const Pending& p) {
      const std::string& group = defs[p.definition].GroupKey;
      if (group.empty()) return random->Uniform() * s.InitialStep / 10;
      for (const auto& [key, value] : groupShares)
        if (*key.first == group && key.second == p.time) return value;
      const double value = random->Uniform() * s.InitialStep / 10;
      groupShares.push_back({{&group, p.time}, value});
      return value;
    };
    for (Pending& p : pending) {
      const TEventData& d = defs[p.definition];
      if (d.Priority >= kExpressionPriority) {
        p.key = d.Priority + share(p);
        continue;
      }
      std::vector<double> trial = start_state;
      bool ok = true;
      if (!preparing && start_state[0] >= p.time) Assign(p, trial, start_state, ok);
      if (!ok) return false;
      location.Term = d.Reaction;
      double key = 0;
      if (!EvaluateText(d.PriorityIndex, trial, key)) return false;
      location.Term = -1;
      // The same small random share as a constant priority gets, so that
      // equal priorities, computed or not, execute in random order.
      p.key = key + share(p);
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.key > b.key; });
    // Execute the due ones.
    bool executed = false;
    std::vector<const std::string*> startedGroups;  // source events with a part executed
    for (size_t i = 0; i < pending.size();) {
      if (!(start_state[0] >= pending[i].time)) {
        ++i;
        continue;
      }
      const Pending p = pending[i];
      bool ok = true;
      Assign(p, W, start_state, ok);
      if (!ok) return false;
      const TEventData& d = defs[p.definition];
      for (size_t j = i + 1; j < pending.size();) {
        const TEventData& other = defs[pending[j].definition];
        if (other.GroupKey != d.GroupKey && other.Trigger == d.Trigger && !other.Persistent)
          pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(j));
        else
          ++j;
      }
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      location.Term = -1;
      x = W;
      executed = true;
      if (!d.GroupKey.empty()) startedGroups.push_back(&d.GroupKey);
      if (!DropLapsedAt(W, start_state[0], startedGroups, preparing)) return false;
    }
    if (executed && !preparing && !RefreshTriggers()) return false;
    // A non-persistent execution still waiting for its delay lapses once its
    // trigger is false again (one whose trigger holds stays pending).
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const Pending& p) {
                                   return !defs[p.definition].Persistent && events[p.definition].current == 0;
                                 }),
                  pending.end());
    return true;
  }

  // Stores the current state as the next row. A grid row moves the next output
  // time on by one interval; the extra row of a perturbation does not, so the
  // grid keeps all its rows and the run still reaches its end time.
  // The lab's output step: the hook sees (and may change) the concentrations.
  bool LabOutputStep(const std::function<bool(std::vector<double>&)>& hook) {
    std::vector<double> state = x;
    if (hasCompartments) ToConcentrations(x, state, x);
    const std::vector<double> before = state;
    const bool go = hook(state);
    if (state != before) {
      x = state;
      if (hasCompartments) ToAmounts(x, x);
      stepper->Restart();
    }
    ++counter;
    AdvanceOutput();
    return go;
  }

  void StoreSample(TResultTable& table, int sheet, bool gridRow = true) {
    if (counter < table.TimePoints()) {
      for (int v = 0; v < N && v < table.Variables(); ++v) {
        double value = x[static_cast<size_t>(v)];
        if (hasCompartments && Scaled(v)) {
          const double size = x[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(v)])];
          if (size != 1) value /= size;
        }
        if (value < 0 && value > -zeroBand && m.CompartmentIndex[static_cast<size_t>(v)] >= 0 && v > 0) value = 0;
        table.SetResultValue(sheet, v, value, counter);
      }
    }
    ++counter;
    if (gridRow) AdvanceOutput();
  }
};

int PerturbationRows(const TDerivedModel& model, double endTime, double interval) {
  int rows = 0;
  double last = 0;
  for (const TPerturbationEntry& p : model.Changes.Perturbations)
    if (p.Time <= endTime + interval && (rows == 0 || p.Time != last)) {
      ++rows;
      last = p.Time;
    }
  return rows;
}

void TGearMethod::SetModel(const TDerivedModel& model) {
  model_ = &model;
  impl_.reset();
  parameters_ = model.Parameters;
}

void TGearMethod::SetEndTime(double endTime, double outputInterval) {
  endTime_ = endTime;
  interval_ = outputInterval;
}

TRunOutcome TGearMethod::Run(TResultTable& table, int sheet) {
  TRunOutcome outcome;
  if (!model_) {
    outcome.Result = RunResult::NoCalculation;
    return outcome;
  }
  if (!impl_) {
    impl_ = std::make_shared<Impl>(*model_, settings_);
    // What depends on the model alone is found once for all its runs: the
    // values nothing reads, and the delays (their past is kept, and no step is
    // longer than the shortest constant delay, so what a step reads lies behind it).
    Impl& fresh = *impl_;
    fresh.unreadTargets = model_->Changes.AlgebraicRules.empty() ? std::vector<bool>{} : UnreadVariables(*model_);
    fresh.delays = DelaysOf(*model_);
    fresh.interp.SetHistory(fresh.delays.Any ? &fresh.history : nullptr);
    if (fresh.delays.Any && !model_->Changes.AlgebraicRules.empty())
      fresh.history.BeforeStart = [&fresh](uint32_t i, double time, const std::vector<double>& start) {
        return fresh.RuleValueBeforeStart(i, time, start);
      };
  }
  Impl& w = *impl_;
  const TDerivedModel& m = *model_;
  TRandom fallbackRandom(0);
  w.random = random_ ? random_ : &fallbackRandom;
  w.interp.SetRandom(w.random);
  w.s = settings_;
  w.mode = mode_;
  w.faulted = false;
  w.faultClass = ErrorClass::None;
  w.zeroBand = 0;  // set by a stepper that knows its absolute tolerance
  w.history.Clear();
  if (w.delays.Shortest > 0) w.s.MaxStepSize = std::min(w.s.MaxStepSize, w.delays.Shortest);
  w.message.clear();
  w.evaluations = 0;

  // Prepare: size the work storage.
  const int N = m.StateSize();
  const size_t n = static_cast<size_t>(N);
  w.N = N;
  w.k = parameters_;
  w.t.assign(m.RateTerms.size(), 0.0);
  for (auto* v : {&w.df, &w.xEval, &w.work, &w.amountSave}) v->assign(n, 0.0);
  if (!w.stepper || w.stepperMethod != settings_.Method) {
    w.stepper = MakeStepper(settings_.Method, w);
    w.stepperMethod = settings_.Method;
  }
  IStepper& stepper = *w.stepper;
  w.rulesInRhs = w.bypassCompiled = false;
  w.events.assign(m.Changes.Events.size(), {});
  for (size_t i = 0; i < w.events.size(); ++i) w.events[i].delay = m.Changes.Events[i].Delay;
  w.pending.clear();
  w.pending.reserve(w.events.size() * 4);
  w.sde = compiled_ ? compiled_->Sde() : nullptr;
  w.are = compiled_ ? compiled_->Are() : nullptr;
  w.eve = compiled_ ? compiled_->Eve() : nullptr;
  const int seed = compiled_ ? compiled_->Seed : -1;
  for (auto [c, offset] : {std::pair<int*, int>{w.cSde, 10}, {w.cAre, 20}, {w.cEve, 30}}) {
    c[0] = -1;
    c[1] = 0;
    c[2] = seed >= 0 ? seed + offset : -1;
  }
  w.AX.assign(n, 0.0);
  w.ET.assign(w.events.size(), 0);
  w.EM.assign(w.events.size(), 0.0);
  w.EE.assign(w.events.size(), 0.0);
  w.hasCompartments = m.CompartmentCount > 0;
  const TChangeConditions& ch = m.Changes;
  w.hasDiscontinuities = !ch.SineWaves.empty() || !ch.SquareWaves.empty() || !ch.RampSignals.empty() ||
                         !ch.UniformNoises.empty() || !ch.GaussianNoises.empty() || !ch.AlgebraicRules.empty() ||
                         !ch.Events.empty();
  w.endTime = endTime_;
  w.interval = interval_;

  std::vector<double>& x = w.x;
  x = initial_;
  x.resize(n, 0.0);

  auto writeInitial = [&](int index) {
    table.SetResultValue(sheet, index, x[static_cast<size_t>(index)], 0);
    initial_[static_cast<size_t>(index)] = x[static_cast<size_t>(index)];
  };
  // Delayed values at time 0 read the past before it: the start as given
  // (concentrations here), or equations of time (RuleValueBeforeStart).
  if (w.delays.Any) w.history.Record(x);
  // Algebraic equations at time 0: forward, then backward; faults ignored.
  auto pass = [&](auto begin, auto end) {
    for (auto it = begin; it != end; ++it) {
      double value = 0;
      if (w.EvaluateText(it->IndexText, x, value)) {
        x[static_cast<size_t>(it->Variable)] = ZeroThreshold(value);
        writeInitial(it->Variable);
      }
      w.faulted = false;
    }
  };
  if (!ch.AlgebraicRules.empty()) {
    const std::vector<double> givenSizes = x;  // the compartments' sizes as given
    pass(ch.AlgebraicRules.begin(), ch.AlgebraicRules.end());
    pass(ch.AlgebraicRules.rbegin(), ch.AlgebraicRules.rend());
    // A compartment set by an algebraic equation keeps the amounts in it.
    if (w.hasCompartments)
      for (const TAlgebraicRuleEquationData& rule : ch.AlgebraicRules)
        if (m.CompartmentIndex[static_cast<size_t>(rule.Variable)] == -1) {
          const double given = givenSizes[static_cast<size_t>(rule.Variable)];
          const double ratio = x[static_cast<size_t>(rule.Variable)] / (given != 0 ? given : 1.0);
          for (int i = 1; i < N; ++i)
            if (m.CompartmentIndex[static_cast<size_t>(i)] == rule.Variable && !m.NoCompartmentScaling[static_cast<size_t>(i)] &&
                ratio != 0) {
              x[static_cast<size_t>(i)] /= ratio;
              writeInitial(i);
            }
        }
  }
  // Events at time 0.
  if (!ch.Events.empty()) {
    for (size_t i = 0; i < ch.Events.size(); ++i) {
      int trigger = 0;
      double equation = 0, otherwise = 0;
      if (!w.EvaluateEvent(i, x, trigger, equation, otherwise)) trigger = 0, equation = otherwise = 0;
      w.faulted = false;
      w.events[i].previous = ch.Events[i].StateBeforeTime0 ? 1 : 0;
      w.events[i].current = trigger;
      w.events[i].equation = equation;
      w.events[i].otherwise = otherwise;
    }
    const std::vector<double> before = x;
    if (!w.ProcessEvents(true)) {
      outcome.Result = RunResult::CalculationError;
      outcome.Class = w.faultClass;
      return outcome;
    }
    for (int i = 0; i < N; ++i)
      if (x[static_cast<size_t>(i)] != before[static_cast<size_t>(i)]) writeInitial(i);
    // The equations hold again for what the events changed (the first row
    // shows a consistent state).
    if (x != before && !ch.AlgebraicRules.empty()) {
      pass(ch.AlgebraicRules.begin(), ch.AlgebraicRules.end());
      pass(ch.AlgebraicRules.rbegin(), ch.AlgebraicRules.rend());
    }
  }
  table.ClearComputedRows(sheet);
  const std::vector<double> given = x;
  w.nextPerturbation = 0;
  w.counter = 1;
  w.nextOutput = x[0] + interval_;
  w.gridStart = x[0];
  w.gridRows = 0;

  // The run loop.
  const auto started = std::chrono::steady_clock::now();
  const bool limited = mode_ == CalculationMode::Estimation && sheet >= 0 && static_cast<size_t>(sheet) < timeLimits_.size();
  auto elapsedMs = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  };
  auto overTime = [&] { return limited && elapsedMs() > 100.0 * timeLimits_[static_cast<size_t>(sheet)]; };
  // A step that retries many times still heeds the time limit and an abort.
  w.interrupted = false;
  // The share of the time span integrated (steps between output times count too).
  const auto percentDone = [&] { return std::clamp(x[0] / endTime_ * 100, 0.0, 100.0); };
  w.keepGoing = [&] { return !overTime() && (!progress_ || progress_(percentDone())); };
  struct ForgetOnReturn {
    std::function<bool()>& f;
    ~ForgetOnReturn() { f = nullptr; }
  } forget{w.keepGoing};
  if (w.hasCompartments) w.ToAmounts(x, x);
  const int lastPoint = table.TimePoints() - 1;
  const bool lab = mode_ == CalculationMode::VirtualLab && labOutput_;
  auto fail = [&](RunResult result) {
    outcome.Result = result;
    outcome.Class = w.faultClass;
    outcome.TermErrorIndex = w.location.Term;
    outcome.EquationErrorIndex = w.location.Equation;
    outcome.Message = w.message;
  };
  // A fixed or largest step so small that the run could not end in a bounded
  // number of steps is refused (the lab: one output interval).
  if (settings_.Method != "CVODE") {
    const double span = lab ? interval_ : endTime_ - x[0];
    if (!(span / settings_.MaxStepSize <= kMaxStepsToEnd)) {
      w.faultClass = ErrorClass::RangeFault;
      w.message = "\r\nThe maximum step size (MaxStepSize) " + FormatGeneral(settings_.MaxStepSize) + " cannot reach the " +
                  (lab ? "next output time" : "end time " + FormatGeneral(endTime_)) + " within " +
                  FormatGeneral(kMaxStepsToEnd) + " steps.\t\r\nPlease set a larger maximum step size.\t";
      return fail(RunResult::CalculationError), outcome;
    }
  }
  if (!stepper.Start(given)) return fail(RunResult::CalculationError), outcome;
  if (w.delays.Any && !w.RecordHistory()) return fail(RunResult::CalculationError), outcome;
  const bool watchState = stepper.WatchesChanges();
  std::vector<double> beforeState;
  while (lab || (!(w.nextOutput > endTime_ + interval_) && w.counter <= lastPoint)) {
    if (!m.Switches.empty() && !w.UpdateSwitches()) return fail(RunResult::CalculationError), outcome;
    const bool ok = stepper.Step();
    ++outcome.Steps;
    if (!ok) return fail(RunResult::CalculationError), outcome;
    if (w.interrupted && !overTime()) {
      outcome.Result = RunResult::Aborted;
      outcome.DerivativeEvaluations = w.evaluations;
      return outcome;
    }
    for (double& v : x) v = ZeroThreshold(v);
    if (overTime()) {
      w.faultClass = ErrorClass::None;
      w.location = {};
      return fail(RunResult::CalculationError), outcome;
    }
    const double checkSum = x[n - 5] + x[n - 4] + x[n - 3];
    if (!(std::fabs(checkSum - 10) < stepper.CheckSumLimit())) {
      w.faultClass = ErrorClass::Stability;
      w.location = {};
      return fail(RunResult::CalculationError), outcome;
    }
    if (w.unconverged) {
      w.faultClass = ErrorClass::None;
      w.location = {};
      return fail(RunResult::CalculationError), outcome;
    }
    if (watchState) beforeState = x;
    const bool convert = w.hasDiscontinuities && w.hasCompartments;
    if (convert) {
      w.amountSave = x;
      w.ToConcentrations(w.amountSave, x, w.amountSave);
      w.concentrationSave = x;
    }
    if (!w.ApplySignals()) return fail(RunResult::CalculationError), outcome;
    const bool perturbed = w.nextPerturbation < ch.Perturbations.size() && w.ApplyPerturbations();
    // Equations computed inside the right-hand side (CVODE) hold in order, as
    // there; the state's targets never entered the integration, so one
    // equation reading another's target must see its new value, not the last.
    auto applyRules = [&] { return w.rulesInRhs ? w.ApplyRulesUntilSettled(x) : w.ApplyAlgebraicEquations(); };
    if (!ch.AlgebraicRules.empty() && !applyRules()) return fail(RunResult::CalculationError), outcome;
    if (perturbed) w.StoreSample(table, sheet, false);
    if (!ch.Events.empty()) {
      const std::vector<double> beforeEvents = stepper.ExactTimes() && !ch.AlgebraicRules.empty() ? x : std::vector<double>{};
      if (!w.ProcessEvents(false)) return fail(RunResult::CalculationError), outcome;
      // Exact times: the algebraic equations hold again right after the events changed what they read.
      if (!beforeEvents.empty() && x != beforeEvents && !applyRules())
        return fail(RunResult::CalculationError), outcome;
    }
    if (convert) w.ToAmountsKeeping(x, w.amountSave, w.concentrationSave);
    // The lab starts afresh after every step.
    stepper.AfterChanges(beforeState, lab);
    if (w.delays.Any) {
      if (!w.RecordHistory()) return fail(RunResult::CalculationError), outcome;
      if (w.delays.AllConstant) w.history.Forget(x[0], w.delays.Longest);
    }
    if (lab) {
      if (x[0] >= w.nextOutput && !w.LabOutputStep(labOutput_)) {
        outcome.Result = RunResult::Aborted;
        outcome.DerivativeEvaluations = w.evaluations;
        return outcome;
      }
      continue;
    }
    if (stepper.Smooth() && !w.StoreInterpolatedSamples(table, sheet))
      return fail(RunResult::CalculationError), outcome;
    // The last grid row falls due at the end time even when the running sum
    // of intervals lies a rounding above it.
    // (CVODE stops at the output times themselves.)
    const bool atEnd = !stepper.ExactTimes() && x[0] >= endTime_ - 1e-12 * std::max(1.0, std::fabs(endTime_));
    if (x[0] >= w.nextOutput || (atEnd && w.nextOutput <= endTime_ + interval_ * 1e-6)) w.StoreSample(table, sheet);
    if (progress_ && !progress_(percentDone())) {
      outcome.Result = RunResult::Aborted;
      outcome.DerivativeEvaluations = w.evaluations;
      return outcome;
    }
  }
  outcome.DerivativeEvaluations = w.evaluations;
  outcome.Steps = stepper.StepCount(outcome.Steps);
  if (limited) {
    uint32_t& limit = timeLimits_[static_cast<size_t>(sheet)];
    const double ms = elapsedMs();
    if (ms < limit) limit = static_cast<uint32_t>(ms);
    if (limit < 50) limit = 50;
  }
  return outcome;
}

}  // namespace zymo
