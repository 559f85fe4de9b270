/*
 * Each Step samples the right-hand side four times from one starting point and blends the four
 * slopes into a single update. Start only sizes start_ and the four stage vectors to the state.
 * Restart does nothing, since no step carries anything over from the step before.
 */
#include <array>

#include "calc/Stepper.h"

// Classic fourth-order Runge-Kutta with the fixed step MaxStepSize.
namespace zymo {
namespace {

class RungeKuttaStepper final : public IStepper {
 public:
  using IStepper::IStepper;

  bool Start(const std::vector<double>&) override {
    start_.assign(run_.x.size(), 0.0);
    for (auto& stage : stages_) stage.assign(run_.x.size(), 0.0);
    return true;
  }

  bool Step() override {
    const double step = run_.s.MaxStepSize;
    const int N = run_.N;
    std::vector<double>& x = run_.x;
    std::vector<double>& df = run_.df;
    // x is overwritten with each intermediate point, so the step's starting point must be kept for
    // the stage points and the final combination.
    start_ = x;
    // Stage s's increment k = step * df places the next evaluation at start + weights[s] * k. That
    // gives half steps for stages 2 and 3 and a full step for stage 4.
    const double weights[3] = {0.5, 0.5, 1.0};
    for (int stage = 0; stage < 4; ++stage) {
      if (!run_.Evaluate(x, df)) return false;
      std::vector<double>& kk = stages_[static_cast<size_t>(stage)];
      for (int i = 0; i < N; ++i) kk[static_cast<size_t>(i)] = step * df[static_cast<size_t>(i)];
      if (stage < 3)
        for (int i = 0; i < N; ++i)
          x[static_cast<size_t>(i)] = start_[static_cast<size_t>(i)] + kk[static_cast<size_t>(i)] * weights[stage];
    }
    for (int i = 0; i < N; ++i) {
      const size_t ii = static_cast<size_t>(i);
      // The stages are weighted 1, 2, 2, 1 over 6. With equal increments of 0.3 the state moves by
      // 0.3.
      x[ii] = start_[ii] + (stages_[0][ii] + 2 * stages_[1][ii] + 2 * stages_[2][ii] + stages_[3][ii]) / 6;
    }
    return true;
  }

  void Restart() override {}

 private:
  std::vector<double> start_;
  std::array<std::vector<double>, 4> stages_;
};

}  // namespace

std::unique_ptr<IStepper> MakeRungeKuttaStepper(TRunState& run) { return std::make_unique<RungeKuttaStepper>(run); }

}  // namespace zymo
