#pragma once
// The choices of an estimation given by name and text (the command line, the
// Python module) turned into the conditions the dialogs would set: the
// method, each unknown's guess and bounds, the genetic algorithm's settings.
#include <array>
#include <map>
#include <optional>
#include <string>

#include "analysis/EstimationConditions.h"

namespace zymo {

struct EstimationChoices {
  std::string Method = "powell";  // powell, ga, hybrid or lm
  // Unknown name -> guess, minimum, maximum; an empty text takes the default
  // (1, 0.001 and 1000). Unknowns not named take every default.
  std::map<std::string, std::array<std::string, 3>> Unknowns;
  int Starts = 1, Trials = 1, Generations = 1000, PlotPoints = 100;
  std::optional<int> Population, Offspring;  // none: as the dialog offers
  double Allowance = 10.0;
};

// Sets the method and its settings in the conditions, whose unknowns are the
// model's (DeriveForEstimation). The message of the first refusal, or none.
std::optional<std::string> ApplyEstimationChoices(const EstimationChoices& choices, TOptConditions& conditions);

}  // namespace zymo
