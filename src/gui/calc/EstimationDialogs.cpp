/*
 * Provides the dialogs of an estimation's setup: a workbook of time-course data sheets, the sheet
 * name entry, the method and allowance choice, and the grid of initial guesses or search bounds.
 * DatasetWindow keeps one QTableWidget per tab with the model's columns, tracks a modified flag
 * that drives Save, and moves sheets to and from Excel workbooks and CSV files; Next checks the
 * sheets before closing. The two conditions dialogs write accepted values into the referenced
 * TOptConditions and push the typed entries onto histories that the keys of AddHistoryKeys replay.
 */
#include "gui/calc/EstimationDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/UserError.h"
#include "model/DatasetColumns.h"
#include "gui/app/DialogHelpers.h"
#include "gui/app/QtPrompt.h"
#include "gui/editor/GridClipboard.h"
#include "gui/editor/KeyFilter.h"
#include "results/Workbook.h"
#include "results/WorkbookLayouts.h"

namespace zymo::gui {
namespace {

// Rows a new sheet starts with; an opened sheet gets at least this many.
constexpr int kDataRows = 100;
// saveAs reads which of the two entries was chosen to pick the extension.
const char* const kExcelFilter = "Microsoft Excel Documents (*.xlsx);;Microsoft Excel Documents (*.xls)";
const char* const kFileError = "\r\nFile I/O error.\t";

// A cell never given an item reads as empty text.
QString Text(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// A number cell: right-aligned, vertically centred.
QTableWidgetItem* NumberCell(const QString& text = QString()) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// Reuses an existing item, keeping its alignment; otherwise creates a number cell.
void SetText(QTableWidget* grid, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = grid->item(row, column)) item->setText(text);
  else grid->setItem(row, column, NumberCell(text));
}

}  // namespace

// ---- Time Course Data ------------------------------------------------------

DatasetWindow::DatasetWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("DatasetWindow");
  resize(760, 520);
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  auto* menuBar = new QMenuBar(this);
  layout->setMenuBar(menuBar);
  QMenu* file = menuBar->addMenu("&File");
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  auto add = [&](QStyle::StandardPixmap icon, const QString& text, const QString& tip, QKeySequence key, auto slot) {
    QAction* a = file->addAction(style()->standardIcon(icon), text, this, slot);
    a->setStatusTip(tip);
    a->setToolTip(tip);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  // New and Open first offer to save unsaved changes; a cancel there stops them.
  bar->addAction(add(QStyle::SP_FileIcon, "&New", "Create a new time course data set", QKeySequence::New, [this] {
    if (maybeDiscard()) newWorkbook();
  }));
  bar->addAction(add(QStyle::SP_DialogOpenButton, "&Open", "Open an existing Microsoft Excel document of time course data set",
                     QKeySequence::Open, [this] {
                       if (!maybeDiscard()) return;
                       const QString path = QFileDialog::getOpenFileName(this, "Open", QString(), kExcelFilter);
                       if (!path.isEmpty()) openFile(path);
                     }));
  // Kept so setModified can enable Save only while there are unsaved changes.
  saveAction_ = add(QStyle::SP_DialogSaveButton, "&Save", "Save the time course data set as Microsoft Excel document",
                    QKeySequence::Save, [this] { save(); });
  bar->addAction(saveAction_);
  add(QStyle::SP_DialogSaveButton, "Save &As...", "Save the time course data set as Microsoft Excel document with a new name",
      QKeySequence(), [this] { saveAs(); });
  file->addSeparator();
  add(QStyle::SP_ArrowDown, "&Import...", "Import the active sheet of the time course data set from CSV format document",
      QKeySequence(), [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Import", QString(), "CSV Format Documents (*.csv)");
        if (!path.isEmpty()) importCsv(path);
      });
  add(QStyle::SP_ArrowUp, "&Export...", "Export the active sheet of the time course data set to CSV format document",
      QKeySequence(), [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export", QString(), "CSV Format Documents (*.csv)");
        if (path.isEmpty()) return;
        // A name typed without an extension gets ".csv".
        if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
        exportCsv(path);
      });
  tabs_ = new QTabWidget(this);
  tabs_->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Rename and delete act on the current sheet, which need not be the tab that was right-clicked.
  connect(tabs_->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addAction("Create New Sheet", this, &DatasetWindow::createSheet);
    menu.addAction("Rename Sheet", this, [this] {
      SheetNameDialog dialog(tabs_->tabText(tabs_->currentIndex()), this);
      if (dialog.exec() == QDialog::Accepted) renameSheet(dialog.Name());
    });
    menu.addAction("Delete Sheet", this, &DatasetWindow::deleteSheet);
    menu.exec(tabs_->tabBar()->mapToGlobal(at));
  });
  layout->addWidget(tabs_);
  notice_ = new QLabel(this);
  notice_->setObjectName("DatasetNotice");
  notice_->setWordWrap(true);
  notice_->setStyleSheet("color: #8a4b00;");
  notice_->hide();
  layout->addWidget(notice_);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton("Next", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &DatasetWindow::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  updateCaption();
}

// Returns null for an index with no tab, as QTabWidget::widget does.
QTableWidget* DatasetWindow::Grid(int sheet) const { return qobject_cast<QTableWidget*>(tabs_->widget(sheet)); }

void DatasetWindow::error(const std::string& message) { QMessageBox::critical(this, "Zymoscope", MessageText(message)); }

void DatasetWindow::setModified(bool modified) {
  modified_ = modified;
  saveAction_->setEnabled(modified);
}

void DatasetWindow::updateCaption() {
  QString caption = "Time Course Data";
  if (!fileName_.isEmpty()) caption += " - " + fileName_;
  if (readOnly_) caption += " [Read Only]";
  setWindowTitle(caption);
}

// Builds a sheet whose columns are columns_, fills every cell with an empty number cell and puts
// "0" in the first time cell. filling_ is raised meanwhile so these writes do not mark the
// workbook modified; later edits through the grid or the row menu do.
QTableWidget* DatasetWindow::addSheet(const QString& caption, int rows) {
  auto* grid = new QTableWidget(rows, static_cast<int>(columns_.size()));
  grid->setObjectName("DataSheet");
  QStringList headings;
  for (const std::string& c : columns_) headings << QString::fromStdString(c);
  grid->setHorizontalHeaderLabels(headings);
  grid->horizontalHeader()->setDefaultSectionSize(120);
  grid->verticalHeader()->setDefaultSectionSize(22);
  filling_ = true;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < grid->columnCount(); ++c) grid->setItem(r, c, NumberCell());
  if (rows > 0 && grid->columnCount() > 0) grid->item(0, 0)->setText("0");
  filling_ = false;
  MakeNumberGrid(grid, [](const QTableWidgetItem*) { return true; }, [this] { setModified(true); }, true);
  connect(grid, &QTableWidget::cellChanged, this, [this] {
    if (!filling_) setModified(true);
  });
  // Insert Row and Delete Row on the row numbers ("Data No.").
  grid->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid->verticalHeader(), &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
    // A right-click below the last row gives -1 and opens no menu.
    const int row = grid->verticalHeader()->logicalIndexAt(at);
    if (row < 0) return;
    QMenu menu;
    menu.addAction("Insert Row", this, [this, grid, row] {
      // The new row gets number cells at once, so SetText and Text find items there.
      grid->insertRow(row);
      for (int c = 0; c < grid->columnCount(); ++c) grid->setItem(row, c, NumberCell());
      setModified(true);
    });
    menu.addAction("Delete Row", this, [this, grid, row] {
      grid->removeRow(row);
      setModified(true);
    });
    menu.exec(grid->verticalHeader()->mapToGlobal(at));
  });
  tabs_->addTab(grid, caption);
  return grid;
}

// Starts over with one sheet named Sheet1 and no file; it ends unmodified although createSheet
// marks the workbook modified.
void DatasetWindow::newWorkbook() {
  ClearTabs(tabs_);
  fileName_.clear();
  readOnly_ = false;
  counter_ = 0;
  createSheet();
  setModified(false);
  updateCaption();
}

// Keeps the sheets only when the model's columns equal those of the last activation and the active
// sheet's headings still match; otherwise a new empty workbook replaces them.
void DatasetWindow::activateFor(const std::vector<std::string>& columns) {
  const bool sameColumns = columns == columns_;
  columns_ = columns;
  if (tabs_->count() == 0 || !sameColumns) {
    newWorkbook();
    return;
  }
  // The active sheet's headings against the model's ("time" in any case is "Time").
  QTableWidget* grid = Grid(tabs_->currentIndex());
  bool same = grid && grid->columnCount() == static_cast<int>(columns.size());
  for (int c = 0; same && c < grid->columnCount(); ++c) {
    QString heading = grid->horizontalHeaderItem(c) ? grid->horizontalHeaderItem(c)->text() : QString();
    // A heading "TIME" in column 0 is compared as "Time".
    if (c == 0 && heading.compare("time", Qt::CaseInsensitive) == 0) heading = "Time";
    same = heading.toStdString() == columns[static_cast<size_t>(c)];
  }
  if (!same) newWorkbook();
}

// Each sheet's Cells begin with a headings row from columns_, then every grid row, blank ones
// included; grid row r is Cells row r + 1, which openFile and accept rely on.
std::vector<TDataSheetTexts> DatasetWindow::Texts() const {
  std::vector<TDataSheetTexts> sheets;
  for (int s = 0; s < tabs_->count(); ++s) {
    const QTableWidget* grid = Grid(s);
    TDataSheetTexts sheet{tabs_->tabText(s).toStdString(), {columns_}};
    for (int r = 0; r < grid->rowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < grid->columnCount(); ++c) row.push_back(Text(grid, r, c).toStdString());
      sheet.Cells.push_back(std::move(row));
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// Returns whether the caller may go on: Yes goes on only if the save succeeded, No discards,
// Cancel or closing the box stops.
bool DatasetWindow::maybeDiscard() {
  if (!modified_) return true;
  const std::string what = fileName_.isEmpty() ? "a new Microsoft Excel document" : "'" + fileName_.toStdString() + "'";
  QtPrompt prompt(this);
  switch (prompt.Ask("\r\nDo you want to save changes made to " + what + " ?\t", PromptButtons::YesNoCancel)) {
    case PromptAnswer::Yes: return save();
    case PromptAnswer::No: return true;
    default: return false;
  }
}

// Replaces all sheets with those of an Excel workbook read against columns_. A non-Excel path is
// refused silently; a read exception shows the file error and keeps the sheets; a reported read
// error is shown and leaves a new empty workbook.
bool DatasetWindow::openFile(const QString& path) {
  const std::string file = path.toStdString();
  if (!IsXlsxPath(file) && !IsXlsPath(file)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  DatasetsRead read;
  bool failed = false;
  try {
    read = ReadDatasets(ReadWorkbook(file), columns_);
  } catch (const std::exception&) {
    failed = true;
  }
  QApplication::restoreOverrideCursor();
  if (failed) {
    error(kFileError);
    return false;
  }
  if (!read.Error.empty()) {
    error(read.Error);
    newWorkbook();
    return false;
  }
  ClearTabs(tabs_);
  counter_ = 0;
  // A read-only file sends the next save through Save As.
  readOnly_ = IsFileReadOnly(file);
  for (const TDataset& set : read.Sets) {
    // Ten spare rows past the data, at least kDataRows: a set of 150 rows, headings included, gets
    // 160 grid rows.
    const int rows = std::max(kDataRows, static_cast<int>(set.Rows.size()) + 10);
    QTableWidget* grid = addSheet(QString::fromStdString(set.Name), rows);
    filling_ = true;
    // Clears the "0" addSheet wrote, so an empty first time cell in the file stays empty.
    grid->item(0, 0)->setText(QString());
    // Row 0 of a set holds the headings and is skipped; row r goes to grid row r - 1, and values
    // beyond the grid's columns are dropped.
    for (size_t r = 1; r < set.Rows.size(); ++r)
      for (size_t c = 0; c < set.Rows[r].size() && static_cast<int>(c) < grid->columnCount(); ++c)
        SetText(grid, static_cast<int>(r) - 1, static_cast<int>(c), QString::fromStdString(set.Rows[r][c]));
    filling_ = false;
  }
  fileName_ = path;
  setModified(false);
  updateCaption();
  if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
  return true;
}

// Writes every sheet, headings row included, to one workbook; only on success does the window take
// the new name, lose the read-only mark and become unmodified.
bool DatasetWindow::saveFile(const QString& path) {
  std::vector<TDataset> sets;
  for (const TDataSheetTexts& sheet : Texts()) sets.push_back({sheet.Caption, sheet.Cells});
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = true;
  try {
    WriteWorkbook(DatasetWorkbook(sets, columns_.size()), path.toStdString());
  } catch (const std::exception&) {
    ok = false;
  }
  QApplication::restoreOverrideCursor();
  if (!ok) {
    error(kFileError);
    return false;
  }
  fileName_ = path;
  readOnly_ = false;
  setModified(false);
  updateCaption();
  return true;
}

bool DatasetWindow::save() {
  if (fileName_.isEmpty() || readOnly_) return saveAs();
  return saveFile(fileName_);
}

bool DatasetWindow::saveAs() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(this, "Save As", QString(), kExcelFilter, &filter);
  if (path.isEmpty()) return false;
  // Only the second filter entry contains "*.xls)", since the first ends in "*.xlsx)": "data"
  // saved with the .xls entry becomes "data.xls", otherwise "data.xlsx".
  if (QFileInfo(path).suffix().isEmpty()) path += filter.contains("*.xls)") ? ".xls" : ".xlsx";
  return saveFile(path);
}

// Fills only the active sheet, with columns arranged by ImportDataSheetCsv against columns_; read
// and parse failures are shown and leave the grid as it was.
bool DatasetWindow::importCsv(const QString& path) {
  QTableWidget* grid = Grid(tabs_->currentIndex());
  if (!grid) return false;
  std::string text;
  try {
    text = ReadFileBytes(path.toStdString());
  } catch (const std::exception&) {
    error(kFileError);
    return false;
  }
  TImportedSheet imported;
  try {
    imported = ImportDataSheetCsv(text, columns_, QFileInfo(path).fileName().toStdString());
  } catch (const UserError& e) {
    error(e.what());
    return false;
  }
  // The columns go where their headings say; only headings that name no
  // variable at all leave them in the order of the file, which is said here.
  notice_->setText(imported.FromLeft ? QString::fromStdString(MsgColumnsFromLeft(columns_)) : QString());
  notice_->setVisible(imported.FromLeft);
  const auto& rows = imported.Rows;
  filling_ = true;
  const int lines = static_cast<int>(rows.size()) + 1;
  // A multiple of ten plus eleven rows: 25 imported rows give lines = 26 and 20 + 11 = 31 grid
  // rows.
  grid->setRowCount(lines / 10 * 10 + 11);
  // Every cell is written, so cells outside the imported rows are emptied and none of the sheet's
  // earlier content remains.
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      SetText(grid, r, c,
              static_cast<size_t>(r) < rows.size() && static_cast<size_t>(c) < rows[static_cast<size_t>(r)].size()
                  ? QString::fromStdString(rows[static_cast<size_t>(r)][static_cast<size_t>(c)])
                  : QString());
  filling_ = false;
  setModified(true);
  return true;
}

bool DatasetWindow::exportCsv(const QString& path) {
  const int active = tabs_->currentIndex();
  if (active < 0) return false;
  try {
    // Texts() builds all sheets and the active one is written atomically.
    WriteFileAtomically(path.toStdString(), ExportDataSheetCsv(Texts()[static_cast<size_t>(active)]));
  } catch (const std::exception&) {
    error(kFileError);
    return false;
  }
  return true;
}

void DatasetWindow::createSheet() {
  // A name an opened sheet already has is skipped: workbooks need distinct sheet names.
  QString name;
  // After opening sheets Sheet1 and Sheet2, counter_ is 0, so both are tried and Sheet3 is added;
  // the new sheet becomes current and the workbook modified.
  for (bool taken = true; taken;) {
    name = "Sheet" + QString::number(++counter_);
    taken = false;
    for (int s = 0; s < tabs_->count(); ++s) taken |= tabs_->tabText(s) == name;
  }
  addSheet(name, kDataRows);
  tabs_->setCurrentIndex(tabs_->count() - 1);
  setModified(true);
}

void DatasetWindow::renameSheet(const QString& name) {
  const int active = tabs_->currentIndex();
  // Keeping the same name is no change and marks nothing modified.
  if (active < 0 || name == tabs_->tabText(active)) return;
  for (int s = 0; s < tabs_->count(); ++s)
    if (s != active && tabs_->tabText(s) == name) {
      error(MsgSheetNameExists(name.toStdString()));
      return;
    }
  tabs_->setTabText(active, name);
  setModified(true);
}

void DatasetWindow::deleteSheet() {
  const int active = tabs_->currentIndex();
  if (active < 0) return;
  const auto answer = QMessageBox::question(this, "Zymoscope",
                                            MessageText("\r\nCould you delete [" + tabs_->tabText(active).toStdString() + "] ?\t"),
                                            QMessageBox::Yes | QMessageBox::Cancel);
  if (answer != QMessageBox::Yes) return;
  QWidget* w = tabs_->widget(active);
  // removeTab does not delete the page widget, so the grid is deleted here.
  tabs_->removeTab(active);
  delete w;
  // Deleting the last sheet creates a fresh Sheet1, so the workbook never stays empty.
  if (tabs_->count() == 0) {
    counter_ = 0;
    createSheet();
  }
  setModified(true);
}

// Closes with the parsed datasets only after three checks: the user agrees to go on with unsaved
// data, AcceptDatasets accepts every sheet, and HasComparableValue finds a value. A refusal
// selects the sheet and cell it names and keeps the window open.
void DatasetWindow::accept() {
  if (modified_) {
    const auto answer = QMessageBox::question(
        this, "Zymoscope", MessageText("\r\nTime Course Datasets do not save.\t\r\nCould you start estimation ?"),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
  }
  std::vector<TDataSheetTexts> sheets = Texts();
  std::vector<TExperimentalDataset> sets;
  if (const auto refused = AcceptDatasets(sheets, sets)) {
    tabs_->setCurrentIndex(refused->Sheet);
    QTableWidget* grid = Grid(refused->Sheet);
    const int row = refused->Row - 1;  // the grid holds no heading row
    // A refusal at the first data row's time cell writes "0" there again before pointing at it.
    if (refused->Row == 1 && refused->Column == 0) {
      filling_ = true;
      SetText(grid, 0, 0, "0");
      filling_ = false;
    }
    error(refused->Message);
    grid->setCurrentCell(row, refused->Column);
    grid->setFocus();
    return;
  }
  if (!HasComparableValue(sets)) {
    error(kMsgNoComparableValue);
    return;
  }
  datasets_ = std::move(sets);
  QDialog::accept();
}

void DatasetWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any dragged URLs are accepted here; the drop checks the file type.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DatasetWindow::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  // Only the first dropped file is opened.
  const QString path = urls.first().toLocalFile();
  const std::string file = path.toStdString();
  if (!IsXlsxPath(file) && !IsXlsPath(file)) {
    error("\r\nThis document is not a Microsoft Excel document !\t");
    return;
  }
  if (maybeDiscard()) openFile(path);
}

// ---- Input Sheet Name ------------------------------------------------------

SheetNameDialog::SheetNameDialog(const QString& name, QWidget* parent) : QDialog(parent) {
  setObjectName("SheetNameDialog");
  setWindowTitle("Input Sheet Name");
  auto* layout = new QVBoxLayout(this);
  edit_ = new QLineEdit(name);
  // Characters SheetNameCharacterAllowed rejects are not taken into the edit.
  edit_->setValidator(new KeyFilter(
      [](char c) -> std::optional<char> {
        if (SheetNameCharacterAllowed(static_cast<unsigned char>(c))) return c;
        return std::nullopt;
      },
      false, edit_));
  layout->addWidget(edit_);
  layout->addWidget(new QLabel("(Up to 30 characters)"));
  auto* buttons = new QDialogButtonBox;
  buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &SheetNameDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void SheetNameDialog::accept() {
  // The whole name is checked only on Ok; a refusal shows its message and keeps the dialog open.
  if (const auto refused = CheckSheetName(edit_->text().toStdString())) {
    QMessageBox::critical(this, "Zymoscope", MessageText(*refused));
    return;
  }
  QDialog::accept();
}

// ---- Estimation Conditions -------------------------------------------------

EstimationConditionsDialog::EstimationConditionsDialog(TOptConditions& conditions, TEntryHistory& history, QWidget* parent)
    : QDialog(parent), conditions_(conditions), history_(history) {
  setObjectName("EstimationConditionsDialog");
  setWindowTitle("Estimation Conditions");
  auto* form = new QFormLayout(this);
  method_ = new QComboBox;
  // The item order must match EstimationMethod, since indices and enum values are cast into each
  // other here and in accept; index 3 is Levenberg-Marquardt.
  method_->addItems({"Modified Powell", "Genetic Algorithm", "Hybrid (GA + MP)", "Levenberg-Marquardt"});
  method_->setItemData(3, "Least squares of the relative deviations within the search space's bounds", Qt::ToolTipRole);
  method_->setCurrentIndex(static_cast<int>(conditions.Method));
  form->addRow("Optimization Method", method_);
  // Decimals from 0.001 % on: a tight target is a fraction of a percent.
  allowance_ = new QDoubleSpinBox;
  // The C locale keeps a decimal point in the allowance whatever the system locale.
  allowance_->setLocale(QLocale::c());
  allowance_->setDecimals(3);
  allowance_->setRange(0.001, 50);
  allowance_->setValue(conditions.Allowance);
  form->addRow("Allowance [%]", allowance_);
  plotPoints_ = new QSpinBox;
  plotPoints_->setRange(50, 1000000);
  plotPoints_->setSingleStep(100);
  plotPoints_->setValue(conditions.PlotPoints);
  form->addRow("Plot Points", plotPoints_);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton("Next", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &EstimationConditionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  AddHistoryKeys(
      this, [this] { if (const auto* e = history_.Earlier()) showEntry(*e); },
      [this] { if (const auto* e = history_.Later()) showEntry(*e); });
}

void EstimationConditionsDialog::showEntry(const std::vector<std::string>& entry) {
  // An entry holds the method's text, the allowance and the plot points; any other size is
  // ignored, and a method text not in the list leaves the selection as it is.
  if (entry.size() != 3) return;
  method_->setCurrentText(QString::fromStdString(entry[0]));
  // An allowance that does not parse leaves the box unchanged.
  if (const std::optional<double> allowance = ParseFloat(entry[1])) allowance_->setValue(*allowance);
  plotPoints_->setValue(std::stoi(entry[2]));
}

// Writes method, allowance and plot points straight into the referenced conditions, then records
// them as one history entry.
void EstimationConditionsDialog::accept() {
  conditions_.Method = static_cast<EstimationMethod>(method_->currentIndex());
  conditions_.Allowance = allowance_->value();
  conditions_.PlotPoints = plotPoints_->value();
  history_.Accept({method_->currentText().toStdString(), FormatGeneral(allowance_->value()), plotPoints_->text().toStdString()});
  QDialog::accept();
}

// ---- the methods' conditions ----------------------------------------------

MethodConditionsDialog::MethodConditionsDialog(bool geneticAlgorithm, TOptConditions& conditions, TEstimationDialogState& state,
                                               QWidget* parent)
    : QDialog(parent), ga_(geneticAlgorithm), conditions_(conditions), state_(state) {
  // ga_ chooses the layout: true gives a three-column bounds grid and the advanced settings, false
  // a two-column grid of initial guesses.
  setObjectName(ga_ ? "GAConditionsDialog" : "PowellConditionsDialog");
  setWindowTitle("Estimation Conditions");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(!ga_ ? "Initial Guess for Modified Powell Method"
                               : conditions.Method == EstimationMethod::LevenbergMarquardt
                                   ? "Search Space for Levenberg-Marquardt (each trial starts at another point of it)"
                                   : "Search Space for Genetic Algorithm"));
  // The grid keeps its entries unless the unknowns changed.
  auto& rows = ga_ ? state.BoundRows : state.GuessRows;
  // The rows are references into the dialog state, so typed values survive between estimations.
  // They are kept only if they name the same unknowns in order: stored k1, k2 against unknowns k2,
  // k1 are rebuilt empty, and that method's history, whose entries go by position, is cleared.
  bool same = rows.size() == conditions.Unknowns.size();
  for (size_t i = 0; same && i < rows.size(); ++i) same = !rows[i].empty() && rows[i][0] == conditions.Unknowns[i].Name;
  if (!same) {
    rows.clear();
    for (const TUnknownKineticVariable& u : conditions.Unknowns)
      rows.push_back(ga_ ? std::vector<std::string>{u.Name, "", ""} : std::vector<std::string>{u.Name, ""});
    (ga_ ? state.GeneticAlgorithm : state.Powell).Clear();
  }
  const int columns = ga_ ? 3 : 2;
  grid_ = new QTableWidget(static_cast<int>(rows.size()), columns);
  grid_->setObjectName("ConditionsGrid");
  grid_->setHorizontalHeaderLabels(ga_ ? QStringList{"Name", "Minimum", "Maximum"} : QStringList{"Name", "Value"});
  grid_->horizontalHeader()->setDefaultSectionSize(130);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->verticalHeader()->setVisible(false);
  setMinimumWidth(ga_ ? 460 : 340);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < columns; ++c) {
      auto* item = NumberCell(QString::fromStdString(static_cast<size_t>(c) < rows[r].size() ? rows[r][static_cast<size_t>(c)] : ""));
      if (c == 0) {
        // The name column is read-only; the number grid takes edits only from column 1 on.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setTextAlignment(Qt::AlignCenter);
      }
      grid_->setItem(static_cast<int>(r), c, item);
    }
  MakeNumberGrid(grid_, [](const QTableWidgetItem* item) { return item && item->column() > 0; }, [] {}, true);
  layout->addWidget(grid_);
  if (ga_) {
    auto* group = new QGroupBox("  Advanced Settings  ");
    auto* form = new QFormLayout(group);
    auto spin = [&](const char* label, int lo, int hi, int step, int value) {
      auto* box = new QSpinBox;
      box->setRange(lo, hi);
      box->setSingleStep(step);
      box->setValue(value);
      form->addRow(label, box);
      return box;
    };
    trials_ = spin("Number of Trials", 1, 10000, 1, conditions.Trials);
    generations_ = spin("Maximum Generation", 1000, 10000, 1000, conditions.MaximumGeneration);
    population_ = spin("Population Size", 50, 10000, 50, OfferedPopulationSize(conditions));
    offsprings_ = spin("Number of Offsprings", 10, 2000, 10, OfferedOffsprings(conditions));
    layout->addWidget(group);
  }
  auto* buttons = new QDialogButtonBox;
  buttons->addButton("Estimate", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &MethodConditionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Each method keeps its own history, since GA and Powell entries differ in shape.
  TEntryHistory& history = ga_ ? state_.GeneticAlgorithm : state_.Powell;
  AddHistoryKeys(
      this, [this, &history] { if (const auto* e = history.Earlier()) showEntry(*e); },
      [this, &history] { if (const auto* e = history.Later()) showEntry(*e); });
}

// Flattens the grid row by row without names, then for GA appends the four spin box texts: two
// unknowns give min1, max1, min2, max2, trials, generations, population, offsprings.
std::vector<std::string> MethodConditionsDialog::Entry() const {
  std::vector<std::string> entry;
  for (int r = 0; r < grid_->rowCount(); ++r)
    for (int c = 1; c < grid_->columnCount(); ++c) entry.push_back(Text(grid_, r, c).toStdString());
  if (ga_)
    for (QSpinBox* box : {trials_, generations_, population_, offsprings_}) entry.push_back(box->text().toStdString());
  return entry;
}

// Fills the same positions back; a shorter entry leaves the remaining cells and boxes as they are.
void MethodConditionsDialog::showEntry(const std::vector<std::string>& entry) {
  size_t i = 0;
  for (int r = 0; r < grid_->rowCount(); ++r)
    for (int c = 1; c < grid_->columnCount() && i < entry.size(); ++c) SetText(grid_, r, c, QString::fromStdString(entry[i++]));
  if (ga_)
    for (QSpinBox* box : {trials_, generations_, population_, offsprings_})
      if (i < entry.size()) box->setValue(std::stoi(entry[i++]));
}

// Hands the typed values and conditions_ to AcceptGASettings or AcceptPowellGuesses. A refusal is
// shown and focuses its cell, Row counting grid rows from 1, or otherwise the offspring box when
// it was made; only an accepted entry joins the history.
void MethodConditionsDialog::accept() {
  std::optional<TEstimationInputError> refused;
  if (ga_) {
    TGASettingsInput in;
    for (int r = 0; r < grid_->rowCount(); ++r) in.Bounds.emplace_back(Text(grid_, r, 1).toStdString(), Text(grid_, r, 2).toStdString());
    in.Trials = trials_->value();
    in.MaximumGeneration = generations_->value();
    in.PopulationSize = population_->value();
    in.Offsprings = offsprings_->value();
    refused = AcceptGASettings(in, conditions_);
  } else {
    std::vector<std::string> guesses;
    for (int r = 0; r < grid_->rowCount(); ++r) guesses.push_back(Text(grid_, r, 1).toStdString());
    refused = AcceptPowellGuesses(guesses, conditions_);
  }
  // What was typed stays for the next estimation, accepted or not.
  auto& rows = ga_ ? state_.BoundRows : state_.GuessRows;
  // Copies back only for grid rows that have a stored row.
  for (int r = 0; r < grid_->rowCount() && static_cast<size_t>(r) < rows.size(); ++r)
    for (int c = 1; c < grid_->columnCount(); ++c)
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = Text(grid_, r, c).toStdString();
  if (refused) {
    QMessageBox::critical(this, "Zymoscope", MessageText(refused->Message));
    if (refused->Row > 0) {
      grid_->setCurrentCell(refused->Row - 1, refused->Column);
      grid_->setFocus();
    } else if (offsprings_) {
      offsprings_->setFocus();
    }
    return;
  }
  (ga_ ? state_.GeneticAlgorithm : state_.Powell).Accept(Entry());
  QDialog::accept();
}

}  // namespace zymo::gui
