#include "gui/editor/GridClipboard.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidget>

namespace zymo::gui {

GridClipboard::GridClipboard(QTableWidget* grid, std::function<bool(const QTableWidgetItem*)> pasteable,
                             std::function<bool(const QTableWidgetItem*)> deletable, std::function<void()> changed)
    : QObject(grid),
      grid_(grid),
      pasteable_(std::move(pasteable)),
      deletable_(std::move(deletable)),
      changed_(std::move(changed)) {
  grid_->installEventFilter(this);
}

void GridClipboard::copy(bool cut) {
  const QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
  if (ranges.isEmpty()) return;
  const QTableWidgetSelectionRange& r = ranges.first();
  buffer_.clear();
  bool any = false;
  {
    const QSignalBlocker block(grid_);  // one change, not one per cell
    for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
      buffer_.emplace_back();
      for (int c = r.leftColumn(); c <= r.rightColumn(); ++c) {
        QTableWidgetItem* item = grid_->item(row, c);
        buffer_.back().push_back(item ? item->text() : QString());
        if (cut && item && pasteable_(item)) {
          item->setText(QString());
          any = true;
        }
      }
    }
  }
  if (any) {
    grid_->viewport()->update();
    changed_();
  }
}

void GridClipboard::paste() {
  const QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
  if (ranges.isEmpty() || buffer_.empty()) return;
  const QTableWidgetSelectionRange& r = ranges.first();
  const bool single = buffer_.size() == 1 && buffer_.front().size() == 1;
  const int rows = single ? r.rowCount() : static_cast<int>(buffer_.size());
  bool any = false;
  {
    const QSignalBlocker block(grid_);
    for (int i = 0; i < rows && r.topRow() + i < grid_->rowCount(); ++i) {
      const int columns = single ? r.columnCount() : static_cast<int>(buffer_[static_cast<size_t>(i)].size());
      for (int j = 0; j < columns && r.leftColumn() + j < grid_->columnCount(); ++j) {
        QTableWidgetItem* item = grid_->item(r.topRow() + i, r.leftColumn() + j);
        if (!item || !pasteable_(item)) continue;
        item->setText(single ? buffer_[0][0] : buffer_[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        any = true;
      }
    }
  }
  if (any) {
    grid_->viewport()->update();
    changed_();
  }
}

void GridClipboard::clear() {
  bool any = false;
  {
    const QSignalBlocker block(grid_);
    for (QTableWidgetItem* item : grid_->selectedItems())
      if (deletable_(item)) {
        item->setText(QString());
        any = true;
      }
  }
  if (any) {
    grid_->viewport()->update();
    changed_();
  }
}

bool GridClipboard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Copy)) return copy(false), true;
  if (key->matches(QKeySequence::Cut)) return copy(true), true;
  if (key->matches(QKeySequence::Paste)) return paste(), true;
  if (key->key() == Qt::Key_Delete) return clear(), true;
  return false;
}

}  // namespace zymo::gui
