#pragma once
#include <QMainWindow>
#include <QTabWidget>

#include "calc/ResultTable.h"
#include "derive/DerivedModel.h"
#include "gui/results/ExtChart.h"
#include "results/GraphPreference.h"

namespace zymo::gui {

// "Time Course Graph": each variable against time, one chart per result sheet.
class TimeCourseGraphWindow : public QMainWindow {
  Q_OBJECT
 public:
  TimeCourseGraphWindow(TTimeCourseGraphPreference& preference, QWidget* parent = nullptr);
  void updateGraph(const TResultTable& table, const TDerivedModel& model, double endTime);
  TExtChart* Chart(int sheet) const;
  QTabWidget* Sheets() const { return tabs_; }
  void scaleAxes(int sheet);

 private:
  void saveAs();
  void showPreference();
  TTimeCourseGraphPreference& preference_;
  QTabWidget* tabs_;
  const TResultTable* table_ = nullptr;
  const TDerivedModel* model_ = nullptr;
  double endTime_ = 1;
};

// "Phase Plane Diagram": one variable against another.
class PhasePlaneWindow : public QMainWindow {
  Q_OBJECT
 public:
  PhasePlaneWindow(TPhasePlaneDiagramPreference& preference, QWidget* parent = nullptr);
  void updateGraph(const TResultTable& table, const TDerivedModel& model);
  TExtChart* Chart(int sheet) const;
  void exchangeAxes();

 private:
  void scaleAxes(int sheet);
  TPhasePlaneDiagramPreference& preference_;
  QTabWidget* tabs_;
  const TResultTable* table_ = nullptr;
  const TDerivedModel* model_ = nullptr;
};

// Two lists, "Reactants in Reaction Scheme" and "Selected Reactants", for the
// graph selections; `needed` 0: at least one, 2: exactly two.
class SelectReactantsDialog : public QDialog {
  Q_OBJECT
 public:
  SelectReactantsDialog(const std::vector<std::string>& available, const std::vector<std::string>& selected,
                        int needed, QWidget* parent = nullptr);
  std::vector<std::string> Selected() const;
  void Move(const QString& name, bool toSelected);
  void accept() override;

 private:
  QListWidget* left_;
  QListWidget* right_;
  int needed_;
};

// Renders the time-course graph of a result sheet into an image file (PNG,
// JPG, BMP or PDF by extension). Needs a QApplication.
bool RenderTimeCourseGraph(const TResultTable& table, const TDerivedModel& model, double endTime,
                           const std::vector<std::string>& names, const QString& path, int width = 1000,
                           int height = 700);

}  // namespace zymo::gui
