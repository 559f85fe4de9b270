/*
 * Derives chart axes from data extremes. PlainUpperBound rounds a magnitude up to a short number,
 * and the range builders apply it to both ends and step by fifths or tenths. SetFormat then picks
 * exponent or plain labels by the maximum, and AxisLabel writes values that way. Legend symbols
 * and vertical titles are sized separately.
 */
#include "results/AxisRules.h"

#include <cmath>
#include <cstdio>

namespace zymo {

double PlainUpperBound(double x) {
  if (x == 0) return 0;
  // With b = x / 10^i, the first i leaving b below 12 rounds b up and scales back: 121 reaches b =
  // 1.21 at i = 2 and gives 200. Below 10 the first step gives b < 1, so x is just rounded up.
  if (x >= 1) {
    for (int i = 1; i <= 11; ++i) {
      const double b = x / std::pow(10.0, i);
      if (b < 1) return std::ceil(x);
      if (b < 12) return std::ceil(b) * std::pow(10.0, i);
    }
    return 1e12;
  }
  // Below 1, x is scaled up until it reaches 1: 0.035 becomes 3.5 at i = 2 and gives 0.04.
  for (int i = 1; i <= 12; ++i) {
    // Rounding off four extra digits keeps a product that lands a hair above a whole number from
    // making ceil step up.
    const double c = std::nearbyint(x * std::pow(10.0, i) * 10000);  // ties to even
    if (c >= 10000) return std::ceil(c / 10000) / std::pow(10.0, i);
  }
  return 1e-12;
}

namespace {
void SetFormat(AxisRange& r, int plainSize) {
  if ((r.Maximum > 0 && r.Maximum * 10000 <= 100) || r.Maximum >= 100000) {
    r.Format = LabelFormat::Exponent1;
    r.LabelSize = 40;
  } else {
    r.Format = LabelFormat::Plain3;
    r.LabelSize = plainSize;
  }
}
}  // namespace

AxisRange AutomaticAxisRange(double top, double bottom) {
  AxisRange r;
  // Values on both sides of 0 round each end outwards. A negative end under a thousandth of the
  // maximum snaps to 0: 47 and -0.03 give 50 and 0.
  if (top > 0 && bottom < 0) {
    r.Maximum = PlainUpperBound(top);
    r.Minimum = -PlainUpperBound(std::fabs(bottom));
    if (std::fabs(r.Minimum / r.Maximum) < 0.001) r.Minimum = 0;
    r.Increment = (r.Maximum - r.Minimum) / 5;
  } else if (bottom < 0) {
    r.Maximum = -PlainUpperBound(std::fabs(top));
    r.Minimum = -PlainUpperBound(std::fabs(bottom));
    r.Increment = (std::fabs(r.Minimum) - std::fabs(r.Maximum)) / 5;
  } else if (top == 0) {
    r.Maximum = 1;
    r.Minimum = 0;
    r.Increment = 0.2;
  } else {
    r.Maximum = PlainUpperBound(top);
    r.Minimum = PlainUpperBound(bottom);
    r.Increment = (r.Maximum - r.Minimum) / 5;
  }
  // Ends that round to the same value fall back to a range from 0 up to the rounded top.
  if (r.Maximum == r.Minimum) {
    r.Maximum = PlainUpperBound(top);
    r.Minimum = 0;
    r.Increment = (r.Maximum - r.Minimum) / 5;
  }
  SetFormat(r, 30);
  return r;
}

AxisRange FixedAxisRange(double minimum, double maximum) {
  AxisRange r{minimum, maximum, (maximum - minimum) / 5};
  SetFormat(r, 25);
  return r;
}

AxisRange ZoomedAxisRange(double minimum, double maximum, bool verticalAxis) {
  AxisRange r{minimum, maximum, (maximum - minimum) / 10};
  // Unlike SetFormat, this test has no lower limit, so a maximum of 0 or below also gets exponent
  // labels.
  if (maximum * 10000 <= 100 || maximum >= 100000) {
    r.Format = LabelFormat::Exponent2;
    r.LabelSize = verticalAxis ? 40 : 25;
  } else {
    r.Format = LabelFormat::Plain2;
    r.LabelSize = 25;
  }
  return r;
}

namespace {

// "0.0E+" / "0.00E+": mantissa with the decimals, exponent with its sign.
std::string ExponentLabel(double v, int decimals) {
  if (std::fabs(v) < 1e-18) return "0.0E+0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", decimals, v);
  std::string s = buf;
  // The exponent is reparsed and written without padding zeros: 1500 with one decimal prints as
  // 1.5E+03 and becomes 1.5E+3.
  const size_t e = s.find('E');
  const int exponent = std::atoi(s.c_str() + e + 1);
  return s.substr(0, e) + (exponent < 0 ? "E-" : "E+") + std::to_string(std::abs(exponent));
}

// "#,##0.###" / "#,##0.00": thousands separators, up to (or exactly) the decimals.
std::string PlainLabel(double v, int decimals, bool trimZeros) {
  char buf[64];
  // The magnitude is printed and the sign is added afterwards, so -0.0001 with three trimmed
  // decimals becomes 0, not -0.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string s = buf;
  std::string whole = s.substr(0, s.find('.')), fraction = s.substr(s.find('.') + 1);
  if (trimZeros)
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  const bool negative = v < 0 && (grouped != "0" || !fraction.empty());
  return (negative ? "-" : "") + grouped + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace

std::string AxisLabel(double value, LabelFormat format) {
  switch (format) {
    case LabelFormat::Exponent1: return ExponentLabel(value, 1);
    case LabelFormat::Exponent2: return ExponentLabel(value, 2);
    case LabelFormat::Plain3: return PlainLabel(value, 3, true);
    default: return PlainLabel(value, 2, false);
  }
}

int LegendSymbolWidth(const std::vector<std::string>& titles) {
  size_t n = 1;
  for (const std::string& t : titles) n = std::max(n, t.size());
  // n starts at 1, so an empty list takes the widest symbol. From four characters on, the width is
  // 150 / n rounded, so 10 characters give 15.
  if (n == 1) return 60;
  if (n == 2) return 50;
  if (n == 3) return 40;
  return static_cast<int>(std::nearbyint(150.0 / static_cast<double>(n)));
}

std::string AxisTitle(const std::vector<std::string>& names, int clientHeight, int& titleSize) {
  // A line break follows once the text, breaks included, passes k lines' worth of characters. With
  // clientHeight 60, Glucose, ATP, ADP breaks after ATP and sets titleSize to 24. titleSize is
  // untouched if nothing wraps.
  const size_t h = static_cast<size_t>(std::max(1, clientHeight / 6));
  size_t k = 1;
  std::string title;
  for (const std::string& name : names) {
    title += name + ", ";
    if (title.size() > k * h) {
      title += "\n";
      titleSize = static_cast<int>(k) * 24;
      ++k;
    }
  }
  // The title ends with the last name: no trailing line break or separator.
  if (!title.empty() && title.back() == '\n') title.pop_back();
  if (title.size() >= 2 && title.compare(title.size() - 2, 2, ", ") == 0) title.resize(title.size() - 2);
  return title;
}

}  // namespace zymo
