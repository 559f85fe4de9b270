#pragma once
#include <qcustomplot.h>

#include "results/AxisRules.h"

namespace zymo::gui {

// The chart of the graph windows: QCustomPlot with the axis rules of the core
// (ranges, fixed increments from the minimum, label formats, legend width).
class TExtChart : public QCustomPlot {
  Q_OBJECT
 public:
  explicit TExtChart(QWidget* parent = nullptr);
  // Applies a range, its increment and its label format to an axis.
  static void ApplyRange(QCPAxis* axis, const AxisRange& range);
  // The range of the data drawn on an axis: (top above 0 else 0, bottom below 0 else 0).
  std::pair<double, double> DataExtent(QCPAxis* valueAxis, bool horizontal) const;
  // After a zoom by the wheel every axis takes the zoom increments and formats.
  void ApplyZoomFormats();

 signals:
  // A double click undoes a zoom: the window scales the axes again.
  void zoomUndone();
};

}  // namespace zymo::gui
