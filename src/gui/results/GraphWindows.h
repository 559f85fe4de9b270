#pragma once
#include <QDockWidget>
#include <QMainWindow>
#include <QTabWidget>
#include <optional>

#include "analysis/EstimationConditions.h"
#include "calc/ResultTable.h"
#include "derive/DerivedModel.h"
#include "gui/results/EstimationResultsFrame.h"
#include "gui/results/ExtChart.h"
#include "results/GraphPreference.h"

namespace zymo::gui {

// What the scan variants of the graph windows show: the runs' captions, the
// target and its value per run.
struct ScanGraph {
  std::vector<std::string> SheetNames;
  std::string Target;
  std::vector<double> Values;
};

// What the estimation variants add: one sheet per dataset, captioned with its
// name, its measured points beside the simulated lines, its own end time.
struct EstimationGraph {
  std::vector<TExperimentalDataset> Datasets;
};

// The footer of a scan's charts: "               Scan Target is [k1]".
QString ScanFooter(const std::string& target);

// "Time Course Graph": each variable against time, one chart per result sheet.
class TimeCourseGraphWindow : public QMainWindow {
  Q_OBJECT
 public:
  TimeCourseGraphWindow(TTimeCourseGraphPreference& preference, QWidget* parent = nullptr);
  void updateGraph(const TResultTable& table, const TDerivedModel& model, double endTime);
  TExtChart* Chart(int sheet) const;
  QTabWidget* Sheets() const { return tabs_; }
  void scaleAxes(int sheet);
  // The scan variant (none: a single calculation). The per-reactant view
  // shows one sheet per selected name with a line per run.
  void setScan(std::optional<ScanGraph> scan, bool perReactant);
  QAction* ExchangeAction() const { return exchange_; }
  bool PerReactant() const { return perReactant_; }
  // The estimation variant (none: a single calculation or a scan) with its results frame.
  void setEstimation(std::optional<EstimationGraph> estimation, std::optional<EstimationSummary> summary = std::nullopt);
  EstimationResultsFrame* ResultsFrame() const { return frame_; }

 private:
  void saveAs();
  void showPreference();
  void drawPerReactant(const TResultTable& table, const TDerivedModel& model);
  TTimeCourseGraphPreference& preference_;
  std::optional<ScanGraph> scan_;
  std::optional<EstimationGraph> estimation_;
  QDockWidget* frameDock_ = nullptr;
  EstimationResultsFrame* frame_ = nullptr;
  bool perReactant_ = false;
  QAction* exchange_ = nullptr;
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
  // The scan variant: one sheet with a point series per run.
  void setScan(std::optional<ScanGraph> scan) { scan_ = std::move(scan); }
  // The estimation variant: the measured pairs beside each dataset's curve, and the results frame.
  void setEstimation(std::optional<EstimationGraph> estimation, std::optional<EstimationSummary> summary = std::nullopt);

 private:
  void scaleAxes(int sheet);
  TPhasePlaneDiagramPreference& preference_;
  std::optional<ScanGraph> scan_;
  std::optional<EstimationGraph> estimation_;
  QDockWidget* frameDock_ = nullptr;
  EstimationResultsFrame* frame_ = nullptr;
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
// With `scan`, the per-reactant view of a scan: the first of `names` with a line per run.
bool RenderTimeCourseGraph(const TResultTable& table, const TDerivedModel& model, double endTime,
                           const std::vector<std::string>& names, const QString& path, int width = 1000,
                           int height = 700, const ScanGraph* scan = nullptr,
                           const EstimationGraph* estimation = nullptr);

}  // namespace zymo::gui
