/*
 * Draws profiles in QCustomPlot charts, both for the "Profiles" window and as one image file.
 * DrawProfile is the shared step: it puts a profile's kept points on a logarithmic value axis,
 * adds a dashed threshold line and a dotted vertical line at the estimate, then sets the ranges.
 * RenderProfiles stacks every profile in one chart, with a title row above each set of axes, and
 * saves it in a format chosen by the file extension. ProfilesWindow builds one chart per profile
 * inside a scroll area and keeps pointers to those charts.
 */
#include "gui/calc/ProfilesWindow.h"

#include <QDialogButtonBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "gui/results/ExtChart.h"

namespace zymo::gui {

// The axes come from `rect` instead of the chart's default axes, so the same drawing serves a
// window chart's own axis rect and each of the stacked rects in RenderProfiles.
void DrawProfile(QCustomPlot& chart, QCPAxisRect& rect, const TProfile& p) {
  QCPAxis* xAxis = rect.axis(QCPAxis::atBottom);
  QCPAxis* yAxis = rect.axis(QCPAxis::atLeft);
  xAxis->setLabel(QString::fromStdString(p.Name));
  yAxis->setLabel("Sum of squared relative residuals");
  xAxis->setScaleType(QCPAxis::stLogarithmic);
  xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
  QVector<double> x, y;
  for (const TProfilePoint& q : p.Points)
    if (q.SumOfSquares < kPenalty) x << q.Value, y << q.SumOfSquares;
  QCPGraph* curve = chart.addGraph(xAxis, yAxis);
  curve->setData(x, y);
  curve->setPen(QPen(QColor(0, 90, 180), 2));
  curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(0, 90, 180), 5));
  QCPGraph* threshold = chart.addGraph(xAxis, yAxis);
  // The threshold spans from the first kept point to the last one. With no kept points the graph
  // stays empty, and the range then comes from the curve alone.
  if (!x.isEmpty()) threshold->setData({x.front(), x.back()}, {p.Threshold, p.Threshold});
  threshold->setPen(QPen(QColor(180, 0, 0), 1.5, Qt::DashLine));
  // A straight-line item through (Estimate, 0) and (Estimate, 1) is an infinite vertical line.
  // Clipping it to `rect` keeps it out of the other axis rects that share the chart.
  auto* estimate = new QCPItemStraightLine(&chart);
  estimate->setClipAxisRect(&rect);
  estimate->point1->setAxes(xAxis, yAxis);
  estimate->point2->setAxes(xAxis, yAxis);
  estimate->point1->setCoords(p.Estimate, 0);
  estimate->point2->setCoords(p.Estimate, 1);
  estimate->setPen(QPen(Qt::gray, 1, Qt::DotLine));
  // The curve sets both ranges first. The threshold's rescale only enlarges them, so the threshold
  // stays visible when it lies above every point. The lower y bound is then pinned at 0.
  curve->rescaleAxes();
  threshold->rescaleAxes(true);
  yAxis->setRangeLower(0);
}

bool RenderProfiles(const std::vector<TProfile>& profiles, const QString& path, int width, int heightEach) {
  // An empty list writes no file.
  if (profiles.empty()) return false;
  TExtChart chart;
  chart.legend->setVisible(false);
  QCPLayoutGrid* layout = chart.plotLayout();
  // Clearing removes the default axis rect. Profile k then gets its title in row 2k and its axes
  // in row 2k+1, so three profiles fill rows 0 to 5.
  layout->clear();
  // A title row above each profile's axes.
  for (size_t k = 0; k < profiles.size(); ++k) {
    const TProfile& p = profiles[k];
    const int row = static_cast<int>(2 * k);
    layout->addElement(row, 0, new QCPTextElement(&chart, QString::fromStdString(p.Name + ": " + ProfileVerdict(p))));
    auto* rect = new QCPAxisRect(&chart);
    layout->addElement(row + 1, 0, rect);
    DrawProfile(chart, *rect, p);
  }
  // The picture grows with the number of profiles: a heightEach of 300 with 3 profiles gives a
  // height of 900.
  const int height = heightEach * static_cast<int>(profiles.size());
  // The extension is matched case-insensitively. Any other ending, or none at all, is saved as
  // PNG, and the result is whatever the save call returns.
  if (path.endsWith(".pdf", Qt::CaseInsensitive)) return chart.savePdf(path, width, height);
  if (path.endsWith(".bmp", Qt::CaseInsensitive)) return chart.saveBmp(path, width, height);
  if (path.endsWith(".jpg", Qt::CaseInsensitive)) return chart.saveJpg(path, width, height);
  return chart.savePng(path, width, height);
}

ProfilesWindow::ProfilesWindow(const std::vector<TProfile>& profiles, QWidget* parent) : QDialog(parent) {
  setObjectName("ProfilesWindow");
  setWindowTitle("Profiles");
  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(
      "Each unknown fixed at values around its estimate while the others are fitted again. Where the curve stays "
      "under the dashed 95 % threshold, the data do not determine the unknown." +
      (profiles.empty() ? QString() : QString::fromStdString(" The threshold takes " + NoiseText(profiles.front()) + ".")));
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  auto* content = new QWidget;
  auto* charts = new QVBoxLayout(content);
  for (const TProfile& p : profiles) {
    auto* chart = new TExtChart;
    chart->setMinimumHeight(220);
    // Inserting row 0 puts the title above the default axis rect, which moves down to row 1.
    chart->plotLayout()->insertRow(0);
    chart->plotLayout()->addElement(0, 0, new QCPTextElement(chart, QString::fromStdString(p.Name + ": " + ProfileVerdict(p))));
    DrawProfile(*chart, *chart->axisRect(), p);
    chart->legend->setVisible(false);
    charts->addWidget(chart);
    charts_.push_back(chart);
  }
  auto* scroll = new QScrollArea;
  // The content follows the width of the scroll area. Each chart keeps at least 220 pixels of
  // height, so a long list scrolls instead of squeezing.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 560);
}

}  // namespace zymo::gui
