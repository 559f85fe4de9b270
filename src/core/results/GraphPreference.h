#pragma once
// What the graph windows draw: names per axis, ranges, colours, line width and
// point size. Kept by the calculation model so that it survives the windows.
#include <array>
#include <string>
#include <vector>

#include "model/Symbols.h"

namespace zymo {

struct TAxisPreference {
  bool Automatic = true;
  double Minimum = 0;
  double Maximum = 1;
  // Decades instead of a linear scale; only values above 0 are drawn.
  bool Logarithmic = false;
  bool operator==(const TAxisPreference&) const = default;
};

using TColourTable = std::array<Rgb, 25>;
const TColourTable& DefaultColourTable();

struct TTimeCourseGraphPreference {
  std::vector<std::string> AllNames, SelectedNames, AvailableNames, LeftNames, RightNames;
  TAxisPreference Left, Right, Bottom{true, 0, 20};
  TColourTable ReactantColours = DefaultColourTable();
  TColourTable RunColours = DefaultColourTable();
  int LineWidth = 2;

  // Back to the defaults with a new list of names.
  void Reset(const std::vector<std::string>& names);
  // Resets when the names differ from the stored list; returns whether it did.
  bool ResetIfChanged(const std::vector<std::string>& names);
  void ResetAxes();
  // "Time Course Graph (All)": everything selected and on the left axis.
  void SelectAll();
  // The selection dialog's OK: a new selection goes to the left axis.
  void ApplySelection(const std::vector<std::string>& selected);
};

struct TPhasePlaneDiagramPreference {
  std::vector<std::string> AllNames, SelectedNames, AvailableNames;
  std::string VerticalName, HorizontalName;
  TAxisPreference Left, Bottom{true, 0, 20};
  TColourTable RunColours = DefaultColourTable();
  int PointSize = 3;

  void Reset(const std::vector<std::string>& names);
  bool ResetIfChanged(const std::vector<std::string>& names);
  // Exactly two names: the first in sorted order is drawn vertically.
  void ApplySelection(std::vector<std::string> selected);
  void ExchangeAxes();
};

inline const char* const kMsgSelectOneReactant = "\r\nSelect one reactant at least.\t";
inline const char* const kMsgSelectTwoReactants = "\r\nSelect two reactants.\t";
inline const char* const kMsgIncorrectRange = "\r\nIncorrect value.\t";
inline const char* const kMsgMaximumBelowMinimum = "\r\nThe maximum value must be set to larger than the minimum one.\t";

// The preference dialog's check of one axis whose automatic box is cleared:
// both texts numbers, the maximum above the minimum. Returns "" or the message;
// `focusMinimum` tells which edit gets the focus.
std::string CheckAxisEntries(const std::string& minimum, const std::string& maximum, bool& focusMinimum);
// Range values as the dialog shows them.
std::string RangeText(double value);

}  // namespace zymo
