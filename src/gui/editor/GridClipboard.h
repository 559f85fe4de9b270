#pragma once
// The own clipboard of an editing grid (not the system's): Ctrl+C, Ctrl+X and
// Ctrl+V on the selected block, a single copied cell filling the whole
// selection, and Delete emptying the selected cells.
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

  void copy(bool cut);
  void paste();
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget* grid_;
  std::function<bool(const QTableWidgetItem*)> pasteable_, deletable_;
  std::function<void()> changed_;
  std::vector<std::vector<QString>> buffer_;
};

}  // namespace zymo::gui
