#include <array>
#include <cmath>
#include <memory>

#include "calc/SparseJacobian.h"
#include "calc/Stepper.h"

// The Gear method: variable-step, variable-order backward differentiation in
// Nordsieck form with a Newton corrector on a finite-difference Jacobian
// (dense Crout factorisation, or KLU for large sparse models).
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

class GearStepper final : public IStepper {
 public:
  explicit GearStepper(TRunState& run) : IStepper(run), m(run.m), s(run.s), N(run.N), df(run.df) {}

  bool Start(const std::vector<double>&) override {
    const size_t n = static_cast<size_t>(N);
    for (auto* v : {&dfBase, &work, &corr, &ymax, &unitScale, &bnd, &edwn, &e, &eup, &eprev}) v->assign(n, 0.0);
    for (auto& row : Y) row.assign(n, 0.0);
    for (auto& row : saved) row.assign(n, 0.0);
    // Large models whose Jacobian is sparse take the sparse path.
    sparse.reset();
    if (N - 1 > s.SparseFrom) {
      const std::vector<std::vector<int>> pattern = JacobianPattern(m, 0);
      if (!pattern.empty()) sparse = std::make_unique<SparseJacobian>(N, pattern);
    }
    PW.assign(sparse ? 0 : n * n, 0.0);
    LU.assign(sparse ? 0 : n * n, 0.0);
    rowScale.assign(n, 0.0);
    colScale.assign(n, 0.0);
    jacState = 1;
    q = 1;
    K = 2;
    stepsUntilTest = 0;
    failures = 1;
    hOld = 0;
    for (int i = 0; i < 7; ++i) A[i] = kInitialA[i];
    enq1 = 0.5;
    enq2 = 0.25;
    enq3 = 1.0 / 6;
    savedScale = yScale = 0;
    h = s.InitialStep;
    // The run's state (amounts where held as amounts), not the given concentrations.
    ResetScale(run_.x);
    start = true;
    return true;
  }

  // The run's state is row 0 during the step.
  bool Step() override {
    std::swap(Y[0], run_.x);
    const bool ok = GearStep();
    std::swap(Y[0], run_.x);
    return ok;
  }

  void Restart() override {
    ResetScale(run_.x);
    std::fill(saved[6].begin(), saved[6].end(), 0.0);
    std::fill(PW.begin(), PW.end(), 0.0);
    if (sparse) std::fill(sparse->Values().begin(), sparse->Values().end(), 0.0);
    start = true;
  }

 private:
  const TDerivedModel& m;
  const TStepSettings& s;
  const int& N;
  std::vector<double>& df;
  std::vector<double> dfBase, work, corr, ymax, unitScale, bnd, edwn, e, eup, eprev;
  // The Nordsieck rows; row 0 holds the run's state during a step.
  std::array<std::vector<double>, kRows> Y;
  std::array<std::vector<double>, kRows> saved;
  double savedScale = 0, yScale = 0;
  std::vector<double> PW, LU, rowScale, colScale;
  static constexpr double kInitialA[7] = {0, -1, -1, 0, 0, 0, 0};
  int jacState = 1, q = 1, K = 2, stepsUntilTest = 0, failures = 1;
  double h = 0, hOld = 0, A[7] = {0, -1, -1, 0, 0, 0, 0}, enq1 = 0.5, enq2 = 0.25, enq3 = 1.0 / 6;
  bool start = true;

  bool Evaluate(const std::vector<double>& state, std::vector<double>& out) { return run_.Evaluate(state, out); }
  template <typename F>
  bool Fault(F f) { return run_.Fault(f); }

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
    return std::max(eps * std::max(eps * unitScale[j], x), kJacobianIncrement * std::max({std::fabs(x), ymax[j], unitScale[j]}));
  }

  bool ComputeSparseJacobian(const std::vector<double>& state) {
    if (!Evaluate(state, dfBase)) return false;
    work = state;
    return sparse->Difference(
        work, dfBase.data(), [&](int j) { return JacobianIncrement(state[static_cast<size_t>(j)], static_cast<size_t>(j)); },
        [this](const std::vector<double>& x, std::vector<double>& f, size_t) { return Evaluate(x, f); }, df,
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
      run_.unconverged = true;
      return true;
    }
    if (hNew > s.MaxStepSize) R = s.MaxStepSize / scale;
    const double remaining = RemainingFrom(Y[0][0]);
    if (scale * R > remaining) R = remaining / scale;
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

  // A step never passes the run's end time: the one that would is shortened
  // to end on it, so that the last row lies at the end time (the lab has no end).
  void LimitToEndTime() {
    const double remaining = RemainingFrom(Y[0][0]);
    if (h <= remaining) return;
    RescaleTo(remaining);
    h = remaining;
  }
  // The time left from `time` to the end (infinite in the lab, or when the
  // end is within rounding).
  double RemainingFrom(double time) const {
    const double remaining = run_.endTime - time;
    if (run_.mode == CalculationMode::VirtualLab || !(remaining > 1e-12 * std::max(1.0, std::fabs(run_.endTime))))
      return INFINITY;
    return remaining;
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
    run_.unconverged = false;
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
      if (run_.unconverged) return true;
    } else {
      LimitToEndTime();
      SaveRows();
      yScale = h;
    }
    std::vector<double>& err = saved[6];
    int errorFailures = 0;
    for (int tries = 1;; ++tries) {
      // A step that keeps failing can take long: the caller may stop it.
      if (tries % 64 == 0 && run_.keepGoing && !run_.keepGoing()) {
        run_.interrupted = true;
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
            run_.unconverged = true;
            return true;
          }
          if (!OrderOne()) return false;
          if (run_.unconverged) return true;
          continue;
        }
        h = hNew;
        RescaleTo(h);
        if (failures >= 4 && q > 1) {
          if (!ComputeJacobian(Y[0])) return false;
          if (!OrderOne()) return false;
          if (run_.unconverged) return true;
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
            run_.unconverged = true;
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
      // The step is taken again from its start (saved row 0) with the new size.
      const double hNew = std::min({h * R, s.MaxStepSize, RemainingFrom(saved[0][0])});
      if (choice == Choice::Same && hNew == h && !errorTestFailed) {
        // Repeating the step with the same size and order would compute the
        // very same values: accept it as the repetition would.
        stepsUntilTest = K - 1;
        Accept();
        return true;
      }
      h = hNew;
      if (h <= s.MinimumStep) {
        run_.unconverged = true;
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
  // Both measure a variable held as an amount in units of its compartment's
  // size (UnitScale): classic settings against at most that size (a large
  // compartment keeps 1), the others against at least 1E-6 of it.
  void ResetScale(const std::vector<double>& state) {
    for (int i = 0; i < N; ++i) unitScale[static_cast<size_t>(i)] = run_.UnitScale(i, run_.x);
    if (s.Convergence >= kEveryStepTestedBelow) {
      for (int i = 0; i < N; ++i) ymax[static_cast<size_t>(i)] = std::min(1.0, unitScale[static_cast<size_t>(i)]);
      return;
    }
    for (int i = 0; i < N; ++i)
      ymax[static_cast<size_t>(i)] = std::max(std::fabs(state[static_cast<size_t>(i)]), 1e-6 * unitScale[static_cast<size_t>(i)]);
  }
};

}  // namespace

std::unique_ptr<IStepper> MakeGearStepper(TRunState& run) { return std::make_unique<GearStepper>(run); }

}  // namespace zymo
