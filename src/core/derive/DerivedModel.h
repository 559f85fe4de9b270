#pragma once
// The indexed mathematical model derived from a reaction scheme: names, the
// parameter vector, the rate terms and mass-balance equations in index form and
// in C, readable equations, and the run-time records of switches, algebraic
// equations, events and signals.
#include <cstdint>
#include <array>
#include <string>
#include <vector>

#include "model/Symbols.h"

namespace zymo {

// Marker of a value never computed or written "unknown".
inline constexpr double kMissingValue = -1e300;
// What a failed conversion of a delay or priority text yields.
inline constexpr double kNotANumberMarker = -1.7e308;
// Priorities below this are expressions.
inline constexpr double kExpressionPriority = -1e20;

inline constexpr int kCheckSpeciesCount = 5;
inline constexpr int kFirstLocalParameter = 31;

// A parameter to be estimated (also the form of a scan target): the derivation
// fills name, allow-minus and index; the estimation dialogs the rest.
struct TUnknownKineticVariable {
  std::string Name;
  bool AllowMinusQuantity = false;
  int Index = 0;
  double InitialGuess = 0;       // start of the modified Powell method
  double Minimum = 0, Maximum = 0;  // search space of the genetic algorithm
  bool operator==(const TUnknownKineticVariable&) const = default;
};

// One switcher of a reaction step.
struct TSwitchData {
  std::string Type;        // "On", "Off" or "Band"
  int HighThreshold = 0;   // parameter index
  int LowThreshold = -1;   // parameter index; -1 for "On" and "Off"
  int SwitchState = 0;     // parameter index of the switch output
  int Switcher = 0;        // variable index of the watched symbol
  bool operator==(const TSwitchData&) const = default;
};

struct TAlgebraicRuleEquationData {
  int Variable = 0;
  int Priority = 0;
  std::string IndexText;
  std::string CText;
  bool operator==(const TAlgebraicRuleEquationData&) const = default;
};

struct TEventData {
  std::vector<int> Targets;  // variable indices of the products (targets of shortcuts)
  std::string Equation, EquationC;
  std::string Else, ElseC;
  std::string Trigger, TriggerC;
  std::string Execute;
  bool StateBeforeTime0 = false;
  double Priority = 0;  // below -1e20: computed from PriorityText
  std::string PriorityText, PriorityIndex;
  double Delay = 0;  // negative: computed from DelayText
  std::string DelayText, DelayIndex;
  bool UseValuesFromTriggerTime = true;
  bool Persistent = true;
  int Reaction = 0;  // position n, for error reports
  std::string GroupKey;
  bool operator==(const TEventData&) const = default;
  // The index-form texts an event evaluates.
  std::array<const std::string*, 5> IndexTexts() const { return {&Trigger, &Equation, &Else, &PriorityIndex, &DelayIndex}; }
};

// Signal records keep the parameter texts; they are converted at every use.
struct TSineWaveData {
  int X = 0;
  std::string Amplitude, Cycle, Offset, Phase;
  bool operator==(const TSineWaveData&) const = default;
};
struct TSquareWaveData {
  int X = 0;
  std::string Amplitude, Cycle, Offset, Inverse;
  bool operator==(const TSquareWaveData&) const = default;
};
struct TRampSignalData {
  int X = 0;
  std::string Slope, Offset;
  bool operator==(const TRampSignalData&) const = default;
};
struct TUniformNoiseData {
  int X = 0;
  std::string Base, Bound;
  bool operator==(const TUniformNoiseData&) const = default;
};
struct TGaussianNoiseData {
  int X = 0;
  std::string Mean, Variance;
  bool operator==(const TGaussianNoiseData&) const = default;
};
// One entry of the perturbation schedule.
struct TPerturbationEntry {
  int X = 0;
  double Time = 0;
  double Value = 0;
  bool operator==(const TPerturbationEntry&) const = default;
};

// The run-time records of signals, algebraic equations and events.
struct TChangeConditions {
  std::vector<TPerturbationEntry> Perturbations;  // sorted by time
  std::vector<TSineWaveData> SineWaves;
  std::vector<TSquareWaveData> SquareWaves;
  std::vector<TRampSignalData> RampSignals;
  std::vector<TUniformNoiseData> UniformNoises;
  std::vector<TGaussianNoiseData> GaussianNoises;
  std::vector<TAlgebraicRuleEquationData> AlgebraicRules;  // by descending priority
  std::vector<TEventData> Events;                          // in reaction order
  const char* ScheduleState() const { return Perturbations.empty() ? "NOCHAN" : "CHANGE"; }
};

struct TDerivedModel {
  int N = 0;                               // user variables
  std::vector<std::string> VariableNames;  // N + 6: "Time", variables, five check names
  std::vector<SymbolKey> VariableKeys;     // N + 1: entry i is the symbol of X[i] (0: time)
  std::vector<std::string> ReactionNames;  // term order
  std::vector<SymbolKey> ReactionKeys;

  std::vector<double> Parameters;  // Q + 7 entries; index 0 unused
  std::vector<bool> ParameterAllowMinus;
  int LastParameter = 0;  // Q, the counter after the last reaction

  // The displayed equations, assembled by DisplayedEquations (MassBalanceView.h)
  // only when shown: the header, each variable's left side ("d[A]/dt",
  // "d([C]*[A])/dt") and conversion factor, each reaction's expanded and
  // compact rate text, and the terms in the order derived.
  struct TDisplayedTerm {
    int Line = 0, Reaction = 0;
    char Sign = '+';
    std::string Coefficient;  // "" when it reads as 1
  };
  std::string EquationHeader;
  std::vector<std::string> EquationLeftSides;  // N + 1; entry 0 unused
  std::vector<std::string> EquationFactors;    // N + 1: "" or the variable's conversion factor
  std::vector<std::string> ExpandedRates;      // per reaction, in term order
  std::vector<std::string> CompactRates;       // per reaction; "" when the expanded one
  std::vector<TDisplayedTerm> DisplayedTerms;
  std::vector<std::string> MassBalanceEquations;  // line 0: "1.0"; N+6 lines
  std::vector<std::string> MassBalanceEquationsForCompilation;
  std::vector<std::string> RateTerms, RateTermsC;
  std::vector<std::string> SwitchConditions, SwitchConditionsC;
  std::vector<std::string> AlternativeTerms, AlternativeTermsC;
  std::vector<std::string> AlgebraicEquationLines;  // "", "--- Algebraic equations ---", ...
  std::vector<std::string> EventLines;              // "", "--- Events ---", ...

  std::vector<int> CompartmentIndex;       // N + 6
  std::vector<bool> NoCompartmentScaling;  // N + 6
  int CompartmentCount = 0;
  bool HasEquationSymbols = false;

  std::vector<TSwitchData> Switches;
  std::vector<std::string> ScanCandidates;
  // The scan targets among the parameters (numeric values only): kinetic
  // parameters of the steps ("step" or "step:parameter") and global
  // parameters in use, each with its index in the parameter vector.
  std::vector<TUnknownKineticVariable> KineticScanTargets, GlobalScanTargets;
  std::vector<TUnknownKineticVariable> Unknowns;
  TChangeConditions Changes;

  bool VariableNamesChanged = false;  // against the names the graph preferences held

  int StateSize() const { return N + 1 + kCheckSpeciesCount; }
  bool HasAlgebraicEquations() const { return AlgebraicEquationLines.size() > 2; }
  bool HasEvents() const { return EventLines.size() > 2; }
};

}  // namespace zymo
