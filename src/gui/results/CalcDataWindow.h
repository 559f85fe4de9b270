#pragma once
#include <QMainWindow>
#include <QTabWidget>
#include <QTableWidget>

#include "results/CalcDataSheet.h"

namespace zymo::gui {

// "Numerical Time Course Data": one grid per result sheet; CSV export of the
// active sheet.
class CalcDataWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit CalcDataWindow(QWidget* parent = nullptr);
  // Rebuilds every sheet from the result table (UpdateData).
  void updateData(const TResultTable& table, const TDerivedModel& model);
  QTabWidget* Sheets() const { return tabs_; }
  QTableWidget* Grid(int sheet) const;
  // Writes the active sheet as CSV; throws on failure.
  void exportCsv(const QString& path) const;

 private:
  void exportToCsv();
  QTabWidget* tabs_;
  std::vector<TCalcDataGrid> grids_;
};

}  // namespace zymo::gui
