#include "gui/editor/PropertySheet.h"

#include <QFontMetrics>
#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include "base/UserError.h"
#include "gui/editor/KeyFilter.h"

namespace zymo::gui {
namespace {

}  // namespace

PropertySheet::PropertySheet(PropertySheetHost host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  header_ = new QLabel;
  header_->setObjectName("PropertyHeader");
  layout->addWidget(header_);
  grid_ = new QTableWidget(0, 2);
  grid_->setObjectName("PropertyGrid");
  grid_->setHorizontalHeaderLabels({"Name", "Value"});
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // The editor of a value cell after its row.
  grid_->setItemDelegate(new CellDelegate(
      [this](const QModelIndex& index) {
        const TPropertyRow* row = rowAt(index.row());
        CellEditor how;
        how.Editable = row && row->Editable && index.column() == 1 && row->Editor != PropertyEditor::SignalGenerator;
        if (!how.Editable) return how;
        how.Choices = PropertyChoices(host_.Scheme(), row->Editor);
        const std::string name = row->Name;
        how.Filter = [name](char c) { return FilterPropertyCharacter(name, c); };
        how.PassOthers = name == "Symbol Name";
        return how;
      },
      grid_));
  grid_->installEventFilter(this);
  layout->addWidget(grid_);
  connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (filling_ || column != 1) return;
    commit(row, grid_->item(row, 1)->text());
  });
  showSymbol(kNoSymbol);
}

QString PropertySheet::header() const { return header_->text(); }

void PropertySheet::refresh() {
  // Rebuilding the rows while the view closes the editor that entered the
  // value would destroy that editor under it.
  if (committing_) {
    QTimer::singleShot(0, this, [this] { showSymbol(key_); });
    return;
  }
  showSymbol(key_);
}

const TPropertyRow* PropertySheet::rowAt(int row) const {
  return row >= 0 && row < static_cast<int>(sheet_.Rows.size()) ? &sheet_.Rows[static_cast<size_t>(row)] : nullptr;
}

void PropertySheet::showSymbol(SymbolKey key) {
  key_ = key;
  sheet_ = key == kNoSymbol ? TPropertySheet{} : ShowProperties(host_.Scheme(), key);
  if (sheet_.Rows.empty()) key_ = kNoSymbol;
  filling_ = true;
  header_->setText(QString::fromStdString(sheet_.Header));
  grid_->clearContents();
  grid_->setRowCount(static_cast<int>(sheet_.Rows.size()));
  grid_->horizontalHeader()->setDefaultSectionSize(sheet_.ColumnWidth);
  for (int i = 0; i < static_cast<int>(sheet_.Rows.size()); ++i) {
    const TPropertyRow& row = sheet_.Rows[static_cast<size_t>(i)];
    auto* name = new QTableWidgetItem(QString::fromStdString(row.Name));
    name->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(i, 0, name);
    auto* value = new QTableWidgetItem(QString::fromStdString(row.Value));
    if (row.Editable && row.Editor != PropertyEditor::SignalGenerator) {
      value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    } else {
      value->setFlags(row.Editable ? Qt::ItemIsEnabled : Qt::NoItemFlags);
      if (!row.Editable) value->setForeground(Qt::gray);
    }
    grid_->setItem(i, 1, value);
    if (row.Editor == PropertyEditor::SignalGenerator) {
      auto* open = new QPushButton("Open...");
      open->setObjectName("OpenSignalGenerator");
      connect(open, &QPushButton::clicked, this, [this] {
        if (host_.OpenSignalGenerator) host_.OpenSignalGenerator(key_);
      });
      grid_->setCellWidget(i, 1, open);
    }
  }
  // The names in full ("Concentration", "Initial Value"): the column is at
  // least as wide as its longest name, never narrower than the sheet's own width.
  int nameWidth = sheet_.ColumnWidth;
  const QFontMetrics metrics(grid_->font());
  for (const TPropertyRow& row : sheet_.Rows)
    nameWidth = std::max(nameWidth, metrics.horizontalAdvance(QString::fromStdString(row.Name)) + 16);
  grid_->setColumnWidth(0, nameWidth);
  filling_ = false;
}

void PropertySheet::commit(int row, const QString& text) {
  const TPropertyRow* shown = rowAt(row);
  if (!shown || key_ == kNoSymbol) return;
  const TPropertyRow before = *shown;
  std::string accepted;
  try {
    accepted = CheckPropertyRow(host_.Scheme(), key_, before, text.toStdString());
  } catch (const UserError& e) {
    // The refused text goes; the row's starting text returns.
    {
      filling_ = true;
      grid_->item(row, 1)->setText(QString::fromStdString(before.Value));
      filling_ = false;
    }
    if (host_.Error) host_.Error(e.what());
    // The cell stays in editing with its text selected, so the next keys
    // retype it instead of going to the sheet.
    QMetaObject::invokeMethod(
        this,
        [this, row, name = before.Name] {
          const TPropertyRow* now = rowAt(row);
          if (!now || now->Name != name || !grid_->item(row, 1)) return;
          grid_->setCurrentCell(row, 1);
          grid_->editItem(grid_->item(row, 1));
        },
        Qt::QueuedConnection);
    return;
  }
  if (accepted == before.Value) {
    filling_ = true;
    grid_->item(row, 1)->setText(QString::fromStdString(accepted));
    filling_ = false;
    return;
  }
  filling_ = true;
  grid_->item(row, 1)->setText(QString::fromStdString(accepted));
  filling_ = false;
  committing_ = true;
  host_.RecordUndo();
  ApplyPropertyRow(host_.Scheme(), key_, before.Name, accepted);
  host_.Changed();  // the host refreshes the sheet
  committing_ = false;
}

bool PropertySheet::checkEdits() {
  // Closing an open editor commits its text, which runs the row check.
  // An open editor is a line edit inside the grid's viewport.
  QLineEdit* editor = nullptr;
  for (QLineEdit* candidate : grid_->viewport()->findChildren<QLineEdit*>())
    if (candidate->isVisible()) editor = candidate;
  if (editor) {
    const int row = grid_->currentRow();
    const std::string typed = editor->text().toStdString();
    const TPropertyRow* shown = rowAt(row);
    if (shown) {
      try {
        CheckPropertyRow(host_.Scheme(), key_, *shown, typed);
      } catch (const UserError& e) {
        if (host_.Error) host_.Error(e.what());
        editor->setFocus();
        editor->selectAll();
        return false;
      }
      // An acceptable text is entered before the command goes on.
      grid_->item(row, 1)->setText(QString::fromStdString(typed));
      grid_->setFocus();
    }
  }
  return true;
}

bool PropertySheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int row = grid_->currentRow();
    const TPropertyRow* shown = rowAt(row);
    // Delete outside editing empties an editable value (not the choice rows).
    // (Keys reach the grid itself only while no editor is open.)
    if (key->key() == Qt::Key_Delete && shown && shown->Editable && shown->Editor == PropertyEditor::Text) {
      QTableWidgetItem* item = grid_->item(row, 1);
      filling_ = true;
      item->setText(QString());
      filling_ = false;
      grid_->editItem(item);  // the row check runs when the new text is entered
      return true;
    }
    // Tab moves one row down.
    if (key->key() == Qt::Key_Tab) {
      if (row + 1 < grid_->rowCount()) grid_->setCurrentCell(row + 1, 1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zymo::gui
