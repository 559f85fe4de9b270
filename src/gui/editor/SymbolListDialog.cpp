/*
 * Shows each symbol tab as its own editable grid and writes the grid texts back only when Ok
 * passes the list check. Each grid is filled row by row from a TSymbolListTab. Its delegate asks
 * ColumnEditor for a column's editor, its GridClipboard takes clipboard edits, and a signal column
 * holds an Open button that calls the host. accept() copies every cell into data_ and runs
 * CheckSymbolList, then either closes or points at the refused cell; saveWorkbook writes the grids
 * as they are shown.
 */
#include "gui/editor/SymbolListDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QValidator>
#include <QVBoxLayout>

#include "gui/app/CaptionWidth.h"
#include "gui/app/DialogHelpers.h"
#include "gui/editor/GridClipboard.h"
#include "gui/editor/KeyFilter.h"
#include "model/PropertyRows.h"
#include "results/WorkbookLayouts.h"

namespace zymo::gui {
namespace {

// Drop-down lists for the choice columns, the column's key filter otherwise.
CellEditor ColumnEditor(const TReactionScheme& scheme, const std::string& column) {
  // Every column gets its key filter; only the type, compartment and Inverse columns get drop-down
  // choices, and only the name column sets PassOthers.
  CellEditor how;
  if (column == "Reactant Type") how.Choices = PropertyChoices(scheme, PropertyEditor::ReactantType);
  if (column == "Compartment") how.Choices = PropertyChoices(scheme, PropertyEditor::Compartment);
  if (column == "Inverse") how.Choices = PropertyChoices(scheme, PropertyEditor::Inverse);
  // The column is copied into the filter, so the filter outlives this call.
  how.Filter = [column](char c) { return FilterSymbolListCharacter(column, c); };
  how.PassOthers = column == kSymbolNameColumn;
  return how;
}

}  // namespace

SymbolListDialog::SymbolListDialog(SymbolListHost host, std::vector<TSymbolListTab> tabs, QWidget* parent)
    : QDialog(parent), data_(std::move(tabs)), host_(std::move(host)) {
  setWindowTitle("Symbol List");
  setObjectName("SymbolList");
  FitCaption(this);
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);
  auto* menus = new QMenuBar;
  QAction* saveAs = menus->addMenu(" File ")->addAction("Save &As...");
  connect(saveAs, &QAction::triggered, this, [this] { SaveWorkbookAs(this, [this](const QString& path) { saveWorkbook(path); }); });
  layout->setMenuBar(menus);
  tabs_ = new QTabWidget;
  layout->addWidget(tabs_);
  for (const TSymbolListTab& tab : data_) {
    auto* grid = new QTableWidget(static_cast<int>(tab.Rows.size()), static_cast<int>(tab.Columns.size()));
    QStringList headings;
    for (const std::string& c : tab.Columns) headings << QString::fromStdString(c);
    grid->setHorizontalHeaderLabels(headings);
    grid->verticalHeader()->hide();
    grid->setItemDelegate(new CellDelegate(
        [this, &tab](const QModelIndex& index) {
          // The editor is built each time a cell opens, so its choices follow the scheme as it is
          // at that moment.
          return ColumnEditor(host_.Scheme(), tab.Columns[static_cast<size_t>(index.column())]);
        },
        grid));
    // The grid's own clipboard; Delete spares the choice and button columns.
    const auto editable = [](const QTableWidgetItem* item) { return (item->flags() & Qt::ItemIsEditable) != 0; };
    auto* clipboard = new GridClipboard(
        grid, editable,
        [editable, &tab](const QTableWidgetItem* item) {
          const std::string& column = tab.Columns[static_cast<size_t>(item->column())];
          return editable(item) && column != "Reactant Type" && column != "Inverse" && column != kSignalGeneratorColumn;
        },
        [this] { changed_ = true; });
    clipboard->setFillable([](const QTableWidgetItem* item) { return item->column() != 1; });  // never the names
    // Any key press starts editing the current cell, as do a double click and the platform's edit
    // key.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    for (int r = 0; r < grid->rowCount(); ++r) {
      const TSymbolListRow& row = tab.Rows[static_cast<size_t>(r)];
      for (int c = 0; c < grid->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(QString::fromStdString(row.Cells[static_cast<size_t>(c)]));
        const bool layerColumn = c == 0;
        const bool button = tab.Columns[static_cast<size_t>(c)] == kSignalGeneratorColumn;
        // The layer column, disabled rows and the signal column are selectable but not editable;
        // only disabled rows turn grey, and only the layer column gets a grey background.
        if (layerColumn || row.Disabled || button) {
          item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
          if (row.Disabled) item->setForeground(Qt::gray);
          if (layerColumn) item->setBackground(QColor(235, 235, 235));
        }
        grid->setItem(r, c, item);
        if (button) {
          auto* open = new QPushButton("Open...");
          // The key is copied into the slot, so each button opens its own row's symbol; when the
          // host has no callback, the button does nothing.
          const SymbolKey key = row.Key;
          connect(open, &QPushButton::clicked, this, [this, key] {
            if (host_.OpenSignalGenerator) host_.OpenSignalGenerator(key);
          });
          grid->setCellWidget(r, c, open);
        }
      }
    }
    // This is connected after the fill, so the initial texts do not set changed_.
    connect(grid, &QTableWidget::cellChanged, this, [this] { changed_ = true; });
    tabs_->addTab(grid, QString::fromStdString(tab.Caption));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &SymbolListDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QTableWidget* SymbolListDialog::Grid(int tab) const { return qobject_cast<QTableWidget*>(tabs_->widget(tab)); }

void SymbolListDialog::accept() {
  // Tabs match data_ by position, one grid per entry, so every cell text is copied back before the
  // check; data_ keeps these texts even when the check refuses them.
  for (int t = 0; t < tabs_->count(); ++t) {
    QTableWidget* grid = Grid(t);
    TSymbolListTab& tab = data_[static_cast<size_t>(t)];
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c)
        tab.Rows[static_cast<size_t>(r)].Cells[static_cast<size_t>(c)] = grid->item(r, c)->text().toStdString();
  }
  // A problem keeps the dialog open, shows its message when the host has an error callback, and
  // selects the cell it names.
  if (const std::optional<TSymbolListProblem> problem = CheckSymbolList(data_)) {
    if (host_.Error) host_.Error(problem->Message);
    tabs_->setCurrentIndex(problem->Tab);
    Grid(problem->Tab)->setCurrentCell(problem->Row, problem->Column);
    Grid(problem->Tab)->setFocus();
    return;
  }
  QDialog::accept();
}

void SymbolListDialog::saveWorkbook(const QString& path) const {
  const std::string file = path.toStdString();
  // Any other extension returns without writing.
  if (!IsXlsxPath(file) && !IsXlsPath(file)) return;
  std::vector<SymbolListTab> tabs;
  for (int t = 0; t < tabs_->count(); ++t) {
    const QTableWidget* grid = Grid(t);
    SymbolListTab tab;
    tab.Caption = tabs_->tabText(t).toStdString();
    std::vector<std::string> heading;
    // The first grid row of each tab holds its headings; a cell without an item is written as
    // empty text.
    for (int c = 0; c < grid->columnCount(); ++c) heading.push_back(grid->horizontalHeaderItem(c)->text().toStdString());
    tab.Grid.push_back(heading);
    for (int r = 0; r < grid->rowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < grid->columnCount(); ++c) row.push_back(grid->item(r, c) ? grid->item(r, c)->text().toStdString() : "");
      tab.Grid.push_back(row);
    }
    tabs.push_back(std::move(tab));
  }
  WriteWorkbook(SymbolListWorkbook(tabs), file);
}

}  // namespace zymo::gui
