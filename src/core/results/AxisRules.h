#pragma once
// The chart's axis rules: the plain upper bound, automatic and fixed ranges,
// label formats, zoom formats, legend symbol width and wrapped axis titles.
#include <string>
#include <vector>

namespace zymo {

// The plain upper bound up(x) of automatic scaling, x >= 0 (7.2 -> 8, 47 -> 50,
// 118 -> 120, 150 -> 200, 0.35 -> 0.4, 0.05 -> 0.05).
double PlainUpperBound(double x);

enum class LabelFormat { Exponent1, Plain3, Exponent2, Plain2 };  // "0.0E+", "#,##0.###", "0.00E+", "#,##0.00"

struct AxisRange {
  double Minimum = 0, Maximum = 1, Increment = 0.2;
  LabelFormat Format = LabelFormat::Plain3;
  int LabelSize = 30;
  bool operator==(const AxisRange&) const = default;
};

// Automatic range from the largest value above 0 (`top`, else 0) and the
// smallest value below 0 (`bottom`, else 0) of the series on that axis.
AxisRange AutomaticAxisRange(double top, double bottom);
// A fixed range (and the time axis).
AxisRange FixedAxisRange(double minimum, double maximum);
// After a zoom: a tenth as increment and the two-decimal formats.
AxisRange ZoomedAxisRange(double minimum, double maximum, bool verticalAxis);

// A label as the format writes it; exponent formats show |v| < 1e-18 as "0.0E+0".
std::string AxisLabel(double value, LabelFormat format);

// The legend's symbol width from the longest series title.
int LegendSymbolWidth(const std::vector<std::string>& titles);

// A vertical axis title listing names, wrapped so that every line holds about
// clientHeight / 6 characters; `titleSize` gets k * 24 pixels for k lines.
std::string AxisTitle(const std::vector<std::string>& names, int clientHeight, int& titleSize);

}  // namespace zymo
