/*
 * Builds the windows shown while a parameter estimation runs, builds the results dialog shown
 * after it, and runs the estimation behind them. RunEstimationWithProgress picks the genetic
 * algorithm's window or the Powell window by method and hands the method a WindowProgress. It then
 * runs the estimation through RunBehindProgress with a work function and a polling function.
 * WindowProgress queues the genetic window's updates onto that window's thread, and for Powell it
 * stores percentages in atomics that the polling function copies into the bars. Both windows have
 * an abort flag that their Abort button sets and Continue reads. After a run, the results dialog
 * offers values to apply and, for a finished estimate, profiles.
 */
#include "gui/calc/EstimationProgress.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "base/NumberFormat.h"
#include "gui/app/QtPrompt.h"
#include "gui/calc/RunController.h"
#include "gui/results/ExtChart.h"

namespace zymo::gui {

// ---- the genetic algorithm's window ---------------------------------------

GAProgressWindow::GAProgressWindow(const TOptConditions& conditions, QWidget* parent)
    : QDialog(parent), conditions_(conditions) {
  setObjectName("GAProgressWindow");
  setWindowTitle("Estimating...");
  resize(640, 620);
  auto* layout = new QVBoxLayout(this);
  auto* labels = new QGridLayout;
  // Puts the caption in column 0 and the current value right-aligned in column 1. When a total is
  // wanted, it adds "/" in column 2 and the total in column 3. The fitness row passes nullptr and
  // gets "%" in column 2 instead.
  auto pair = [&](int row, const char* caption, QLabel*& current, QLabel** total) {
    labels->addWidget(new QLabel(caption), row, 0);
    current = new QLabel;
    labels->addWidget(current, row, 1, Qt::AlignRight);
    if (total) {
      labels->addWidget(new QLabel("/"), row, 2);
      *total = new QLabel;
      labels->addWidget(*total, row, 3, Qt::AlignRight);
    }
  };
  pair(0, "Trial", trial_, &trials_);
  pair(1, "Generation", generation_, &generations_);
  pair(2, "Elite individual fitness", fitness_, nullptr);
  labels->addWidget(new QLabel("%"), 2, 2);
  // The empty column 4 takes the spare width, so the labels stay packed at the left.
  labels->setColumnStretch(4, 1);
  layout->addLayout(labels);
  layout->addWidget(new QLabel("Estimated values"));
  values_ = new QTableWidget(0, 2);
  values_->setHorizontalHeaderLabels({"Name", "Value"});
  values_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  values_->verticalHeader()->setVisible(false);
  values_->horizontalHeader()->setDefaultSectionSize(150);
  values_->setMaximumHeight(130);
  layout->addWidget(values_);
  layout->addWidget(new QLabel("Status"));
  status_ = new QPlainTextEdit;
  status_->setReadOnly(true);
  status_->setFocusPolicy(Qt::NoFocus);
  status_->setTextInteractionFlags(Qt::NoTextInteraction);
  status_->setMaximumHeight(110);
  layout->addWidget(status_);
  chart_ = new TExtChart;
  chart_->setObjectName("EliteFitnessChart");
  chart_->plotLayout()->insertRow(0);
  chart_->plotLayout()->addElement(0, 0, new QCPTextElement(chart_, "Elite Individual Fitness"));
  chart_->xAxis->setLabel("Generation");
  chart_->yAxis->setLabel("Fitness [%]");
  chart_->legend->setVisible(false);
  // The only graph, index 0, which report feeds and applyScale measures.
  chart_->addGraph()->setPen(QPen(QColor(0, 128, 0), 2));
  chart_->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(0, 128, 0), 5));
  chart_->setMinimumHeight(200);
  layout->addWidget(chart_, 1);
  // What the chart shows, so that its jumps do not look like faults.
  auto* caption = new QLabel(
      "Each point: the average relative error of the best individual of that generation (a new trial starts "
      "the curve again). When the generations reach the right end, the axis doubles its range.");
  caption->setObjectName("EliteChartCaption");
  caption->setWordWrap(true);
  layout->addWidget(caption);
  auto* row = new QHBoxLayout;
  log_ = new QCheckBox("Logarithmic fitness axis");
  connect(log_, &QCheckBox::toggled, this, [this] { applyScale(); });
  row->addWidget(log_);
  row->addStretch();
  abort_ = new QPushButton("Abort");
  ok_ = new QPushButton("Ok");
  // Abort only sets the flag; the run stops when the method next calls Continue.
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(abort_);
  row->addWidget(ok_);
  layout->addLayout(row);
  // Ok replaces Abort only in finish.
  ok_->hide();
  // resetDisplay does not touch the trial label, so it is set once here.
  trial_->setText("0 ");
  resetDisplay();
}

// A trial of zero or less shows "-".
void GAProgressWindow::showTrial(int trial) { trial_->setText(trial > 0 ? QString::number(trial) + " " : "- "); }

// Rebuilds one row per unknown with an empty value cell, which report fills by index. It also
// empties the chart and sets the x range back to 100 generations.
void GAProgressWindow::resetDisplay() {
  trials_->setText(QString::number(conditions_.Trials) + " ");
  generation_->setText("0 ");
  generations_->setText(QString::number(conditions_.MaximumGeneration) + " ");
  fitness_->clear();
  values_->setRowCount(static_cast<int>(conditions_.Unknowns.size()));
  for (size_t i = 0; i < conditions_.Unknowns.size(); ++i) {
    values_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(QString::fromStdString(conditions_.Unknowns[i].Name)));
    values_->setItem(static_cast<int>(i), 1, new QTableWidgetItem);
  }
  status_->clear();
  chart_->graph(0)->data()->clear();
  threshold_ = 100;
  applyScale();
}

void GAProgressWindow::applyScale() {
  // The x axis runs from 0 to threshold_ with a tick every fifth, e.g. 0..100 in steps of 20.
  TExtChart::ApplyRange(chart_->xAxis, {0, static_cast<double>(threshold_), threshold_ / 5.0, LabelFormat::Plain3, 30});
  if (log_->isChecked()) {
    chart_->yAxis->setScaleType(QCPAxis::stLogarithmic);
    chart_->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
  } else {
    chart_->yAxis->setScaleType(QCPAxis::stLinear);
    chart_->yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
  }
  chart_->yAxis->setNumberFormat("g");
  bool found = false;
  // The y range is measured only from points with x in [0, threshold_]; with no such point the
  // axis keeps its range.
  const QCPRange r = chart_->graph(0)->getValueRange(found, QCP::sdBoth,
                                                     QCPRange(0, static_cast<double>(threshold_)));
  if (found) {
    // On the log axis, both bounds are held at least 1e-12 so a zero fitness gives no nonpositive
    // bound, then halved and doubled for margin. On the linear axis the range runs from 0 to 10%
    // above the maximum, or 0..1 when the maximum is not above 0.
    if (log_->isChecked()) chart_->yAxis->setRange(std::max(r.lower, 1e-12) / 2, std::max(r.upper, 1e-12) * 2);
    else chart_->yAxis->setRange(0, r.upper > 0 ? r.upper * 1.1 : 1);
  }
  chart_->replot();
}

void GAProgressWindow::report(int generation, const std::vector<double>& values, double fitness) {
  generation_->setText(QString::number(generation) + " ");
  fitness_->setText(QString::fromStdString(FitnessText(fitness, 4)) + " ");
  // Stops at the shorter of values and rows, so values past the unknowns written by resetDisplay
  // are not shown.
  for (size_t i = 0; i < values.size() && static_cast<int>(i) < values_->rowCount(); ++i)
    values_->item(static_cast<int>(i), 1)->setText(QString::fromStdString(FormatExponent(values[i], 8)));
  // Widens the x axis when a generation reaches its end. With MaximumGeneration 500, threshold_
  // goes from 100 to 200 at generation 100, to 400 at 200, and to min(800, 500) = 500 at 400. The
  // checks keep generation 0, or one past the maximum, from changing it.
  if (generation > 0 && generation >= threshold_ && generation <= conditions_.MaximumGeneration)
    threshold_ = std::min(2 * generation, conditions_.MaximumGeneration);
  // Fitness at or above kPenalty is shown in the label but not plotted, so penalised individuals
  // do not stretch the axis.
  if (fitness < kPenalty) chart_->graph(0)->addData(generation, fitness);
  applyScale();
}

void GAProgressWindow::newStatus(const QString& line) {
  // Rewrites the whole text so the line starts a new line, whereas appendStatus continues the last
  // one; carriage returns are dropped in both.
  QString text = status_->toPlainText();
  if (!text.isEmpty()) text += "\n";
  status_->setPlainText(text + QString(line).remove('\r'));
  status_->moveCursor(QTextCursor::End);
}

void GAProgressWindow::appendStatus(const QString& text) {
  status_->moveCursor(QTextCursor::End);
  status_->insertPlainText(QString(text).remove('\r'));
}

void GAProgressWindow::clearStatus() { status_->clear(); }

void GAProgressWindow::finish(bool aborted, double seconds) {
  // An abort while initial_ is set blanks the fitness and every value cell.
  if (aborted && initial_) {
    fitness_->clear();
    for (int r = 0; r < values_->rowCount(); ++r) values_->item(r, 1)->setText(QString());
  }
  // The status is replaced by the outcome and the calculation time.
  status_->clear();
  newStatus(aborted ? "Estimation has been aborted !!" : "Estimation has completed.");
  newStatus("Calculation time = " + QString::fromStdString(FormatFixed(seconds, 3)) + (aborted ? " sec." : " Sec"));
  abort_->hide();
  ok_->show();
}

// ---- the modified Powell method's window ------------------------------------

PowellProgressWindow::PowellProgressWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("PowellProgressWindow");
  setWindowTitle("Estimating...");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Calculation progress:"));
  calculation_ = new QProgressBar;
  // Both bars span 0..100; the polling function clamps what it sets to 100.
  calculation_->setRange(0, 100);
  layout->addWidget(calculation_);
  layout->addWidget(new QLabel("Search progress:"));
  search_ = new QProgressBar;
  search_->setRange(0, 100);
  search_->setValue(0);
  layout->addWidget(search_);
  abort_ = new QPushButton("Abort");
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
  layout->addWidget(abort_, 0, Qt::AlignCenter);
  setMinimumWidth(360);
}

// ---- results -----------------------------------------------------------------

EstimationResultsDialog::EstimationResultsDialog(const EstimationSummary& summary, const QString& applyText, QWidget* parent,
                                                 std::function<std::vector<TProfile>()> profiles)
    : QDialog(parent) {
  setObjectName("EstimationResultsDialog");
  setWindowTitle("Estimation Results");
  auto* layout = new QVBoxLayout(this);
  frame_ = new EstimationResultsFrame;
  frame_->show(summary);
  layout->addWidget(frame_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  // With an empty applyText the button keeps a default caption but stays hidden.
  apply_ = buttons->addButton(applyText.isEmpty() ? "Apply Values" : applyText, QDialogButtonBox::ActionRole);
  apply_->setVisible(!applyText.isEmpty());
  apply_->setToolTip("Write these values into the values written \"unknown\" of the scheme");
  // Records the choice before closing; the caller reads it through ApplyChosen.
  connect(apply_, &QPushButton::clicked, this, [this] {
    applyChosen_ = true;
    accept();
  });
  if (profiles) {
    profilesButton_ = buttons->addButton("Profiles...", QDialogButtonBox::ActionRole);
    profilesButton_->setToolTip("Fix each unknown at values around its estimate, fit the others again, and show whether "
                                "the data determine it");
    // Profiles are computed synchronously on the click under a wait cursor. The previous profiles
    // window is deleted first, so at most one is open at a time.
    connect(profilesButton_, &QPushButton::clicked, this, [this, profiles] {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const std::vector<TProfile> computed = profiles();
      QApplication::restoreOverrideCursor();
      delete profilesWindow_;
      profilesWindow_ = new ProfilesWindow(computed, this);
      profilesWindow_->show();
    });
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(620, 300);
}

namespace {

// The method's reports, carried to the window's thread.
class WindowProgress final : public IEstimationProgress {
 public:
  // ga is null for the Powell method; post then does nothing, so only Percent and Search carry its
  // progress.
  WindowProgress(GAProgressWindow* ga, std::atomic<bool>& aborted, bool pauses) : ga_(ga), aborted_(aborted), pauses_(pauses) {}
  std::atomic<int> Percent{0}, Search{0};

  bool Continue() override { return !aborted_.load(); }
  // Rounds to the nearest whole percent, e.g. 42.5 becomes 43.
  void CalculationProgress(double percent) override { Percent = static_cast<int>(percent + 0.5); }
  void SearchProgress(int percent) override { Search = percent; }
  void ShowTrial(int trial) override { post([=](GAProgressWindow* w) { w->showTrial(trial); }); }
  void ResetDisplay() override { post([](GAProgressWindow* w) { w->resetDisplay(); }); }
  void InitialPopulation(bool active) override { post([=](GAProgressWindow* w) { w->initialPopulation(active); }); }
  void Report(int generation, const std::vector<double>& values, double fitness) override {
    post([=](GAProgressWindow* w) { w->report(generation, values, fitness); });
  }
  void ClearStatus() override { post([](GAProgressWindow* w) { w->clearStatus(); }); }
  void NewStatus(const std::string& line) override {
    post([text = QString::fromStdString(line)](GAProgressWindow* w) { w->newStatus(text); });
  }
  void AppendStatus(const std::string& text) override {
    post([t = QString::fromStdString(text)](GAProgressWindow* w) { w->appendStatus(t); });
  }
  // Sleeps on the caller's thread, only when pauses is set.
  void Pause(int milliseconds) override {
    if (pauses_) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  template <typename F>
  void post(F f) {
    // The queued call runs f later in the window's event loop. The [=] captures in the callers
    // copy the arguments, including the values vector, so nothing refers back to the method's own
    // data.
    if (ga_) QMetaObject::invokeMethod(ga_, [w = ga_, f] { f(w); }, Qt::QueuedConnection);
  }
  GAProgressWindow* ga_;
  std::atomic<bool>& aborted_;
  bool pauses_;
};

}  // namespace

EstimationOutcome RunEstimationWithProgress(QWidget* parent, const TDerivedModel& model, TOptConditions& conditions,
                                            EstimationRequest request, bool showResults, bool pauses) {
  EstimationOutcome outcome;
  const bool ga = UsesGeneticAlgorithm(conditions.Method);
  // Only the chosen window is constructed. window and aborted point into it, and the optionals
  // live until the function returns.
  std::optional<GAProgressWindow> gaWindow;
  std::optional<PowellProgressWindow> powellWindow;
  QDialog* window = nullptr;
  std::atomic<bool>* aborted = nullptr;
  if (ga) {
    gaWindow.emplace(conditions, parent);
    window = &*gaWindow;
    aborted = &gaWindow->AbortFlag();
  } else {
    powellWindow.emplace(parent);
    window = &*powellWindow;
    aborted = &powellWindow->AbortFlag();
  }
  // Only the genetic window receives posted updates.
  WindowProgress progress(ga ? &*gaWindow : nullptr, *aborted, pauses);
  request.Progress = &progress;
  const std::string failure = RunBehindProgress(
      *window,
      [&] {
        outcome.Result = RunEstimation(model, conditions, request);
        // finish is queued from the work function; Pause(1000) then keeps the final window up for
        // a second when pauses is set.
        if (ga) {
          const bool stopped = conditions.Status == EstimationStatus::Aborted;
          const double seconds = outcome.Result.Seconds;
          QMetaObject::invokeMethod(&*gaWindow, [w = &*gaWindow, stopped, seconds] { w->finish(stopped, seconds); },
                                    Qt::QueuedConnection);
          progress.Pause(1000);  // the user reads the window before it closes
        }
      },
      [&] {
        // Runs repeatedly while the work runs and only feeds the Powell bars; the genetic window
        // is updated by queued calls instead.
        if (powellWindow) {
          powellWindow->CalculationBar()->setValue(std::min(100, progress.Percent.load()));
          powellWindow->SearchBar()->setValue(std::min(100, progress.Search.load()));
        }
      });
  // On a failure the error is shown and the outcome is returned without a results dialog or values
  // to apply.
  if (!failure.empty()) {
    QMessageBox::critical(parent, "Zymoscope", MessageText(failure));
    return outcome;
  }
  // A compile message is reported, but the results are still shown.
  if (!outcome.Result.CompileMessage.empty())
    QMessageBox::critical(parent, "Zymoscope", MessageText(outcome.Result.CompileMessage));
  if (!showResults) return outcome;
  // Completed: offer the estimate; aborted: the best vector evaluated so far.
  std::vector<double> offer;
  QString applyText;
  // A completed estimate, or one whose allowance was not reached, offers EstimatedValues. An
  // aborted run offers the best vector evaluated, if any, with its fitness to 2 digits in the
  // caption. Otherwise offer and applyText stay empty and Apply is hidden.
  if (conditions.Status == EstimationStatus::Completed || conditions.Status == EstimationStatus::AllowanceNotReached) {
    offer = conditions.EstimatedValues;
    applyText = "Apply Values";
  } else if (conditions.Status == EstimationStatus::Aborted && !outcome.Result.Best.Values.empty()) {
    offer = outcome.Result.Best.Values;
    applyText = "Apply Best Values (" + QString::fromStdString(FitnessText(outcome.Result.Best.Fitness, 2)) + " %)";
  }
  // Profiles of a finished estimate (21 points over a factor of 10 each way).
  std::function<std::vector<TProfile>()> profiles;
  if (conditions.Status == EstimationStatus::Completed || conditions.Status == EstimationStatus::AllowanceNotReached)
    profiles = [&model, &conditions, request] {
      EstimationRequest quiet = request;
      quiet.Progress = nullptr;
      quiet.Remote = nullptr;
      quiet.Compiled.reset();  // a build per refit would cost more than it saves
      return ProfileLikelihood(model, conditions, quiet, 21, 10);
    };
  EstimationResultsDialog results(SummaryOf(conditions, EstimationResultLabel(conditions)), applyText, parent, profiles);
  results.exec();
  // Apply is set only when the user chose it; otherwise it stays as the outcome began.
  if (results.ApplyChosen()) outcome.Apply = offer;
  return outcome;
}

}  // namespace zymo::gui
