// A baseline for the physical limit: the chain S0 -> S1 -> ... -> S(N-1) (mass
// action, k = 1, S0 starting at 10) integrated by SUNDIALS CVODE (BDF, dense
// Newton) with a hand-written right-hand side, against our compiled Gear run of
// the same generated model, both measured against the analytic solution
// S_i(t) = 10 t^i e^-t / i! on the same output grid (end 10, 100 points).
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ModelGenerator.h"
#include "base/TempFolder.h"
#include "calc/CompiledModel.h"
#include "calc/TimeCourseRun.h"

namespace {

constexpr double kEnd = 10;
constexpr int kPoints = 100;

double Exact(int i, int n, double t) {
  if (i < n - 1) return 10 * std::exp(i * std::log(t > 0 ? t : 1e-300) - t - std::lgamma(i + 1.0)) * (t > 0 || i == 0);
  double rest = 0;  // the last species collects what the others have passed on
  for (int j = 0; j < n - 1; ++j) rest += Exact(j, n, t);
  return 10 - rest;
}

int Rhs(sunrealtype, N_Vector y, N_Vector dy, void*) {
  const sunindextype n = N_VGetLength_Serial(y);
  const double* s = N_VGetArrayPointer_Serial(y);
  double* d = N_VGetArrayPointer_Serial(dy);
  d[0] = -s[0];
  for (sunindextype i = 1; i + 1 < n; ++i) d[i] = s[i - 1] - s[i];
  d[n - 1] = s[n - 2];
  return 0;
}

struct Measured {
  double seconds = 0, error = 0;
  long steps = 0;
};

// The chain's Jacobian in compressed columns: -1 on the diagonal (0 for the
// last species), +1 below it.
int SparseJacobian(sunrealtype, N_Vector y, N_Vector, SUNMatrix J, void*, N_Vector, N_Vector, N_Vector) {
  const sunindextype n = N_VGetLength_Serial(y);
  sunindextype* start = SUNSparseMatrix_IndexPointers(J);
  sunindextype* rows = SUNSparseMatrix_IndexValues(J);
  double* values = SUNSparseMatrix_Data(J);
  sunindextype k = 0;
  for (sunindextype j = 0; j < n; ++j) {
    start[j] = k;
    rows[k] = j;
    values[k++] = j + 1 < n ? -1 : 0;
    if (j + 1 < n) {
      rows[k] = j + 1;
      values[k++] = 1;
    }
  }
  start[n] = k;
  return 0;
}

// The hand-written CVODE run: the dense solver with CVODE's own difference
// quotients, or KLU with the analytic sparse Jacobian.
Measured RunCvode(int n, double rtol, double atol, bool sparse) {
  const auto started = std::chrono::steady_clock::now();
  SUNContext ctx;
  SUNContext_Create(nullptr, &ctx);
  N_Vector y = N_VNew_Serial(n, ctx);
  for (int i = 0; i < n; ++i) NV_Ith_S(y, i) = i == 0 ? 10 : 0;
  void* mem = CVodeCreate(CV_BDF, ctx);
  CVodeInit(mem, Rhs, 0.0, y);
  CVodeSStolerances(mem, rtol, atol);
  SUNMatrix A = sparse ? SUNSparseMatrix(n, n, 2 * n, CSC_MAT, ctx) : SUNDenseMatrix(n, n, ctx);
  SUNLinearSolver ls = sparse ? SUNLinSol_KLU(y, A, ctx) : SUNLinSol_Dense(y, A, ctx);
  CVodeSetLinearSolver(mem, ls, A);
  if (sparse) CVodeSetJacFn(mem, SparseJacobian);
  CVodeSetMaxNumSteps(mem, 100000);
  Measured m;
  double t = 0;
  for (int p = 1; p <= kPoints; ++p) {
    CVode(mem, kEnd * p / kPoints, y, &t, CV_NORMAL);
    for (int i = 0; i < n; ++i) m.error = std::max(m.error, std::fabs(NV_Ith_S(y, i) - Exact(i, n, t)));
  }
  CVodeGetNumSteps(mem, &m.steps);
  CVodeFree(&mem);
  SUNLinSolFree(ls);
  SUNMatDestroy(A);
  N_VDestroy(y);
  SUNContext_Free(&ctx);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return m;
}

Measured RunOurs(int n, double convergence, double* buildSeconds, const char* method = "Gear",
                 bool compiled = true) {
  using namespace zymo;
  TReactionScheme scheme = bench::MakeChain(n, bench::Kinetics::MassAction);
  TimeCourseRequest request;
  request.Conditions = {kEnd, kPoints};
  request.Settings.Convergence = convergence;
  request.Settings.Method = method;
  request.Settings.MaxStepSize = kEnd;
  request.Seed = 1;
  if (compiled) request.Compiled = CompiledModeRequest{{FindCompilerOnPath(), "", ""}, PrivateTempFolder()};
  const auto started = std::chrono::steady_clock::now();
  const TimeCourseResult r = RunTimeCourse(scheme, request);
  Measured m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  *buildSeconds = r.BuildSeconds;
  m.steps = static_cast<long>(r.Outcome.Steps);
  for (int p = 0; p <= kPoints; ++p) {
    const double t = r.Table.ResultValue(0, 0, p);
    for (int i = 0; i < n; ++i) {
      // Variables are ordered by name (S0, S1, S10, ...): find each one's column.
      const std::string name = "S" + std::to_string(i);
      int column = 0;
      for (int v = 1; v <= r.Model.N; ++v)
        if (r.Model.VariableNames[static_cast<size_t>(v)] == name) column = v;
      m.error = std::max(m.error, std::fabs(r.Table.ResultValue(0, column, p) - Exact(i, n, t)));
    }
  }
  return m;
}

}  // namespace

int main() {
  std::printf("%6s %8s | %10s %10s %8s %8s | %10s %10s %8s %8s | %8s\n", "N", "eps", "ours s", "build s", "steps",
              "error", "cvode s", "rtol", "steps", "error", "ratio");
  for (int n : {10, 100, 1000}) {
    for (double convergence : {0.1, 1e-3}) {
      double build = 0;
      const Measured ours = RunOurs(n, convergence, &build);
      // The loosest CVODE tolerance that is at least as accurate as our run.
      Measured cvode;
      double rtol = 1e-1;
      for (; rtol > 1e-12; rtol /= 10) {
        cvode = RunCvode(n, rtol, rtol * 1e-3, false);
        if (cvode.error <= ours.error) break;
      }
      std::printf("%6d %8.0e | %10.4f %10.4f %8ld %8.1e | %10.4f %10.0e %8ld %8.1e | %8.1f\n", n, convergence,
                  ours.seconds - build, build, ours.steps, ours.error, cvode.seconds, rtol, cvode.steps, cvode.error,
                  (ours.seconds - build) / cvode.seconds);
    }
  }
  std::printf("ours s: the compiled run without the build; ratio = ours s / cvode s at matched accuracy\n\n");

  // The CVODE method (sparse KLU path above 100 variables) against the
  // hand-written CVODE program with KLU and the analytic Jacobian, same tolerances.
  std::printf("%6s %8s | %12s %12s %12s | %10s %8s | %8s %8s\n", "N", "rtol", "interp s", "compiled s", "error",
              "klu s", "error", "ratio i", "ratio c");
  for (int n : {100, 1000}) {
    const double rtol = 1e-6;
    double build = 0;
    const Measured interpreted = RunOurs(n, rtol, &build, zymo::kCvodeMethod, false);
    RunOurs(n, rtol, &build, zymo::kCvodeMethod, true);  // fills the module cache
    const Measured compiled = RunOurs(n, rtol, &build, zymo::kCvodeMethod, true);
    const Measured klu = RunCvode(n, rtol, 1e-12 * 10, true);
    std::printf("%6d %8.0e | %12.4f %12.4f %12.1e | %10.4f %8.1e | %8.2f %8.2f\n", n, rtol, interpreted.seconds,
                compiled.seconds - build, std::max(interpreted.error, compiled.error), klu.seconds, klu.error,
                interpreted.seconds / klu.seconds, (compiled.seconds - build) / klu.seconds);
  }
  return 0;
}
