#pragma once
// The symbols of a reaction scheme as plain value types. Connections refer to
// other symbols by their stable key inside the scheme, never by pointer, so a
// scheme copies (undo, clipboard) like any value.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zymo {

using SymbolKey = uint32_t;
constexpr SymbolKey kNoSymbol = 0;

struct Rgb {
  uint8_t r = 255, g = 255, b = 255;
  bool operator==(const Rgb&) const = default;
};

// One named kinetic parameter. Value is the typed text or "unknown".
struct TKineticVariable {
  std::string Name;
  std::string Value = "1.0";
  bool AllowMinusQuantity = false;
  bool operator==(const TKineticVariable&) const = default;
};
using TKineticVariableList = std::vector<TKineticVariable>;

// One point of an arbitrary signal.
struct TPerturbationPoint {
  std::string Time = "0.0";
  std::string Value = "0.0";
  bool operator==(const TPerturbationPoint&) const = default;
};

// Fields every symbol has.
struct TSymbol {
  SymbolKey Key = kNoSymbol;  // identity inside the open scheme; not stored in documents
  std::string SymbolType;
  int32_t SymbolID = 0;  // document identifier, later the variable index
  std::string SymbolName;
  int32_t SymbolSize = 50;
  int32_t Left = 0;
  int32_t Top = 0;
  TKineticVariableList LocalParameters;
  std::string LayerName;        // refreshed whenever the registry collects symbols
  std::string AlternativeName;  // name attribute carried over by SBML import
  Rgb Colour;                   // background after kind or library

  // Local parameter lookup by name: value text ("" when absent), flag (false when
  // absent) and the 1-based position of the last match (0 when none).
  std::string LocalValue(const std::string& name) const;
  bool LocalAllowMinus(const std::string& name) const;
  int LocalPosition(const std::string& name) const;
  int CountUnknownLocalValues() const;
  int CentreX() const { return Left + SymbolSize / 2; }
  int CentreY() const { return Top + SymbolSize / 2; }

  bool operator==(const TSymbol&) const = default;
};

// Reactant-like symbols: reactants, parameters, compartments and signals.
struct TReactant : TSymbol {
  std::string ReactantType = "Variable";  // "Variable" or "Pool"
  std::string Compartment;
  bool HasOnlySubstanceUnits = false;
  std::vector<TPerturbationPoint> PerturbationPoints;  // "Arbitrary Signal" only
  bool DefinedByAlgebraicEquation = false;
  SymbolKey DefiningEquation = kNoSymbol;
  std::string AlgebraicRuleIndexText;  // filled by derivation
  std::string AlgebraicRuleCText;
  int32_t CompartmentIndex = 0;
  double SpatialDimensions = 3.0;
  // Set only by SBML import; not stored in documents.
  bool BoundaryCondition = false;
  bool Constant = false;
  std::string ConversionFactor;

  // "1" for a parameter or compartment, else the second local parameter's value.
  std::string StoichiometricCoefficient() const;
  void SetCoefficient(const std::string& text);
  // The text of the coefficient label: the Coefficient for reactants and shortcuts
  // when it differs from 1, empty otherwise.
  std::string CoefficientLabel() const;

  bool operator==(const TReactant&) const = default;
};

// An alias of a non-shortcut reactant-like symbol of the same name.
struct TShortcut : TReactant {
  SymbolKey Target = kNoSymbol;  // refreshed from the name, see FindShortcutTarget
  std::string TargetReactantSymbolType = "Reactant";
  bool Highlighted = false;
  bool operator==(const TShortcut&) const = default;
};

struct TReaction : TSymbol {
  bool operator==(const TReaction&) const = default;
};

struct TMassAction : TReaction {
  std::vector<SymbolKey> Substrates;
  std::vector<SymbolKey> Products;
  bool operator==(const TMassAction&) const = default;
};

enum class EquationRole : uint8_t {
  StandardLaw = 0,
  ReactionStep = 1,
  AlgebraicEquation = 2,
  Event = 3,
  Loading = 4,
};

struct TMathematicalEquation : TReaction {
  std::vector<SymbolKey> Products;
  std::string MathematicalEquation;
  EquationRole Role = EquationRole::ReactionStep;
  std::string NormalizedEquation;
  std::vector<SymbolKey> Substrates;  // slots SA.. (kNoSymbol = empty)
  std::vector<SymbolKey> Modifiers;   // slots MA..
  std::vector<std::string> ModifierType;
  std::vector<SymbolKey> Switchers;  // 0 or 1 slot
  std::string SwitchControl;
  std::vector<std::string> SwitchType;
  std::vector<std::string> HighThreshold;
  std::vector<std::string> LowThreshold;
  std::array<bool, 26> GlobalUse{};
  int GlobalUseCount = 0;
  std::string TriggerEquation;
  std::string ElseEquation;
  std::string DelayEquation = "0";
  std::string PriorityEquation = "0";
  std::string NormalizedTrigger;
  std::string NormalizedElse;
  std::string NormalizedDelay;
  std::string NormalizedPriority;
  bool StateBeforeTime0 = false;
  bool UseValuesFromTriggerTime = true;
  bool Persistent = true;
  std::string Execute = "Always";
  int32_t Priority = 0;
  bool BiochemicalSwitch = false;
  bool Stochasticity = false;
  std::string EventGroupKey;  // source event of events split by SBML import; not stored

  bool operator==(const TMathematicalEquation&) const = default;
};

// A layer's reactant-like list holds TReactant or TShortcut, its reaction list
// TMassAction or TMathematicalEquation. The alternative always agrees with
// SymbolType ("Shortcut", "Mass Action"), which AsShortcut/AsMassAction rely on.
using ReactantSymbol = std::variant<TReactant, TShortcut>;
using ReactionSymbol = std::variant<TMassAction, TMathematicalEquation>;

inline TReactant& Base(ReactantSymbol& s) {
  return std::visit([](auto& x) -> TReactant& { return x; }, s);
}
inline const TReactant& Base(const ReactantSymbol& s) {
  return std::visit([](const auto& x) -> const TReactant& { return x; }, s);
}
inline TReaction& Base(ReactionSymbol& s) {
  return std::visit([](auto& x) -> TReaction& { return x; }, s);
}
inline const TReaction& Base(const ReactionSymbol& s) {
  return std::visit([](const auto& x) -> const TReaction& { return x; }, s);
}

bool IsShortcutType(const std::string& symbolType);
bool IsMassActionType(const std::string& symbolType);
// "Reactant", "Parameter", "Compartment", the six signal kinds and "Shortcut".
bool IsReactantLikeType(const std::string& symbolType);
bool IsSignalType(const std::string& symbolType);
bool IsStandardLawType(const std::string& symbolType);
extern const std::array<const char*, 12> kStandardLawTypes;
extern const std::array<const char*, 6> kSignalTypes;

TShortcut* AsShortcut(TReactant* r);
const TShortcut* AsShortcut(const TReactant* r);
TMassAction* AsMassAction(TReaction* r);
const TMassAction* AsMassAction(const TReaction* r);
TMathematicalEquation* AsEquation(TReaction* r);
const TMathematicalEquation* AsEquation(const TReaction* r);

// A new symbol of the kind named by symbolType, in the right alternative.
ReactantSymbol MakeReactantSymbol(const std::string& symbolType);
ReactionSymbol MakeReactionSymbol(const std::string& symbolType);

}  // namespace zymo
