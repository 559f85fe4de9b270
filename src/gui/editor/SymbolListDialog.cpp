#include "gui/editor/SymbolListDialog.h"

#include <QComboBox>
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
#include "gui/editor/GridClipboard.h"
#include "gui/editor/KeyFilter.h"
#include "model/PropertyRows.h"

namespace zymo::gui {
namespace {

// Drop-down lists for the choice columns, the column's key filter otherwise.
class ListDelegate : public QStyledItemDelegate {
 public:
  ListDelegate(const TSymbolListTab& tab, const std::function<TReactionScheme&()>& scheme, QObject* parent)
      : QStyledItemDelegate(parent), tab_(tab), scheme_(scheme) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const std::string& column = tab_.Columns[static_cast<size_t>(index.column())];
    std::vector<std::string> choices;
    if (column == "Reactant Type") choices = PropertyChoices(scheme_(), PropertyEditor::ReactantType);
    if (column == "Compartment") choices = PropertyChoices(scheme_(), PropertyEditor::Compartment);
    if (column == "Inverse") choices = PropertyChoices(scheme_(), PropertyEditor::Inverse);
    if (!choices.empty()) {
      auto* box = new QComboBox(parent);
      for (const std::string& c : choices) box->addItem(QString::fromStdString(c));
      return box;
    }
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new KeyFilter([column](char c) { return FilterSymbolListCharacter(column, c); },
                                     column == kSymbolNameColumn, edit));
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(index.data().toString());
    else static_cast<QLineEdit*>(editor)->setText(index.data().toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) model->setData(index, box->currentText());
    else model->setData(index, static_cast<QLineEdit*>(editor)->text());
  }

 private:
  const TSymbolListTab& tab_;
  std::function<TReactionScheme&()> scheme_;
};

}  // namespace

SymbolListDialog::SymbolListDialog(SymbolListHost host, std::vector<TSymbolListTab> tabs, QWidget* parent)
    : QDialog(parent), data_(std::move(tabs)), host_(std::move(host)) {
  setWindowTitle("Symbol List");
  setObjectName("SymbolList");
  FitCaption(this);
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);
  // The workbook export comes with the spreadsheet writer; until then its entry is disabled.
  auto* menus = new QMenuBar;
  QAction* saveAs = menus->addMenu(" File ")->addAction("Save &As...");
  saveAs->setEnabled(false);
  layout->setMenuBar(menus);
  tabs_ = new QTabWidget;
  layout->addWidget(tabs_);
  for (const TSymbolListTab& tab : data_) {
    auto* grid = new QTableWidget(static_cast<int>(tab.Rows.size()), static_cast<int>(tab.Columns.size()));
    QStringList headings;
    for (const std::string& c : tab.Columns) headings << QString::fromStdString(c);
    grid->setHorizontalHeaderLabels(headings);
    grid->verticalHeader()->hide();
    grid->setItemDelegate(new ListDelegate(tab, host_.Scheme, grid));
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
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    for (int r = 0; r < grid->rowCount(); ++r) {
      const TSymbolListRow& row = tab.Rows[static_cast<size_t>(r)];
      for (int c = 0; c < grid->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(QString::fromStdString(row.Cells[static_cast<size_t>(c)]));
        const bool layerColumn = c == 0;
        const bool button = tab.Columns[static_cast<size_t>(c)] == kSignalGeneratorColumn;
        if (layerColumn || row.Disabled || button) {
          item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
          if (row.Disabled) item->setForeground(Qt::gray);
          if (layerColumn) item->setBackground(QColor(235, 235, 235));
        }
        grid->setItem(r, c, item);
        if (button) {
          auto* open = new QPushButton("Open...");
          const SymbolKey key = row.Key;
          connect(open, &QPushButton::clicked, this, [this, key] {
            if (host_.OpenSignalGenerator) host_.OpenSignalGenerator(key);
          });
          grid->setCellWidget(r, c, open);
        }
      }
    }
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
  for (int t = 0; t < tabs_->count(); ++t) {
    QTableWidget* grid = Grid(t);
    TSymbolListTab& tab = data_[static_cast<size_t>(t)];
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c)
        tab.Rows[static_cast<size_t>(r)].Cells[static_cast<size_t>(c)] = grid->item(r, c)->text().toStdString();
  }
  if (const std::optional<TSymbolListProblem> problem = CheckSymbolList(data_)) {
    if (host_.Error) host_.Error(problem->Message);
    tabs_->setCurrentIndex(problem->Tab);
    Grid(problem->Tab)->setCurrentCell(problem->Row, problem->Column);
    Grid(problem->Tab)->setFocus();
    return;
  }
  QDialog::accept();
}

}  // namespace zymo::gui
