#pragma once
// Parameter scanning: what is scanned (a variable's initial value, a step's
// kinetic parameter or a global parameter), over which values, and the checks
// of the conditions dialog.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/TimeCourseRun.h"
#include "derive/DerivedModel.h"
#include "model/ReactionScheme.h"

namespace zymo {

enum class ScanTargetKind : uint8_t { InitialValue = 0, KineticParameter = 1, GlobalParameter = 2 };
enum class ScanRangeType : uint8_t { Sensitivity = 0, Value = 1, Specify = 2 };

// The most runs the scan dialog's count takes (more become 11).
inline constexpr int kMaxScanDialogRuns = 21;

struct TScanTarget {
  std::string Name;
  int Index = 0;               // result-table column (initial values) or parameter index
  bool AllowMinus = false;     // parameters: negative values allowed
  bool ParameterSymbol = false;  // initial values: the symbol is a "Parameter"
};

// The three target lists of a derived model.
struct TScanTargets {
  std::vector<TScanTarget> InitialValues, KineticParameters, GlobalParameters;
  bool AnyAmount = false;  // some column holds an amount: the first kind reads "Amount, ..."
  const std::vector<TScanTarget>& Of(ScanTargetKind kind) const;
};
TScanTargets ScanTargetsOf(const TDerivedModel& model, TReactionScheme& scheme);

struct TScanConditions {
  ScanTargetKind Kind = ScanTargetKind::InitialValue;
  ScanRangeType Range = ScanRangeType::Sensitivity;
  int TargetIndex = 0;
  int ListPosition = -1;
  std::string TargetName;
  double Minimum = -10, Maximum = 10;
  std::vector<std::string> Specified;
  int Points = 11;
  bool PerReactantView = false;
  bool operator==(const TScanConditions&) const = default;
};

// The fields of the conditions dialog as typed.
struct TScanDialogInput {
  ScanTargetKind Kind = ScanTargetKind::InitialValue;
  ScanRangeType Range = ScanRangeType::Sensitivity;
  int ListPosition = -1;  // -1: no target chosen
  std::string Minimum = "-10", Maximum = "10", Specify;
  int Points = 11;
  double EndTime = 1.0;
  int PlotPoints = 100;
};

enum class ScanField : uint8_t { Target, Minimum, Maximum, Specify };
struct TScanDialogError {
  std::string Message;
  ScanField Field = ScanField::Target;
};

// The checks of "Scan", in order; on success the conditions and the
// calculation conditions are stored and nothing is returned.
std::optional<TScanDialogError> AcceptScanConditions(const TScanDialogInput& input, const TScanTargets& targets,
                                                     TScanConditions& conditions, TimeCourseConditions& time);

// The words of the command line and the Python module for kinds and ranges:
// "initial", "kinetic", "global"; "value", "sensitivity", "specify".
const char* ScanTargetKindWord(ScanTargetKind kind);
std::optional<ScanTargetKind> ScanTargetKindOf(const std::string& word);
std::optional<ScanRangeType> ScanRangeTypeOf(const std::string& word);

// The list entry a name names, in the given kind or in any (initial values,
// kinetic parameters, global parameters in turn): exactly, or a step's only
// kinetic parameter by the step's name. Its kind and list position, or none.
std::optional<std::pair<ScanTargetKind, int>> FindScanTarget(const TScanTargets& targets, const std::string& name,
                                                             std::optional<ScanTargetKind> kind = std::nullopt);
// The scan value of each run; `base` is the target's current value (used by sensitivity).
std::vector<double> ScanValues(const TScanConditions& conditions, double base);

// The sheet caption of a run: "k1 = 0.5".
std::string ScanSheetName(const std::string& target, double value);

// The defaults of the two range types' bound fields ("-10"/"10", "0.0"/"1.0").
std::pair<std::string, std::string> DefaultBounds(ScanRangeType range);

}  // namespace zymo
