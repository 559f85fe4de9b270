#include "calc/Stepper.h"

namespace zymo {

std::unique_ptr<IStepper> MakeStepper(const std::string& method, TRunState& run) {
  static constexpr struct {
    const char* method;
    std::unique_ptr<IStepper> (*make)(TRunState&);
  } kSteppers[] = {
      {"Gear", MakeGearStepper},
      {"CVODE", MakeCvodeStepper},
      {"Runge-Kutta", MakeRungeKuttaStepper},
      {"Euler", MakeEulerStepper},
  };
  for (const auto& stepper : kSteppers)
    if (method == stepper.method) return stepper.make(run);
  return MakeEulerStepper(run);
}

}  // namespace zymo
