/*
 * Tests the axis rules for result graphs. They cover rounding an upper bound to a plain value,
 * choosing automatic, fixed and zoomed ranges with their increments and label formats, and
 * formatting tick labels. They also cover legend symbol widths, wrapped axis titles, the graph
 * preferences that track selectable and plotted names, and the check of typed axis limits.
 */
#include "results/AxisRules.h"

#include <gtest/gtest.h>

#include "results/GraphPreference.h"

namespace zymo {
namespace {

TEST(AxisRules, PlainUpperBound) {
  // Values round up to a plain bound: 7.2 to 8, 118 to 120, 150 to 200, 0.00123 to 0.002. Values
  // that are already plain, such as 1, 10 and 0.05, stay. 1e13 and 1e-13 come back as 1e12 and
  // 1e-12.
  const std::pair<double, double> cases[] = {{0, 0},       {7.2, 8},      {47, 50},     {118, 120},  {150, 200},
                                             {1150, 1200}, {0.35, 0.4},   {0.05, 0.05}, {1, 1},      {10, 10},
                                             {100, 100},   {1e13, 1e12},  {1e-13, 1e-12}, {0.00123, 0.002}};
  for (const auto& [x, up] : cases) {
    SCOPED_TRACE(x);
    EXPECT_DOUBLE_EQ(PlainUpperBound(x), up);
  }
}

TEST(AxisRules, AutomaticRanges) {
  struct Case {
    double top, bottom;
    AxisRange expected;
  };
  // The increment is one fifth of the span: 0.4 / 5 = 0.08, (50 + 3) / 5 = 10.6, 8 / 5 = 1.6. A
  // bottom that is tiny beside the top snaps to 0. Very small or very large tops switch to
  // Exponent1 labels with label size 40 instead of 30.
  const Case cases[] = {
      {0, 0, {0, 1, 0.2, LabelFormat::Plain3, 30}},          // all zero
      {0.35, 0, {0, 0.4, 0.08, LabelFormat::Plain3, 30}},
      {47, -3, {-3, 50, 10.6, LabelFormat::Plain3, 30}},
      {100, -0.01, {0, 100, 20, LabelFormat::Plain3, 30}},   // |-0.01 / 100| < 0.001
      {0, -7.2, {-8, 0, 1.6, LabelFormat::Plain3, 30}},
      {0.005, 0, {0, 0.005, 0.001, LabelFormat::Exponent1, 40}},
      {250000, 0, {0, 300000, 60000, LabelFormat::Exponent1, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.bottom));
    const AxisRange r = AutomaticAxisRange(c.top, c.bottom);
    EXPECT_DOUBLE_EQ(r.Minimum, c.expected.Minimum);
    EXPECT_DOUBLE_EQ(r.Maximum, c.expected.Maximum);
    EXPECT_NEAR(r.Increment, c.expected.Increment, 1e-12);
    EXPECT_EQ(r.Format, c.expected.Format);
    EXPECT_EQ(r.LabelSize, c.expected.LabelSize);
  }
  // Fixed ranges use label size 25 and also switch to exponent labels for a large maximum.
  EXPECT_EQ(FixedAxisRange(0, 10).LabelSize, 25);
  EXPECT_EQ(FixedAxisRange(0, 1e6).Format, LabelFormat::Exponent1);
  // Passing true gives Exponent2 labels and an increment of a tenth of the span, 0.004 / 10 =
  // 0.0004; false with a span of 5 gives Plain2.
  const AxisRange zoomed = ZoomedAxisRange(0, 0.004, true);
  EXPECT_EQ(zoomed.Format, LabelFormat::Exponent2);
  EXPECT_DOUBLE_EQ(zoomed.Increment, 0.0004);
  EXPECT_EQ(ZoomedAxisRange(0, 5, false).Format, LabelFormat::Plain2);
}

TEST(AxisRules, Labels) {
  const struct {
    double v;
    LabelFormat f;
    const char* text;
  } cases[] = {
      {1e-20, LabelFormat::Exponent1, "0.0E+0"}, {-1e-20, LabelFormat::Exponent1, "0.0E+0"},
      {0.005, LabelFormat::Exponent1, "5.0E-3"}, {250000, LabelFormat::Exponent1, "2.5E+5"},
      {0.0042, LabelFormat::Exponent2, "4.20E-3"}, {1234.5678, LabelFormat::Plain3, "1,234.568"},
      {2, LabelFormat::Plain3, "2"},             {0.25, LabelFormat::Plain3, "0.25"},
      {-1234567, LabelFormat::Plain3, "-1,234,567"}, {1234.5, LabelFormat::Plain2, "1,234.50"},
  };
  // 1e-20 and -1e-20 both print as 0.0E+0. Plain3 groups thousands with commas, rounds to three
  // decimals and drops trailing zeros, while Plain2 always shows two decimals.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AxisLabel(c.v, c.f), c.text);
  }
}

TEST(AxisRules, LegendAndTitles) {
  EXPECT_EQ(LegendSymbolWidth({"A"}), 60);
  EXPECT_EQ(LegendSymbolWidth({"A", "AB"}), 50);
  EXPECT_EQ(LegendSymbolWidth({"ABC"}), 40);
  EXPECT_EQ(LegendSymbolWidth({"ABCD"}), 38);   // 37.5 rounds to even
  EXPECT_EQ(LegendSymbolWidth({"ABCDEF"}), 25);
  EXPECT_EQ(LegendSymbolWidth({}), 60);
  int size = 0;
  // A title that fits is the names joined by ", ", and size is left at 0.
  EXPECT_EQ(AxisTitle({"A", "B"}, 600, size), "A, B");
  EXPECT_EQ(size, 0);
  // Room for 6 characters a line: every name stays, lines break.
  const std::string wrapped = AxisTitle({"Alpha", "Beta", "Gamma"}, 36, size);
  EXPECT_EQ(wrapped, "Alpha, \nBeta, \nGamma");
  EXPECT_EQ(size, 72);
}

TEST(GraphPreference, ResetSelectionAndChecks) {
  TTimeCourseGraphPreference p;
  // ResetIfChanged returns true when the names differ from those stored and false for the same
  // list again. A reset fills AvailableNames, sets a bottom maximum of 20 and gives at least 25
  // reactant colours.
  EXPECT_TRUE(p.ResetIfChanged({"A", "B", "C"}));
  EXPECT_FALSE(p.ResetIfChanged({"A", "B", "C"}));
  EXPECT_EQ(p.AvailableNames.size(), 3u);
  EXPECT_EQ(p.Bottom.Maximum, 20);
  EXPECT_EQ(p.ReactantColours[0], (Rgb{0xFF, 0, 0}));
  EXPECT_EQ(p.ReactantColours[24], (Rgb{0x70, 0x80, 0x90}));
  p.Left = {false, 0, 5};
  // SelectAll plots every name on the left axis and turns automatic ranging back on.
  p.SelectAll();
  EXPECT_EQ(p.LeftNames, p.AllNames);
  EXPECT_TRUE(p.Left.Automatic);
  // ApplySelection moves the chosen names out of AvailableNames into LeftNames.
  p.ApplySelection({"B"});
  EXPECT_EQ(p.AvailableNames, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(p.LeftNames, (std::vector<std::string>{"B"}));

  TPhasePlaneDiagramPreference q;
  q.Reset({"A", "Y"});
  // The first selected name goes to the horizontal axis and the second to the vertical.
  // ExchangeAxes swaps the names and the two axes' preferences.
  q.ApplySelection({"Y", "A"});
  EXPECT_EQ(q.VerticalName, "A");
  EXPECT_EQ(q.HorizontalName, "Y");
  q.Left = {false, 1, 2};
  q.ExchangeAxes();
  EXPECT_EQ(q.VerticalName, "Y");
  EXPECT_EQ(q.Bottom, (TAxisPreference{false, 1, 2}));

  bool focusMinimum = false;
  // An empty string means both entries are numbers and the maximum is larger. After a bad entry,
  // focusMinimum says which field to focus: true for the minimum, false for the maximum.
  EXPECT_EQ(CheckAxisEntries("0", "1", focusMinimum), "");
  EXPECT_EQ(CheckAxisEntries("x", "1", focusMinimum), "\r\nIncorrect value.\t");
  EXPECT_TRUE(focusMinimum);
  EXPECT_EQ(CheckAxisEntries("0", "y", focusMinimum), "\r\nIncorrect value.\t");
  EXPECT_FALSE(focusMinimum);
  EXPECT_EQ(CheckAxisEntries("2", "1", focusMinimum),
            "\r\nThe maximum value must be set to larger than the minimum one.\t");
  // RangeText uses exponent form for 0.005 and three decimals for 12.3456789.
  EXPECT_EQ(RangeText(0.005), "5.0E-3");
  EXPECT_EQ(RangeText(12.3456789), "12.346");
}

}  // namespace
}  // namespace zymo
