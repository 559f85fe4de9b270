#pragma once
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "calc/TimeCourseRun.h"

namespace zymo::gui {

// "Time Course Calculation Conditions": end time and plot points, with the
// history of accepted pairs on F5 (earlier) and F6 (later).
class ConditionsDialog : public QDialog {
  Q_OBJECT
 public:
  ConditionsDialog(TConditionsHistory& history, TimeCourseConditions current, QWidget* parent = nullptr);
  TimeCourseConditions Conditions() const;
  void accept() override;

  QDoubleSpinBox* EndTime() const { return endTime_; }
  QSpinBox* PlotPoints() const { return plotPoints_; }

 private:
  void showEntry(const std::pair<std::string, std::string>* entry);
  TConditionsHistory& history_;
  QDoubleSpinBox* endTime_;
  QSpinBox* plotPoints_;
};

}  // namespace zymo::gui
