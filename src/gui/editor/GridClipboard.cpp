/*
 * Gives a QTableWidget its own clipboard and edge-drag fill by filtering events on both the table
 * and its viewport. Key presses on the table go to copy, paste and clear. A left press near the
 * bottom or right edge of a single selected block starts a drag that grows the selection, and the
 * release hands the old and new blocks to fill. Each editing method writes cells with the table's
 * signals blocked, then repaints and calls changed_ once, and only if some cell was written.
 * buffer_ holds the copied block as rows of text and does not touch the system clipboard.
 */
#include "gui/editor/GridClipboard.h"

#include "gui/editor/KeyFilter.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <QSignalBlocker>
#include <QTableWidget>

namespace zymo::gui {

// Parenting to the grid makes Qt delete this object together with the table.
GridClipboard::GridClipboard(QTableWidget* grid, std::function<bool(const QTableWidgetItem*)> pasteable,
                             std::function<bool(const QTableWidgetItem*)> deletable, std::function<void()> changed)
    : QObject(grid),
      grid_(grid),
      pasteable_(std::move(pasteable)),
      deletable_(std::move(deletable)),
      changed_(std::move(changed)) {
  // Key presses reach the table, but mouse events reach its viewport, so both need the filter; the
  // viewport pointer is kept so eventFilter can tell the two apart.
  grid_->installEventFilter(this);
  viewport_ = grid_->viewport();
  viewport_->installEventFilter(this);
}

void GridClipboard::fill(int fromTop, int fromLeft, int fromBottom, int fromRight, int toBottom, int toRight) {
  bool any = false;
  {
    const QSignalBlocker block(grid_);
    auto put = [&](int row, int column, const QString& text) {
      QTableWidgetItem* item = grid_->item(row, column);
      // A cell is skipped when it has no item, cannot take a paste, or is rejected by fillable_
      // when that is set; an unset fillable_ rejects nothing.
      if (!item || !pasteable_(item) || (fillable_ && !fillable_(item))) return;
      item->setText(text);
      any = true;
    };
    // Down: every new row repeats the edge row; right: every new column the edge column.
    for (int row = fromBottom + 1; row <= toBottom && row < grid_->rowCount(); ++row)
      for (int c = fromLeft; c <= fromRight; ++c)
        if (QTableWidgetItem* edge = grid_->item(fromBottom, c)) put(row, c, edge->text());
    // Example: from rows 2..3, columns 1..2 to bottom 5 and right 3. Rows 4 and 5 repeat row 3 in
    // columns 1..2, and column 3 repeats column 2 in rows 2..3 only. The corner at rows 4..5,
    // column 3 stays untouched, and rows or columns past the grid's end are dropped.
    for (int c = fromRight + 1; c <= toRight && c < grid_->columnCount(); ++c)
      for (int row = fromTop; row <= fromBottom; ++row)
        if (QTableWidgetItem* edge = grid_->item(row, fromRight)) put(row, c, edge->text());
  }
  // The repaint and the single changed_ call replace the per-cell notifications that the blocker
  // held back.
  if (any) {
    grid_->viewport()->update();
    changed_();
  }
}

void GridClipboard::copy(bool cut) {
  // Only the first selected range is copied, and any other ranges are ignored.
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
        // A cell without an item is stored as an empty string, so every buffer row has the full
        // width.
        buffer_.back().push_back(item ? item->text() : QString());
        // Cut empties only pasteable cells, but the text of every cell still goes into the buffer.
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
  // A one-cell buffer is repeated over the whole first range. Otherwise the buffer is pasted at
  // the range's top-left corner in its own size, whatever the range's size. Example: a 2x3 buffer
  // pasted at row 5 of a 6-row grid writes only row 5, in three columns.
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
    // Unlike copy, this covers every selected range, and it asks deletable_ rather than
    // pasteable_.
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
  // Compared by pointer only: events also arrive while the grid is being destroyed.
  if (watched == viewport_) {
    const QEvent::Type type = event->type();
    // Only presses, moves and releases are looked at; all other viewport events pass through
    // untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      // A press on the bottom or right edge of the selected block starts a fill.
      const QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
      if (ranges.size() != 1) return false;
      const QTableWidgetSelectionRange& r = ranges.first();
      const QRect corner = grid_->visualRect(grid_->model()->index(r.bottomRow(), r.rightColumn()));
      const QPoint at = mouse->position().toPoint();
      // A hit lies within 3 pixels of the bottom edge of the block's last row, between the left
      // edge of its first column and the right edge of its last. onRight is the same test turned
      // sideways.
      const bool onBottom = std::abs(at.y() - corner.bottom()) <= 3 && at.x() >= grid_->visualRect(grid_->model()->index(r.bottomRow(), r.leftColumn())).left() && at.x() <= corner.right();
      const bool onRight = std::abs(at.x() - corner.right()) <= 3 && at.y() >= grid_->visualRect(grid_->model()->index(r.topRow(), r.rightColumn())).top() && at.y() <= corner.bottom();
      if (!onBottom && !onRight) return false;
      // dragTop_ at zero or above marks a drag in progress, and the start block is kept for fill.
      dragTop_ = r.topRow();
      dragLeft_ = r.leftColumn();
      dragBottom_ = r.bottomRow();
      dragRight_ = r.rightColumn();
      // The press is consumed so the table does not change the selection itself.
      return true;
    }
    if (dragTop_ >= 0 && event->type() == QEvent::MouseMove) {
      const QModelIndex under = grid_->indexAt(mouse->position().toPoint());
      if (!under.isValid()) return true;
      // std::max keeps the block from shrinking below its start, and its top-left corner stays
      // fixed. Example: start rows 2..3, pointer over row 1, column 4 gives rows 2..3, columns
      // through 4.
      const int bottom = std::max(dragBottom_, under.row()), right = std::max(dragRight_, under.column());
      grid_->clearSelection();
      grid_->setRangeSelected(QTableWidgetSelectionRange(dragTop_, dragLeft_, bottom, right), true);
      return true;
    }
    if (dragTop_ >= 0 && event->type() == QEvent::MouseButtonRelease) {
      const QList<QTableWidgetSelectionRange> ranges = grid_->selectedRanges();
      const int top = dragTop_;
      // The drag ends before fill runs, so it is over even when no selection is left.
      dragTop_ = -1;
      if (!ranges.isEmpty())
        fill(top, dragLeft_, dragBottom_, dragRight_, ranges.first().bottomRow(), ranges.first().rightColumn());
      return true;
    }
    return false;
  }
  if (watched != grid_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The comma operator runs the action and returns true, which consumes the key so the table does
  // not handle it too.
  if (key->matches(QKeySequence::Copy)) return copy(false), true;
  if (key->matches(QKeySequence::Cut)) return copy(true), true;
  if (key->matches(QKeySequence::Paste)) return paste(), true;
  if (key->key() == Qt::Key_Delete) return clear(), true;
  return false;
}

GridClipboard* MakeNumberGrid(QTableWidget* grid, std::function<bool(const QTableWidgetItem*)> editable,
                              std::function<void()> changed, bool enterMovesDown) {
  auto* delegate = new CellDelegate(
      [grid, editable](const QModelIndex& index) {
        // The delegate builds each cell's editor from `editable` for that cell's item, with
        // NumberKey as the key filter.
        return CellEditor{editable(grid->item(index.row(), index.column())), {}, NumberKey, false};
      },
      grid);
  grid->setItemDelegate(delegate);
  if (enterMovesDown)
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, grid, [grid](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
      // Enter ends editing with SubmitModelCache. The current cell then moves down one row, except
      // on the last row, where it stays.
      if (hint != QAbstractItemDelegate::SubmitModelCache) return;  // Tab and the arrows move as usual
      const int row = grid->currentRow() + 1;
      if (row < grid->rowCount()) grid->setCurrentCell(row, grid->currentColumn());
    });
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // `editable` serves as both the pasteable and the deletable test.
  return new GridClipboard(grid, editable, editable, std::move(changed));
}

}  // namespace zymo::gui
