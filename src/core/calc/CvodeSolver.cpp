/*
 * Wraps SUNDIALS CVODE (BDF) for the run loop, with every SUNDIALS handle kept in Impl. The
 * constructor makes the context, the state vector and the CVODE memory, and builds the sparse
 * pattern if one is given. The first Restart initialises CVODE and sets the tolerances, the step
 * limits and a dense or KLU linear solver. Later calls only reinitialise time and state. Step and
 * Advance copy CVODE's state out after each call. Failed turns a negative flag into message_
 * unless the caller's right-hand side caused it.
 */
#include "calc/CvodeSolver.h"

#include "calc/SparseJacobian.h"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zymo {

// Its address is the user data that CVODE hands back to RhsCallback and SparseJacobianCallback,
// and the error handler gets the same address.
struct CvodeSolver::Impl {
  int n = 0;
  Rhs rhs;
  Settings settings;
  SUNContext context = nullptr;
  N_Vector y = nullptr;
  N_Vector interpolated = nullptr;
  SUNMatrix matrix = nullptr;
  SUNLinearSolver solver = nullptr;
  void* memory = nullptr;
  bool initialised = false;
  // Set by either callback when the caller's function returned false, so Failed leaves message_
  // empty: the caller has already recorded that fault.
  bool rhsFailed = false;

  // Sparse Jacobian: the pattern with its column groups, and work vectors.
  std::unique_ptr<SparseJacobian> pattern;
  // state is a copy of the Jacobian's state that Difference perturbs column group by column group;
  // work receives right-hand sides.
  std::vector<double> state, work;

  std::string lastError;

  // SUNDIALS would print its errors on stderr: they are kept for the message instead.
  static void ErrorCallback(int, const char*, const char*, char* text, void* data) {
    static_cast<Impl*>(data)->lastError = text ? text : "";
  }

  // A right-hand side that cannot be evaluated at a trial state (a power of a
  // concentration a corrector iterate took below 0) is a recoverable failure:
  // CVODE tries again with a smaller step, and fails only when that keeps failing.
  static int RhsCallback(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
    Impl* self = static_cast<Impl*>(data);
    if (self->rhs(t, N_VGetArrayPointer_Serial(y), N_VGetArrayPointer_Serial(ydot))) return 0;
    self->rhsFailed = true;
    // A positive return is CVODE's "recoverable" code, so it retries with a smaller step instead
    // of stopping.
    return 1;
  }

  // The finite-difference Jacobian by column groups into the sparse matrix.
  static int SparseJacobianCallback(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* data, N_Vector,
                                    N_Vector, N_Vector) {
    Impl* self = static_cast<Impl*>(data);
    const SparseJacobian& p = *self->pattern;
    // The matrix structure is written from the pattern on each call, before the values, so that it
    // matches the column order Difference fills.
    std::copy(p.ColumnStart().begin(), p.ColumnStart().end(), SUNSparseMatrix_IndexPointers(J));
    std::copy(p.RowIndex().begin(), p.RowIndex().end(), SUNSparseMatrix_IndexValues(J));
    const double* yv = N_VGetArrayPointer_Serial(y);
    self->state.assign(yv, yv + self->n);
    self->work.resize(static_cast<size_t>(self->n));
    // The increment is sqrt(machine epsilon) ≈ 1.49e-8 times max(|y|, tolerance / 1.49e-8). With
    // AbsoluteTolerance 1e-12 and y = 0, the floor is ≈ 6.7e-5 and the increment is 1e-12, the
    // tolerance itself.
    const double roundoff = std::sqrt(2.220446049250313e-16);
    const double floor = self->settings.AbsoluteTolerance / roundoff;
    const std::vector<double>& tolerances = self->settings.AbsoluteTolerances;
    const auto& groupRhs = self->settings.GroupRhs;
    // Group -1 is evaluated first at the unperturbed state so that GroupRhs can remember the whole
    // right-hand side's terms for the group calls; its output in work is not used otherwise.
    bool ok = !groupRhs || groupRhs(t, yv, self->work.data(), -1);
    ok = ok && p.Difference(
                   self->state, N_VGetArrayPointer_Serial(fy),
                   [&](int j) {
                     const double least = tolerances.empty() ? floor : tolerances[static_cast<size_t>(j)] / roundoff;
                     return roundoff * std::max(std::fabs(yv[j]), least);
                   },
                   [&](const std::vector<double>& x, std::vector<double>& f, size_t group) {
                     return groupRhs ? groupRhs(t, x.data(), f.data(), static_cast<int>(group))
                                     : self->rhs(t, x.data(), f.data());
                   },
                   self->work, SUNSparseMatrix_Data(J));
    if (ok) return 0;
    self->rhsFailed = true;
    return 1;
  }

  ~Impl() {
    // CVODE memory is freed before the solver and matrix attached to it, and the context last,
    // since every object was created in it.
    if (memory) CVodeFree(&memory);
    if (solver) SUNLinSolFree(solver);
    if (matrix) SUNMatDestroy(matrix);
    if (y) N_VDestroy(y);
    if (interpolated) N_VDestroy(interpolated);
    if (context) SUNContext_Free(&context);
  }
};

CvodeSolver::CvodeSolver(int size, Rhs rhs, const Settings& settings) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.n = size;
  s.rhs = std::move(rhs);
  s.settings = settings;
  SUNContext_Create(nullptr, &s.context);
  s.y = N_VNew_Serial(size, s.context);
  s.memory = CVodeCreate(CV_BDF, s.context);
  CVodeSetErrHandlerFn(s.memory, Impl::ErrorCallback, &s);
  if (!settings.SparsePattern.empty()) s.pattern = std::make_unique<SparseJacobian>(size, settings.SparsePattern);
}

CvodeSolver::~CvodeSolver() = default;

bool CvodeSolver::Restart(double t, const double* y) {
  Impl& s = *impl_;
  std::copy(y, y + s.n, N_VGetArrayPointer_Serial(s.y));
  s.rhsFailed = false;
  // A reinitialisation keeps the tolerances, step limits and linear solver set on the first call;
  // only t and y start again.
  if (s.initialised) return CVodeReInit(s.memory, t, s.y) == CV_SUCCESS;
  if (CVodeInit(s.memory, Impl::RhsCallback, t, s.y) != CV_SUCCESS) return false;
  CVodeSetUserData(s.memory, &s);
  // Per-variable tolerances apply only when exactly one is given per variable; any other count
  // falls back to the scalar.
  if (s.settings.AbsoluteTolerances.size() == static_cast<size_t>(s.n)) {
    N_Vector tolerances = N_VNew_Serial(s.n, s.context);
    std::copy(s.settings.AbsoluteTolerances.begin(), s.settings.AbsoluteTolerances.end(),
              N_VGetArrayPointer_Serial(tolerances));
    CVodeSVtolerances(s.memory, s.settings.RelativeTolerance, tolerances);  // CVODE keeps a copy
    N_VDestroy(tolerances);
  } else {
    CVodeSStolerances(s.memory, s.settings.RelativeTolerance, s.settings.AbsoluteTolerance);
  }
  CVodeSetMaxNumSteps(s.memory, -1);  // the run loop decides when to stop
  if (s.settings.MaxStep > 0) CVodeSetMaxStep(s.memory, s.settings.MaxStep);
  if (s.settings.SparsePattern.empty()) {
    s.matrix = SUNDenseMatrix(s.n, s.n, s.context);
    s.solver = SUNLinSol_Dense(s.y, s.matrix, s.context);
    CVodeSetLinearSolver(s.memory, s.solver, s.matrix);
  } else {
    s.matrix = SUNSparseMatrix(s.n, s.n, static_cast<sunindextype>(s.pattern->RowIndex().size()), CSC_MAT, s.context);
    s.solver = SUNLinSol_KLU(s.y, s.matrix, s.context);
    // AMD: on reaction networks it gives far less fill than KLU's default
    // COLAMD (refactorisations several times faster).
    SUNLinSol_KLUSetOrdering(s.solver, 0);
    CVodeSetLinearSolver(s.memory, s.solver, s.matrix);
    CVodeSetJacFn(s.memory, Impl::SparseJacobianCallback);
  }
  s.initialised = true;
  return true;
}

bool CvodeSolver::Step(double stop, double& t, double* y) {
  Impl& s = *impl_;
  // Set before every step because each call may have a different stop.
  CVodeSetStopTime(s.memory, stop);
  sunrealtype reached = t;
  s.rhsFailed = false;
  // Flags of 0 or above (including reaching the stop time) are successes; reached never passes
  // stop.
  const int flag = CVode(s.memory, stop, s.y, &reached, CV_ONE_STEP);
  if (flag < 0) return Failed(flag);
  t = reached;
  std::copy(N_VGetArrayPointer_Serial(s.y), N_VGetArrayPointer_Serial(s.y) + s.n, y);
  return true;
}

bool CvodeSolver::Failed(int flag) {
  message_.clear();
  if (!impl_->rhsFailed) {
    char* name = CVodeGetReturnFlagName(flag);
    // The error handler's text says more than the flag's name; the name string is allocated by
    // CVODE and freed here.
    message_ = impl_->lastError.empty() ? std::string(name ? name : "CVODE failure") : impl_->lastError;
    std::free(name);
  }
  return false;
}

bool CvodeSolver::Advance(double tout, double* y) {
  Impl& s = *impl_;
  sunrealtype reached = tout;
  const int flag = CVode(s.memory, tout, s.y, &reached, CV_NORMAL);
  if (flag < 0) return Failed(flag);
  std::copy(N_VGetArrayPointer_Serial(s.y), N_VGetArrayPointer_Serial(s.y) + s.n, y);
  return true;
}

bool CvodeSolver::Interpolate(double t, double* y) {
  Impl& s = *impl_;
  // Made on first use and then reused.
  if (!s.interpolated) s.interpolated = N_VNew_Serial(s.n, s.context);
  // Order 0 asks for the solution itself; a t outside the last step's interval is not a success,
  // so false is returned.
  if (CVodeGetDky(s.memory, t, 0, s.interpolated) != CV_SUCCESS) return false;
  std::copy(N_VGetArrayPointer_Serial(s.interpolated), N_VGetArrayPointer_Serial(s.interpolated) + s.n, y);
  return true;
}

const SparseJacobian* CvodeSolver::Pattern() const { return impl_->pattern.get(); }

long CvodeSolver::Steps() const {
  long steps = 0;
  // steps stays 0 if the query fails.
  CVodeGetNumSteps(impl_->memory, &steps);
  return steps;
}

}  // namespace zymo
