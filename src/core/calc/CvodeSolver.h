#pragma once
// The "CVODE" method's integrator: SUNDIALS CVODE (variable-order BDF with
// Newton iteration, error control by relative and absolute tolerances) behind a
// small interface, so that the run loop keeps its switches, signals,
// perturbations, algebraic equations and events for every method.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zymo {

class SparseJacobian;

class CvodeSolver {
 public:
  // dy/dt at (t, y) into ydot; false stops the integration (a fault the caller recorded).
  using Rhs = std::function<bool(double t, const double* y, double* ydot)>;

  struct Settings {
    double RelativeTolerance = 1e-6;
    double AbsoluteTolerance = 1e-12;
    // One absolute tolerance per variable (empty: AbsoluteTolerance for all).
    std::vector<double> AbsoluteTolerances;
    double MaxStep = 0;  // 0: no bound
    // The Jacobian's non-zero pattern by rows (column indices of each row);
    // when given, the sparse direct solver (KLU) is used with a finite-difference
    // Jacobian computed by groups of columns that share no row.
    std::vector<std::vector<int>> SparsePattern;
    // Optional, with a sparse pattern: the right-hand side for the Jacobian's
    // differences. Called with group -1 at the Jacobian's state first (the
    // whole right-hand side, which it may remember), then with each group of
    // columns (SparseJacobian::Groups), when only the rows of that group's
    // columns need to be right.
    std::function<bool(double t, const double* y, double* ydot, int group)> GroupRhs;
  };

  CvodeSolver(int size, Rhs rhs, const Settings& settings);
  ~CvodeSolver();
  CvodeSolver(const CvodeSolver&) = delete;
  CvodeSolver& operator=(const CvodeSolver&) = delete;

  // (Re)starts the integration at t from y: after any change of the state or
  // of the right-hand side from outside (a discontinuity).
  bool Restart(double t, const double* y);

  // Advances by one internal step, never beyond `stop` (reached exactly when
  // the step gets there). The new time and state go to t and y. False on a
  // failure: Message() says why, unless the right-hand side stopped it.
  bool Step(double stop, double& t, double* y);

  // Integrates with CVODE's own steps, which may pass tout, and writes the
  // state at tout (interpolated). No stop time may be set (Step sets one).
  bool Advance(double tout, double* y);

  // The state at a time within the last step (CVODE's interpolating polynomial).
  bool Interpolate(double t, double* y);

  const std::string& Message() const { return message_; }
  long Steps() const;
  // The sparse Jacobian's pattern and column groups (null without a sparse pattern).
  const SparseJacobian* Pattern() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool Failed(int flag);  // keeps the reason in message_
  std::string message_;
};

}  // namespace zymo
