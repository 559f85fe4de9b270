#include "calc/CvodeStepper.h"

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

struct CvodeStepper::Impl {
  int n = 0;
  Rhs rhs;
  Settings settings;
  SUNContext context = nullptr;
  N_Vector y = nullptr;
  SUNMatrix matrix = nullptr;
  SUNLinearSolver solver = nullptr;
  void* memory = nullptr;
  bool initialised = false;
  bool rhsFailed = false;

  // Sparse Jacobian: the pattern in compressed columns and the column groups.
  std::vector<sunindextype> columnStart, rowIndex;
  std::vector<std::vector<int>> groups;
  std::vector<double> base, shifted, work;

  std::string lastError;

  // SUNDIALS would print its errors on stderr: they are kept for the message instead.
  static void ErrorCallback(int, const char*, const char*, char* text, void* data) {
    static_cast<Impl*>(data)->lastError = text ? text : "";
  }

  static int RhsCallback(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
    Impl* self = static_cast<Impl*>(data);
    if (self->rhs(t, N_VGetArrayPointer_Serial(y), N_VGetArrayPointer_Serial(ydot))) return 0;
    self->rhsFailed = true;
    return -1;
  }

  // A finite-difference Jacobian into the sparse matrix: all columns of a
  // group (no two share a row) are perturbed in one right-hand side.
  static int SparseJacobian(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* data, N_Vector, N_Vector,
                            N_Vector) {
    Impl* self = static_cast<Impl*>(data);
    const double* yv = N_VGetArrayPointer_Serial(y);
    const double* f0 = N_VGetArrayPointer_Serial(fy);
    sunindextype* colptrs = SUNSparseMatrix_IndexPointers(J);
    sunindextype* rowvals = SUNSparseMatrix_IndexValues(J);
    double* values = SUNSparseMatrix_Data(J);
    std::copy(self->columnStart.begin(), self->columnStart.end(), colptrs);
    std::copy(self->rowIndex.begin(), self->rowIndex.end(), rowvals);
    self->shifted.assign(yv, yv + self->n);
    std::vector<double>& increments = self->base;
    increments.assign(static_cast<size_t>(self->n), 0.0);
    const double roundoff = std::sqrt(2.220446049250313e-16);
    for (const std::vector<int>& group : self->groups) {
      for (int j : group) {
        const size_t jj = static_cast<size_t>(j);
        const double r = roundoff * std::max(std::fabs(yv[jj]), self->settings.AbsoluteTolerance / roundoff);
        increments[jj] = r;
        self->shifted[jj] = yv[jj] + r;
      }
      self->work.resize(static_cast<size_t>(self->n));
      if (!self->rhs(t, self->shifted.data(), self->work.data())) {
        self->rhsFailed = true;
        return -1;
      }
      for (int j : group) {
        const size_t jj = static_cast<size_t>(j);
        for (sunindextype p = self->columnStart[jj]; p < self->columnStart[jj + 1]; ++p) {
          const size_t i = static_cast<size_t>(self->rowIndex[static_cast<size_t>(p)]);
          values[p] = (self->work[i] - f0[i]) / increments[jj];
        }
        self->shifted[jj] = yv[jj];
      }
    }
    return 0;
  }

  void BuildSparseStructure() {
    // Rows by column, with the diagonal always present (the Newton matrix has it).
    std::vector<std::vector<int>> rowsOf(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      for (int j : settings.SparsePattern[static_cast<size_t>(i)]) rowsOf[static_cast<size_t>(j)].push_back(i);
      rowsOf[static_cast<size_t>(i)].push_back(i);
    }
    columnStart.assign(1, 0);
    rowIndex.clear();
    for (std::vector<int>& rows : rowsOf) {
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      rowIndex.insert(rowIndex.end(), rows.begin(), rows.end());
      columnStart.push_back(static_cast<sunindextype>(rowIndex.size()));
    }
    // Greedy grouping: a column joins the first group none of whose rows it touches.
    std::vector<int> groupOfRowStamp(static_cast<size_t>(n), -1);
    std::vector<std::vector<char>> used;  // per group: rows taken
    groups.clear();
    for (int j = 0; j < n; ++j) {
      const std::vector<int>& rows = rowsOf[static_cast<size_t>(j)];
      size_t g = 0;
      for (; g < groups.size(); ++g)
        if (std::none_of(rows.begin(), rows.end(), [&](int r) { return used[g][static_cast<size_t>(r)] != 0; })) break;
      if (g == groups.size()) {
        groups.emplace_back();
        used.emplace_back(static_cast<size_t>(n), 0);
      }
      groups[g].push_back(j);
      for (int r : rows) used[g][static_cast<size_t>(r)] = 1;
    }
  }

  ~Impl() {
    if (memory) CVodeFree(&memory);
    if (solver) SUNLinSolFree(solver);
    if (matrix) SUNMatDestroy(matrix);
    if (y) N_VDestroy(y);
    if (context) SUNContext_Free(&context);
  }
};

CvodeStepper::CvodeStepper(int size, Rhs rhs, const Settings& settings) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.n = size;
  s.rhs = std::move(rhs);
  s.settings = settings;
  SUNContext_Create(nullptr, &s.context);
  s.y = N_VNew_Serial(size, s.context);
  s.memory = CVodeCreate(CV_BDF, s.context);
  CVodeSetErrHandlerFn(s.memory, Impl::ErrorCallback, &s);
  if (!settings.SparsePattern.empty()) s.BuildSparseStructure();
}

CvodeStepper::~CvodeStepper() = default;

bool CvodeStepper::Restart(double t, const double* y) {
  Impl& s = *impl_;
  std::copy(y, y + s.n, N_VGetArrayPointer_Serial(s.y));
  s.rhsFailed = false;
  if (s.initialised) return CVodeReInit(s.memory, t, s.y) == CV_SUCCESS;
  if (CVodeInit(s.memory, Impl::RhsCallback, t, s.y) != CV_SUCCESS) return false;
  CVodeSetUserData(s.memory, &s);
  CVodeSStolerances(s.memory, s.settings.RelativeTolerance, s.settings.AbsoluteTolerance);
  CVodeSetMaxNumSteps(s.memory, -1);  // the run loop decides when to stop
  if (s.settings.MaxStep > 0) CVodeSetMaxStep(s.memory, s.settings.MaxStep);
  if (s.settings.SparsePattern.empty()) {
    s.matrix = SUNDenseMatrix(s.n, s.n, s.context);
    s.solver = SUNLinSol_Dense(s.y, s.matrix, s.context);
    CVodeSetLinearSolver(s.memory, s.solver, s.matrix);
  } else {
    s.matrix = SUNSparseMatrix(s.n, s.n, static_cast<sunindextype>(s.rowIndex.size()), CSC_MAT, s.context);
    s.solver = SUNLinSol_KLU(s.y, s.matrix, s.context);
    CVodeSetLinearSolver(s.memory, s.solver, s.matrix);
    CVodeSetJacFn(s.memory, Impl::SparseJacobian);
  }
  s.initialised = true;
  return true;
}

bool CvodeStepper::Step(double stop, double& t, double* y) {
  Impl& s = *impl_;
  CVodeSetStopTime(s.memory, stop);
  sunrealtype reached = t;
  const int flag = CVode(s.memory, stop, s.y, &reached, CV_ONE_STEP);
  if (flag < 0) {
    message_.clear();
    if (!s.rhsFailed) {
      char* name = CVodeGetReturnFlagName(flag);
      message_ = s.lastError.empty() ? std::string(name ? name : "CVODE failure") : s.lastError;
      std::free(name);
    }
    return false;
  }
  t = reached;
  std::copy(N_VGetArrayPointer_Serial(s.y), N_VGetArrayPointer_Serial(s.y) + s.n, y);
  return true;
}

long CvodeStepper::Steps() const {
  long steps = 0;
  CVodeGetNumSteps(impl_->memory, &steps);
  return steps;
}

long CvodeStepper::RhsEvaluations() const {
  long evaluations = 0;
  CVodeGetNumRhsEvals(impl_->memory, &evaluations);
  return evaluations;
}

}  // namespace zymo
