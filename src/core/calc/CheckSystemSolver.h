#pragma once
// The check system (the five variables after the model's: a closed enzyme
// cycle) integrated by a CVODE of its own. Integrated with the model, its fast
// start would set the model's step sizes (and the refactorisations of a large
// model's Jacobian); apart, each keeps the step sizes its own accuracy needs.
#include <memory>
#include <string>
#include <vector>

#include "calc/CvodeSolver.h"
#include "expr/CompiledExpression.h"

namespace zymo {

struct TDerivedModel;

// Whether the check system may be integrated apart from a model that has no
// switches, signals, perturbations, algebraic equations or events: no model
// text reads a check variable (by index), and no rate jumps (comparisons,
// logic, CEIL, FLOOR, ROUND, FACT, MOD, random numbers). A model's own jumps
// are crossed by CVODE's error control alone, which the check system's small
// steps make reliable; they stay together there.
bool CanIntegrateCheckSystemApart(const TDerivedModel& model);

class CheckSystemSolver {
 public:
  static constexpr int kSize = 5;

  // `k`: the run's parameter vector (the check system's constants are its
  // last six); the tolerances are the model's.
  CheckSystemSolver(const TDerivedModel& model, const std::vector<double>& k, double relativeTolerance,
                    double absoluteTolerance);

  bool SameTolerances(double relativeTolerance, double absoluteTolerance) const {
    return relativeTolerance == relativeTolerance_ && absoluteTolerance == absoluteTolerance_;
  }
  // Starts again at t from the five values. A start where the last one was,
  // from the same values with the same constants (the runs of an estimation),
  // replays the values of that start's stops instead of integrating again:
  // its own CVODE would stop at the same times with the same values.
  bool Restart(double t, const double* values);
  // Integrates up to t (>= the last time) and writes the five values there.
  bool AdvanceTo(double t, double* values);
  // The values at t: its own CVODE stops there when t is not before the last
  // advance's end; earlier times within CVODE's last internal step are
  // interpolated (false before it, and while replaying).
  bool Interpolate(double t, double* values);
  const std::string& Message() const { return solver_->Message(); }
  // Its CVODE's steps since that last integrated from the start.
  long Steps() const { return solver_->Steps(); }
  // The rates at the five values (t: the time), as the CVODE of its own sees them.
  bool Rates(double t, const double* y, double* ydot);

 private:
  const std::vector<double>& k_;
  bool direct_ = false;    // the standard check lines, computed directly from
  size_t constants_ = 0;   // k[q+1] .. k[q+6] (q: the last model parameter)
  std::vector<expr::CompiledExpression> lines_;  // other lines, evaluated
  std::vector<double> state_;  // the model's whole state vector, for the lines' indices
  size_t first_ = 0;           // the index of the first check variable
  double relativeTolerance_ = 0, absoluteTolerance_ = 0;
  std::unique_ptr<CvodeSolver> solver_;
  double time_ = 0;
  std::vector<double> end_;  // the values where the last advance ended

  // Since the last start: where it began, the times CVODE stopped at and the
  // values there (five each), and the next stop to replay (all replayed:
  // CVODE goes on from the last stop, where it stands).
  // CVODE stands at time_ (false on a replayed stop). Records longer than
  // kRecordedStops are dropped; no record is kept from a failed CVODE.
  bool ReplaysFrom(double t, const double* values) const;
  bool Rerun();
  static constexpr size_t kRecordedStops = 100000;
  double startTime_ = 0;
  std::vector<double> start_, stops_, stopValues_;
  size_t replay_ = 0;
  bool live_ = true;
};

}  // namespace zymo
