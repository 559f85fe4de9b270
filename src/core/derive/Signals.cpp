/*
 * Turns signal-type variables into change records and computes their values. BuildSignalRecords
 * fills the records with parameter texts. The value functions parse those texts on each call
 * through Number, which throws EvaluationFault on text that is not a number. The validation
 * functions check parameter and point lists and return a message and a field name. SignalPreview
 * samples a curve from the same functions and returns an empty curve on any fault.
 */
#include "derive/Signals.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <numbers>

#include "base/NumberFormat.h"
#include "expr/CompiledExpression.h"

namespace zymo {
namespace {

// Throws an EvaluationFault of class Conversion when the text does not parse.
double Number(const std::string& text) {
  const auto v = ParseFloat(text);
  if (!v) throw expr::EvaluationFault(ErrorClass::Conversion);
  return *v;
}

// Noise is drawn again while it is negative; a generator that can never give a
// value of at least 0 gives up with 0 rather than looping for ever.
constexpr int kMaxDraws = 100000;

}  // namespace

void BuildSignalRecords(const std::vector<TReactant*>& variables, TChangeConditions& changes) {
  // Every list is cleared first, so repeated calls rebuild the records instead of adding to them.
  changes.Perturbations.clear();
  changes.SineWaves.clear();
  changes.SquareWaves.clear();
  changes.RampSignals.clear();
  changes.UniformNoises.clear();
  changes.GaussianNoises.clear();
  for (const TReactant* v : variables) {
    const int x = v->SymbolID;
    const std::string& type = v->SymbolType;
    if (type == "Sine Wave") {
      changes.SineWaves.push_back({x, v->LocalValue("Amplitude"), v->LocalValue("Cycle"), v->LocalValue("Offset"),
                                   v->LocalValue("Phase")});
    } else if (type == "Square Wave") {
      changes.SquareWaves.push_back({x, v->LocalValue("Amplitude"), v->LocalValue("Cycle"), v->LocalValue("Offset"),
                                     v->LocalValue("Inverse")});
    } else if (type == "Ramp Signal") {
      changes.RampSignals.push_back({x, v->LocalValue("Slope"), v->LocalValue("Offset")});
    } else if (type == "Uniform Noise") {
      changes.UniformNoises.push_back({x, v->LocalValue("Base"), v->LocalValue("Bound")});
    } else if (type == "Gaussian Noise") {
      changes.GaussianNoises.push_back({x, v->LocalValue("Mean"), v->LocalValue("Variance")});
    } else if (type == "Arbitrary Signal") {
      for (const TPerturbationPoint& p : v->PerturbationPoints) {
        const double time = ParseFloat(p.Time).value_or(0.0);
        // Unparsable times read as 0 and are skipped too; unparsable values become 0.
        if (time == 0) continue;  // the point at time 0 is the initial value
        changes.Perturbations.push_back({x, time, ParseFloat(p.Value).value_or(0.0)});
      }
    }
  }
  // Exchange sort by time, as the schedule has always been ordered.
  auto& list = changes.Perturbations;
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].Time < list[i].Time) std::swap(list[i], list[j]);
}

// The phase is in half cycles: phase 1 shifts the wave by half a period. Example: offset 3,
// amplitude 2, cycle 4, phase 0 at t 1 give 3 + 2·sin(π/2) = 5.
double SineWaveValue(const TSineWaveData& d, double t) {
  const double cycle = Number(d.Cycle);
  if (cycle == 0) throw expr::EvaluationFault(ErrorClass::DivideByZero);
  return Number(d.Offset) + Number(d.Amplitude) * std::sin(2 * std::numbers::pi * t / cycle + std::numbers::pi * Number(d.Phase));
}

double SquareWaveValue(const TSquareWaveData& d, double t) {
  const double cycle = Number(d.Cycle), offset = Number(d.Offset), amplitude = Number(d.Amplitude);
  if (!(cycle > 0)) return offset;  // no period to place t in
  // s is t modulo cycle and is never negative, even for negative t. Example: cycle 4 and t 5 give
  // s 1, below 2, so the wave is high.
  const double s = t - cycle * std::floor(t / cycle);
  // Any Inverse text other than "False" makes the second half of the period high; at exactly half
  // the period neither form is high.
  const bool inverted = d.Inverse != "False";
  const bool high = inverted ? s > cycle / 2 : s < cycle / 2;
  return high ? offset + amplitude : offset;
}

double RampSignalValue(const TRampSignalData& d, double t) { return Number(d.Slope) * t + Number(d.Offset); }

double UniformNoiseValue(const TUniformNoiseData& d, TRandom& random) {
  const double base = Number(d.Base), bound = Number(d.Bound);
  for (int i = 0; i < kMaxDraws; ++i) {
    // One draw picks the sign and a second the size, giving values between base - bound and base +
    // bound; negative values are drawn again.
    const double sign = random.Uniform() >= 0.5 ? 1.0 : -1.0;
    const double v = base + sign * random.Uniform() * bound;
    if (v >= 0) return v;
  }
  return 0;
}

double GaussianNoiseValue(const TGaussianNoiseData& d, TRandom& random) {
  // The Variance text is passed to Normal as the deviation.
  const double mean = Number(d.Mean), deviation = Number(d.Variance);
  for (int i = 0; i < kMaxDraws; ++i) {
    const double v = random.Normal(mean, deviation);
    if (v >= 0) return v;
  }
  return 0;
}

// A kind outside the five gets an empty order and passes. A parameter that is missing, unparsable,
// negative, or a non-positive Cycle fails unless that parameter allows minus quantities.
SignalValidation ValidateSignalParameters(const std::string& kind, const TKineticVariableList& parameters) {
  std::vector<std::string> order;
  if (kind == "Sine Wave") order = {"Amplitude", "Offset", "Cycle", "Phase"};
  if (kind == "Square Wave") order = {"Amplitude", "Offset", "Cycle"};
  if (kind == "Ramp Signal") order = {"Slope", "Offset"};
  if (kind == "Uniform Noise") order = {"Base", "Bound"};
  if (kind == "Gaussian Noise") order = {"Mean", "Variance"};
  auto find = [&](const std::string& name) -> const TKineticVariable* {
    for (const TKineticVariable& p : parameters)
      if (p.Name == name) return &p;
    return nullptr;
  };
  for (const std::string& name : order) {
    const TKineticVariable* p = find(name);
    const auto v = p ? ParseFloat(p->Value) : std::nullopt;
    const bool allowMinus = p && p->AllowMinusQuantity;
    if (!v || (*v < 0 && !allowMinus) || (name == "Cycle" && *v <= 0 && !allowMinus))
      return {kMsgIncorrectSignalValue, name};
  }
  // Reached only after the loop found Base and Bound, or Mean and Variance, so find returns no
  // null for the noise kinds.
  auto value = [&](const char* name) { return ParseFloat(find(name)->Value).value_or(0); };
  // Example: Base 1 and Bound 2 give 1 - 2 < 0 and fail; Base 2 and Bound 2 pass.
  if (kind == "Uniform Noise" && value("Base") - value("Bound") < 0) return {kMsgBaseBelowBound, "Base"};
  if (kind == "Gaussian Noise" && value("Mean") - value("Variance") < 0) return {kMsgMeanBelowVariance, "Mean"};
  return {};
}

SignalValidation ValidatePerturbationPoints(const std::vector<TPerturbationPoint>& points) {
  const auto first = points.empty() ? std::nullopt : ParseFloat(points.front().Time);
  // An empty list, or a first time that does not parse to exactly 0, fails on the Time field.
  if (!first || *first != 0) return {kMsgStartTimeZero, "Time"};
  return {};
}

std::vector<std::pair<double, double>> SignalPreview(const std::string& kind, const TKineticVariableList& parameters,
                                                     const std::vector<TPerturbationPoint>& points, TRandom& random) {
  std::vector<std::pair<double, double>> curve;
  auto text = [&](const char* name) {
    for (const TKineticVariable& p : parameters)
      if (p.Name == name) return p.Value;
    return std::string();
  };
  try {
    if (kind == "Arbitrary Signal") {
      // Points are read until the first one that is unparsable or negative.
      double last = 0;
      for (size_t i = 0; i < points.size(); ++i) {
        const auto time = ParseFloat(points[i].Time), value = ParseFloat(points[i].Value);
        if (!time || !value || *time < 0 || *value < 0) break;
        // A point just before each new time carries the previous value, so the curve draws steps.
        if (!curve.empty()) curve.emplace_back(*time - 1e-50, curve.back().second);
        curve.emplace_back(*time, *value);
        last = *time;
      }
      // Example: a last time of 70 stretches the end from 30 to 60 to 120.
      double end = 30;
      while (end < last) end *= 2;
      if (!curve.empty()) curve.emplace_back(end, curve.back().second);
      return curve;
    }
    if (kind == "Sine Wave" || kind == "Square Wave") {
      const double cycle = Number(text("Cycle"));
      // 1001 samples with t = i·cycle/200 cover five periods; the sine preview is clipped at 0.
      for (int i = 0; i <= 1000; ++i) {
        const double t = i * cycle / 200;
        double v = kind == "Sine Wave" ? SineWaveValue({0, text("Amplitude"), text("Cycle"), text("Offset"), text("Phase")}, t)
                                       : SquareWaveValue({0, text("Amplitude"), text("Cycle"), text("Offset"), text("Inverse")}, t);
        curve.emplace_back(t, kind == "Sine Wave" ? std::max(v, 0.0) : v);
      }
      return curve;
    }
    // Ramp and noise previews use t from 0 to 20 in steps of 0.02; any other kind gives zeros.
    for (int i = 0; i <= 1000; ++i) {
      const double t = i * 0.02;
      double v = 0;
      if (kind == "Ramp Signal") v = std::max(RampSignalValue({0, text("Slope"), text("Offset")}, t), 0.0);
      if (kind == "Uniform Noise") v = UniformNoiseValue({0, text("Base"), text("Bound")}, random);
      if (kind == "Gaussian Noise") v = GaussianNoiseValue({0, text("Mean"), text("Variance")}, random);
      curve.emplace_back(t, v);
    }
  } catch (const expr::EvaluationFault&) {
    // Faults from Number and the divide-by-zero fault of a zero sine cycle end here.
    curve.clear();  // invalid parameters: no preview
  }
  return curve;
}

}  // namespace zymo
