/*
 * Extends QCustomPlot so that axes follow the axis rules. Each axis gets a fixed-step ticker whose
 * labels are formatted by AxisLabel. After a wheel zoom, ApplyZoomFormats recomputes increments
 * and formats from the zoomed ranges. A double click only emits zoomUndone, so the window can
 * scale the axes again. DataExtent scans the visible plottables to find how far the drawn data
 * reaches.
 */
#include "gui/results/ExtChart.h"

#include <cmath>

namespace zymo::gui {
namespace {

class RuleTicker : public QCPAxisTickerFixed {
 public:
  explicit RuleTicker(LabelFormat format) : format_(format) {}

 protected:
  // The locale, the format character and the precision from QCustomPlot are ignored; only the
  // stored label format is used.
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    return QString::fromStdString(AxisLabel(tick, format_));
  }

 private:
  LabelFormat format_;
};

}  // namespace

TExtChart::TExtChart(QWidget* parent) : QCustomPlot(parent) {
  const QFont font("DejaVu Sans", 8);
  setFont(font);
  xAxis->setLabelFont(font);
  yAxis->setLabelFont(font);
  yAxis2->setLabelFont(font);
  xAxis->setTickLabelFont(font);
  yAxis->setTickLabelFont(font);
  yAxis2->setTickLabelFont(font);
  legend->setFont(font);
  legend->setBrush(QColor(0xA6, 0xCB, 0xF0));
  legend->setVisible(true);
  setInteractions(QCP::iRangeZoom | QCP::iRangeDrag | QCP::iSelectPlottables);
  // The zero-delay timer runs the formatting after the wheel event has finished, when the axes
  // hold the zoomed ranges.
  connect(this, &QCustomPlot::mouseWheel, this, [this] { QTimer::singleShot(0, this, &TExtChart::ApplyZoomFormats); });
  connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { emit zoomUndone(); });
}

void TExtChart::ApplyZoomFormats() {
  for (QCPAxis* axis : {yAxis, yAxis2, xAxis}) {
    const QCPRange r = axis->range();
    // The last argument is true for the two value axes and false for the bottom axis.
    const AxisRange zoomed = ZoomedAxisRange(r.lower, r.upper, axis != xAxis);
    // Null when the axis ticker is not fixed-step, in which case the bottom axis takes the zoom
    // increment.
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerFixed>(axis->ticker());
    const bool bottom = axis == xAxis;
    // The bottom axis keeps its increment and only takes the format.
    ApplyRange(axis, bottom ? AxisRange{r.lower, r.upper, ticker ? ticker->tickStep() : zoomed.Increment, zoomed.Format,
                                        zoomed.LabelSize}
                            : zoomed);
  }
  replot();
}

void TExtChart::ApplyRange(QCPAxis* axis, const AxisRange& range) {
  auto ticker = QSharedPointer<RuleTicker>::create(range.Format);
  // A non-positive increment falls back to 1, so the ticker never gets a zero step.
  ticker->setTickStep(range.Increment > 0 ? range.Increment : 1);
  // Ticks count from the range minimum; for example, minimum 0.5 and step 2 give 0.5, 2.5, 4.5.
  ticker->setTickOrigin(range.Minimum);
  // With no scale strategy the step is kept as given, however many ticks result.
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  axis->setTicker(ticker);
  axis->setRange(range.Minimum, range.Maximum);
}

std::pair<double, double> TExtChart::DataExtent(QCPAxis* valueAxis, bool horizontal) const {
  // Starting both at 0 keeps top at or above 0 and bottom at or below 0; data spanning 2 to 5
  // gives (5, 0).
  double top = 0, bottom = 0;
  for (int i = 0; i < plottableCount(); ++i) {
    QCPAbstractPlottable* p = const_cast<TExtChart*>(this)->plottable(i);
    if (!p->visible()) continue;
    // In horizontal mode every visible plottable's key range counts; otherwise only those drawn
    // against this value axis.
    if (!horizontal && p->valueAxis() != valueAxis) continue;
    bool found = false;
    const QCPRange r = horizontal ? p->getKeyRange(found) : p->getValueRange(found);
    // Plottables with no range, such as empty ones, are skipped.
    if (!found) continue;
    top = std::max(top, r.upper);
    bottom = std::min(bottom, r.lower);
  }
  return {top, bottom};
}

}  // namespace zymo::gui
