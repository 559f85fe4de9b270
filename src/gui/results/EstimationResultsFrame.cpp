/*
 * Turns an estimation's conditions into a summary (SummaryOf) and shows that summary in a frame.
 * The frame holds a status label, optional advice, a table of names and values, the average
 * relative error and the pairwise correlations. The table always has Name and Value. It adds
 * Standard Deviation when the genetic algorithm ran, then Standard Error and the 95 % interval
 * when each name has a standard error. ShowResultsFrame creates the dock and frame through its
 * reference parameters on the first call. Later calls only refill the frame and show or hide the
 * dock.
 */
#include "gui/results/EstimationResultsFrame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "analysis/EstimationRun.h"
#include "analysis/OptimizationMethod.h"
#include "base/NumberFormat.h"

namespace zymo::gui {

EstimationSummary SummaryOf(const TOptConditions& c, const std::string& label) {
  EstimationSummary s;
  // Names follow the order of the unknowns; Values is copied as is and may be shorter, and show
  // pads the gap with missing values.
  for (const TUnknownKineticVariable& u : c.Unknowns) s.Names.push_back(u.Name);
  s.Values = c.EstimatedValues;
  s.Deviations = c.StandardDeviations;
  s.AverageError = c.AverageRelativeError;
  s.Label = label;
  s.Advice = EstimationAdvice(c);
  // The deviation column belongs only to genetic-algorithm runs.
  s.Deviation = UsesGeneticAlgorithm(c.Method);
  s.StandardErrors = c.StandardErrors;
  s.Lower = c.ConfidenceLower;
  s.Upper = c.ConfidenceUpper;
  s.Correlations = c.Correlations;
  // The "Value (Mean)" heading needs the genetic algorithm and more than one trial.
  s.Mean = s.Deviation && c.Trials > 1;
  return s;
}

EstimationResultsFrame::EstimationResultsFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("EstimationResultsFrame");
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel("Estimation results");
  label_->setObjectName("EstimationLabel");
  layout->addWidget(label_);
  advice_ = new QLabel;
  advice_->setObjectName("EstimationAdvice");
  advice_->setWordWrap(true);
  advice_->setStyleSheet("color: #8a4b00;");
  // The advice stays hidden until show receives non-empty advice.
  advice_->hide();
  layout->addWidget(advice_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Estimated values:"), 0, Qt::AlignTop);
  // Starts with no rows and two columns; show resets the column count every time.
  grid_ = new QTableWidget(0, 2);
  grid_->setObjectName("EstimatedValues");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->horizontalHeader()->setDefaultSectionSize(130);
  grid_->verticalHeader()->setVisible(false);
  grid_->verticalHeader()->setDefaultSectionSize(22);
  grid_->setMinimumHeight(60);
  row->addWidget(grid_, 1);
  layout->addLayout(row);
  auto* errorRow = new QHBoxLayout;
  errorRow->addWidget(new QLabel("Average of relative error:"));
  error_ = new QLabel;
  error_->setObjectName("AverageError");
  errorRow->addWidget(error_);
  errorRow->addStretch();
  layout->addLayout(errorRow);
  correlations_ = new QLabel;
  correlations_->setObjectName("Correlations");
  correlations_->setWordWrap(true);
  correlations_->setToolTip("Correlations of the estimates; near 1 or -1 the data determine only a combination of them");
  layout->addWidget(correlations_);
}

void EstimationResultsFrame::show(const EstimationSummary& s) {
  label_->setText(QString::fromStdString(s.Label));
  advice_->setText(QString::fromStdString(s.Advice));
  advice_->setVisible(!s.Advice.empty());
  grid_->clear();
  // Statistics are shown only when there is one standard error per name and at least one name;
  // Lower and Upper are read at the same indices, so they must be as long as Names.
  const bool stats = s.StandardErrors.size() == s.Names.size() && !s.Names.empty();
  // For example, a genetic-algorithm run with statistics gives 3 + 2 = 5 columns, and a plain run
  // without statistics gives 2.
  grid_->setColumnCount((s.Deviation ? 3 : 2) + (stats ? 2 : 0));
  QStringList headings{"Name", s.Mean ? "Value (Mean)" : "Value"};
  if (s.Deviation) headings << "Standard Deviation";
  if (stats) headings << "Standard Error" << "95 % Interval";
  grid_->setHorizontalHeaderLabels(headings);
  grid_->setRowCount(static_cast<int>(s.Names.size()));
  for (size_t i = 0; i < s.Names.size(); ++i) {
    const int r = static_cast<int>(i);
    auto* name = new QTableWidgetItem(QString::fromStdString(s.Names[i]));
    name->setTextAlignment(Qt::AlignCenter);
    grid_->setItem(r, 0, name);
    const double v = i < s.Values.size() ? s.Values[i] : kMissingValue;
    // A missing value leaves the cell empty instead of printing the sentinel.
    auto* value = new QTableWidgetItem(v == kMissingValue ? QString() : QString::fromStdString(FormatExponent(v, 8)));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->setItem(r, 1, value);
    if (s.Deviation) {
      // A missing deviation counts as 0 and shows "-"; a missing value leaves the deviation cell
      // blank whatever it holds.
      const double d = i < s.Deviations.size() ? s.Deviations[i] : 0;
      QString text;
      if (v != kMissingValue) text = d == 0 ? "-" : QString::fromStdString(FormatExponent(d, 8));
      auto* deviation = new QTableWidgetItem(text);
      deviation->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, 2, deviation);
    }
    if (stats) {
      // The statistics columns follow the deviation column when it is present, else they follow
      // Value.
      const int column = s.Deviation ? 3 : 2;
      auto* error = new QTableWidgetItem(QString::fromStdString(FormatExponent(s.StandardErrors[i], 3)));
      error->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, column, error);
      auto* interval = new QTableWidgetItem(QString::fromStdString(FormatGeneral(s.Lower[i], 5) + " to " +
                                                                    FormatGeneral(s.Upper[i], 5)));
      interval->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, column + 1, interval);
    }
  }
  QString correlations;
  // Each unordered pair appears once; for names a, b, c the text lists a with b, a with c, then b
  // with c.
  if (stats)
    for (size_t a = 0; a < s.Names.size(); ++a)
      for (size_t b = a + 1; b < s.Names.size() && a < s.Correlations.size(); ++b)
        correlations += QString(correlations.isEmpty() ? "Correlations: " : ", ") +
                        QString::fromStdString(s.Names[a] + " with " + s.Names[b] + " " +
                                               FormatGeneral(s.Correlations[a][b], 3));
  correlations_->setText(correlations);
  correlations_->setVisible(!correlations.isEmpty());
  // As tall as its rows (up to ten), so the frame stays small beside a chart.
  const int shown = std::min(static_cast<int>(s.Names.size()), 10);
  // The height is the header plus 22 px per row (matching the row height set above) plus the
  // borders and 4 px; for example, 12 names count as 10 rows, or 220 px plus the header.
  grid_->setMaximumHeight(grid_->horizontalHeader()->sizeHint().height() + 22 * std::max(shown, 1) + 2 * grid_->frameWidth() + 4);
  // A missing average leaves the text empty; otherwise it is FitnessText with 2 and a percent
  // sign.
  error_->setText(s.AverageError == kMissingValue ? QString()
                                                   : QString::fromStdString(FitnessText(s.AverageError, 2) + " %"));
}

void ShowResultsFrame(QMainWindow* window, QDockWidget*& dock, EstimationResultsFrame*& frame,
                      const std::optional<EstimationSummary>& summary) {
  // The caller's pointers are set by reference, so later calls reuse this dock and frame.
  if (!dock) {
    dock = new QDockWidget("Estimation results", window);
    dock->setObjectName("EstimationResultsDock");
    // Without features the dock cannot be closed, moved or floated by the user.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    frame = new EstimationResultsFrame(dock);
    dock->setWidget(frame);
    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
  }
  if (summary) frame->show(*summary);
  // Hiding leaves the last summary's content in the frame.
  dock->setVisible(summary.has_value());
}

}  // namespace zymo::gui
