/*
 * Provides the parameter-scan conditions dialog, its progress window and the scan runner. The
 * conditions dialog moves values between its widgets and a TScanDialogInput: `show` fills the
 * widgets, and Input reads them back. Opening, and stepping through the shared TScanHistory, both
 * go through `show`. accept validates a copy of the conditions with AcceptScanConditions and
 * focuses the offending field on error. On success it stores the conditions and appends the input
 * to the history. RunScanWithProgress follows the time-course runner through RunBehindProgress,
 * with two bars fed by the scan's progress callback.
 */
#include "gui/calc/ScanDialogs.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/NumberFormat.h"
#include "gui/app/DialogHelpers.h"
#include "gui/app/QtPrompt.h"
#include "base/Text.h"
#include "gui/calc/RunController.h"
#include "gui/editor/KeyFilter.h"

namespace zymo::gui {

namespace {
}  // namespace

// `targets` and `history` are held by reference and must outlive the dialog. `stored` and `time`
// are copied, so the caller's values change only through Conditions() and Time().
ScanConditionsDialog::ScanConditionsDialog(const TScanTargets& targets, const TScanConditions& stored,
                                           TimeCourseConditions time, TScanHistory& history, QWidget* parent)
    : QDialog(parent), targets_(targets), history_(history), conditions_(stored), time_(time) {
  setWindowTitle("Parameter Scanning Conditions");
  auto* layout = new QVBoxLayout(this);

  auto* targetBox = new QGroupBox("  Scan Target ");
  auto* targetLayout = new QVBoxLayout(targetBox);
  kinds_ = new QListWidget;
  // The first kind's caption depends on targets.AnyAmount.
  kinds_->addItems({targets.AnyAmount ? "Amount, Concentratin, Value, Size" : "Concentration, Value, Size",
                    "Kinetic Parameter", "Global Kinetic Parameter"});
  kinds_->setMaximumHeight(64);
  list_ = new QListWidget;
  targetLayout->addWidget(kinds_);
  targetLayout->addWidget(list_);
  layout->addWidget(targetBox);

  auto* rangeBox = new QGroupBox("  Scan Conditions ");
  auto* rangeLayout = new QVBoxLayout(rangeBox);
  auto* types = new QHBoxLayout;
  // The button ids 0, 1 and 2 are cast straight to ScanRangeType in rangeChanged and Input, so
  // their order here is the order of that enum.
  ranges_ = new QButtonGroup(this);
  const char* names[] = {"Sensitivity", "Value", "Specify"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(names[i]);
    ranges_->addButton(b, i);
    types->addWidget(b);
  }
  rangeLayout->addWidget(new QLabel("Range Type"));
  rangeLayout->addLayout(types);
  // Digits, signs, the point and "E" ("e" becomes "E"); the specify field also blanks and commas.
  const auto numberFilter = [](char c) -> std::optional<char> {
    if (c == 'e') return 'E';
    if (std::string_view("0123456789+-.E").find(c) != std::string_view::npos) return c;
    return std::nullopt;
  };
  rangeRow_ = new QWidget;
  auto* range = new QHBoxLayout(rangeRow_);
  range->setContentsMargins(0, 0, 0, 0);
  minimum_ = new QLineEdit;
  maximum_ = new QLineEdit;
  for (QLineEdit* e : {minimum_, maximum_}) e->setValidator(new KeyFilter(numberFilter, false, e));
  minPercent_ = new QLabel("%");
  maxPercent_ = new QLabel("%");
  range->addWidget(new QLabel("Scan Range"));
  range->addWidget(minimum_);
  range->addWidget(minPercent_);
  range->addWidget(new QLabel("to"));
  range->addWidget(maximum_);
  range->addWidget(maxPercent_);
  points_ = new QSpinBox;
  // The limits match the hint label: 2 to 21 points.
  points_->setRange(2, 21);
  range->addWidget(new QLabel("Scan Points"));
  range->addWidget(points_);
  range->addWidget(new QLabel("(Value in the range 2 to 21)"));
  rangeLayout->addWidget(rangeRow_);
  specifyRow_ = new QWidget;
  auto* specify = new QHBoxLayout(specifyRow_);
  specify->setContentsMargins(0, 0, 0, 0);
  specify_ = new QLineEdit;
  specify_->setValidator(new KeyFilter(
      [numberFilter](char c) -> std::optional<char> { return c == ' ' || c == ',' ? std::optional<char>(c) : numberFilter(c); },
      false, specify_));
  specify->addWidget(specify_);
  specify->addWidget(new QLabel("(Separate scan points with commas or spaces)"));
  rangeLayout->addWidget(specifyRow_);
  layout->addWidget(rangeBox);

  auto* calcBox = new QGroupBox("  Calculation Conditions ");
  auto* form = new QFormLayout(calcBox);
  endTime_ = new QDoubleSpinBox;
  endTime_->setRange(0.001, 1000000);
  endTime_->setDecimals(3);
  plotPoints_ = new QSpinBox;
  plotPoints_->setRange(50, 1000000);
  plotPoints_->setSingleStep(100);
  form->addRow("End Time", endTime_);
  form->addRow("Plot Points", plotPoints_);
  layout->addWidget(calcBox);

  auto* buttons = new QHBoxLayout;
  auto* scan = new QPushButton("Scan");
  scan->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  buttons->addStretch();
  buttons->addWidget(scan);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(scan, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Changing the kind rebuilds the target list, which drops the current selection.
  connect(kinds_, &QListWidget::currentRowChanged, this, [this] { fillTargets(); });
  // idClicked fires on user clicks, so only those load the default bounds. show() calls
  // rangeChanged(false) itself so that loaded values are not overwritten.
  connect(ranges_, &QButtonGroup::idClicked, this, [this] { rangeChanged(true); });

  // Back works only while Current > 0, and forward only while a later entry exists. With an empty
  // history Current is -1, so neither key does anything.
  AddHistoryKeys(
      this, [this] { if (history_.Current > 0) show(history_.Entries[static_cast<size_t>(--history_.Current)]); },
      [this] {
        if (history_.Current >= 0 && history_.Current + 1 < static_cast<int>(history_.Entries.size()))
          show(history_.Entries[static_cast<size_t>(++history_.Current)]);
      });

  // Opening: the stored kind and range type, the stored target when the entry
  // at its position still has its name, then the stored values.
  TScanDialogInput input;
  input.Kind = stored.Kind;
  input.Range = stored.Range;
  const auto& list = targets_.Of(stored.Kind);
  // The stored position is kept only when it is in range and the entry there still has the stored
  // name. For example, position 3 now holding a different name gives -1, which means no selection.
  input.ListPosition = stored.ListPosition >= 0 && stored.ListPosition < static_cast<int>(list.size()) &&
                               list[static_cast<size_t>(stored.ListPosition)].Name == stored.TargetName
                           ? stored.ListPosition
                           : -1;
  input.Minimum = FormatGeneral(stored.Minimum);
  input.Maximum = FormatGeneral(stored.Maximum);
  // The values are joined with ", ", so {"1", "2"} becomes "1, 2".
  for (const std::string& v : stored.Specified) input.Specify += (input.Specify.empty() ? "" : ", ") + v;
  input.Points = stored.Points;
  input.EndTime = time.EndTime;
  input.PlotPoints = time.PlotPoints;
  show(input);
}

void ScanConditionsDialog::fillTargets() {
  list_->clear();
  // With no current row (-1) the first kind is used.
  const int kind = std::max(0, kinds_->currentRow());
  for (const TScanTarget& t : targets_.Of(static_cast<ScanTargetKind>(kind))) list_->addItem(QString::fromStdString(t.Name));
}

void ScanConditionsDialog::rangeChanged(bool setDefaults) {
  // With no button checked (-1) the first range type is used.
  const auto range = static_cast<ScanRangeType>(std::max(0, ranges_->checkedId()));
  // Default bounds are set only when asked for, and never for Specify, which keeps its own text.
  if (setDefaults && range != ScanRangeType::Specify) {
    const auto bounds = DefaultBounds(range);
    minimum_->setText(QString::fromStdString(bounds.first));
    maximum_->setText(QString::fromStdString(bounds.second));
  }
  // The percent signs appear only for Sensitivity. The range row and the specify row are shown one
  // at a time.
  minPercent_->setVisible(range == ScanRangeType::Sensitivity);
  maxPercent_->setVisible(range == ScanRangeType::Sensitivity);
  rangeRow_->setVisible(range != ScanRangeType::Specify);
  specifyRow_->setVisible(range == ScanRangeType::Specify);
}

void ScanConditionsDialog::show(const TScanDialogInput& in) {
  kinds_->setCurrentRow(static_cast<int>(in.Kind));
  // fillTargets is called explicitly because setCurrentRow emits no change when the row is already
  // current, and the target list must be filled before its row is set.
  fillTargets();
  // -1 leaves the target list without a current row.
  list_->setCurrentRow(in.ListPosition);
  ranges_->button(static_cast<int>(in.Range))->setChecked(true);
  // The range rows are made visible without loading defaults, because the texts below come from
  // the input.
  rangeChanged(false);
  minimum_->setText(QString::fromStdString(in.Minimum));
  maximum_->setText(QString::fromStdString(in.Maximum));
  specify_->setText(QString::fromStdString(in.Specify));
  points_->setValue(in.Points);
  endTime_->setValue(in.EndTime);
  plotPoints_->setValue(in.PlotPoints);
}

TScanDialogInput ScanConditionsDialog::Input() const {
  TScanDialogInput in;
  in.Kind = static_cast<ScanTargetKind>(std::max(0, kinds_->currentRow()));
  in.Range = static_cast<ScanRangeType>(std::max(0, ranges_->checkedId()));
  // A current item that is not selected counts as no target.
  in.ListPosition = list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
  in.Minimum = minimum_->text().toStdString();
  in.Maximum = maximum_->text().toStdString();
  in.Specify = specify_->text().toStdString();
  in.Points = points_->value();
  in.EndTime = endTime_->value();
  in.PlotPoints = plotPoints_->value();
  return in;
}

void ScanConditionsDialog::accept() {
  const TScanDialogInput in = Input();
  // Validation works on a copy, so a rejected input leaves conditions_ as it was.
  TScanConditions accepted = conditions_;
  if (const auto error = AcceptScanConditions(in, targets_, accepted, time_)) {
    QMessageBox::critical(this, "Zymoscope", MessageText(error->Message));
    // Every other field value falls to the specify field.
    QWidget* field = error->Field == ScanField::Target    ? static_cast<QWidget*>(list_)
                     : error->Field == ScanField::Minimum ? minimum_
                     : error->Field == ScanField::Maximum ? maximum_
                                                          : specify_;
    field->setFocus();
    // Only a line edit has its text selected; the list just gets focus.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    return;
  }
  conditions_ = accepted;
  // Every field is compared, EndTime by exact double equality.
  const auto same = [](const TScanDialogInput& a, const TScanDialogInput& b) {
    return a.Kind == b.Kind && a.ListPosition == b.ListPosition && a.Range == b.Range && a.Specify == b.Specify &&
           a.Minimum == b.Minimum && a.Maximum == b.Maximum && a.Points == b.Points && a.EndTime == b.EndTime &&
           a.PlotPoints == b.PlotPoints;
  };
  // An input equal to the last entry is not added again. Current then points at the last entry, so
  // with 3 entries (Current 2) going back shows entry 1.
  if (history_.Entries.empty() || !same(history_.Entries.back(), in)) history_.Entries.push_back(in);
  history_.Current = static_cast<int>(history_.Entries.size()) - 1;
  QDialog::accept();
}

ScanProgressDialog::ScanProgressDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Scanning...");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  scan_ = new QProgressBar;
  run_ = new QProgressBar;
  for (QProgressBar* b : {scan_, run_}) b->setRange(0, 100);
  layout->addWidget(new QLabel("Scanning progress:"));
  layout->addWidget(scan_);
  layout->addWidget(new QLabel("Calculation progress:"));
  layout->addWidget(run_);
  abort_ = new QPushButton("Abort");
  layout->addWidget(abort_, 0, Qt::AlignHCenter);
  // Abort only sets the flag; the window closes when the scan returns.
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
  resize(360, 160);
}

std::optional<ScanResult> RunScanWithProgress(QWidget* parent, const TReactionScheme& scheme, ScanRequest request,
                                              bool showResults) {
  ScanProgressDialog progress(parent);
  std::atomic<int> scanPercent{0}, runPercent{0};
  std::optional<ScanResult> result;
  TReactionScheme copy = scheme;
  std::atomic<bool>& aborted = progress.AbortFlag();
  request.Progress = [&](int finished, int total, double percent, double) {
    // Whole runs give the scan bar in integer percent: 3 of 7 finished gives 300 / 7 = 42. A total
    // of 0 gives 0. The fourth argument is ignored.
    scanPercent = total > 0 ? finished * 100 / total : 0;
    runPercent = static_cast<int>(percent + 0.5);
    return !aborted.load();
  };
  // The two bars are clamped at 100 and refreshed from the atomics on each tick.
  const std::string failure = RunBehindProgress(progress, [&] { result = RunScan(copy, request); }, [&] {
    progress.ScanBar()->setValue(std::min(100, scanPercent.load()));
    progress.RunBar()->setValue(std::min(100, runPercent.load()));
  });
  // An exception leaves `result` empty, and nothing is returned after its message.
  if (!failure.empty()) {
    QMessageBox::critical(parent, "Zymoscope", MessageText(failure));
    return std::nullopt;
  }
  if (!result->CompileMessage.empty()) QMessageBox::critical(parent, "Zymoscope", MessageText(result->CompileMessage));
  if (!result->Outcome.Message.empty()) QMessageBox::critical(parent, "Zymoscope", MessageText(result->Outcome.Message));
  // This reuses the time-course results dialog under the scan's title.
  if (showResults) {
    ResultsDialog results(QString::fromStdString(ScanResultLabel(*result)),
                          QString::fromStdString(CalculationTimeText(result->Seconds)), parent);
    results.setWindowTitle("Parameter Scanning Results");
    results.exec();
  }
  return result;
}

}  // namespace zymo::gui
