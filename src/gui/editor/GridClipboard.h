#pragma once
// The own clipboard of an editing grid (not the system's): Ctrl+C, Ctrl+X and
// Ctrl+V on the selected block, a single copied cell filling the whole
// selection, Delete emptying the selected cells, and dragging the bottom or
// right edge of a selection, which fills the new cells with the edge row or
// column it started from.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace zymo::gui {

class GridClipboard : public QObject {
 public:
  // `pasteable` says whether a cell may take pasted or cut text, `deletable`
  // whether Delete empties it; `changed` runs once after each change.
  GridClipboard(QTableWidget* grid, std::function<bool(const QTableWidgetItem*)> pasteable,
                std::function<bool(const QTableWidgetItem*)> deletable, std::function<void()> changed);
  // Cells that a drag of the edge does not fill (besides what cannot take a paste).
  void setFillable(std::function<bool(const QTableWidgetItem*)> fillable) { fillable_ = std::move(fillable); }

  void copy(bool cut);
  void paste();
  void clear();
  // Fills from the block `from` (its last row or column) to the enlarged block `to`.
  void fill(int fromTop, int fromLeft, int fromBottom, int fromRight, int toBottom, int toRight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget* grid_;
  QObject* viewport_ = nullptr;
  std::function<bool(const QTableWidgetItem*)> pasteable_, deletable_, fillable_;
  std::function<void()> changed_;
  std::vector<std::vector<QString>> buffer_;
  // A drag of the selection's edge: the block it started from (-1: none).
  int dragTop_ = -1, dragLeft_ = 0, dragBottom_ = 0, dragRight_ = 0;
};

// Sets up a grid of number cells: number keys only ("e" as "E"), typing
// starts editing, F2 and a double click too, and the grid's own clipboard and
// fill (this object, owned by the grid). `editable` says which cells take
// input; with `enterMovesDown` Enter ends editing and moves down one row.
GridClipboard* MakeNumberGrid(QTableWidget* grid, std::function<bool(const QTableWidgetItem*)> editable,
                              std::function<void()> changed, bool enterMovesDown);

}  // namespace zymo::gui
