#pragma once
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "calc/VirtualLab.h"
#include "gui/results/ExtChart.h"
#include "results/GraphPreference.h"

namespace zymo::gui {

// The break points of the program run with their history (F5 older, F6 newer).
struct TBreakPointHistory {
  std::vector<TVLConditions> Entries;
  int Current = -1;
};

// "Break Points": five times (0 not set), Clear, F5/F6.
class BreakPointsDialog : public QDialog {
  Q_OBJECT
 public:
  BreakPointsDialog(TVLConditions& conditions, TBreakPointHistory& history, QWidget* parent = nullptr);
  void accept() override;
  QDoubleSpinBox* Field(int i) const { return fields_[static_cast<size_t>(i)]; }

 private:
  void show(const TVLConditions& c);
  TVLConditions& conditions_;
  TBreakPointHistory& history_;
  std::array<QDoubleSpinBox*, 5> fields_{};
};

// "Virtual Lab": the model runs in step with the clock (one time unit per
// second) on a worker thread; the window shows the time, the values and the
// curves, pauses, takes typed values as perturbations and logs VL.CSV. "Ok"
// after the run gives the result table rebuilt from the log.
class VirtualLabWindow : public QDialog {
  Q_OBJECT
 public:
  VirtualLabWindow(const TDerivedModel& model, const TStepSettings& settings, std::vector<double> initial,
                   TVLConditions& breakPoints, TBreakPointHistory& history, TTimeCourseGraphPreference& preference,
                   std::string logPath, uint32_t seed, QWidget* parent = nullptr);
  ~VirtualLabWindow() override;

  // After "Ok": the result table and the time of its last row.
  const TResultTable& Results() const { return results_; }
  double EndTime() const { return endTime_; }

  QPushButton* StartButton() const { return start_; }
  QPushButton* PauseButton() const { return pause_; }
  QPushButton* RestartButton() const { return restart_; }
  QPushButton* AbortButton() const { return abort_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPlainTextEdit* Status() const { return status_; }
  QLabel* TimeDisplay() const { return time_; }
  QTableWidget* Values() const { return grid_; }
  TExtChart* Chart() const { return chart_; }
  // The pacing timer (tests stop it and fire shots by hand).
  QTimer* PaceTimer() const { return &const_cast<VirtualLabWindow*>(this)->pacer_; }
  void paceShot();
  bool Running() const { return worker_.joinable() && !ended_; }

  void reject() override;  // Esc: "Cancel" before "Start" only

 private:
  class Control;
  void startRun();
  void output(double time, std::vector<double> state, bool unpaced);
  void paused(double time, std::vector<double> state);
  bool restartRun();  // validates the typed values; false keeps the pause
  void ended(TRunOutcome outcome);
  void finish();
  void newStatus(const QString& line);
  void showBreakPointLine();

  const TDerivedModel& model_;
  TStepSettings settings_;
  std::vector<double> initial_;
  TVLConditions& breakPoints_;
  TBreakPointHistory& history_;
  TTimeCourseGraphPreference& preference_;
  std::string logPath_;
  TRandom random_;
  std::unique_ptr<Control> control_;
  std::thread worker_;
  bool ended_ = false;
  TResultTable results_;
  double endTime_ = 0, axisEnd_ = kLabEndTime;
  std::vector<double> atPause_;
  QTimer pacer_;
  QPlainTextEdit* status_;
  QLabel *time_, *heading_;
  QTableWidget* grid_;
  TExtChart* chart_;
  QPushButton *restart_, *pause_, *breaks_, *start_, *cancel_, *ok_, *abort_;
};

}  // namespace zymo::gui
