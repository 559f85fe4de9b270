/*
 * Runs the interactive "Virtual Lab": a worker thread executes RunVirtualLab while this window
 * paces it, plots each step and lets the user pause it, edit values and resume. Control is the
 * bridge between the threads. The worker blocks in WaitForPace until the window's timer calls
 * Shot, and it posts each output step and each pause to the window with queued calls. At a pause
 * the worker blocks until Resume delivers the edited values or Abort wakes it. Break points are
 * shared under Control's mutex and can be changed during a run. When the run ends, the worker
 * posts `ended`, and Ok joins the thread and reads the results from the log. BreakPointsDialog
 * edits the five break points and keeps a history of accepted sets.
 */
#include "gui/calc/VirtualLabWindow.h"

#include <QAction>
#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "base/ErrorClass.h"
#include "base/NumberFormat.h"
#include "gui/app/DialogHelpers.h"
#include "base/Text.h"
#include "expr/CompiledExpression.h"
#include "gui/app/Colours.h"
#include "gui/results/GraphPreferenceDialog.h"

namespace zymo::gui {

// The worker's side of the lab: waits for the pacing timer, hands output
// steps and pauses to the window (queued to its thread) and takes back the
// typed values.
class VirtualLabWindow::Control : public ILabControl {
 public:
  // The break points are copied, and later changes arrive through SetBreakPoints.
  explicit Control(VirtualLabWindow* window, const TVLConditions& breakPoints) : window_(window), breakPoints_(breakPoints) {}

  void WaitForPace() override {
    std::unique_lock lock(mutex_);
    // Each wait is released by one shot, or by abort. Ticks that arrive while the worker is busy
    // collapse into a single shot, because the flag is reset here.
    wake_.wait(lock, [this] { return shot_ || abort_; });
    shot_ = false;
  }
  void Output(double time, const std::vector<double>& state, bool unpaced) override {
    // The lambda holds its own copy of `state`. The queued call runs output on the window's
    // thread.
    QMetaObject::invokeMethod(window_, [w = window_, time, state, unpaced] { w->output(time, state, unpaced); },
                              Qt::QueuedConnection);
  }
  bool PauseRequested() override { return pauseRequested_.load(); }
  bool Paused(double time, std::vector<double>& state) override {
    {
      std::lock_guard lock(mutex_);
      // Both are reset before the pause is posted, so values from an earlier Resume cannot count
      // for this pause.
      resumed_ = false;
      perturbations_.clear();
    }
    QMetaObject::invokeMethod(window_, [w = window_, time, state] { w->paused(time, state); }, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // After resuming, each edited value is written into `state` at its variable index, the same
    // 1-based index the grid uses.
    wake_.wait(lock, [this] { return resumed_ || abort_; });
    for (const auto& [i, v] : perturbations_) state[static_cast<size_t>(i)] = v;
    // The request is cleared, so the run continues until the next pause request.
    pauseRequested_ = false;
    // False tells the run to stop because the user aborted.
    return !abort_;
  }
  bool AbortRequested() override { return abort_.load(); }
  // The copy is taken under the lock because the window may replace the break points during the
  // run.
  TVLConditions BreakPoints() override {
    std::lock_guard lock(mutex_);
    return breakPoints_;
  }

  // The window's side.
  void Shot() {
    {
      std::lock_guard lock(mutex_);
      // The flags are set under the mutex before notifying, so a waiter between its check and its
      // sleep cannot miss the wake-up.
      shot_ = true;
    }
    wake_.notify_all();
  }
  void Resume(std::map<int, double> perturbations) {
    {
      std::lock_guard lock(mutex_);
      perturbations_ = std::move(perturbations);
      resumed_ = true;
    }
    wake_.notify_all();
  }
  void Abort() {
    {
      std::lock_guard lock(mutex_);
      abort_ = true;
    }
    wake_.notify_all();
  }
  // The flag is atomic and is polled through PauseRequested, so no lock or notify is needed.
  void RequestPause() { pauseRequested_ = true; }
  void SetBreakPoints(const TVLConditions& c) {
    std::lock_guard lock(mutex_);
    breakPoints_ = c;
  }

 private:
  VirtualLabWindow* window_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // shot_ and resumed_ are guarded by mutex_. abort_ is atomic so AbortRequested can read it
  // without the lock.
  bool shot_ = false, resumed_ = false;
  std::atomic<bool> abort_{false}, pauseRequested_{false};
  std::map<int, double> perturbations_;
  TVLConditions breakPoints_;
};

// `conditions` and `history` are referenced and written only in accept.
BreakPointsDialog::BreakPointsDialog(TVLConditions& conditions, TBreakPointHistory& history, QWidget* parent)
    : QDialog(parent), conditions_(conditions), history_(history) {
  setWindowTitle("Break Points");
  auto* form = new QFormLayout;
  for (int i = 0; i < 5; ++i) {
    auto* f = new QDoubleSpinBox;
    f->setRange(0, 1e12);
    f->setSingleStep(10);
    f->setDecimals(3);
    fields_[static_cast<size_t>(i)] = f;
    form->addRow(QString("Break Point %1").arg(i + 1), f);
  }
  auto* clear = new QPushButton("Clear");
  auto* ok = new QPushButton("Ok");
  auto* cancel = new QPushButton("Cancel");
  ok->setDefault(true);
  // Clear only empties the fields. Cancel still leaves the conditions untouched.
  connect(clear, &QPushButton::clicked, this, [this] { show(TVLConditions{}); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {clear, ok, cancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // History navigation works the same way as in the scan conditions dialog: back while Current >
  // 0, forward while a later entry exists.
  AddHistoryKeys(
      this, [this] { if (history_.Current > 0) show(history_.Entries[static_cast<size_t>(--history_.Current)]); },
      [this] {
        if (history_.Current >= 0 && history_.Current + 1 < static_cast<int>(history_.Entries.size()))
          show(history_.Entries[static_cast<size_t>(++history_.Current)]);
      });
  show(conditions);
}

void BreakPointsDialog::show(const TVLConditions& c) {
  for (size_t i = 0; i < 5; ++i) fields_[i]->setValue(c.BreakPoints[i]);
}

void BreakPointsDialog::accept() {
  TVLConditions c;
  for (size_t i = 0; i < 5; ++i) c.BreakPoints[i] = fields_[i]->value();
  conditions_ = c;
  // A set equal to the last entry is not added again, and Current points at the newest entry.
  if (history_.Entries.empty() || !(history_.Entries.back() == c)) history_.Entries.push_back(c);
  history_.Current = static_cast<int>(history_.Entries.size()) - 1;
  QDialog::accept();
}

VirtualLabWindow::VirtualLabWindow(const TDerivedModel& model, const TStepSettings& settings, std::vector<double> initial,
                                   TVLConditions& breakPoints, TBreakPointHistory& history,
                                   TTimeCourseGraphPreference& preference, std::string logPath, uint32_t seed, QWidget* parent)
    : QDialog(parent), model_(model), settings_(settings), initial_(std::move(initial)), breakPoints_(breakPoints),
      history_(history), preference_(preference), logPath_(std::move(logPath)), random_(seed) {
  setWindowTitle("Virtual Lab");
  // Without the close-box hint the title bar has no close button. Together with reject below, the
  // window can only be left through Cancel before a start or through Ok after the end.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(947, 660);
  status_ = new QPlainTextEdit;
  status_->setReadOnly(true);
  status_->setMaximumHeight(110);
  time_ = new QLabel("0.0 ");
  bool amounts = false;
  // Model arrays are indexed from 1 to N. The heading mentions amounts when any variable has
  // NoCompartmentScaling set.
  for (int i = 1; i <= model.N; ++i) amounts |= model.NoCompartmentScaling[static_cast<size_t>(i)];
  heading_ = new QLabel(amounts ? "Amount, Concentration, Value, Size" : "Concentration, Value, Size");
  // Grid row i-1 shows variable i, and so does chart graph i-1.
  grid_ = new QTableWidget(model.N, 2);
  grid_->setHorizontalHeaderLabels({"Name", "Value"});
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setMaximumHeight(150);
  // The grid stays read-only until a pause makes the value column editable.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int i = 1; i <= model.N; ++i) {
    auto* name = new QTableWidgetItem(QString::fromStdString(model.VariableNames[static_cast<size_t>(i)]));
    name->setFlags(Qt::ItemIsEnabled);
    name->setTextAlignment(Qt::AlignCenter);
    auto* value = new QTableWidgetItem(QString::fromStdString(FormatExponent(initial_[static_cast<size_t>(i)])));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->setItem(i - 1, 0, name);
    grid_->setItem(i - 1, 1, value);
  }
  restart_ = new QPushButton("Restart");
  pause_ = new QPushButton("Pause");
  breaks_ = new QPushButton("Set Break Points...");
  auto* preferences = new QPushButton("Graph Preferences...");
  chart_ = new TExtChart;
  chart_->setInteractions(QCP::iSelectPlottables);
  chart_->legend->setVisible(true);
  chart_->xAxis->setLabel("Time");
  chart_->xAxis->setRange(0, axisEnd_);
  for (int i = 1; i <= model.N; ++i) {
    QCPGraph* g = chart_->addGraph();
    g->setName(QString::fromStdString(model.VariableNames[static_cast<size_t>(i)]));
    // Colours repeat every 25 variables, so the 26th uses the first colour.
    g->setPen(QPen(ToQColor(preference_.ReactantColours[static_cast<size_t>(i - 1) % 25]), preference_.LineWidth));
    g->addData(0, initial_[static_cast<size_t>(i)]);
  }
  chart_->yAxis->rescale();
  // Clicking a graph opens a colour picker. A valid choice is stored in the preference at the
  // graph's index modulo 25, while cancelling only clears the selection.
  connect(chart_, &QCustomPlot::plottableClick, this, [this](QCPAbstractPlottable* p, int, QMouseEvent*) {
    const QColor c = QColorDialog::getColor(p->pen().color(), this);
    chart_->deselectAll();
    if (c.isValid()) {
      for (int i = 0; i < chart_->graphCount(); ++i)
        if (chart_->graph(i) == p)
          preference_.ReactantColours[static_cast<size_t>(i) % 25] = {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                                                                      static_cast<uint8_t>(c.blue())};
      p->setPen(QPen(c, preference_.LineWidth));
    }
    chart_->replot();
  });
  start_ = new QPushButton("Start");
  cancel_ = new QPushButton("Cancel");
  ok_ = new QPushButton("Ok");
  abort_ = new QPushButton("Abort");

  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Status"));
  left->addWidget(status_);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(new QLabel("Time"));
  timeRow->addWidget(time_);
  timeRow->addStretch();
  left->addLayout(timeRow);
  top->addLayout(left, 1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(heading_);
  middle->addWidget(grid_);
  top->addLayout(middle, 1);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {restart_, pause_, breaks_, preferences}) side->addWidget(b);
  side->addStretch();
  top->addLayout(side);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  for (QPushButton* b : {start_, cancel_, ok_, abort_}) bottom->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(chart_, 1);
  layout->addLayout(bottom);

  ok_->hide();
  abort_->hide();
  pause_->setEnabled(false);
  restart_->setEnabled(false);
  newStatus("Ready\r\n");
  showBreakPointLine();
  start_->setFocus();

  // The pacing interval is kLabEndTime / kLabPlotPoints seconds converted to milliseconds and
  // rounded. For example, an end time of 100 and 1000 plot points would give 100 ms per step.
  pacer_.setInterval(static_cast<int>(std::lround(kLabEndTime / kLabPlotPoints * 1000)));
  connect(&pacer_, &QTimer::timeout, this, [this] { paceShot(); });
  connect(start_, &QPushButton::clicked, this, [this] { startRun(); });
  // This calls the base reject directly, bypassing the override that ignores Esc once a run
  // exists.
  connect(cancel_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  connect(pause_, &QPushButton::clicked, this, [this] {
    if (control_) control_->RequestPause();
  });
  connect(restart_, &QPushButton::clicked, this, [this] { restartRun(); });
  // Abort makes the grid read-only again, in case a pause had made it editable, and wakes the
  // worker from any wait.
  connect(abort_, &QPushButton::clicked, this, [this] {
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (control_) control_->Abort();
  });
  connect(ok_, &QPushButton::clicked, this, [this] { finish(); });
  connect(breaks_, &QPushButton::clicked, this, [this] {
    // The new set is passed to the running control, so the worker's next BreakPoints call sees it.
    BreakPointsDialog(breakPoints_, history_, this).exec();
    if (control_) control_->SetBreakPoints(breakPoints_);
    showBreakPointLine();
  });
  connect(preferences, &QPushButton::clicked, this, [this] {
    GraphPreferenceDialog dialog(preference_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // A graph is shown only when its name is in the left or the right list, and names in the right
    // list use the second y axis.
    for (int i = 0; i < chart_->graphCount(); ++i) {
      const std::string name = chart_->graph(i)->name().toStdString();
      const bool onLeft = std::find(preference_.LeftNames.begin(), preference_.LeftNames.end(), name) != preference_.LeftNames.end();
      const bool onRight = std::find(preference_.RightNames.begin(), preference_.RightNames.end(), name) != preference_.RightNames.end();
      chart_->graph(i)->setValueAxis(onRight ? chart_->yAxis2 : chart_->yAxis);
      chart_->graph(i)->setVisible(onLeft || onRight);
    }
    chart_->yAxis2->setVisible(!preference_.RightNames.empty());
    resize(preference_.RightNames.empty() ? 939 : 999, height());
    chart_->replot();
  });
}

VirtualLabWindow::~VirtualLabWindow() {
  // Abort comes before the join so that a worker blocked in WaitForPace or Paused wakes up and
  // returns.
  if (control_) control_->Abort();
  if (worker_.joinable()) worker_.join();
}

void VirtualLabWindow::newStatus(const QString& line) { status_->appendPlainText(line.trimmed()); }

void VirtualLabWindow::showBreakPointLine() {
  // Before a start or after the end, the next break point is searched from time 0; during a run,
  // from the last time reached. kMissingValue means there is none.
  const double next = NextBreakPoint(breakPoints_, ended_ || !control_ ? 0 : std::max(0.0, endTime_));
  QStringList lines = status_->toPlainText().split('\n');
  // A trailing "Next" line is removed first, so the status keeps only one break point line.
  if (!lines.isEmpty() && lines.last().startsWith("Next")) {
    lines.removeLast();
    status_->setPlainText(lines.join('\n'));
  }
  if (next != kMissingValue) newStatus("Next break point: " + QString::fromStdString(FormatGeneral(next, 5)));
}

void VirtualLabWindow::paceShot() {
  if (control_) control_->Shot();
}

void VirtualLabWindow::startRun() {
  abort_->show();
  start_->hide();
  cancel_->hide();
  breaks_->setEnabled(false);
  // Pause is offered only when no break point lies ahead; otherwise focus goes to Abort.
  const bool breakPending = NextBreakPoint(breakPoints_, 0) != kMissingValue;
  pause_->setEnabled(!breakPending);
  (breakPending ? abort_ : pause_)->setFocus();
  status_->clear();
  newStatus("Calculating...");
  // The control must exist before the worker starts, since the worker uses it throughout the run.
  control_ = std::make_unique<Control>(this, breakPoints_);
  pacer_.start();
  worker_ = std::thread([this] {
    const TRunOutcome outcome = RunVirtualLab(model_, settings_, initial_, random_, *control_, logPath_);
    // The outcome is copied into a queued call, so `ended` runs on the window's thread.
    QMetaObject::invokeMethod(this, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
  });
}

void VirtualLabWindow::output(double time, std::vector<double> state, bool unpaced) {
  endTime_ = time;
  time_->setText(QString::fromStdString(FormatFixed(time, 3)) + " ");
  // The axis doubles once per step that reaches its end: with an axis end of 10, a step at 10
  // makes it 20.
  if (time > 0 && time >= axisEnd_) axisEnd_ *= 2;  // the time axis doubles
  for (int i = 1; i <= model_.N; ++i) {
    const double v = state[static_cast<size_t>(i)];
    chart_->graph(i - 1)->addData(time, v);
    // Unpaced steps hide the graphs and blank the values. A pause or the end shows them again.
    chart_->graph(i - 1)->setVisible(!unpaced);
    grid_->item(i - 1, 1)->setText(unpaced ? QString() : QString::fromStdString(FormatExponent(v)));
  }
  chart_->xAxis->setRange(0, axisEnd_);
  chart_->yAxis->rescale();
  // A queued replot merges many steps into one repaint.
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

void VirtualLabWindow::paused(double time, std::vector<double> state) {
  endTime_ = time;
  status_->clear();
  newStatus("Pause !!\r\n");
  pause_->setEnabled(false);
  restart_->setEnabled(true);
  breaks_->setEnabled(true);
  // The paused state is kept to restore invalid input and to tell which values changed.
  atPause_ = state;
  for (int i = 1; i <= model_.N; ++i) {
    chart_->graph(i - 1)->setVisible(true);
    grid_->item(i - 1, 1)->setText(QString::fromStdString(FormatExponent(state[static_cast<size_t>(i)])));
    grid_->item(i - 1, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  }
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  showBreakPointLine();
  grid_->setFocus();
  // Focus passes through the grid and ends on Restart.
  restart_->setFocus();
}

bool VirtualLabWindow::restartRun() {
  // Returns false when no run has started, or when a value is rejected; the run then stays paused.
  if (!control_) return false;
  std::map<int, double> changed;
  for (int i = 1; i <= model_.N; ++i) {
    QTableWidgetItem* cell = grid_->item(i - 1, 1);
    const std::string text = cell->text().toStdString();
    const std::string name = model_.VariableNames[static_cast<size_t>(i)];
    double value = 0;
    bool ok = true;
    try {
      // An exception from EvaluateText marks the cell as invalid.
      value = expr::EvaluateText(text, expr::ValueTables{});
    } catch (const std::exception&) {
      ok = false;
    }
    // Species (not parameters, -2, or compartments, -1) must not become negative.
    const bool reactant = model_.CompartmentIndex[static_cast<size_t>(i)] >= 0;
    if (!ok || (reactant && value < 0)) {
      QMessageBox::critical(this, "Zymoscope",
                            QString::fromStdString(FoldMessage("\r\nPerturbation to [" + name + "] is an invalid value.\t")));
      // The invalid cell is reset to its value at the pause and selected, so the user can correct
      // it.
      cell->setText(QString::fromStdString(FormatExponent(atPause_[static_cast<size_t>(i)])));
      grid_->setCurrentItem(cell);
      grid_->setFocus();
      return false;
    }
    // Species cells are rewritten in the same exponent format that the grid uses.
    if (reactant) cell->setText(QString::fromStdString(FormatExponent(value)));
    // A value counts as changed when it differs from the value as the grid showed it at the pause.
    const double shown = expr::EvaluateText(FormatExponent(atPause_[static_cast<size_t>(i)]), expr::ValueTables{});
    if (value != shown) changed[i] = value;
  }
  // Each changed value is plotted at the pause time, so its curve jumps to the new value.
  for (const auto& [i, v] : changed) chart_->graph(i - 1)->addData(endTime_, v);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  restart_->setEnabled(false);
  breaks_->setEnabled(false);
  const bool breakPending = NextBreakPoint(breakPoints_, endTime_) != kMissingValue;
  pause_->setEnabled(!breakPending);
  status_->clear();
  newStatus("Calculating...");
  // Only the changed values are handed over; Paused writes them into the worker's state.
  control_->Resume(std::move(changed));
  return true;
}

void VirtualLabWindow::ended(TRunOutcome outcome) {
  ended_ = true;
  pacer_.stop();
  abort_->hide();
  pause_->setEnabled(false);
  restart_->setEnabled(false);
  ok_->show();
  ok_->setFocus();
  status_->clear();
  // Only a calculation error shows its error class; any other outcome is reported as aborted.
  if (outcome.Result == RunResult::CalculationError) {
    newStatus("Calculation error !!");
    newStatus(QString::fromStdString(FoldMessage(ErrorClassText(outcome.Class))) + ".");
  } else {
    newStatus("Calculation has been aborted !!");
  }
  for (int i = 0; i < chart_->graphCount(); ++i) chart_->graph(i)->setVisible(true);
  chart_->replot();
  if (!outcome.Message.empty()) QMessageBox::critical(this, "Zymoscope", QString::fromStdString(FoldMessage(outcome.Message)));
}

void VirtualLabWindow::finish() {
  // The worker has already posted `ended`, so it is returning, and the log is complete when it is
  // read.
  if (worker_.joinable()) worker_.join();
  results_ = LabResults(logPath_, initial_, endTime_);
  QDialog::accept();
}

void VirtualLabWindow::reject() {
  // Once a run has started, Esc is ignored and the window closes only through Ok.
  if (!control_) QDialog::reject();  // Esc and "Cancel" before "Start" only
}

}  // namespace zymo::gui
