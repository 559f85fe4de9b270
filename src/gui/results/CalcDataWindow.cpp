#include "gui/results/CalcDataWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include "base/FileIo.h"
#include "gui/app/DialogHelpers.h"
#include "results/WorkbookLayouts.h"

namespace zymo::gui {

CalcDataWindow::CalcDataWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("CalcDataWindow");
  setWindowTitle("Numerical Time Course Data");
  resize(800, 600);
  tabs_ = new QTabWidget(this);
  setCentralWidget(tabs_);
  QMenu* file = menuBar()->addMenu(" File ");
  saveAs_ = file->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), "Save &As...", this, &CalcDataWindow::saveAs);
  saveAs_->setStatusTip("Save the numerical time couse data as Microsoft Excel document with a new name");
  addToolBar("File")->addAction(saveAs_);
  QAction* exportAction = file->addAction("&Export...", this, &CalcDataWindow::exportToCsv);
  exportAction->setStatusTip("Export the active sheet of the numerical time course data to CSV format document with a new name");
  file->addAction("E&xit", this, &QWidget::close)->setStatusTip("Quit Numerical Time Course Data");
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    if (QTableWidget* g = Grid(i)) g->setFocus();
  });
}

QTableWidget* CalcDataWindow::Grid(int sheet) const { return qobject_cast<QTableWidget*>(tabs_->widget(sheet)); }

void CalcDataWindow::updateData(const TResultTable& table, const TDerivedModel& model) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ClearTabs(tabs_);
  grids_.clear();
  table_ = table;
  model_ = model;
  for (int s = 0; s < table.Sheets(); ++s) {
    grids_.push_back(BuildCalcDataGrid(table, model, s));
    const TCalcDataGrid& grid = grids_.back();
    auto* view = new QTableWidget(static_cast<int>(grid.size()) - 1, static_cast<int>(grid[0].size()));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setDefaultSectionSize(120);
    view->verticalHeader()->setDefaultSectionSize(22);
    QStringList headings;
    for (const std::string& h : grid[0]) headings << QString::fromStdString(h);
    view->setHorizontalHeaderLabels(headings);
    view->setUpdatesEnabled(false);
    for (size_t r = 1; r < grid.size(); ++r)
      for (size_t c = 0; c < grid[r].size(); ++c) {
        auto* item = new QTableWidgetItem(QString::fromStdString(grid[r][c]));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        view->setItem(static_cast<int>(r - 1), static_cast<int>(c), item);
      }
    view->setUpdatesEnabled(true);
    tabs_->addTab(view, static_cast<size_t>(s) < sheetNames_.size() ? QString::fromStdString(sheetNames_[static_cast<size_t>(s)])
                                                                    : "Sheet" + QString::number(s + 1));
  }
  if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
  QApplication::restoreOverrideCursor();
}

void CalcDataWindow::exportCsv(const QString& path) const {
  const int sheet = tabs_->currentIndex();
  if (sheet < 0 || static_cast<size_t>(sheet) >= grids_.size()) return;
  WriteFileAtomically(path.toStdString(), CalcDataCsv(grids_[static_cast<size_t>(sheet)]));
}

void CalcDataWindow::saveWorkbook(const QString& path) const {
  const std::string file = path.toStdString();
  if (!IsXlsxPath(file) && !IsXlsPath(file)) return;
  std::vector<std::string> names;
  for (int i = 0; i < tabs_->count(); ++i) names.push_back(tabs_->tabText(i).toStdString());
  Workbook book = ResultWorkbook(table_, model_, names);
  if (estimation_) {
    std::vector<EstimatedValue> values;
    for (size_t i = 0; i < estimation_->Names.size(); ++i)
      values.push_back({estimation_->Names[i], i < estimation_->Values.size() ? estimation_->Values[i] : kMissingValue});
    AppendEstimationResults(book, values, estimation_->AverageError);
  }
  WriteWorkbook(book, file);
}

void CalcDataWindow::setEstimation(std::optional<EstimationSummary> summary) {
  estimation_ = std::move(summary);
  ShowResultsFrame(this, frameDock_, frame_, estimation_);
}

void CalcDataWindow::saveAs() {
  SaveWorkbookAs(this, [this](const QString& path) { saveWorkbook(path); });
}

void CalcDataWindow::exportToCsv() {
  QString path = QFileDialog::getSaveFileName(this, "Export", QString(), "CSV Format Documents (*.csv)");
  if (path.isEmpty()) return;
  if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
  try {
    exportCsv(path);
  } catch (const std::exception&) {
    QMessageBox::critical(this, "Zymoscope", "File I/O error.");
  }
}

}  // namespace zymo::gui
