#include "calc/Stepper.h"

// The explicit Euler method with the fixed step MaxStepSize.
namespace zymo {
namespace {

class EulerStepper final : public IStepper {
 public:
  using IStepper::IStepper;

  bool Start(const std::vector<double>&) override { return true; }

  bool Step() override {
    if (!run_.Evaluate(run_.x, run_.df)) return false;
    for (int i = 0; i < run_.N; ++i) run_.x[static_cast<size_t>(i)] += run_.s.MaxStepSize * run_.df[static_cast<size_t>(i)];
    return true;
  }

  void Restart() override {}
};

}  // namespace

std::unique_ptr<IStepper> MakeEulerStepper(TRunState& run) { return std::make_unique<EulerStepper>(run); }

}  // namespace zymo
