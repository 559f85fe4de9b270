/*
 * Checks textual estimation choices and writes them into TOptConditions whose unknowns are already
 * derived. The method name, the three counts, the allowance and every named unknown are checked
 * before anything is written. It then builds one guess and one bound pair per model unknown,
 * filling in defaults, and sets the method and sizes. Finally it runs the same acceptance
 * functions the dialogs use. A refusal from the population check onward leaves the method and
 * counts already written.
 */
#include "analysis/EstimationChoices.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zymo {

std::optional<std::string> ApplyEstimationChoices(const EstimationChoices& choices, TOptConditions& c) {
  const std::string& m = choices.Method;
  if (m != "powell" && m != "ga" && m != "hybrid" && m != "lm")
    return "The method \"" + m + "\" is none of powell, ga, hybrid and lm.";
  const auto outside = [](int v) { return v < 1 || v > 10000; };
  if (outside(choices.Starts)) return "The starts must lie in [1, 10000], not " + std::to_string(choices.Starts) + ".";
  if (outside(choices.Trials)) return "The trials must lie in [1, 10000], not " + std::to_string(choices.Trials) + ".";
  if (outside(choices.Generations))
    return "The generations must lie in [1, 10000], not " + std::to_string(choices.Generations) + ".";
  if (!(choices.Allowance > 0) || !std::isfinite(choices.Allowance))
    return std::string("The allowance must be a number greater than 0.");
  // A choice naming an unknown the model lacks is refused by name, so a misspelling is not
  // silently ignored.
  for (const auto& [name, parts] : choices.Unknowns)
    if (std::none_of(c.Unknowns.begin(), c.Unknowns.end(), [&](const auto& u) { return u.Name == name; }))
      return "The scheme has no unknown value \"" + name + "\".";
  std::vector<std::string> guesses;
  TGASettingsInput ga;
  for (const TUnknownKineticVariable& u : c.Unknowns) {
    const auto it = choices.Unknowns.find(u.Name);
    // part(i, fallback) takes the given text unless it is empty. For example, k1 -> {"", "0.01",
    // ""} yields guess "1" and bounds "0.01" to "1000".
    auto part = [&](size_t i, const char* fallback) {
      return it != choices.Unknowns.end() && !it->second[i].empty() ? it->second[i] : std::string(fallback);
    };
    guesses.push_back(part(0, "1"));
    ga.Bounds.emplace_back(part(1, "0.001"), part(2, "1000"));
  }
  c.Method = m == "ga"       ? EstimationMethod::GeneticAlgorithm
             : m == "hybrid" ? EstimationMethod::Hybrid
             : m == "lm"     ? EstimationMethod::LevenbergMarquardt
                             : EstimationMethod::ModifiedPowell;
  c.Starts = choices.Starts;
  c.Allowance = choices.Allowance;
  c.PlotPoints = choices.PlotPoints;
  ga.Trials = choices.Trials;
  ga.MaximumGeneration = choices.Generations;
  // Without an explicit size, the dialog's offer applies: 3 unknowns with nothing set give a
  // population of 150 and 30 offspring.
  ga.PopulationSize = choices.Population.value_or(OfferedPopulationSize(c));
  ga.Offsprings = choices.Offspring.value_or(OfferedOffsprings(c));
  if (ga.PopulationSize < 50 || ga.PopulationSize > 10000) return std::string("The population must lie between 50 and 10000.");
  // Modified Powell checks only the guesses. The other three methods check the bounds and sizes,
  // and hybrid and Levenberg-Marquardt then check the guesses as well.
  const auto refused = c.Method == EstimationMethod::ModifiedPowell ? AcceptPowellGuesses(guesses, c) : AcceptGASettings(ga, c);
  if (refused) return refused->Message;
  // The hybrid and Levenberg-Marquardt start from the guesses within the bounds.
  if (c.Method == EstimationMethod::Hybrid || c.Method == EstimationMethod::LevenbergMarquardt)
    if (const auto guess = AcceptPowellGuesses(guesses, c)) return guess->Message;
  return std::nullopt;
}

}  // namespace zymo
