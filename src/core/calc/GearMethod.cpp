#include "calc/GearMethod.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "calc/CvodeStepper.h"
#include "calc/SparseJacobian.h"
#include "derive/Signals.h"
#include "expr/Comparison.h"

namespace zymo {
namespace {

constexpr int kMaxOrder = 5;
constexpr int kRows = 7;
// sqrt(DBL_EPSILON): the smallest relative increment a forward difference resolves.
constexpr double kJacobianIncrement = 1.4901161193847656e-08;
// Convergence values below this test the error of every Gear step.
constexpr double kEveryStepTestedBelow = 0.01;

// Error-constant factors per order (EDWN, E, EUP).
constexpr double kEdwn[kMaxOrder + 1] = {0, 1.0, 1.0, 0.5, 0.1667, 0.04133};
constexpr double kE[kMaxOrder + 1] = {0, 2.0, 4.5, 7.333, 10.42, 13.7};
constexpr double kEup[kMaxOrder + 1] = {0, 3.0, 6.0, 9.167, 12.5, 15.98};

// Corrector coefficients A1..A6 per order (A2 is always -1).
constexpr double kA[kMaxOrder + 1][7] = {
    {},
    {0, -1.0, -1.0, 0, 0, 0, 0},
    {0, -2.0 / 3.0, -1.0, -1.0 / 3.0, 0, 0, 0},
    {0, -6.0 / 11.0, -1.0, -6.0 / 11.0, -1.0 / 11.0, 0, 0},
    {0, -0.48, -1.0, -0.7, -0.2, -0.02, 0},
    {0, -120.0 / 274.0, -1.0, -225.0 / 274.0, -85.0 / 274.0, -15.0 / 274.0, -1.0 / 274.0},
};

double ZeroThreshold(double v) { return std::fabs(v) < TGearMethod::kZeroThreshold ? 0.0 : v; }

// An evaluator result used as a trigger: an integer, 0 when it is not one.
int TriggerValue(double v) {
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int>(v);
}

}  // namespace

struct TGearMethod::Impl {
  Impl(const TDerivedModel& model, const TStepSettings& settings) : m(model), s(settings), interp(model) {}

  const TDerivedModel& m;
  TStepSettings s;
  InterpretedModel interp;
  TRandom* random = nullptr;
  CalculationMode mode = CalculationMode::TimeCourse;

  int N = 0;  // state size
  std::vector<double> rulesBefore;
  std::vector<double> k, t, df, dfBase, xEval, work, amountSave, corr, ymax, bnd, edwn, e, eup, eprev;
  std::array<std::vector<double>, kRows> Y;
  std::array<std::vector<double>, kRows> saved;
  double savedScale = 0, yScale = 0;
  std::vector<double> PW, LU, rowScale, colScale;
  std::array<std::vector<double>, 4> rk;
  int jacState = 1, q = 1, K = 2, stepsUntilTest = 0, failures = 1;
  double h = 0, hOld = 0, A[7] = {0, -1, -1, 0, 0, 0, 0}, enq1 = 0.5, enq2 = 0.25, enq3 = 1.0 / 6;
  bool start = true, unconverged = false;
  // Asked between the tries of one step; false stops the step (`interrupted`).
  std::function<bool()> keepGoing;
  bool interrupted = false;

  // Fault of the current run.
  bool faulted = false;
  ErrorClass faultClass = ErrorClass::None;
  EvalLocation location;
  std::string message;
  long long evaluations = 0;

  // Run bookkeeping.
  double endTime = 1, interval = 0.01, nextOutput = 0;
  // CVODE's output times are start + i * interval, computed each time (a sum
  // of intervals drifts); the other methods keep their running sum.
  double gridStart = 0;
  long long gridRows = 0;
  void AdvanceOutput() {
    ++gridRows;
    nextOutput = cvode ? gridStart + static_cast<double>(gridRows + 1) * interval : nextOutput + interval;
  }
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

  // Events.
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

  bool Fault(const EvalFailure& f) {
    faulted = true;
    faultClass = f.Status == expr::EvalStatus::SyntaxError ? ErrorClass::Conversion : f.Class;
    return false;
  }
  bool Fault(ErrorClass c) {
    faulted = true;
    faultClass = c;
    return false;
  }

  std::vector<double>& State() { return Y[0]; }

  // Scaled variables are held as amounts; equations read concentrations.
  bool Scaled(int i) const {
    const int c = m.CompartmentIndex[static_cast<size_t>(i)];
    return c > 0 && !m.NoCompartmentScaling[static_cast<size_t>(i)];
  }

  void ToConcentrations(const std::vector<double>& from, std::vector<double>& to, const std::vector<double>& sizes) {
    to = from;
    if (!hasCompartments) return;
    for (int i = 1; i < N; ++i)
      if (Scaled(i)) {
        const double size = sizes[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(i)])];
        if (size != 1) to[static_cast<size_t>(i)] = from[static_cast<size_t>(i)] / size;
      }
  }

  void ToAmounts(std::vector<double>& x, const std::vector<double>& sizes) {
    if (!hasCompartments) return;
    for (int i = 1; i < N; ++i)
      if (Scaled(i)) {
        const double size = sizes[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(i)])];
        if (size != 1) x[static_cast<size_t>(i)] *= size;
      }
  }

  // df at a state (amounts where held as amounts).
  bool Evaluate(const std::vector<double>& state, std::vector<double>& out) {
    if (sliding >= 0) return SlidingDerivatives(state, out);
    return EvaluateOnce(state, out);
  }

  bool EvaluateOnce(const std::vector<double>& state, std::vector<double>& out) {
    ++evaluations;
    const std::vector<double>* x = &state;
    if (hasCompartments) {
      ToConcentrations(state, xEval, state);
      x = &xEval;
    }
    if (rulesInRhs) {
      if (x != &xEval) xEval = state;
      x = &xEval;
      // Later equations may feed earlier ones: repeat until nothing changes.
      for (size_t pass = 0; pass < m.Changes.AlgebraicRules.size(); ++pass) {
        rulesBefore = xEval;
        if (!ApplyRulesTo(xEval)) return false;
        if (xEval == rulesBefore) break;
      }
    }
    location = {};
    // A sliding rate holds its condition, which the compiled module cannot.
    if (sde && sliding < 0) {
      cSde[0] = -1;
      dSde[0] = -1;
      if (sde(cSde, dSde, t.data(), out.data(), const_cast<double*>(x->data()), k.data()) == 0) return true;
    }
    const EvalFailure f = interp.Derivatives(*x, k, t, out, location);
    if (!f.Ok()) return Fault(f);
    return true;
  }

  bool EvaluateText(const std::string& text, const std::vector<double>& x, double& value) {
    const EvalFailure f = interp.Evaluate(text, x, k, t, value);
    if (!f.Ok()) return Fault(f);
    return true;
  }

  // ---------------------------------------------------------------- Gear

  void SaveRows() {
    for (int j = 0; j < K; ++j) saved[static_cast<size_t>(j)] = Y[static_cast<size_t>(j)];
    savedScale = h;
  }
  void RestoreRows() {
    for (int j = 0; j < K; ++j) Y[static_cast<size_t>(j)] = saved[static_cast<size_t>(j)];
    yScale = savedScale;
  }
  void RescaleTo(double target) {
    const double r = target / yScale;
    double factor = 1;
    for (int j = 1; j < K; ++j) {
      factor *= r;
      for (double& v : Y[static_cast<size_t>(j)]) v *= factor;
    }
    yScale = target;
  }

  // Large sparse models: the Jacobian's pattern, computed by column groups and
  // factorised by KLU instead of the dense Crout path.
  std::unique_ptr<SparseJacobian> sparse;

  double JacobianIncrement(double x, size_t j) const {
    // The increment EPS * max(EPS, X[j]) as long as 15-digit values resolve
    // it; at tight tolerances (or X[j] = 0) it would be lost in rounding and
    // the Jacobian would be noise, so it is at least sqrt(machine epsilon)
    // times the component's magnitude, scale or 1.
    const double eps = s.Convergence;
    return std::max(eps * std::max(eps, x), kJacobianIncrement * std::max({std::fabs(x), ymax[j], 1.0}));
  }

  bool ComputeSparseJacobian(const std::vector<double>& state) {
    if (!Evaluate(state, dfBase)) return false;
    work = state;
    return sparse->Difference(
        work, dfBase.data(), [&](int j) { return JacobianIncrement(state[static_cast<size_t>(j)], static_cast<size_t>(j)); },
        [this](const std::vector<double>& x, std::vector<double>& f) { return Evaluate(x, f); }, df,
        sparse->Values().data());
  }

  bool ComputeJacobian(const std::vector<double>& state) {
    if (sparse) return ComputeSparseJacobian(state);
    if (!Evaluate(state, dfBase)) return false;
    std::vector<double>& x = work;
    x = state;
    for (int j = 0; j < N; ++j) {
      const size_t jj = static_cast<size_t>(j);
      const double r = JacobianIncrement(x[jj], jj);
      const double keep = x[jj];
      x[jj] = keep + r;
      if (!Evaluate(x, df)) return false;
      x[jj] = keep;
      for (int i = 0; i < N; ++i)
        PW[static_cast<size_t>(i) * static_cast<size_t>(N) + jj] = (df[static_cast<size_t>(i)] - dfBase[static_cast<size_t>(i)]) / r;
    }
    return true;
  }

  void SetOrderConstants() {
    for (int i = 1; i <= 6; ++i) A[i] = kA[q][i];
    A[2] = -1;
    K = q + 1;
    stepsUntilTest = K;
    enq1 = 0.5 / q;
    enq2 = 0.5 / (q + 1);
    enq3 = 0.5 / (q + 2);
    const double eps = s.Convergence;
    std::fill(edwn.begin(), edwn.end(), std::pow(kEdwn[q] * eps, 2));
    std::fill(e.begin(), e.end(), std::pow(kE[q] * eps, 2));
    std::fill(eup.begin(), eup.end(), std::pow(kEup[q] * eps, 2));
  }

  // Order 1 set-up, at a start and as the order reset. Returns false on a fault.
  bool OrderOne() {
    jacState = 2;
    q = 1;
    SetOrderConstants();
    stepsUntilTest = 2;
    const double eps = s.Convergence;
    std::fill(bnd.begin(), bnd.end(), eps / 6);
    double mMin = 1e19;
    if (sparse) {
      std::fill(work.begin(), work.end(), 0.0);
      sparse->MultiplyAdd(Y[1].data(), work.data());
    }
    for (int i = 0; i < N; ++i) {
      double sum = 0;
      if (sparse)
        sum = work[static_cast<size_t>(i)];
      else
        for (int j = 0; j < N; ++j) sum += Y[1][static_cast<size_t>(j)] * PW[static_cast<size_t>(i) * static_cast<size_t>(N) + static_cast<size_t>(j)];
      if (std::fabs(sum) >= 1e-21) mMin = std::min(mMin, eps * ymax[static_cast<size_t>(i)] / std::fabs(sum));
    }
    const double scale = yScale;
    double R = std::sqrt(1.9 * mMin / scale);
    const double hNew = R * scale;
    if (hNew < s.MinimumStep) {
      unconverged = true;
      return true;
    }
    if (hNew > s.MaxStepSize) R = s.MaxStepSize / scale;
    h = scale * R;
    for (double& v : Y[1]) v *= R;
    yScale = h;
    if (start) {
      if (!Evaluate(Y[0], df)) return false;
      for (int i = 0; i < N; ++i) Y[1][static_cast<size_t>(i)] = h * df[static_cast<size_t>(i)];
      SaveRows();
    }
    return true;
  }

  void Predict() {
    for (int j = 1; j <= K - 1; ++j)
      for (int i = j; i <= K - 1; ++i) {
        std::vector<double>& to = Y[static_cast<size_t>(K - 1 - i + j - 1)];
        const std::vector<double>& from = Y[static_cast<size_t>(K - 1 - i + j)];
        for (int c = 0; c < N; ++c) to[static_cast<size_t>(c)] += from[static_cast<size_t>(c)];
      }
    std::fill(saved[6].begin(), saved[6].end(), 0.0);
  }

  // Solves (I + A1 h PW) x = corr in place.
  bool SolveCorrection() {
    const size_t n = static_cast<size_t>(N);
    if (jacState == 1 && !ComputeJacobian(Y[0])) return false;
    if (sparse) {
      if ((jacState == 1 || jacState == 2) && !sparse->Factor(A[1] * h)) return Fault(ErrorClass::DivideByZero);
      jacState = 0;
      if (!sparse->Solve(corr.data())) return Fault(ErrorClass::DivideByZero);
      return true;
    }
    if (jacState == 1 || jacState == 2) {
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) LU[i * n + j] = A[1] * h * PW[i * n + j] + (i == j ? 1.0 : 0.0);
      for (size_t i = 0; i < n; ++i) {
        double big = 0;
        for (size_t j = 0; j < n; ++j) big = std::max(big, std::fabs(LU[i * n + j]));
        if (big == 0) return Fault(ErrorClass::DivideByZero);
        rowScale[i] = 1 / big;
        for (size_t j = 0; j < n; ++j) LU[i * n + j] *= rowScale[i];
      }
      for (size_t j = 0; j < n; ++j) {
        double big = 0;
        for (size_t i = 0; i < n; ++i) big = std::max(big, std::fabs(LU[i * n + j]));
        if (big == 0) return Fault(ErrorClass::DivideByZero);
        colScale[j] = 1 / big;
        for (size_t i = 0; i < n; ++i) LU[i * n + j] *= colScale[j];
      }
      // Crout: L (with the pivots) below and on the diagonal, unit U above.
      for (size_t j = 0; j < n; ++j) {
        for (size_t i = j; i < n; ++i) {
          double sum = LU[i * n + j];
          for (size_t p = 0; p < j; ++p) sum -= LU[i * n + p] * LU[p * n + j];
          LU[i * n + j] = sum;
        }
        const double pivot = LU[j * n + j];
        if (pivot == 0) return Fault(ErrorClass::DivideByZero);
        for (size_t i = j + 1; i < n; ++i) {
          double sum = LU[j * n + i];
          for (size_t p = 0; p < j; ++p) sum -= LU[j * n + p] * LU[p * n + i];
          LU[j * n + i] = sum / pivot;
        }
      }
      jacState = 0;
    }
    for (size_t i = 0; i < n; ++i) {
      double sum = corr[i] * rowScale[i];
      for (size_t p = 0; p < i; ++p) sum -= LU[i * n + p] * corr[p];
      corr[i] = sum / LU[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
      double sum = corr[i];
      for (size_t p = i + 1; p < n; ++p) sum -= LU[i * n + p] * corr[p];
      corr[i] = sum;
    }
    for (size_t i = 0; i < n; ++i) corr[i] *= colScale[i];
    return true;
  }

  void Accept() {
    for (int j = 2; j <= K - 1; ++j)
      for (int i = 0; i < N; ++i) Y[static_cast<size_t>(j)][static_cast<size_t>(i)] += A[j + 1] * saved[6][static_cast<size_t>(i)];
    eprev = saved[6];
    for (int i = 0; i < N; ++i) ymax[static_cast<size_t>(i)] = std::max(ymax[static_cast<size_t>(i)], Y[0][static_cast<size_t>(i)]);
    start = false;
  }

  double MaxRatio(const std::vector<double>& v, const std::vector<double>& limit, double exponent, double factor) {
    double worst = 0;
    for (int i = 0; i < N; ++i) {
      const double r = v[static_cast<size_t>(i)] / ymax[static_cast<size_t>(i)];
      worst = std::max(worst, std::pow(r * r / limit[static_cast<size_t>(i)], exponent) * factor);
    }
    return worst;
  }

  // One Gear step: an accepted step, `unconverged`, or a fault (false).
  bool GearStep() {
    A[2] = -1;
    unconverged = false;
    hOld = h;
    failures = 1;
    if (start) {
      jacState = 1;
      h = s.InitialStep;
      hOld = h;
      if (!Evaluate(Y[0], df)) return false;
      for (int i = 0; i < N; ++i) Y[1][static_cast<size_t>(i)] = h * df[static_cast<size_t>(i)];
      yScale = h;
      if (!ComputeJacobian(Y[0])) return false;
      if (!OrderOne()) return false;
      if (unconverged) return true;
    } else {
      SaveRows();
      yScale = h;
    }
    std::vector<double>& err = saved[6];
    int errorFailures = 0;
    for (int tries = 1;; ++tries) {
      // A step that keeps failing can take long: the caller may stop it.
      if (tries % 64 == 0 && keepGoing && !keepGoing()) {
        interrupted = true;
        return true;
      }
      Predict();
      bool converged = false;
      for (int iteration = 0; iteration < 3 && !converged; ++iteration) {
        if (!Evaluate(Y[0], df)) return false;
        for (int i = 0; i < N; ++i) corr[static_cast<size_t>(i)] = Y[1][static_cast<size_t>(i)] - h * df[static_cast<size_t>(i)];
        if (!SolveCorrection()) return false;
        converged = true;
        for (int i = 0; i < N; ++i) {
          const size_t ii = static_cast<size_t>(i);
          Y[0][ii] += A[1] * corr[ii];
          Y[1][ii] -= corr[ii];
          err[ii] += corr[ii];
          if (std::fabs(corr[ii]) > bnd[ii] * ymax[ii]) converged = false;
        }
      }
      if (!converged) {
        ++failures;
        RestoreRows();
        if (failures == 2) {
          if (start) {
            jacState = 0;
            start = false;
          } else {
            jacState = 1;
          }
          RescaleTo(h);
          continue;
        }
        jacState = 2;
        const double hNew = h / 4;
        if (hNew <= s.MinimumStep) {
          if (q == 1) {
            unconverged = true;
            return true;
          }
          if (!OrderOne()) return false;
          if (unconverged) return true;
          continue;
        }
        h = hNew;
        RescaleTo(h);
        if (failures >= 4 && q > 1) {
          if (!ComputeJacobian(Y[0])) return false;
          if (!OrderOne()) return false;
          if (unconverged) return true;
        }
        continue;
      }

      if (failures >= 3) stepsUntilTest = K + 1;
      stepsUntilTest -= 1;
      jacState = 0;
      // Below the classic settings every step takes the same-order error
      // test: accepting K+1 or 11 steps unchecked lets one step leave the
      // solution at tight tolerances (Robertson's problem at 1E-3). A step
      // that fails it goes on to the choice of step and order below.
      const double pSame = MaxRatio(err, e, enq2, 1.2);
      if (stepsUntilTest >= 0 && (s.Convergence >= kEveryStepTestedBelow || pSame <= 1.2)) {
        Accept();
        return true;
      }
      // Error test and the choice of step and order.
      const double pDown = q == 1 ? 1e20 : MaxRatio(Y[static_cast<size_t>(K - 1)], edwn, enq1, 1.3);
      double pUp = 1e20;
      if (q < kMaxOrder) {
        const double f = std::pow(h / hOld, K);
        for (int i = 0; i < N; ++i) work[static_cast<size_t>(i)] = err[static_cast<size_t>(i)] - eprev[static_cast<size_t>(i)] * f;
        pUp = MaxRatio(work, eup, enq3, 1.4);
      }
      enum class Choice { Lower, Same, Higher } choice = Choice::Lower;
      double P = pDown;
      if (P >= pSame) P = pSame, choice = Choice::Same;
      if (P >= pUp) P = pUp, choice = Choice::Higher;
      // The same-order error above its tolerance: the step is not accepted.
      const bool errorTestFailed = pSame > 1.2;
      if (P < 1e-7) P = 1;
      double R = 1 / P;
      if (R <= 1.1 && !errorTestFailed) {
        stepsUntilTest = 10;
        Accept();
        return true;
      }
      if (errorTestFailed) {
        // A failed step is never tried again with a larger h (orders that
        // alternate with growing steps would never return). After three
        // failures the history is discarded: order 1 from a fresh derivative
        // with a tenth of the step.
        if (++errorFailures >= 3) {
          RestoreRows();
          h /= 10;
          if (h <= s.MinimumStep) {
            unconverged = true;
            return true;
          }
          q = 1;
          SetOrderConstants();
          if (!Evaluate(Y[0], df)) return false;
          for (int i = 0; i < N; ++i) Y[1][static_cast<size_t>(i)] = h * df[static_cast<size_t>(i)];
          yScale = h;
          SaveRows();
          jacState = 1;
          errorFailures = 0;
          continue;
        }
        R = std::min(R, errorFailures == 1 ? 0.9 : 0.2);
      }
      const double hNew = std::min(h * R, s.MaxStepSize);
      if (choice == Choice::Same && hNew == h && !errorTestFailed) {
        // Repeating the step with the same size and order would compute the
        // very same values: accept it as the repetition would.
        stepsUntilTest = K - 1;
        Accept();
        return true;
      }
      h = hNew;
      if (h <= s.MinimumStep) {
        unconverged = true;
        return true;
      }
      jacState = 2;
      RestoreRows();
      if (choice == Choice::Lower) {
        K = q;
        q -= 1;
        SetOrderConstants();
      } else if (choice == Choice::Same) {
        stepsUntilTest = K;
      } else {
        const int newQ = K;
        const double a = A[newQ];
        q = newQ;
        K = K + 1;
        for (int i = 0; i < N; ++i) Y[static_cast<size_t>(K - 1)][static_cast<size_t>(i)] = err[static_cast<size_t>(i)] * a / q;
        saved[static_cast<size_t>(K - 1)] = Y[static_cast<size_t>(K - 1)];
        SetOrderConstants();
      }
      RescaleTo(h);
    }
  }

  // The error scale of each component. Classic settings measure errors against
  // max(1, |y|); below them a component is measured against its own magnitude
  // (at least 1E-6), so small concentrations keep their relative accuracy.
  void ResetScale() {
    if (s.Convergence >= kEveryStepTestedBelow) {
      std::fill(ymax.begin(), ymax.end(), 1.0);
      return;
    }
    for (int i = 0; i < N; ++i) ymax[static_cast<size_t>(i)] = std::max(std::fabs(Y[0][static_cast<size_t>(i)]), 1e-6);
  }

  void Restart() {
    ResetScale();
    std::fill(saved[6].begin(), saved[6].end(), 0.0);
    std::fill(PW.begin(), PW.end(), 0.0);
    if (sparse) std::fill(sparse->Values().begin(), sparse->Values().end(), 0.0);
    start = true;
  }

  // ---------------------------------------------------------------- CVODE

  std::unique_ptr<CvodeStepper> cvode;
  bool cvodeRestart = true;
  // Nothing changes the state or the right-hand side from outside during the
  // run: CVODE steps freely and the output rows are interpolated.
  bool cvodeSmooth = false;
  std::vector<double> cvodeState, sampleState;

  void StartCvode(const std::vector<double>& initial) {
    CvodeStepper::Settings settings;
    settings.RelativeTolerance = s.Convergence;
    double scale = 1;
    for (int i = 1; i < N; ++i) scale = std::max(scale, std::fabs(initial[static_cast<size_t>(i)]));
    settings.AbsoluteTolerance = s.AbsoluteTolerance > 0 ? s.AbsoluteTolerance : DefaultAbsoluteTolerance(s.Convergence, scale);
    // The lab stops at every output time (its perturbations restart from there).
    cvodeSmooth = m.Switches.empty() && !hasDiscontinuities && m.Changes.Perturbations.empty() &&
                  mode != CalculationMode::VirtualLab;
    settings.MaxStep = cvodeSmooth ? 0 : s.MaxStepSize;
    rulesInRhs = !m.Changes.AlgebraicRules.empty();
    ruleTarget.assign(static_cast<size_t>(N), false);
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
      ruleTarget[static_cast<size_t>(rule.Variable)] = true;
      if (m.CompartmentIndex[static_cast<size_t>(rule.Variable)] == -1) rulesInRhs = false;
    }
    // Sine waves and ramps are functions of time: CVODE's right-hand side
    // computes them at its own times, so they never count as a change of the
    // state (a restart after every step). Square waves (jumps) and noise keep
    // being set after each step.
    signalTarget.assign(static_cast<size_t>(N), false);
    for (const TSineWaveData& d : m.Changes.SineWaves)
      if (!Scaled(d.X)) signalTarget[static_cast<size_t>(d.X)] = true;
    for (const TRampSignalData& d : m.Changes.RampSignals)
      if (!Scaled(d.X)) signalTarget[static_cast<size_t>(d.X)] = true;
    signalsInRhs = std::find(signalTarget.begin(), signalTarget.end(), true) != signalTarget.end();
    // Triggers of events executed at every step are watched too (their
    // assignments start when the trigger changes), unless they draw random numbers.
    watchTrigger.assign(m.Changes.Events.size(), true);
    for (size_t i = 0; i < watchTrigger.size(); ++i) {
      const TEventData& d = m.Changes.Events[i];
      if (d.Execute != "Always") continue;
      try {
        watchTrigger[i] = triggerCache.Get(d.Trigger).Repeatable();
      } catch (const expr::SyntaxError&) {
        watchTrigger[i] = false;
      }
    }
    locateEvents = std::find(watchTrigger.begin(), watchTrigger.end(), true) != watchTrigger.end();
    locateSwitches.clear();
    surfaces.clear();
    for (size_t n = 0; n < m.SwitchConditions.size(); ++n)
      if (m.SwitchConditions[n] != "1") {
        locateSwitches.push_back(n);
        surfaces.push_back(SurfaceOf(n));
      }
    locateEvents |= !locateSwitches.empty();
    sliding = -1;
    slideCandidates.clear();
    forcedStop = thenStop = -1;
    if (N - 1 > s.SparseFrom) settings.SparsePattern = JacobianPattern(m, 1);
    cvodeState.assign(static_cast<size_t>(N), 0.0);
    cvode = std::make_unique<CvodeStepper>(
        N - 1,
        [this](double time, const double* y, double* ydot) {
          cvodeState[0] = time;
          std::copy(y, y + N - 1, cvodeState.begin() + 1);
          if (signalsInRhs && !TimeSignalsAt(time, cvodeState)) return false;
          if (!Evaluate(cvodeState, df)) return false;
          std::copy(df.begin() + 1, df.end(), ydot);
          return true;
        },
        settings);
    cvodeRestart = true;
  }

  // One CVODE step, stopping exactly at the next output time, perturbation
  // time or delayed event execution, so that they happen at their times.
  bool CvodeStep() {
    std::vector<double>& x = Y[0];
    const double now = x[0];
    stepStart = now;
    stepped = false;
    if (locateEvents) stepStartState = x;
    if (!slideCandidates.empty() && now > slideFrom) slideCandidates.clear();
    if (cvodeRestart) {
      // Tested where the run starts again at the located change.
      if (!slideCandidates.empty() && now == slideFrom && !StartSliding(x)) return false;
      if (!cvode->Restart(now, x.data() + 1)) return Fault(ErrorClass::None);
      cvodeRestart = false;
    }
    double stop = nextOutput;
    if (cvodeSmooth) stop = now < endTime ? endTime : endTime + interval;
    const auto& schedule = m.Changes.Perturbations;
    if (nextPerturbation < schedule.size() && schedule[nextPerturbation].Time > now)
      stop = std::min(stop, schedule[nextPerturbation].Time);
    for (const Pending& p : pending)
      if (p.time > now) stop = std::min(stop, p.time);
    if (forcedStop > now) stop = std::min(stop, forcedStop);
    double reached = now;
    // A stop closer than CVODE can step (after a located event) is reached as it is.
    if (stop - now <= 1e-13 * std::max(1.0, std::fabs(now))) {
      x[0] = stop;
      cvodeRestart = true;
      if (forcedStop >= 0 && stop >= forcedStop) PassForcedStop();
      return true;
    }
    if (!cvode->Step(stop, reached, x.data() + 1)) {
      if (!faulted) {
        message = "\r\nThe CVODE method failed at time " + std::to_string(now) + ": " + cvode->Message() + "\t";
        Fault(ErrorClass::None);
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
  double stepStart = 0, forcedStop = -1, thenStop = -1;
  bool stepped = false, locateEvents = false;
  // CVODE evaluates the algebraic equations inside the right-hand side, so
  // that the rates always see their current values (not those of the last
  // step's end); their targets then never count as a change of the state.
  bool rulesInRhs = false;
  std::vector<double> stepStartState, locateState, locateConcentrations;
  std::vector<int> locateValues, startValues;
  std::vector<size_t> locateSwitches;  // reactions whose rate has a condition

  std::vector<bool> ruleTarget;  // by state index: set by an algebraic equation

  bool StateChanged(const std::vector<double>& x, const std::vector<double>& before) const {
    if (!rulesInRhs && !signalsInRhs) return x != before;
    for (size_t i = 0; i < x.size(); ++i)
      if (!(rulesInRhs && ruleTarget[i]) && !signalTarget[i] && x[i] != before[i]) return true;
    return false;
  }

  // The sine waves and ramps computed in CVODE's right-hand side.
  bool signalsInRhs = false;
  std::vector<bool> signalTarget;  // by state index
  bool TimeSignalsAt(double time, std::vector<double>& x) {
    try {
      for (const TSineWaveData& d : m.Changes.SineWaves)
        if (signalTarget[static_cast<size_t>(d.X)]) x[static_cast<size_t>(d.X)] = ZeroThreshold(SineWaveValue(d, time));
      for (const TRampSignalData& d : m.Changes.RampSignals)
        if (signalTarget[static_cast<size_t>(d.X)]) x[static_cast<size_t>(d.X)] = ZeroThreshold(RampSignalValue(d, time));
    } catch (const expr::EvaluationFault& f) {
      return Fault(f.errorClass);
    }
    return true;
  }

  // The values of the watched triggers (transition events, then switch
  // conditions) at a time of the last step.
  bool ConditionsAt(double time, std::vector<int>& out) {
    locateState.assign(static_cast<size_t>(N), 0.0);
    locateState[0] = time;
    if (!cvode->Interpolate(time, locateState.data() + 1)) return Fault(ErrorClass::None);
    if (signalsInRhs && !TimeSignalsAt(time, locateState)) return false;
    ToConcentrations(locateState, locateConcentrations, locateState);
    if (!ApplyRulesTo(locateConcentrations)) return false;
    const auto& defs = m.Changes.Events;
    out.assign(defs.size() + locateSwitches.size(), 0);
    for (size_t i = 0; i < defs.size(); ++i) {
      if (!watchTrigger[i]) continue;
      double value = 0;
      location.Term = defs[i].Reaction;
      if (!EvaluateText(defs[i].Trigger, locateConcentrations, value)) return false;
      location.Term = -1;
      out[i] = TriggerValue(value);
    }
    for (size_t j = 0; j < locateSwitches.size(); ++j) {
      // The sliding condition flickers on its surface: not a change.
      if (static_cast<int>(j) == sliding) {
        out[defs.size() + j] = 2;
        continue;
      }
      double value = 0;
      location.Term = static_cast<int>(locateSwitches[j]);
      if (!EvaluateText(m.SwitchConditions[locateSwitches[j]], locateConcentrations, value)) return false;
      location.Term = -1;
      out[defs.size() + j] = value == 1 ? 1 : 0;
    }
    return true;
  }

  // Events compare with the trigger values the events last saw, conditions
  // with their values at the step's start.
  bool Differs(const std::vector<int>& values) const {
    const auto& defs = m.Changes.Events;
    for (size_t i = 0; i < defs.size(); ++i)
      if (watchTrigger[i] && values[i] != events[i].current) return true;
    for (size_t j = defs.size(); j < values.size(); ++j)
      if (values[j] != startValues[j]) return true;
    return false;
  }

  bool LocateEvent() {
    std::vector<double>& x = Y[0];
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
    // taken again up to the change alone.
    slideCandidates.clear();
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
    ToConcentrations(state, surfaceConcentrations, state);
    if (!ApplyRulesTo(surfaceConcentrations)) return false;
    const expr::ValueTables tables{surfaceConcentrations, k, t, random};
    double left = 0, right = 0;
    for (auto [side, out] : {std::pair{&surface.left, &left}, {&surface.right, &right}}) {
      const expr::EvalOutcome outcome = side->Evaluate(tables, *out);
      if (outcome.Status != expr::EvalStatus::Ok) return Fault(EvalFailure{outcome.Status, outcome.Class});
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
    interp.HoldCondition(surface.term, 0);
    bool ok = EvaluateOnce(state, f0);
    interp.HoldCondition(surface.term, 1);
    ok = ok && EvaluateOnce(state, f1);
    interp.HoldCondition(surface.term, -1);
    double value = 0;
    return ok && SurfaceValue(surface, state, value) && SurfaceRate(surface, state, f0, value, rate0) &&
           SurfaceRate(surface, state, f1, value, rate1);
  }

  // beta of the combination that moves along the surface (outside 0..1 when
  // one branch alone no longer drives the state back).
  static double SlidingWeight(double rate0, double rate1) { return rate0 != rate1 ? rate0 / (rate0 - rate1) : 0.5; }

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
    cvodeRestart = true;
  }

  // The algebraic equations applied to a state of concentrations, in order.
  bool ApplyRulesTo(std::vector<double>& state) {
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
      double value = 0;
      if (!EvaluateText(rule.IndexText, state, value)) return false;
      state[static_cast<size_t>(rule.Variable)] = ZeroThreshold(value);
    }
    return true;
  }

  // Smooth runs: the rows of every output time the last step passed, from
  // CVODE's interpolation at exactly those times.
  bool StoreInterpolatedSamples(TResultTable& table, int sheet) {
    std::vector<double>& x = Y[0];
    while (counter < table.TimePoints() && nextOutput <= x[0]) {
      sampleState = x;
      if (nextOutput < x[0]) {
        if (!cvode->Interpolate(nextOutput, x.data() + 1)) return Fault(ErrorClass::None);
        x[0] = nextOutput;
      }
      StoreSample(table, sheet);
      x = sampleState;
    }
    return true;
  }

  // ---------------------------------------------------------------- fixed steps

  bool RungeKuttaStep() {
    const double step = s.MaxStepSize;
    std::vector<double>& x0 = work;
    x0 = Y[0];
    const double weights[3] = {0.5, 0.5, 1.0};
    for (int stage = 0; stage < 4; ++stage) {
      if (!Evaluate(Y[0], df)) return false;
      std::vector<double>& kk = rk[static_cast<size_t>(stage)];
      for (int i = 0; i < N; ++i) kk[static_cast<size_t>(i)] = step * df[static_cast<size_t>(i)];
      if (stage < 3)
        for (int i = 0; i < N; ++i) Y[0][static_cast<size_t>(i)] = x0[static_cast<size_t>(i)] + kk[static_cast<size_t>(i)] * weights[stage];
    }
    for (int i = 0; i < N; ++i) {
      const size_t ii = static_cast<size_t>(i);
      Y[0][ii] = x0[ii] + (rk[0][ii] + 2 * rk[1][ii] + 2 * rk[2][ii] + rk[3][ii]) / 6;
    }
    return true;
  }

  bool EulerStep() {
    if (!Evaluate(Y[0], df)) return false;
    for (int i = 0; i < N; ++i) Y[0][static_cast<size_t>(i)] += s.MaxStepSize * df[static_cast<size_t>(i)];
    return true;
  }

  // ---------------------------------------------------------------- discontinuities

  bool UpdateSwitches() {
    for (const TSwitchData& sw : m.Switches) {
      const double v = Y[0][static_cast<size_t>(sw.Switcher)];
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
      // A switch that flips changes the right-hand side: CVODE starts again.
      if (state != out) cvodeRestart = true;
      state = out;
    }
    return true;
  }

  bool ApplySignals() {
    try {
      const double time = Y[0][0];
      std::vector<double>& x = Y[0];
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
    if (!(batch < Y[0][0] || (cvode && batch == Y[0][0]))) return false;
    while (nextPerturbation < schedule.size() && schedule[nextPerturbation].Time == batch) {
      Y[0][static_cast<size_t>(schedule[nextPerturbation].X)] = schedule[nextPerturbation].Value;
      ++nextPerturbation;
    }
    return true;
  }

  bool ApplyAlgebraicEquations() {
    std::vector<double>& copy = work;
    copy = Y[0];
    if (are) {
      AX = Y[0];
      cAre[0] = -1;
      if (are(cAre, AX.data(), Y[0].data(), k.data()) == 0) {
        for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules)
          copy[static_cast<size_t>(rule.Variable)] = ZeroThreshold(AX[static_cast<size_t>(rule.Variable)]);
        Y[0] = copy;
        return true;
      }
    }
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
      double value = 0;
      if (!EvaluateText(rule.IndexText, Y[0], value)) return false;
      copy[static_cast<size_t>(rule.Variable)] = ZeroThreshold(value);
    }
    Y[0] = copy;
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
    std::vector<double>& x = Y[0];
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
    // Priorities.
    for (Pending& p : pending) {
      const TEventData& d = defs[p.definition];
      if (d.Priority >= kExpressionPriority) {
        p.key = d.Priority + random->Uniform() * s.InitialStep / 10;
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
      p.key = key;
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.key > b.key; });
    // Execute the due ones.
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
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const Pending& p) { return !defs[p.definition].Persistent; }),
                  pending.end());
    return true;
  }

  // Stores the current state as the next row. A grid row moves the next output
  // time on by one interval; the extra row of a perturbation does not, so the
  // grid keeps all its rows and the run still reaches its end time.
  // The lab's output step: the hook sees (and may change) the concentrations.
  bool LabOutputStep(const std::function<bool(std::vector<double>&)>& hook) {
    std::vector<double>& x = Y[0];
    std::vector<double> state = x;
    if (hasCompartments) ToConcentrations(x, state, x);
    const std::vector<double> before = state;
    const bool go = hook(state);
    if (state != before) {
      x = state;
      if (hasCompartments) ToAmounts(x, x);
      cvodeRestart = true;
      if (!cvode) Restart();
    }
    ++counter;
    AdvanceOutput();
    return go;
  }

  void StoreSample(TResultTable& table, int sheet, bool gridRow = true) {
    if (counter < table.TimePoints()) {
      const std::vector<double>& x = Y[0];
      for (int v = 0; v < N && v < table.Variables(); ++v) {
        double value = x[static_cast<size_t>(v)];
        if (hasCompartments && Scaled(v)) {
          const double size = x[static_cast<size_t>(m.CompartmentIndex[static_cast<size_t>(v)])];
          if (size != 1) value /= size;
        }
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
  if (!impl_) impl_ = std::make_shared<Impl>(*model_, settings_);
  Impl& w = *impl_;
  const TDerivedModel& m = *model_;
  TRandom fallbackRandom(0);
  w.random = random_ ? random_ : &fallbackRandom;
  w.interp.SetRandom(w.random);
  w.s = settings_;
  w.mode = mode_;
  w.faulted = false;
  w.faultClass = ErrorClass::None;
  w.message.clear();
  w.evaluations = 0;

  // Prepare: size the work storage.
  const int N = m.StateSize();
  const size_t n = static_cast<size_t>(N);
  w.N = N;
  w.k = parameters_;
  w.t.assign(m.RateTerms.size(), 0.0);
  for (auto* v : {&w.df, &w.dfBase, &w.xEval, &w.work, &w.amountSave, &w.corr, &w.ymax, &w.bnd, &w.edwn, &w.e,
                  &w.eup, &w.eprev})
    v->assign(n, 0.0);
  for (auto& row : w.Y) row.assign(n, 0.0);
  for (auto& row : w.saved) row.assign(n, 0.0);
  for (auto& row : w.rk) row.assign(n, 0.0);
  const bool gear = settings_.Method == "Gear";
  // Large models whose Jacobian is sparse take the sparse path.
  w.sparse.reset();
  if (gear && N - 1 > settings_.SparseFrom) {
    const std::vector<std::vector<int>> pattern = JacobianPattern(m, 0);
    if (!pattern.empty()) w.sparse = std::make_unique<SparseJacobian>(N, pattern);
  }
  const bool dense = gear && !w.sparse;
  w.PW.assign(dense ? n * n : 0, 0.0);
  w.LU.assign(dense ? n * n : 0, 0.0);
  w.rowScale.assign(n, 0.0);
  w.colScale.assign(n, 0.0);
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
  w.h = settings_.InitialStep;

  std::vector<double>& x = w.Y[0];
  x = initial_;
  x.resize(n, 0.0);

  auto writeInitial = [&](int index) {
    table.SetResultValue(sheet, index, x[static_cast<size_t>(index)], 0);
    initial_[static_cast<size_t>(index)] = x[static_cast<size_t>(index)];
  };
  // Algebraic equations at time 0: forward, then backward; faults ignored.
  if (!ch.AlgebraicRules.empty()) {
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
  }
  table.ClearComputedRows(sheet);
  w.ResetScale();
  w.start = true;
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
  w.keepGoing = [&] { return !overTime() && (!progress_ || progress_(w.nextOutput / (endTime_ + interval_) * 100)); };
  struct ForgetOnReturn {
    std::function<bool()>& f;
    ~ForgetOnReturn() { f = nullptr; }
  } forget{w.keepGoing};
  if (w.hasCompartments) w.ToAmounts(x, x);
  const int lastPoint = table.TimePoints() - 1;
  auto fail = [&](RunResult result) {
    outcome.Result = result;
    outcome.Class = w.faultClass;
    outcome.TermErrorIndex = w.location.Term;
    outcome.EquationErrorIndex = w.location.Equation;
    outcome.Message = w.message;
  };
  const bool cvode = settings_.Method == kCvodeMethod;
  if (cvode) {
    w.StartCvode(x);
  } else {
    w.cvode.reset();
    w.rulesInRhs = w.locateEvents = w.signalsInRhs = false;
  }
  // What the steps of a model with discontinuities change after CVODE's step.
  const bool watchState = cvode && !w.cvodeSmooth;
  std::vector<double> beforeState;
  const bool lab = mode_ == CalculationMode::VirtualLab && labOutput_;
  while (lab || (!(w.nextOutput > endTime_ + interval_) && w.counter <= lastPoint)) {
    if (!m.Switches.empty() && !w.UpdateSwitches()) return fail(RunResult::CalculationError), outcome;
    bool ok = true;
    if (cvode)
      ok = w.CvodeStep() && (!w.locateEvents || w.LocateEvent());
    else if (gear)
      ok = w.GearStep();
    else if (settings_.Method == "Runge-Kutta")
      ok = w.RungeKuttaStep();
    else
      ok = w.EulerStep();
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
    // CVODE keeps the check system's sum within its tolerances, not exactly.
    const double checkLimit = cvode ? std::max(1e-10, 100 * settings_.Convergence) : 1e-10;
    if (!(std::fabs(checkSum - 10) < checkLimit)) {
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
    }
    if (!w.ApplySignals()) return fail(RunResult::CalculationError), outcome;
    const bool perturbed = w.nextPerturbation < ch.Perturbations.size() && w.ApplyPerturbations();
    if (!ch.AlgebraicRules.empty() && !w.ApplyAlgebraicEquations()) return fail(RunResult::CalculationError), outcome;
    if (perturbed) w.StoreSample(table, sheet, false);
    if (!ch.Events.empty()) {
      const std::vector<double> beforeEvents = cvode && !ch.AlgebraicRules.empty() ? x : std::vector<double>{};
      if (!w.ProcessEvents(false)) return fail(RunResult::CalculationError), outcome;
      // CVODE: the algebraic equations hold again right after the events changed what they read.
      if (!beforeEvents.empty() && x != beforeEvents && !w.ApplyAlgebraicEquations())
        return fail(RunResult::CalculationError), outcome;
    }
    if (convert) w.ToAmounts(x, w.amountSave);
    if (cvode) {
      // Only a real change of the state (a signal, perturbation, algebraic
      // target or event) is a discontinuity for CVODE.
      if (watchState && w.StateChanged(x, beforeState)) {
        w.cvodeRestart = true;
        w.StopSliding();
      }
    } else if (w.hasDiscontinuities || lab) {
      w.Restart();  // the lab starts afresh after every step
    }
    if (lab) {
      if (x[0] >= w.nextOutput && !w.LabOutputStep(labOutput_)) {
        outcome.Result = RunResult::Aborted;
        outcome.DerivativeEvaluations = w.evaluations;
        return outcome;
      }
      continue;
    }
    if (cvode && w.cvodeSmooth && !w.StoreInterpolatedSamples(table, sheet))
      return fail(RunResult::CalculationError), outcome;
    if (x[0] >= w.nextOutput) w.StoreSample(table, sheet);
    if (progress_ && !progress_(w.nextOutput / (endTime_ + interval_) * 100)) {
      outcome.Result = RunResult::Aborted;
      outcome.DerivativeEvaluations = w.evaluations;
      return outcome;
    }
  }
  outcome.DerivativeEvaluations = w.evaluations;
  if (cvode) outcome.Steps = w.cvode->Steps();
  if (limited) {
    uint32_t& limit = timeLimits_[static_cast<size_t>(sheet)];
    const double ms = elapsedMs();
    if (ms < limit) limit = static_cast<uint32_t>(ms);
    if (limit < 50) limit = 50;
  }
  return outcome;
}

}  // namespace zymo
