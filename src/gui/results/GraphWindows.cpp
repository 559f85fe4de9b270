/*
 * Builds the result graph windows: a time-course window that plots chosen variables of a result
 * table against time, one tabbed chart per sheet, and a phase-plane window that plots one variable
 * against another as points. Each window keeps pointers to the last table and model given to
 * updateGraph, so later preference changes, axis exchanges and zoom undos can redraw or rescale on
 * their own. The caller's table and model must therefore stay alive while the window is in use.
 * setScan and setEstimation decide the sheets, captions, footers and measured-point series, so
 * they come before updateGraph. Axis scaling reads and writes the shared preference, and an
 * automatic axis stores the range it computed back into it.
 */
#include "gui/results/GraphWindows.h"

#include <QPainter>

#include "base/NumberFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/app/Colours.h"
#include "gui/app/DialogHelpers.h"
#include "gui/app/QtPrompt.h"
#include "gui/results/ListPair.h"
#include "gui/results/GraphPreferenceDialog.h"
#include "gui/app/CaptionWidth.h"

#include <cmath>
#include <optional>

namespace zymo::gui {
namespace {


// The smallest and largest value above 0 that the visible plottables of an
// axis draw (a logarithmic scale shows only those); nothing when there is none.
std::optional<std::pair<double, double>> PositiveExtent(TExtChart& chart, QCPAxis* axis, bool horizontal) {
  // low stays 0 until the first positive value arrives, and 0 marks "none yet"; e.g. values 0, 3,
  // 0.5 give low 0.5 and high 3.
  double low = 0, high = 0;
  for (int i = 0; i < chart.graphCount(); ++i) {
    QCPGraph* g = chart.graph(i);
    // For the horizontal axis every visible graph counts, because all graphs share xAxis; for a
    // vertical axis only the graphs drawn on it count.
    if (!g->visible() || (!horizontal && g->valueAxis() != axis)) continue;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
      const double v = horizontal ? it->key : it->value;
      // `!(v > 0)` also rejects NaN, and isfinite rejects the infinities.
      if (!(v > 0) || !std::isfinite(v)) continue;
      low = low > 0 ? std::min(low, v) : v;
      high = std::max(high, v);
    }
  }
  // With no positive finite point the caller falls back to its default decades.
  if (!(low > 0)) return std::nullopt;
  return std::make_pair(low, high);
}

// A logarithmic axis: decades from the power of ten at or below `low` to the
// one at or above `high` (when automatic), ticks and labels at the decades.
void ApplyLogarithmic(QCPAxis* axis, double low, double high) {
  axis->setScaleType(QCPAxis::stLogarithmic);
  auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
  ticker->setLogBase(10);
  // Eight sub-ticks between two decades mark 2 to 9 times each power of ten.
  ticker->setSubTickCount(8);
  axis->setTicker(ticker);
  // Exponential labels with beautified powers and no decimals.
  axis->setNumberFormat("eb");
  axis->setNumberPrecision(0);
  // When high is not above low, the range widens to one decade; e.g. every point at 100 gives low
  // = high = 100 and a range of 100 to 1000.
  axis->setRange(low, high > low ? high : low * 10);
}

void LinearScale(QCPAxis* axis) {
  axis->setScaleType(QCPAxis::stLinear);
  // General number format with beautified powers, up to six significant digits.
  axis->setNumberFormat("gb");
  axis->setNumberPrecision(6);
}

// An automatic axis takes the rule's range over the data (and remembers it in the
// preference); a fixed one its stored bounds.
void ScaleAxis(TExtChart& chart, QCPAxis* axis, TAxisPreference& pref, bool horizontal) {
  if (pref.Logarithmic) {
    // A fixed logarithmic range is kept only when both bounds are positive and ordered; otherwise
    // the automatic decades below replace the stored bounds.
    if (!pref.Automatic && pref.Minimum > 0 && pref.Maximum > pref.Minimum) {
      ApplyLogarithmic(axis, pref.Minimum, pref.Maximum);
      return;
    }
    const auto extent = PositiveExtent(chart, axis, horizontal);
    // Worked example: an extent of 0.03 to 250 gives floor(-1.52) = -2 and ceil(2.40) = 3, so 0.01
    // to 1000; with no data the range is 0.1 to 1.
    const double low = extent ? std::pow(10.0, std::floor(std::log10(extent->first))) : 0.1;
    const double high = extent ? std::pow(10.0, std::ceil(std::log10(extent->second))) : 1;
    pref.Minimum = low;
    pref.Maximum = high;
    ApplyLogarithmic(axis, low, high);
    return;
  }
  LinearScale(axis);
  AxisRange r;
  if (pref.Automatic) {
    // The extent comes as (top, bottom), and AutomaticAxisRange turns it into the range that is
    // stored back.
    const auto [top, bottom] = chart.DataExtent(axis, horizontal);
    r = AutomaticAxisRange(top, bottom);
    pref.Minimum = r.Minimum;
    pref.Maximum = r.Maximum;
  } else {
    r = FixedAxisRange(pref.Minimum, pref.Maximum);
  }
  TExtChart::ApplyRange(axis, r);
}

// The theme's "edit-copy" icon, else two overlapping pages drawn here (the
// styles' own icons have none for copying).
QIcon CopyIcon() {
  const QIcon themed = QIcon::fromTheme("edit-copy");
  if (!themed.isNull()) return themed;
  // Fallback icon: a transparent 32-pixel square with two pages, the second offset by (8, 6) and
  // drawn last so it covers part of the first.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 2));
  for (const QRect page : {QRect(4, 3, 16, 20), QRect(12, 9, 16, 20)}) {
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(page, 2, 2);
    // Text lines every 4 pixels, inset 4 on each side; for the first page (top 3, bottom 22) they
    // fall at y = 9, 13 and 17.
    for (int y = page.top() + 6; y < page.bottom() - 3; y += 4) painter.drawLine(page.left() + 4, y, page.right() - 4, y);
  }
  return QIcon(pixmap);
}

// An exact comparison with the sentinel, not a tolerance test.
bool Missing(double v) { return v == kMissingValue; }

// Searches from index 1 because index 0 of VariableNames is the time variable (it labels the x
// axis); the first match wins, and -1 means not found.
int Column(const TDerivedModel& m, const std::string& name) {
  for (int i = 1; i <= m.N; ++i)
    if (m.VariableNames[static_cast<size_t>(i)] == name) return i;
  return -1;
}

// A line of one variable against time, up to the first missing value.
QCPGraph* AddLine(TExtChart* chart, QCPAxis* valueAxis, const TResultTable& table, int sheet, int column,
                  const QString& title, const QColor& colour, int width) {
  // Time is always on the shared xAxis; the caller picks the left or right value axis.
  QCPGraph* graph = chart->addGraph(chart->xAxis, valueAxis);
  graph->setName(title);
  graph->setPen(QPen(VisibleOnWhite(colour), width));
  QVector<double> x, y;
  for (int p = 0; p < table.TimePoints(); ++p) {
    const double t = table.ResultValue(sheet, 0, p), v = table.ResultValue(sheet, column, p);
    // break rather than continue: the curve ends at the first missing time or value, and later
    // points are dropped even when present.
    if (Missing(t) || Missing(v)) break;
    x << t;
    y << v;
  }
  // true tells QCustomPlot the keys are already sorted, so the times are taken in output order.
  graph->setData(x, y, true);
  return graph;
}

// The measured points of one column of a dataset as circles beside its line
// (same axis and colour, not in the legend).
QCPGraph* AddMeasured(TExtChart* chart, QCPAxis* valueAxis, const TExperimentalDataset& data, int column, const QColor& colour,
                      int size, bool border) {
  QCPGraph* g = chart->addGraph(chart->xAxis, valueAxis);
  g->setLineStyle(QCPGraph::lsNone);
  // The diameter is twice `size`; with `border` the outline is black, otherwise it matches the
  // fill.
  g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, border ? QColor(Qt::black) : colour, colour, size * 2));
  QVector<double> x, y;
  // A column the dataset lacks gives an empty series, but the graph is still added.
  if (static_cast<size_t>(column) < data.Values.size())
    for (int r = 0; r < data.Rows; ++r) {
      const double t = data.Values[0][static_cast<size_t>(r)], v = data.Values[static_cast<size_t>(column)][static_cast<size_t>(r)];
      // Unlike the simulated line, single missing rows are skipped and later rows still drawn.
      if (Missing(t) || Missing(v)) continue;
      x << t;
      y << v;
    }
  // Without the sorted flag QCustomPlot sorts the points by time.
  g->setData(x, y);
  g->removeFromLegend();
  return g;
}

// Circle size of the measured points: 2 for the thinnest lines, 4 up to 4, else 6.
int MeasuredSize(int width) { return width <= 1 ? 2 : width <= 4 ? 4 : 6; }

// Adds Save As and Copy to the File and Edit menus and to a toolbar; `active` returns the chart of
// the current tab or null, and `edit` receives the Edit menu so each window can append its own
// entries.
void AddStandardActions(QMainWindow* window, const std::function<TExtChart*()>& active, QMenu*& edit) {
  QStyle* s = window->style();
  auto* save = new QAction(s->standardIcon(QStyle::SP_DialogSaveButton), "Save &As...", window);
  save->setStatusTip("Save the active graph as an image with a new name");
  QObject::connect(save, &QAction::triggered, window, [window, active] {
    TExtChart* chart = active();
    if (!chart) return;
    QString path = QFileDialog::getSaveFileName(window, "Save As", QString(),
                                                "PNG Images (*.png);;Bitmap Images (*.bmp);;PDF Documents (*.pdf)");
    if (path.isEmpty()) return;
    // Format by extension: .bmp and .pdf match in any case; anything else is saved as PNG, with
    // ".png" appended when the path does not already end in it.
    bool ok = path.endsWith(".bmp", Qt::CaseInsensitive) ? chart->saveBmp(path)
              : path.endsWith(".pdf", Qt::CaseInsensitive) ? chart->savePdf(path)
                                                           : chart->savePng(path.endsWith(".png") ? path : path + ".png");
    if (!ok) QMessageBox::critical(window, "Zymoscope", "File I/O Error !!");
  });
  auto* copy = new QAction(CopyIcon(), "&Copy", window);
  copy->setStatusTip("Copy the active graph to the clipboard as a picture");
  copy->setShortcut(QKeySequence::Copy);
  QObject::connect(copy, &QAction::triggered, window, [active] {
    // Copies the chart as a pixmap at its current on-screen size; with no chart nothing happens.
    if (TExtChart* chart = active()) QApplication::clipboard()->setPixmap(chart->toPixmap());
  });
  QMenu* file = window->menuBar()->addMenu(" File ");
  file->addAction(save);
  file->addAction("E&xit", window, &QWidget::close);
  edit = window->menuBar()->addMenu(" Edit ");
  edit->addAction(copy);
  QToolBar* bar = window->addToolBar("Graph");
  bar->addAction(save);
  bar->addAction(copy);
}

}  // namespace

TimeCourseGraphWindow::TimeCourseGraphWindow(TTimeCourseGraphPreference& preference, QWidget* parent)
    : QMainWindow(parent), preference_(preference) {
  setObjectName("TimeCourseGraphWindow");
  setWindowTitle("Time Course Graph");
  resize(800, 600);
  tabs_ = new QTabWidget(this);
  setCentralWidget(tabs_);
  QMenu* edit = nullptr;
  // With no tabs currentIndex is -1, widget(-1) gives null, and the actions do nothing.
  AddStandardActions(this, [this] { return Chart(tabs_->currentIndex()); }, edit);
  QAction* pref = edit->addAction("&Preference...");
  connect(pref, &QAction::triggered, this, &TimeCourseGraphWindow::showPreference);
  // Switching tabs rescales, since the automatic time range can depend on the sheet's dataset end
  // time.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { scaleAxes(i); });
  // The scan variant's tool button: per scan point <-> per reactant.
  exchange_ = addToolBar("Scan")->addAction(style()->standardIcon(QStyle::SP_BrowserReload), "Exchange");
  exchange_->setStatusTip("Exchange the view per scan point and the view per reactant");
  // Hidden until setScan supplies a scan.
  exchange_->setVisible(false);
  connect(exchange_, &QAction::triggered, this, [this] {
    perReactant_ = !perReactant_;
    // Toggling before the first updateGraph only flips the flag; afterwards the whole window is
    // redrawn from the remembered table.
    if (table_) updateGraph(*table_, *model_, endTime_);
  });
}

void TimeCourseGraphWindow::setScan(std::optional<ScanGraph> scan, bool perReactant) {
  scan_ = std::move(scan);
  // The per-reactant view needs a scan; without one the flag is forced false.
  perReactant_ = scan_ && perReactant;
  exchange_->setVisible(scan_.has_value());
}

void TimeCourseGraphWindow::setEstimation(std::optional<EstimationGraph> estimation, std::optional<EstimationSummary> summary) {
  estimation_ = std::move(estimation);
  // Without an estimation the results frame gets no summary, even when one was passed.
  ShowResultsFrame(this, frameDock_, frame_, estimation_ ? summary : std::nullopt);
}

void PhasePlaneWindow::setEstimation(std::optional<EstimationGraph> estimation, std::optional<EstimationSummary> summary) {
  estimation_ = std::move(estimation);
  ShowResultsFrame(this, frameDock_, frame_, estimation_ ? summary : std::nullopt);
}

QString ScanFooter(const std::string& target) {
  // The leading spaces are part of the footer text.
  return "               Scan Target is [" + QString::fromStdString(target) + "]";
}

namespace {
void AddFooter(TExtChart* chart, const QString& text) {
  // Appends a new bottom row to the plot layout and puts the footer in its first column.
  chart->plotLayout()->insertRow(chart->plotLayout()->rowCount());
  auto* footer = new QCPTextElement(chart, text);
  footer->setObjectName("Footer");
  chart->plotLayout()->addElement(chart->plotLayout()->rowCount() - 1, 0, footer);
}
}  // namespace

namespace {
// One sheet's (horizontal, vertical) pairs as discs, up to the first missing value.
QCPGraph* AddPoints(TExtChart* chart, const TResultTable& table, int sheet, int horizontal, int vertical, const QColor& colour,
                    int pointSize) {
  // No axes given, so the points use the default xAxis and yAxis.
  QCPGraph* g = chart->addGraph();
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, pointSize * 2));
  QVector<double> x, y;
  // A column index of -1 (name not in the model) gives an empty series.
  if (vertical > 0 && horizontal > 0)
    for (int p = 0; p < table.TimePoints(); ++p) {
      const double a = table.ResultValue(sheet, horizontal, p), b = table.ResultValue(sheet, vertical, p);
      // Like the time-course lines, each series stops at the first missing pair.
      if (Missing(a) || Missing(b)) break;
      x << a;
      y << b;
    }
  g->setData(x, y);
  return g;
}
}  // namespace

void TimeCourseGraphWindow::drawPerReactant(const TResultTable& table, const TDerivedModel& model) {
  // One tab per name, left names first and then right names.
  std::vector<std::string> names = preference_.LeftNames;
  names.insert(names.end(), preference_.RightNames.begin(), preference_.RightNames.end());
  bool amounts = false;
  // If any variable skips compartment scaling, the axis title also says "Amount".
  for (int i = 1; i <= model.N; ++i) amounts |= model.NoCompartmentScaling[static_cast<size_t>(i)];
  // With the run colours as they come, the runs go from blue (the first scan
  // value) to red (the last), so the order of the values shows in the curves;
  // colours the user chose are kept.
  const bool ramp = preference_.RunColours == DefaultColourTable() && table.Sheets() > 1;
  auto colour = [&](int s) {
    // Chosen colours cycle through 25 table entries.
    if (!ramp) return ToQColor(preference_.RunColours[static_cast<size_t>(s) % 25]);
    // Worked example: with 5 sheets, runs 0 to 4 get hues 240, 180, 120, 60 and 0.
    return QColor::fromHsv(240 - 240 * s / (table.Sheets() - 1), 220, 210);
  };
  for (const std::string& name : names) {
    const int column = Column(model, name);
    if (column < 0) continue;
    auto* chart = new TExtChart;
    for (int s = 0; s < table.Sheets(); ++s) {
      // Each run's legend title is its scan value followed by a space.
      const QString title = QString::fromStdString(FormatGeneral(scan_->Values[static_cast<size_t>(s)]) + " ");
      AddLine(chart, chart->yAxis, table, s, column, title, colour(s), preference_.LineWidth);
    }
    chart->yAxis->setLabel(amounts ? "Amount, Concentration, Value, Size" : "Concentration, Value, Size");
    chart->xAxis->setLabel("Time");
    // Every run is on the left axis, so the right axis is hidden.
    chart->yAxis2->setVisible(false);
    AddFooter(chart, ScanFooter(scan_->Target));
    connect(chart, &TExtChart::zoomUndone, this, [this] { scaleAxes(tabs_->currentIndex()); });
    tabs_->addTab(chart, QString::fromStdString(name));
    // The new chart is the last tab, so it is scaled at index count - 1.
    scaleAxes(tabs_->count() - 1);
  }
}

TExtChart* TimeCourseGraphWindow::Chart(int sheet) const { return qobject_cast<TExtChart*>(tabs_->widget(sheet)); }

void TimeCourseGraphWindow::updateGraph(const TResultTable& table, const TDerivedModel& model, double endTime) {
  table_ = &table;
  model_ = &model;
  // These are kept for later redraws from the exchange action, preference dialog and zoom undo.
  endTime_ = endTime;
  // The wait cursor is restored on both return paths.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ClearTabs(tabs_);
  if (scan_ && perReactant_) {
    drawPerReactant(table, model);
    // The per-reactant view always shows the tab bar, even for one name.
    tabs_->tabBar()->setVisible(true);
    if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
    QApplication::restoreOverrideCursor();
    return;
  }
  for (int s = 0; s < table.Sheets(); ++s) {
    auto* chart = new TExtChart;
    // `i` indexes both AllNames and the colour table, so a variable keeps its colour on every
    // sheet and on either axis.
    for (size_t i = 0; i < preference_.AllNames.size(); ++i) {
      const std::string& name = preference_.AllNames[i];
      // A name in both lists goes on the left axis, because `right` requires `!left`.
      const bool left = std::find(preference_.LeftNames.begin(), preference_.LeftNames.end(), name) != preference_.LeftNames.end();
      const bool right = !left && std::find(preference_.RightNames.begin(), preference_.RightNames.end(), name) !=
                                      preference_.RightNames.end();
      const int column = Column(model, name);
      if (column < 0) continue;
      QCPGraph* g = AddLine(chart, right ? chart->yAxis2 : chart->yAxis, table, s, column, QString::fromStdString(name),
                            ToQColor(preference_.ReactantColours[i % 25]), preference_.LineWidth);
      QCPGraph* measured = nullptr;
      if (estimation_ && static_cast<size_t>(s) < estimation_->Datasets.size())
        measured = AddMeasured(chart, right ? chart->yAxis2 : chart->yAxis, estimation_->Datasets[static_cast<size_t>(s)], column,
                               ToQColor(preference_.ReactantColours[i % 25]), MeasuredSize(preference_.LineWidth), false);
      // Names on neither axis are still added, hidden and left out of the legend, together with
      // their measured points.
      if (!left && !right) {
        g->setVisible(false);
        g->removeFromLegend();
        if (measured) measured->setVisible(false);
      }
    }
    // The right axis shows only when some name is assigned to it.
    chart->yAxis2->setVisible(!preference_.RightNames.empty());
    connect(chart, &QCustomPlot::plottableClick, this, [this, chart](QCPAbstractPlottable* p, int, QMouseEvent*) {
      // Clicking a curve whose name is not in AllNames, such as an unnamed measured-point series,
      // does nothing.
      const int position = static_cast<int>(std::distance(
          preference_.AllNames.begin(), std::find(preference_.AllNames.begin(), preference_.AllNames.end(), p->name().toStdString())));
      if (position >= static_cast<int>(preference_.AllNames.size())) return;
      // A cancelled dialog returns an invalid colour.
      const QColor c = QColorDialog::getColor(p->pen().color(), this);
      // The click selected the curve; the chosen colour shows only once it is deselected.
      chart->deselectAll();
      if (!c.isValid()) {
        chart->replot();
        return;
      }
      // The colour is stored in the preference, so later redraws keep it.
      preference_.ReactantColours[static_cast<size_t>(position) % 25] = {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                                                                          static_cast<uint8_t>(c.blue())};
      // Every graph with the clicked name is recoloured on every tab, not only on this chart.
      for (int i = 0; i < tabs_->count(); ++i)
        if (TExtChart* other = Chart(i))
          for (int g = 0; g < other->graphCount(); ++g)
            if (other->graph(g)->name() == p->name()) {
              other->graph(g)->setPen(QPen(c, preference_.LineWidth));
              // The measured points drawn right after the line share its colour.
              if (estimation_ && g + 1 < other->graphCount()) {
                QCPScatterStyle style = other->graph(g + 1)->scatterStyle();
                style.setPen(QPen(c));
                style.setBrush(c);
                other->graph(g + 1)->setScatterStyle(style);
              }
            }
      // Each tab is replotted so the change shows wherever the curve appears.
      for (int i = 0; i < tabs_->count(); ++i) Chart(i)->replot();
    });
    connect(chart, &TExtChart::zoomUndone, this, [this] { scaleAxes(tabs_->currentIndex()); });
    // Caption priority: "SheetN", replaced by the dataset name, replaced by the scan sheet name.
    QString caption = "Sheet" + QString::number(s + 1);
    if (estimation_ && static_cast<size_t>(s) < estimation_->Datasets.size())
      caption = QString::fromStdString(estimation_->Datasets[static_cast<size_t>(s)].Name);
    if (scan_) {
      if (static_cast<size_t>(s) < scan_->SheetNames.size()) caption = QString::fromStdString(scan_->SheetNames[static_cast<size_t>(s)]);
      AddFooter(chart, ScanFooter(scan_->Target));
    }
    tabs_->addTab(chart, caption);
    scaleAxes(s);
  }
  // The tab bar is hidden for a single sheet.
  tabs_->tabBar()->setVisible(table.Sheets() > 1);
  if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
  QApplication::restoreOverrideCursor();
}

void TimeCourseGraphWindow::scaleAxes(int sheet) {
  TExtChart* chart = Chart(sheet);
  // Does nothing before the first updateGraph or for an index that has no chart.
  if (!chart || !model_) return;
  ScaleAxis(*chart, chart->yAxis, preference_.Left, false);
  ScaleAxis(*chart, chart->yAxis2, preference_.Right, false);
  // An automatic time axis runs from 0 to the end time, or to the dataset's own end time; e.g. end
  // time 100 and dataset end time 40 give 0 to 40 on that sheet.
  if (preference_.Bottom.Automatic) {
    preference_.Bottom.Minimum = 0;
    preference_.Bottom.Maximum = endTime_;
    if (estimation_ && sheet >= 0 && static_cast<size_t>(sheet) < estimation_->Datasets.size())
      preference_.Bottom.Maximum = estimation_->Datasets[static_cast<size_t>(sheet)].EndTime;
  }
  if (preference_.Bottom.Logarithmic) {
    // Time from its first output after 0 (a logarithmic axis cannot show 0).
    ScaleAxis(*chart, chart->xAxis, preference_.Bottom, true);
  } else {
    LinearScale(chart->xAxis);
    // The linear time axis always uses the stored bounds, which were just set when automatic.
    TExtChart::ApplyRange(chart->xAxis, FixedAxisRange(preference_.Bottom.Minimum, preference_.Bottom.Maximum));
  }
  int size = 0;
  if (!(scan_ && perReactant_)) {  // the per-reactant view keeps its own title
    chart->yAxis->setLabel(QString::fromStdString(AxisTitle(preference_.LeftNames, chart->height(), size)));
    chart->yAxis2->setLabel(QString::fromStdString(AxisTitle(preference_.RightNames, chart->height(), size)));
  }
  // The x label is the model's time variable name.
  chart->xAxis->setLabel(QString::fromStdString(model_->VariableNames[0]));
  std::vector<std::string> shown = preference_.LeftNames;
  shown.insert(shown.end(), preference_.RightNames.begin(), preference_.RightNames.end());
  // The legend symbol width is derived from the names shown on either axis; the height is 12.
  chart->legend->setIconSize(LegendSymbolWidth(shown), 12);
  chart->replot();
}

void TimeCourseGraphWindow::showPreference() {
  GraphPreferenceDialog dialog(preference_, this);
  // The per-reactant view of a scan draws every run on the left axis: the axis lists are greyed.
  for (QListWidget* list : {dialog.LeftList(), dialog.RightList()})
    if (list) list->setEnabled(!(scan_ && perReactant_));
  // A cancelled dialog, or no data drawn yet, leaves the charts as they are.
  if (dialog.exec() != QDialog::Accepted || !table_) return;
  const int active = tabs_->currentIndex();
  updateGraph(*table_, *model_, endTime_);
  // updateGraph selects the first tab, so the tab that was active is restored afterwards.
  tabs_->setCurrentIndex(active);
}

PhasePlaneWindow::PhasePlaneWindow(TPhasePlaneDiagramPreference& preference, QWidget* parent)
    : QMainWindow(parent), preference_(preference) {
  setObjectName("PhasePlaneWindow");
  setWindowTitle("Phase Plane Diagram");
  resize(800, 600);
  tabs_ = new QTabWidget(this);
  setCentralWidget(tabs_);
  QMenu* edit = nullptr;
  AddStandardActions(this, [this] { return Chart(tabs_->currentIndex()); }, edit);
  edit->addAction("&Exchange Left Axis for Bottom Axis", this, &PhasePlaneWindow::exchangeAxes);
  edit->addAction("&Preference...", this, [this] {
    GraphPreferenceDialog dialog(preference_, this);
    // Redraws only after OK and once a table has been shown.
    if (dialog.exec() == QDialog::Accepted && table_) updateGraph(*table_, *model_);
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { scaleAxes(i); });
}

TExtChart* PhasePlaneWindow::Chart(int sheet) const { return qobject_cast<TExtChart*>(tabs_->widget(sheet)); }

void PhasePlaneWindow::updateGraph(const TResultTable& table, const TDerivedModel& model) {
  table_ = &table;
  model_ = &model;
  ClearTabs(tabs_);
  // Either index is -1 when its name is not in the model, which leaves the point series empty.
  const int vertical = Column(model, preference_.VerticalName), horizontal = Column(model, preference_.HorizontalName);
  if (scan_) {
    // One sheet, one point series per run.
    auto* chart = new TExtChart;
    chart->legend->setVisible(true);
    for (int s = 0; s < table.Sheets(); ++s) {
      // Run colours cycle through 25 entries, one per scan run.
      QCPGraph* g = AddPoints(chart, table, s, horizontal, vertical, ToQColor(preference_.RunColours[static_cast<size_t>(s) % 25]),
                              preference_.PointSize);
      g->setName(QString::fromStdString(FormatGeneral(scan_->Values[static_cast<size_t>(s)]) + " "));
    }
    chart->yAxis->setLabel(QString::fromStdString(preference_.VerticalName));
    chart->xAxis->setLabel(QString::fromStdString(preference_.HorizontalName));
    AddFooter(chart, ScanFooter(scan_->Target));
    connect(chart, &TExtChart::zoomUndone, this, [this] { scaleAxes(tabs_->currentIndex()); });
    tabs_->addTab(chart, "Sheet1");
    scaleAxes(0);
    // A scan always produces exactly one chart, so the tab bar is hidden.
    tabs_->tabBar()->setVisible(false);
    return;
  }
  for (int s = 0; s < table.Sheets(); ++s) {
    auto* chart = new TExtChart;
    chart->legend->setVisible(false);
    // Without a scan every sheet uses the first run colour.
    AddPoints(chart, table, s, horizontal, vertical, ToQColor(preference_.RunColours[0]), preference_.PointSize);
    QString caption = "Sheet" + QString::number(s + 1);
    if (estimation_ && static_cast<size_t>(s) < estimation_->Datasets.size()) {
      // The measured pairs (both values present), circles with a border.
      const TExperimentalDataset& data = estimation_->Datasets[static_cast<size_t>(s)];
      QCPGraph* g = chart->addGraph();
      g->setLineStyle(QCPGraph::lsNone);
      g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(Qt::black), ToQColor(preference_.RunColours[0]),
                                         MeasuredSize(preference_.PointSize) * 2));
      QVector<double> x, y;
      // The larger index covers both columns, so a dataset lacking either column gets an empty
      // series.
      if (vertical > 0 && horizontal > 0 && static_cast<size_t>(std::max(vertical, horizontal)) < data.Values.size())
        for (int r = 0; r < data.Rows; ++r) {
          const double a = data.Values[static_cast<size_t>(horizontal)][static_cast<size_t>(r)];
          const double b = data.Values[static_cast<size_t>(vertical)][static_cast<size_t>(r)];
          if (Missing(a) || Missing(b)) continue;
          x << a;
          y << b;
        }
      g->setData(x, y);
      caption = QString::fromStdString(data.Name);
    }
    chart->yAxis->setLabel(QString::fromStdString(preference_.VerticalName));
    chart->xAxis->setLabel(QString::fromStdString(preference_.HorizontalName));
    connect(chart, &TExtChart::zoomUndone, this, [this] { scaleAxes(tabs_->currentIndex()); });
    tabs_->addTab(chart, caption);
    scaleAxes(s);
  }
  // The tab bar shows only with more than one sheet.
  tabs_->tabBar()->setVisible(table.Sheets() > 1);
}

void PhasePlaneWindow::scaleAxes(int sheet) {
  TExtChart* chart = Chart(sheet);
  if (!chart) return;
  ScaleAxis(*chart, chart->yAxis, preference_.Left, false);
  // `horizontal` true makes a logarithmic bottom axis read the keys of all visible graphs.
  ScaleAxis(*chart, chart->xAxis, preference_.Bottom, true);
  chart->replot();
}

void PhasePlaneWindow::exchangeAxes() {
  // The preference swaps the axes, and the charts are rebuilt from the remembered table.
  preference_.ExchangeAxes();
  if (table_) updateGraph(*table_, *model_);
}

SelectReactantsDialog::SelectReactantsDialog(const std::vector<std::string>& available,
                                             const std::vector<std::string>& selected, int needed, QWidget* parent)
    : QDialog(parent), needed_(needed) {
  setObjectName("SelectReactantsDialog");
  setWindowTitle("Select Reactants");
  FitCaption(this);
  auto* layout = new QVBoxLayout(this);
  auto* lists = new ListPair("Reactants in Reaction Scheme", "Selected Reactants");
  left_ = lists->left();
  right_ = lists->right();
  // Available names not already selected go left; selected names go right in their given order,
  // even when they are not in `available`.
  for (const std::string& n : available)
    if (std::find(selected.begin(), selected.end(), n) == selected.end()) left_->addItem(QString::fromStdString(n));
  for (const std::string& n : selected) right_->addItem(QString::fromStdString(n));
  layout->addWidget(lists);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &SelectReactantsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void SelectReactantsDialog::Move(const QString& name, bool toSelected) {
  QListWidget* from = toSelected ? left_ : right_;
  QListWidget* to = toSelected ? right_ : left_;
  const auto found = from->findItems(name, Qt::MatchExactly);
  // takeItem removes the item from its list, so a name is in only one list at a time; absent names
  // are ignored, and the first of duplicates moves.
  if (!found.isEmpty()) to->addItem(from->takeItem(from->row(found.first())));
}

std::vector<std::string> SelectReactantsDialog::Selected() const {
  std::vector<std::string> names;
  // The result follows the order of the selected list.
  for (int i = 0; i < right_->count(); ++i) names.push_back(right_->item(i)->text().toStdString());
  return names;
}

void SelectReactantsDialog::accept() {
  const size_t n = Selected().size();
  // needed 2 demands exactly two names, any other value at least one; on failure the dialog stays
  // open because QDialog::accept is not reached.
  if (needed_ == 2 && n != 2) {
    QMessageBox::critical(this, "Zymoscope", MessageText(kMsgSelectTwoReactants));
    return;
  }
  if (needed_ != 2 && n == 0) {
    QMessageBox::critical(this, "Zymoscope", MessageText(kMsgSelectOneReactant));
    return;
  }
  QDialog::accept();
}

bool RenderTimeCourseGraph(const TResultTable& table, const TDerivedModel& model, double endTime,
                           const std::vector<std::string>& names, const QString& path, int width, int height,
                           const ScanGraph* scan, const EstimationGraph* estimation) {
  // A fresh preference local to this call, so no window's settings change.
  TTimeCourseGraphPreference preference;
  // Every model variable except index 0, the time variable.
  std::vector<std::string> all(model.VariableNames.begin() + 1, model.VariableNames.begin() + 1 + model.N);
  preference.Reset(all);
  preference.SelectAll();
  // With no names the full selection made by SelectAll stays.
  if (!names.empty()) preference.ApplySelection(names);
  TimeCourseGraphWindow window(preference);
  // A scan always renders the per-reactant view.
  if (scan) window.setScan(*scan, true);
  if (estimation) window.setEstimation(*estimation);
  window.resize(width, height);
  window.updateGraph(table, model, endTime);
  TExtChart* chart = window.Chart(0);
  if (!chart) return false;
  chart->resize(width, height);
  // The chart is resized to the image size before scaling, since the axis titles depend on the
  // chart height.
  window.scaleAxes(0);
  if (path.endsWith(".pdf", Qt::CaseInsensitive)) return chart->savePdf(path, width, height);
  if (path.endsWith(".bmp", Qt::CaseInsensitive)) return chart->saveBmp(path, width, height);
  if (path.endsWith(".jpg", Qt::CaseInsensitive)) return chart->saveJpg(path, width, height);
  // Any other extension, or none, is saved as PNG at the requested size.
  return chart->savePng(path, width, height);
}

}  // namespace zymo::gui
