#pragma once
// Signals: the run-time records, the perturbation schedule, the values over
// time that the integrator applies, and the Signal Generator's rules.
#include <string>
#include <utility>
#include <vector>

#include "base/Random.h"
#include "derive/DerivedModel.h"
#include "model/Symbols.h"

namespace zymo {

// Fills the signal records and the perturbation schedule from the variable
// symbols (whose SymbolID is their variable index).
void BuildSignalRecords(const std::vector<TReactant*>& variables, TChangeConditions& changes);

// Values at time t. Parameter texts are converted at every use; a text that is
// not a number throws EvaluationFault (conversion), a sine Cycle of 0 a division
// by zero. Noise draws again while the value is negative (bounded).
double SineWaveValue(const TSineWaveData& d, double t);
double SquareWaveValue(const TSquareWaveData& d, double t);
double RampSignalValue(const TRampSignalData& d, double t);
double UniformNoiseValue(const TUniformNoiseData& d, TRandom& random);
double GaussianNoiseValue(const TGaussianNoiseData& d, TRandom& random);

// Signal Generator validation. Returns an empty message when the parameters are
// valid; otherwise the message and the name of the field that gets the focus.
struct SignalValidation {
  std::string Message;
  std::string Field;
  bool Ok() const { return Message.empty(); }
};
SignalValidation ValidateSignalParameters(const std::string& kind, const TKineticVariableList& parameters);
// The point grid of an arbitrary signal: the first time must be 0.
SignalValidation ValidatePerturbationPoints(const std::vector<TPerturbationPoint>& points);

// The preview curve of the dialog: (time, value) pairs.
std::vector<std::pair<double, double>> SignalPreview(const std::string& kind, const TKineticVariableList& parameters,
                                                     const std::vector<TPerturbationPoint>& points, TRandom& random);

inline const char* const kMsgIncorrectSignalValue = "\r\nIncorrect value.\t";
inline const char* const kMsgStartTimeZero = "\r\nThe start time must be 0.\t";
inline const char* const kMsgBaseBelowBound = "\r\nThe base must be larger than the bound !!\t";
inline const char* const kMsgMeanBelowVariance = "\r\nThe mean must be larger than the variance !!\t";

}  // namespace zymo
