#pragma once
#include <QButtonGroup>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <optional>

#include "analysis/ScanRun.h"

namespace zymo::gui {

// The accepted scan conditions of the program run, walked with F5 and F6.
struct TScanHistory {
  std::vector<TScanDialogInput> Entries;
  int Current = -1;
};

// "Parameter Scanning Conditions": target kind and target, range type and
// range or the specified values, scan points, end time and plot points.
class ScanConditionsDialog : public QDialog {
  Q_OBJECT
 public:
  ScanConditionsDialog(const TScanTargets& targets, const TScanConditions& stored, TimeCourseConditions time,
                       TScanHistory& history, QWidget* parent = nullptr);
  void accept() override;
  const TScanConditions& Conditions() const { return conditions_; }
  TimeCourseConditions Time() const { return time_; }

  QListWidget* Kinds() const { return kinds_; }
  QListWidget* Targets() const { return list_; }
  QButtonGroup* Ranges() const { return ranges_; }
  QLineEdit* Minimum() const { return minimum_; }
  QLineEdit* Maximum() const { return maximum_; }
  QLineEdit* Specify() const { return specify_; }
  QSpinBox* Points() const { return points_; }
  QDoubleSpinBox* EndTime() const { return endTime_; }
  QSpinBox* PlotPoints() const { return plotPoints_; }

 private:
  TScanDialogInput Input() const;
  void show(const TScanDialogInput& input);
  void fillTargets();
  void rangeChanged(bool setDefaults);
  const TScanTargets& targets_;
  TScanHistory& history_;
  TScanConditions conditions_;
  TimeCourseConditions time_;
  QListWidget *kinds_, *list_;
  QButtonGroup* ranges_;
  QLineEdit *minimum_, *maximum_, *specify_;
  QLabel *minPercent_, *maxPercent_;
  QWidget *rangeRow_, *specifyRow_;
  QSpinBox* points_;
  QDoubleSpinBox* endTime_;
  QSpinBox* plotPoints_;
};

// "Scanning...": the scan's progress over its runs and the calculations in work, and "Abort".
class ScanProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ScanProgressDialog(QWidget* parent = nullptr);
  QProgressBar* ScanBar() const { return scan_; }
  QProgressBar* RunBar() const { return run_; }
  QPushButton* AbortButton() const { return abort_; }
  std::atomic<bool>& AbortFlag() { return aborted_; }
  void reject() override { aborted_ = true; }

 private:
  QProgressBar *scan_, *run_;
  QPushButton* abort_;
  std::atomic<bool> aborted_{false};
};

// Runs the scan of a copy of the scheme on worker threads behind the progress
// window; none when it could not start (its message has been shown). The
// results dialog ("Parameter Scanning Results") follows unless disabled.
std::optional<ScanResult> RunScanWithProgress(QWidget* parent, const TReactionScheme& scheme, ScanRequest request,
                                              bool showResults = true);

}  // namespace zymo::gui
