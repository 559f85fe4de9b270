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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string>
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

// ---- Any mass-action network (chain, cascade, reversible network) ----

// The network's right-hand side and its analytic Jacobian in compressed
// columns, written directly from the reaction list.
struct NetworkProblem {
  const zymo::bench::MassActionNetwork* Net = nullptr;
  std::vector<sunindextype> ColumnStart, Rows;
  struct Entry {
    size_t At;      // position in the matrix data
    size_t Reaction;
    int Column;     // the species differentiated by
    double Change;
  };
  std::vector<Entry> Entries;

  explicit NetworkProblem(const zymo::bench::MassActionNetwork& net) : Net(&net) {
    const int n = static_cast<int>(net.Names.size());
    // Per column; the diagonal always (CVODE adds the identity: a missing
    // diagonal entry would change the pattern, and KLU would analyse it anew).
    std::vector<std::vector<int>> rowsOf(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) rowsOf[static_cast<size_t>(j)].push_back(j);
    for (const auto& r : net.Reactions)
      for (int j : r.RateSpecies)
        for (const auto& [i, change] : r.Change) rowsOf[static_cast<size_t>(j)].push_back(i);
    ColumnStart.push_back(0);
    for (auto& rows : rowsOf) {
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      Rows.insert(Rows.end(), rows.begin(), rows.end());
      ColumnStart.push_back(static_cast<sunindextype>(Rows.size()));
    }
    for (size_t r = 0; r < net.Reactions.size(); ++r)
      for (int j : net.Reactions[r].RateSpecies)
        for (const auto& [i, change] : net.Reactions[r].Change) {
          const auto begin = Rows.begin() + ColumnStart[static_cast<size_t>(j)], end = Rows.begin() + ColumnStart[static_cast<size_t>(j) + 1];
          Entries.push_back({static_cast<size_t>(std::lower_bound(begin, end, i) - Rows.begin()), r, j, change});
        }
  }

  static int Rhs(sunrealtype, N_Vector y, N_Vector dy, void* data) {
    const auto& p = *static_cast<NetworkProblem*>(data);
    const double* x = N_VGetArrayPointer_Serial(y);
    double* d = N_VGetArrayPointer_Serial(dy);
    std::fill(d, d + N_VGetLength_Serial(dy), 0.0);
    for (const auto& r : p.Net->Reactions) {
      double rate = r.K;
      for (int j : r.RateSpecies) rate *= x[j];
      for (const auto& [i, change] : r.Change) d[i] += change * rate;
    }
    return 0;
  }

  static int Jacobian(sunrealtype, N_Vector y, N_Vector, SUNMatrix J, void* data, N_Vector, N_Vector, N_Vector) {
    const auto& p = *static_cast<NetworkProblem*>(data);
    const double* x = N_VGetArrayPointer_Serial(y);
    std::copy(p.ColumnStart.begin(), p.ColumnStart.end(), SUNSparseMatrix_IndexPointers(J));
    std::copy(p.Rows.begin(), p.Rows.end(), SUNSparseMatrix_IndexValues(J));
    double* values = SUNSparseMatrix_Data(J);
    std::fill(values, values + p.Rows.size(), 0.0);
    for (const Entry& e : p.Entries) {
      const auto& r = p.Net->Reactions[e.Reaction];
      double partial = r.K;
      for (int j : r.RateSpecies)
        if (j != e.Column) partial *= x[j];
      values[e.At] += e.Change * partial;
    }
    return 0;
  }
};

struct NetworkRun {
  double Seconds = 0;
  std::vector<std::vector<double>> Values;  // [point][species], points 1..kPoints
};

// CVODE (BDF, Newton) with KLU, AMD ordering and the analytic Jacobian.
NetworkRun RunNetworkCvode(const zymo::bench::MassActionNetwork& net, double rtol, double atol) {
  const auto started = std::chrono::steady_clock::now();
  NetworkProblem problem(net);
  const sunindextype n = static_cast<sunindextype>(net.Names.size());
  SUNContext ctx;
  SUNContext_Create(nullptr, &ctx);
  N_Vector y = N_VNew_Serial(n, ctx);
  for (sunindextype i = 0; i < n; ++i) NV_Ith_S(y, i) = net.Initial[static_cast<size_t>(i)];
  void* mem = CVodeCreate(CV_BDF, ctx);
  CVodeInit(mem, NetworkProblem::Rhs, 0.0, y);
  CVodeSetUserData(mem, &problem);
  CVodeSStolerances(mem, rtol, atol);
  SUNMatrix A = SUNSparseMatrix(n, n, static_cast<sunindextype>(problem.Rows.size()), CSC_MAT, ctx);
  SUNLinearSolver ls = SUNLinSol_KLU(y, A, ctx);
  SUNLinSol_KLUSetOrdering(ls, 0);  // AMD
  CVodeSetLinearSolver(mem, ls, A);
  CVodeSetJacFn(mem, NetworkProblem::Jacobian);
  CVodeSetMaxNumSteps(mem, 1000000);
  NetworkRun run;
  double t = 0;
  for (int p = 1; p <= kPoints; ++p) {
    CVode(mem, kEnd * p / kPoints, y, &t, CV_NORMAL);
    run.Values.emplace_back(N_VGetArrayPointer_Serial(y), N_VGetArrayPointer_Serial(y) + n);
  }
  if (std::getenv("ZYMO_BASELINE_STATS")) {
    long steps = 0, jacs = 0, rhs = 0, setups = 0, nni = 0, ncf = 0, etf = 0;
    CVodeGetNumSteps(mem, &steps), CVodeGetNumJacEvals(mem, &jacs), CVodeGetNumRhsEvals(mem, &rhs), CVodeGetNumLinSolvSetups(mem, &setups);
    CVodeGetNumNonlinSolvIters(mem, &nni), CVodeGetNumNonlinSolvConvFails(mem, &ncf), CVodeGetNumErrTestFails(mem, &etf);
    std::fprintf(stderr, "n %ld rtol %g: steps %ld jac %ld rhs %ld setups %ld nni %ld ncf %ld etf %ld\n", (long)n, rtol, steps, jacs, rhs, setups, nni, ncf, etf);
  }
  CVodeFree(&mem);
  SUNLinSolFree(ls);
  SUNMatDestroy(A);
  N_VDestroy(y);
  SUNContext_Free(&ctx);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return run;
}

double MaxError(const std::vector<std::vector<double>>& values, const NetworkRun& reference) {
  double error = 0;
  for (size_t p = 0; p < values.size(); ++p)
    for (size_t i = 0; i < values[p].size(); ++i) error = std::max(error, std::fabs(values[p][i] - reference.Values[p][i]));
  return error;
}

// Our CVODE run of the same network's scheme: seconds and the values on the grid.
NetworkRun RunOursNetwork(zymo::TReactionScheme scheme, const zymo::bench::MassActionNetwork& net, double rtol,
                          const std::string* cacheFolder) {
  using namespace zymo;
  TimeCourseRequest request;
  request.Conditions = {kEnd, kPoints};
  request.Settings.Convergence = rtol;
  request.Settings.Method = kCvodeMethod;
  request.Settings.MaxStepSize = kEnd;
  request.Seed = 1;
  if (cacheFolder) request.Compiled = CompiledModeRequest{{FindCompilerOnPath(), "", ""}, *cacheFolder};
  const auto started = std::chrono::steady_clock::now();
  const TimeCourseResult r = RunTimeCourse(scheme, request);
  NetworkRun run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() - r.BuildSeconds;
  std::vector<int> column(net.Names.size(), 0);
  for (size_t i = 0; i < net.Names.size(); ++i)
    for (int v = 1; v <= r.Model.N; ++v)
      if (r.Model.VariableNames[static_cast<size_t>(v)] == net.Names[i]) column[i] = v;
  for (int p = 1; p <= kPoints; ++p) {
    run.Values.emplace_back();
    for (int c : column) run.Values.back().push_back(r.Table.ResultValue(0, c, p));
  }
  return run;
}

// The goals' table: ours (interpreted, and compiled from the cache) against the
// baseline at the loosest tolerance that is at least as accurate, both
// measured against the baseline at 1e-10; times the best of runs in turns.
void NetworkTable() {
  using namespace zymo::bench;
  std::printf("%-8s %5s | %10s %10s %9s | %8s %10s %9s | %8s %8s | %8s %8s\n", "model", "N", "interp s", "compiled s",
              "error", "rtol", "klu s", "error", "ratio i", "ratio c", "same i", "same c");
  const std::string folder = zymo::PrivateTempFolder();
  for (const char* family : {"chain", "cascade", "revnet"}) {
    for (int n : {100, 300, 1000}) {
      const std::string name = family;
      const MassActionNetwork net = name == "chain" ? ChainNetwork(n) : name == "cascade" ? CascadeNetwork(n / 2) : ReversibleNetwork(n, 11);
      const auto scheme = [&] {
        return name == "chain" ? MakeChain(n, Kinetics::MassAction) : name == "cascade" ? MakeCascade(n / 2) : MakeReversibleNetwork(n, 11);
      };
      const NetworkRun reference = RunNetworkCvode(net, 1e-10, 1e-14);
      auto best = [](auto run) {
        NetworkRun b = run();
        for (int k = 0; k < 4; ++k) {
          NetworkRun again = run();
          if (again.Seconds < b.Seconds) b = std::move(again);
        }
        return b;
      };
      const double rtol = 1e-6;
      NetworkRun interpreted = best([&] { return RunOursNetwork(scheme(), net, rtol, nullptr); });
      RunOursNetwork(scheme(), net, rtol, &folder);  // fills the module cache
      NetworkRun compiled = best([&] { return RunOursNetwork(scheme(), net, rtol, &folder); });
      const double error = std::max(MaxError(interpreted.Values, reference), MaxError(compiled.Values, reference));
      // Tolerances a quarter decade apart; the absolute one by the same rule as ours.
      const double largest = *std::max_element(net.Initial.begin(), net.Initial.end());
      double klRtol = 1e-3;
      NetworkRun klu;
      for (; klRtol > 1e-11; klRtol /= std::pow(10.0, 0.25)) {
        klu = best([&] { return RunNetworkCvode(net, klRtol, zymo::DefaultAbsoluteTolerance(klRtol, largest)); });
        if (std::getenv("ZYMO_TRACE")) std::fprintf(stderr, "%s %d rtol %g error %g (ours %g)\n", family, n, klRtol, MaxError(klu.Values, reference), error);
        if (MaxError(klu.Values, reference) <= error) break;
      }
      // The times in turns (ours interpreted and compiled, the baseline at the
      // matched tolerance and at ours: its error there may miss ours by the last
      // digits only), the best of seven each, so that a slower spell of the
      // machine falls on all four alike.
      NetworkRun same;
      for (int k = 0; k < 7; ++k) {
        const auto keepFaster = [](NetworkRun& kept, NetworkRun again) {
          if (kept.Values.empty() || again.Seconds < kept.Seconds) kept = std::move(again);
        };
        keepFaster(interpreted, RunOursNetwork(scheme(), net, rtol, nullptr));
        keepFaster(compiled, RunOursNetwork(scheme(), net, rtol, &folder));
        keepFaster(klu, RunNetworkCvode(net, klRtol, zymo::DefaultAbsoluteTolerance(klRtol, largest)));
        keepFaster(same, RunNetworkCvode(net, rtol, zymo::DefaultAbsoluteTolerance(rtol, largest)));
      }
      if (std::getenv("ZYMO_TRACE")) std::fprintf(stderr, "%s %d same-rtol error %g\n", family, n, MaxError(same.Values, reference));
      std::printf("%-8s %5d | %10.4f %10.4f %9.1e | %8.1e %10.4f %9.1e | %8.2f %8.2f | %8.2f %8.2f\n", family,
                  static_cast<int>(net.Names.size()), interpreted.Seconds, compiled.Seconds, error, klRtol, klu.Seconds,
                  MaxError(klu.Values, reference), interpreted.Seconds / klu.Seconds, compiled.Seconds / klu.Seconds,
                  interpreted.Seconds / same.Seconds, compiled.Seconds / same.Seconds);
    }
  }
  std::printf("ours at rtol 1e-6; klu: the loosest rtol (a quarter decade apart) at least as accurate, both with\n"
              "the program's default absolute tolerance; errors: max abs against the baseline at rtol 1e-10; goals: ratio i <= 1.3 and\n"
              "ratio c <= 1.1 at N = 300 and 1000, <= 1.5 at N = 100; same i/c: against the baseline at rtol 1e-6; times: the best of\n"
              "seven runs in turns\n\n");
}

// For profiles: `zymo_cvode_baseline --profile FAMILY N [compiled]` runs only our
// CVODE run of that network, twenty times.
int Profile(int argc, char** argv) {
  using namespace zymo::bench;
  const std::string family = argv[2];
  const int n = std::atoi(argv[3]);
  const bool compiled = argc > 4;
  const MassActionNetwork net = family == "chain" ? ChainNetwork(n) : family == "cascade" ? CascadeNetwork(n / 2) : ReversibleNetwork(n, 11);
  const std::string folder = zymo::PrivateTempFolder();
  double total = 0, best = 1e300;
  for (int k = 0; k < 20; ++k) {
    auto scheme = family == "chain" ? MakeChain(n, Kinetics::MassAction) : family == "cascade" ? MakeCascade(n / 2) : MakeReversibleNetwork(n, 11);
    const double s = RunOursNetwork(std::move(scheme), net, 1e-6, compiled ? &folder : nullptr).Seconds;
    if (k == 0) continue;  // the first fills the module cache
    total += s;
    best = std::min(best, s);
  }
  std::printf("%s %d: %.6f s per run (best %.6f s)\n", family.c_str(), n, total / 19, best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--profile") return Profile(argc, argv);
  NetworkTable();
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
