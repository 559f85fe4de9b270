#pragma once
#include <QMainWindow>
#include <QTabWidget>
#include <QTableView>

#include <QDockWidget>
#include <optional>

#include "gui/results/EstimationResultsFrame.h"
#include "results/CalcDataSheet.h"

namespace zymo::gui {

// "Numerical Time Course Data": one table view per result sheet, formatted as
// it is drawn; the sheets as a workbook (Save As), the active sheet as CSV (Export).
class CalcDataWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit CalcDataWindow(QWidget* parent = nullptr);
  // Rebuilds every sheet from the result table (UpdateData).
  void updateData(const TResultTable& table, const TDerivedModel& model);
  QTabWidget* Sheets() const { return tabs_; }
  // The view of a sheet (its model formats the cells as they are drawn).
  QTableView* Grid(int sheet) const;
  // Writes the active sheet as CSV; throws on failure.
  void exportCsv(const QString& path) const;
  // Writes every sheet as a workbook (.xlsx or .xls by the extension, any
  // letter case; another extension writes nothing); throws on failure.
  void saveWorkbook(const QString& path) const;
  QAction* SaveAsAction() const { return saveAs_; }
  // View > One Sheet per Variable (a scan's runs side by side: a sheet per
  // variable, a column per run); enabled while there are several sheets.
  QAction* PerVariableAction() const { return perVariable_; }
  // The tab captions of the next updates (a scan's "k1 = 0.5"); empty: "Sheet1", ...
  void setSheetNames(std::vector<std::string> names) { sheetNames_ = std::move(names); }
  // The estimation variant: the results frame, and the "Optimization Results"
  // sheet appended to saved workbooks (none: the other variants).
  void setEstimation(std::optional<EstimationSummary> summary);
  EstimationResultsFrame* ResultsFrame() const { return frame_; }

 private:
  void exportToCsv();
  void saveAs();
  void fillSheets();
  QTabWidget* tabs_;
  QAction* saveAs_;
  QAction* perVariable_;
  TResultTable table_;  // the values in full: the views', the workbooks'
  TDerivedModel model_;
  std::vector<std::string> sheetNames_;
  std::optional<EstimationSummary> estimation_;
  QDockWidget* frameDock_ = nullptr;
  EstimationResultsFrame* frame_ = nullptr;
};

}  // namespace zymo::gui
