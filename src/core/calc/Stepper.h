#pragma once
// A method of the run loop: advances the run's state by one step. The loop
// (TGearMethod::Run) owns time, the output grid and every discontinuity
// (switches, signals, perturbation points, algebraic equations, events, the
// lab's pacing); a stepper only integrates between them and is told when the
// state or the right-hand side changed from outside.
//
// A new method is one file with its stepper and one line in MakeStepper.
#include <memory>
#include <string>
#include <vector>

#include "calc/RunState.h"

namespace zymo {

class IStepper {
 public:
  explicit IStepper(TRunState& run) : run_(run) {}
  virtual ~IStepper() = default;
  IStepper(const IStepper&) = delete;
  IStepper& operator=(const IStepper&) = delete;

  // Sizes the work storage for the run and prepares the first step from the
  // state (`given`: the initial state as given, concentrations).
  virtual bool Start(const std::vector<double>& given) = 0;
  // Advances the state by one step. False on a fault (recorded in the run).
  virtual bool Step() = 0;
  // The state was changed from outside: the next step begins afresh from it.
  virtual void Restart() = 0;
  // The right-hand side changed (a switch flipped), the state did not.
  virtual void RightHandSideChanged() {}
  // After the discontinuities of a step were applied; `before`: the state as
  // the step left it (filled only when WatchesChanges()).
  virtual bool WatchesChanges() const { return false; }
  virtual void AfterChanges(const std::vector<double>& before, bool lab) {
    (void)before;
    if (run_.hasDiscontinuities || lab) Restart();
  }

  // Steps stop exactly at output times (start + i x interval), perturbation
  // times and event executions; perturbation points fall due at their time.
  virtual bool ExactTimes() const { return false; }
  // Nothing interrupts the steps: rows come from dense output (Interpolate).
  virtual bool Smooth() const { return false; }
  // The state at a time inside the last step (dense output), into y[1..].
  virtual bool Interpolate(double time, double* y) {
    (void)time;
    (void)y;
    return false;
  }
  // How far the check system's sum may drift from 10.
  virtual double CheckSumLimit() const { return 1e-10; }
  // Steps taken, given the loop's count of Step calls.
  virtual long long StepCount(long long calls) const { return calls; }

 protected:
  TRunState& run_;
};

// The stepper of a method ("Gear", "CVODE", "Runge-Kutta"; any other name is Euler).
std::unique_ptr<IStepper> MakeStepper(const std::string& method, TRunState& run);

std::unique_ptr<IStepper> MakeGearStepper(TRunState& run);
std::unique_ptr<IStepper> MakeCvodeStepper(TRunState& run);
std::unique_ptr<IStepper> MakeRungeKuttaStepper(TRunState& run);
std::unique_ptr<IStepper> MakeEulerStepper(TRunState& run);

}  // namespace zymo
