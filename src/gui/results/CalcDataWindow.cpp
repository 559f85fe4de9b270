/*
 * Shows a result table as tabbed, read-only table views and writes them to files. updateData
 * stores its own copy of the table and the derived model, then fillSheets rebuilds every tab from
 * those members. Normally there is one tab per sheet. When the View toggle is checked and there
 * are several sheets, there is one tab per variable with a column per run instead. Export writes
 * only the current tab as CSV. Save As writes a workbook named by the tab captions, with the
 * estimation results appended when a summary is set.
 */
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
#include "base/Text.h"
#include "gui/app/DialogHelpers.h"
#include "gui/results/CalcDataModel.h"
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
  perVariable_ = menuBar()->addMenu(" View ")->addAction("One Sheet per &Variable");
  perVariable_->setCheckable(true);
  // Stays disabled until updateData finds more than one sheet.
  perVariable_->setEnabled(false);
  perVariable_->setStatusTip("Show the runs of a scan side by side: a sheet per variable, a column per run");
  // Toggling only rebuilds the tabs from the stored table_ and model_, so no new data is needed.
  connect(perVariable_, &QAction::toggled, this, [this] { fillSheets(); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    // Grid is null when no tab is current (index -1), so the focus call is guarded.
    if (QTableView* g = Grid(i)) g->setFocus();
  });
}

// tabs_->widget returns null for an index out of range, and qobject_cast passes null through or
// returns null for a widget that is not a table view.
QTableView* CalcDataWindow::Grid(int sheet) const { return qobject_cast<QTableView*>(tabs_->widget(sheet)); }

void CalcDataWindow::updateData(const TResultTable& table, const TDerivedModel& model) {
  ClearTabs(tabs_);  // the old views and models go before the table they read
  table_ = table;
  model_ = model;
  // The check state of the toggle is kept across updates; fillSheets ignores it while there is a
  // single sheet.
  perVariable_->setEnabled(table_.Sheets() > 1);
  fillSheets();
}

void CalcDataWindow::fillSheets() {
  // The wait cursor set here is removed by the matching restoreOverrideCursor at the end of this
  // method.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ClearTabs(tabs_);
  auto newView = [this](QAbstractTableModel* data, const QString& caption) {
    auto* view = new QTableView;
    // Parenting the model to its view ties their lifetimes, so removing a tab's view also removes
    // the model it shows.
    data->setParent(view);
    view->setModel(data);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setDefaultSectionSize(120);
    // Rows of one height: the view need not measure a million of them.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(22);
    tabs_->addTab(view, caption);
  };
  // A single sheet always uses the per-sheet layout, even while the toggle is checked.
  if (perVariable_->isChecked() && table_.Sheets() > 1) {
    std::vector<std::string> runs;
    // Run captions use the given sheet names where there are enough, else "SheetN"; for example, 3
    // sheets with 2 names give name0, name1, "Sheet3".
    for (int s = 0; s < table_.Sheets(); ++s)
      runs.push_back(static_cast<size_t>(s) < sheetNames_.size() ? sheetNames_[static_cast<size_t>(s)] : "Sheet" + std::to_string(s + 1));
    // Variables are numbered from 1 to N, so VariableNames[0] never becomes a tab; with N = 2 the
    // tabs are VariableNames[1] and VariableNames[2].
    for (int v = 1; v <= model_.N; ++v)
      newView(new RunsOfVariableModel(table_, model_, v, runs), QString::fromStdString(model_.VariableNames[static_cast<size_t>(v)]));
  } else {
    for (int s = 0; s < table_.Sheets(); ++s)
      newView(new CalcDataModel(table_, model_, s),
              static_cast<size_t>(s) < sheetNames_.size() ? QString::fromStdString(sheetNames_[static_cast<size_t>(s)])
                                                          : "Sheet" + QString::number(s + 1));
  }
  if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
  QApplication::restoreOverrideCursor();
}

void CalcDataWindow::exportCsv(const QString& path) const {
  const QTableView* view = Grid(tabs_->currentIndex());
  if (!view) return;
  // Per-sheet models are written by CalcDataCsv from their View(); any other model takes the
  // generic path below.
  if (const auto* sheet = dynamic_cast<const CalcDataModel*>(view->model())) {
    WriteFileAtomically(path.toStdString(), CalcDataCsv(sheet->View()));
    return;
  }
  // Another layout (a variable across the runs): headings, then the cells as shown.
  const QAbstractItemModel* data = view->model();
  std::string out;
  // Each field goes through CsvField, fields are joined by commas, and every line, the heading
  // included, ends in CRLF.
  for (int c = 0; c < data->columnCount(); ++c)
    out += (c ? "," : "") + CsvField(data->headerData(c, Qt::Horizontal).toString().toStdString());
  out += "\r\n";
  for (int r = 0; r < data->rowCount(); ++r) {
    for (int c = 0; c < data->columnCount(); ++c) out += (c ? "," : "") + CsvField(data->index(r, c).data().toString().toStdString());
    out += "\r\n";
  }
  WriteFileAtomically(path.toStdString(), out);
}

void CalcDataWindow::saveWorkbook(const QString& path) const {
  const std::string file = path.toStdString();
  // A path with neither workbook extension returns silently without writing anything.
  if (!IsXlsxPath(file) && !IsXlsPath(file)) return;
  std::vector<std::string> names;
  // The workbook's sheet names are the tab captions as currently shown.
  for (int i = 0; i < tabs_->count(); ++i) names.push_back(tabs_->tabText(i).toStdString());
  Workbook book = ResultWorkbook(table_, model_, names);
  if (estimation_) {
    std::vector<EstimatedValue> values;
    // Values are paired with names by index; a name with no value gets kMissingValue.
    for (size_t i = 0; i < estimation_->Names.size(); ++i)
      values.push_back({estimation_->Names[i], i < estimation_->Values.size() ? estimation_->Values[i] : kMissingValue});
    AppendEstimationResults(book, values, estimation_->AverageError);
  }
  WriteWorkbook(book, file);
}

void CalcDataWindow::setEstimation(std::optional<EstimationSummary> summary) {
  estimation_ = std::move(summary);
  // The dock is created on the first call and is shown only while a summary is present.
  ShowResultsFrame(this, frameDock_, frame_, estimation_);
}

void CalcDataWindow::saveAs() {
  // SaveWorkbookAs gets the path from the user and hands it to saveWorkbook.
  SaveWorkbookAs(this, [this](const QString& path) { saveWorkbook(path); });
}

void CalcDataWindow::exportToCsv() {
  QString path = QFileDialog::getSaveFileName(this, "Export", QString(), "CSV Format Documents (*.csv)");
  if (path.isEmpty()) return;
  // The test ignores case, so "data.CSV" keeps its name, while "data" becomes "data.csv".
  if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
  try {
    exportCsv(path);
  } catch (const std::exception&) {
    QMessageBox::critical(this, "Zymoscope", "File I/O error.");
  }
}

}  // namespace zymo::gui
