/*
 * Turns a derived model into the lists of scan targets, checks the scan dialog's fields and stores
 * them, then gives each run its scan value. ScanTargetsOf builds the three lists once.
 * AcceptScanConditions picks one list by the dialog's kind and list position, checks the bounds or
 * the typed values, and fills TScanConditions and the time-course conditions together. ScanValues
 * reads those conditions back to give one value per sheet. FindScanTarget and the word converters
 * map script names and words onto the same lists and enums.
 */
#include "analysis/ScanConditions.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/NumberFormat.h"
#include "calc/ResultTable.h"
#include "model/ConfigurationDataset.h"

namespace zymo {

namespace {
// Every per-field message begins with this text, and Incorrect adds the field's own line after it.
const char* const kIncorrect = "\r\nIncorrect value.\t";

// The documented message, then a line naming the field and what it holds.
std::string Incorrect(const char* field, const std::string& text, const char* why) {
  return std::string(kIncorrect) + "\r\nThe " + field + " \"" + text + "\" " + why + ".\t";
}

// Splits at commas and blanks; a quoted item keeps its blanks and commas.
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  std::string current;
  bool quoted = false, any = false;
  for (const char c : text) {
    // A quote only switches the mode and is never kept, but it marks the item as started, so a
    // lone "" yields an empty item.
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ',' || c == ' ')) {
      // A separator with nothing pending pushes nothing. So `1,,2` gives "1" and "2", and `1 "3
      // 4"` gives "1" and "3 4".
      if (any) items.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) items.push_back(current);
  return items;
}
}  // namespace

// Every kind other than the two parameter kinds selects the initial values.
const std::vector<TScanTarget>& TScanTargets::Of(ScanTargetKind kind) const {
  switch (kind) {
    case ScanTargetKind::KineticParameter: return KineticParameters;
    case ScanTargetKind::GlobalParameter: return GlobalParameters;
    default: return InitialValues;
  }
}

TScanTargets ScanTargetsOf(const TDerivedModel& model, TReactionScheme& scheme) {
  TScanTargets t;
  // Walks result columns 1 to N, and a key with no reactant in the scheme gives no target. The
  // entry's Index is its column i, which RunScan uses to read row 0 and to overwrite the start
  // value.
  for (int i = 1; i <= model.N; ++i) {
    const TReactant* r = FindReactant(scheme, model.VariableKeys[static_cast<size_t>(i)]);
    if (!r) continue;
    // The size check keeps a short NoCompartmentScaling vector from being indexed past its end.
    if (static_cast<size_t>(i) < model.NoCompartmentScaling.size() && model.NoCompartmentScaling[static_cast<size_t>(i)] &&
        r->SymbolType == "Reactant")
      t.AnyAmount = true;
    const bool kind = r->SymbolType == "Reactant" || r->SymbolType == "Parameter" || r->SymbolType == "Compartment";
    // Only reactants, parameters and compartments that have their own initial value are listed;
    // symbols defined by an algebraic equation are left out.
    if (kind && !r->DefinedByAlgebraicEquation) t.InitialValues.push_back({r->SymbolName, i, false, r->SymbolType == "Parameter"});
  }
  // Parameter targets copy the model's own lists: the index into Parameters and whether negatives
  // are allowed.
  for (const auto& p : model.KineticScanTargets) t.KineticParameters.push_back({p.Name, p.Index, p.AllowMinusQuantity, false});
  for (const auto& p : model.GlobalScanTargets) t.GlobalParameters.push_back({p.Name, p.Index, p.AllowMinusQuantity, false});
  return t;
}

std::pair<std::string, std::string> DefaultBounds(ScanRangeType range) {
  // Every range other than a value range gets -10..10, which sensitivity reads as percent.
  return range == ScanRangeType::Value ? std::pair<std::string, std::string>{"0.0", "1.0"}
                                       : std::pair<std::string, std::string>{"-10", "10"};
}

std::optional<TScanDialogError> AcceptScanConditions(const TScanDialogInput& in, const TScanTargets& targets,
                                                     TScanConditions& conditions, TimeCourseConditions& time) {
  // The checks run in a fixed order, and the first failure is returned with the field to focus.
  // Nothing is written to conditions or time until all of them pass.
  const std::vector<TScanTarget>& list = targets.Of(in.Kind);
  if (in.ListPosition < 0 || in.ListPosition >= static_cast<int>(list.size()))
    return TScanDialogError{"\r\nSelect a scan target !\t", ScanField::Target};
  const TScanTarget& target = list[static_cast<size_t>(in.ListPosition)];
  // Text that does not parse becomes kMissingValue, which the parameter value-range checks report
  // as no number.
  double minimum = ParseFloat(in.Minimum).value_or(kMissingValue);
  double maximum = ParseFloat(in.Maximum).value_or(kMissingValue);
  std::vector<std::string> specified;
  if (in.Range == ScanRangeType::Specify) {
    // Duplicates are dropped by their text before parsing, so "1" and "1.0" both stay. If they are
    // the only two, the minimum equals the maximum and the range check below refuses them.
    std::unordered_set<std::string> seen;
    for (const std::string& item : SplitItems(in.Specify))
      if (seen.insert(item).second) specified.push_back(item);
    if (specified.size() < 2)
      return TScanDialogError{Incorrect("values", in.Specify, "hold fewer than two different values"), ScanField::Specify};
    std::vector<double> numbers;
    for (const std::string& item : specified) {
      const auto v = ParseFloat(item);
      if (!v) return TScanDialogError{Incorrect("value", item, "is no number"), ScanField::Specify};
      numbers.push_back(*v);
    }
    // The sorted numbers are written back in FormatGeneral form, so Specified ascends and its ends
    // become the bounds. For example, "3, 1, 2" gives 1, 2, 3 with bounds 1 and 3.
    std::stable_sort(numbers.begin(), numbers.end());
    specified.clear();
    for (double v : numbers) specified.push_back(FormatGeneral(v));
    minimum = numbers.front();
    maximum = numbers.back();
  }
  // Initial values of non-parameter symbols may not go below 0 in a value range; parameter symbols
  // may.
  if (in.Kind == ScanTargetKind::InitialValue && in.Range == ScanRangeType::Value && !target.ParameterSymbol) {
    if (minimum < 0) return TScanDialogError{Incorrect("minimum", in.Minimum, "is below 0"), ScanField::Minimum};
    if (maximum < 0) return TScanDialogError{Incorrect("maximum", in.Maximum, "is below 0"), ScanField::Maximum};
  }
  // A change of -100 percent moves a value by its full size (base 2 goes to 0), so sensitivity
  // minimums below that are refused.
  if (in.Range == ScanRangeType::Sensitivity && minimum < -100)
    return TScanDialogError{"\r\nThe minimum range must be set to equal to or larger than -100% !\t", ScanField::Minimum};
  // Equal bounds are refused as well, so every range spans two distinct values.
  if (minimum >= maximum)
    return TScanDialogError{"\r\nThe maximum range must be set to larger than the minimum one !\t", ScanField::Minimum};
  if (in.Kind != ScanTargetKind::InitialValue && in.Range == ScanRangeType::Value) {
    if (minimum == kMissingValue || (!target.AllowMinus && minimum < 0))
      return TScanDialogError{Incorrect("minimum", in.Minimum, minimum == kMissingValue ? "is no number" : "is below 0"),
                              ScanField::Minimum};
    if (maximum == kMissingValue || (!target.AllowMinus && maximum < 0))
      return TScanDialogError{Incorrect("maximum", in.Maximum, maximum == kMissingValue ? "is no number" : "is below 0"),
                              ScanField::Maximum};
  }
  conditions.Kind = in.Kind;
  conditions.Range = in.Range;
  conditions.TargetIndex = target.Index;
  conditions.ListPosition = in.ListPosition;
  conditions.TargetName = target.Name;
  // A count outside 2..kMaxScanDialogRuns falls back to 11 rather than being clamped, so 25 gives
  // 11, not 21. A specified list replaces the count with its own length.
  conditions.Points = in.Points < 2 || in.Points > kMaxScanDialogRuns ? 11 : in.Points;
  if (in.Range == ScanRangeType::Specify) {
    conditions.Specified = specified;
    conditions.Points = static_cast<int>(specified.size());
  } else {
    // Clearing the list keeps old specified values out of a later value or sensitivity scan.
    conditions.Specified.clear();
  }
  conditions.Minimum = minimum;
  conditions.Maximum = maximum;
  // The time-course conditions are stored only after the scan fields pass, and they pass through
  // NormalizeConditions.
  time = NormalizeConditions({in.EndTime, in.PlotPoints});
  return std::nullopt;
}

// Specified values are returned as stored. Otherwise the function spaces Points values evenly from
// the first bound to the last, with both ends exact.
std::vector<double> ScanValues(const TScanConditions& c, double base) {
  std::vector<double> values;
  if (c.Range == ScanRangeType::Specify) {
    for (const std::string& s : c.Specified) values.push_back(ParseFloat(s).value_or(0));
    return values;
  }
  const int n = std::max(2, c.Points);
  double first = c.Minimum, last = c.Maximum;
  if (c.Range == ScanRangeType::Sensitivity) {
    // Sensitivity bounds are percent changes of the current value: base 2 with -10..10 gives
    // 1.8..2.2, a step of 0.04 over 11 points. Using |base| keeps a negative base's range
    // ascending, so -2 gives -2.2..-1.8.
    first = base + std::fabs(base) * c.Minimum / 100;
    last = base + std::fabs(base) * c.Maximum / 100;
  }
  values.push_back(first);
  for (int i = 1; i <= n - 2; ++i) {
    double v = first + i * (last - first) / (n - 1);
    // A step value within 1e-300 of zero is stored as exactly 0.
    if (std::fabs(v) < 1e-300) v = 0;
    values.push_back(v);
  }
  values.push_back(last);
  return values;
}

std::string ScanSheetName(const std::string& target, double value) { return target + " = " + FormatGeneral(value); }

std::optional<std::pair<ScanTargetKind, int>> FindScanTarget(const TScanTargets& targets, const std::string& name,
                                                             std::optional<ScanTargetKind> kind) {
  // Exact names are tried first in every allowed kind, in the order initial, kinetic, global. An
  // initial value therefore wins over a parameter of the same name.
  std::vector<ScanTargetKind> kinds;
  if (kind)
    kinds = {*kind};
  else
    kinds = {ScanTargetKind::InitialValue, ScanTargetKind::KineticParameter, ScanTargetKind::GlobalParameter};
  for (ScanTargetKind k : kinds) {
    const auto& list = targets.Of(k);
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].Name == name) return std::pair{k, static_cast<int>(i)};
  }
  // Only after that is the name taken as a "name:" prefix of kinetic parameters. It must match
  // exactly one entry; two or more matches give no result.
  for (ScanTargetKind k : kinds) {
    if (k != ScanTargetKind::KineticParameter) continue;
    const auto& list = targets.Of(k);
    int found = -1, count = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].Name.rfind(name + ":", 0) == 0) found = static_cast<int>(i), ++count;
    if (count == 1) return std::pair{k, found};
  }
  return std::nullopt;
}

const char* ScanTargetKindWord(ScanTargetKind kind) {
  switch (kind) {
    case ScanTargetKind::KineticParameter: return "kinetic";
    case ScanTargetKind::GlobalParameter: return "global";
    default: return "initial";
  }
}

std::optional<ScanTargetKind> ScanTargetKindOf(const std::string& word) {
  // Looks the word up through ScanTargetKindWord, so both directions use the same three words.
  for (ScanTargetKind k : {ScanTargetKind::InitialValue, ScanTargetKind::KineticParameter, ScanTargetKind::GlobalParameter})
    if (word == ScanTargetKindWord(k)) return k;
  return std::nullopt;
}

std::optional<ScanRangeType> ScanRangeTypeOf(const std::string& word) {
  // Words must match exactly, case included.
  if (word == "value") return ScanRangeType::Value;
  if (word == "sensitivity") return ScanRangeType::Sensitivity;
  if (word == "specify") return ScanRangeType::Specify;
  return std::nullopt;
}

}  // namespace zymo
