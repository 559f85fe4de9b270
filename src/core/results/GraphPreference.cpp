/*
 * Holds what the time-course and phase-plane graphs draw: name lists, the axis of each name, and
 * axis ranges. A changed name list from ResetIfChanged resets everything. Selection changes
 * rearrange the lists and reset the ranges, and two helpers check and show the dialog's range
 * entries.
 */
#include "results/GraphPreference.h"

#include <algorithm>

#include "base/NumberFormat.h"

namespace zymo {

const TColourTable& DefaultColourTable() {
  static const TColourTable table = {{
      {0xFF, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0x80, 0x80, 0x80},
      {0x80, 0x00, 0x00}, {0x00, 0x80, 0x80}, {0x00, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x00},
      {0x80, 0x00, 0x80}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF}, {0xC0, 0xC0, 0xC0},
      {0xFF, 0x45, 0x00}, {0x8F, 0xBC, 0x8F}, {0x46, 0x82, 0xB4}, {0xFF, 0xA5, 0x00}, {0x69, 0x69, 0x69},
      {0xFF, 0x14, 0x93}, {0x00, 0xFF, 0x7F}, {0x6A, 0x5A, 0xCD}, {0xB8, 0x86, 0x0B}, {0x70, 0x80, 0x90},
  }};
  return table;
}

void TTimeCourseGraphPreference::Reset(const std::vector<std::string>& names) {
  *this = TTimeCourseGraphPreference{};
  AllNames = names;
  AvailableNames = names;
}

bool TTimeCourseGraphPreference::ResetIfChanged(const std::vector<std::string>& names) {
  // The comparison is order-sensitive, so reordered names also reset.
  if (names == AllNames) return false;
  Reset(names);
  return true;
}

void TTimeCourseGraphPreference::ResetAxes() {
  // The ranges start again; the choice of logarithmic scales stays.
  const bool left = Left.Logarithmic, right = Right.Logarithmic, bottom = Bottom.Logarithmic;
  Left = Right = TAxisPreference{};
  Bottom = TAxisPreference{true, 0, 20};
  Left.Logarithmic = left, Right.Logarithmic = right, Bottom.Logarithmic = bottom;
}

void TTimeCourseGraphPreference::SelectAll() {
  // If everything is already on the left axis, nothing changes and the ranges are kept.
  if (SelectedNames == AllNames && LeftNames == AllNames && RightNames.empty()) return;
  SelectedNames = AvailableNames = LeftNames = AllNames;
  RightNames.clear();
  ResetAxes();
}

void TTimeCourseGraphPreference::ApplySelection(const std::vector<std::string>& selected) {
  // An identical selection in the same order keeps the right axis and the ranges.
  if (selected == SelectedNames) return;
  std::vector<std::string> available;
  // Available names keep AllNames' order, minus the selected ones.
  for (const std::string& n : AllNames)
    if (std::find(selected.begin(), selected.end(), n) == selected.end()) available.push_back(n);
  AvailableNames = available;
  SelectedNames = LeftNames = selected;
  RightNames.clear();
  ResetAxes();
}

void TPhasePlaneDiagramPreference::Reset(const std::vector<std::string>& names) {
  *this = TPhasePlaneDiagramPreference{};
  AllNames = names;
  AvailableNames = names;
}

bool TPhasePlaneDiagramPreference::ResetIfChanged(const std::vector<std::string>& names) {
  if (names == AllNames) return false;
  Reset(names);
  return true;
}

void TPhasePlaneDiagramPreference::ApplySelection(std::vector<std::string> selected) {
  // Sorting makes the choice independent of click order: NADH and ATP put ATP vertical. Other
  // counts keep the previous axis names.
  std::sort(selected.begin(), selected.end());
  SelectedNames = selected;
  if (selected.size() == 2) {
    VerticalName = selected[0];
    HorizontalName = selected[1];
  }
}

void TPhasePlaneDiagramPreference::ExchangeAxes() {
  std::swap(VerticalName, HorizontalName);
  // Ranges swap with the names, so each range stays with its name.
  std::swap(Left, Bottom);
}

std::string CheckAxisEntries(const std::string& minimum, const std::string& maximum, bool& focusMinimum) {
  const auto lo = ParseFloat(minimum), hi = ParseFloat(maximum);
  if (!lo) {
    focusMinimum = true;
    return kMsgIncorrectRange;
  }
  if (!hi) {
    focusMinimum = false;
    return kMsgIncorrectRange;
  }
  // Equal ends are refused too: 5 and 5 give the maximum message with focus on the minimum. On
  // success, focusMinimum is left unchanged.
  if (!(*hi > *lo)) {
    focusMinimum = true;
    return kMsgMaximumBelowMinimum;
  }
  return "";
}

std::string RangeText(double value) {
  // Uses the same thresholds as exponent axis labels.
  if ((value > 0 && value <= 0.01) || value >= 100000) {
    std::string s = FormatExponent(value, 2);
    return s;
  }
  return FormatGeneral(value, 5);
}

}  // namespace zymo
