#pragma once
// The property sheet of the selected symbol: its rows in a two-column grid,
// the editors by row (text with the row's key filter, drop-down lists, the
// signal generator's button), the row check with its message and the restored
// text, and each accepted change written back with an undo step.
#include <QTableWidget>
#include <QWidget>
#include <functional>

#include "model/PropertyRows.h"

class QLabel;

namespace zymo::gui {

struct PropertySheetHost {
  std::function<TReactionScheme&()> Scheme;
  std::function<void()> RecordUndo;                  // before an accepted change
  std::function<void()> Changed;                     // after it; refreshes the sheet
  std::function<void(const std::string&)> Error;     // a refused value's message
  std::function<void(SymbolKey)> OpenSignalGenerator;
};

class PropertySheet : public QWidget {
  Q_OBJECT
 public:
  explicit PropertySheet(PropertySheetHost host, QWidget* parent = nullptr);

  // Shows the rows of a symbol, or the empty sheet for kNoSymbol.
  void showSymbol(SymbolKey key);
  // Fills the rows again from the scheme (after undo, renaming elsewhere, ...);
  // while a value is being entered, once the editor has closed.
  void refresh();
  SymbolKey symbol() const { return key_; }
  QTableWidget* grid() const { return grid_; }
  QString header() const;

  // CheckPropertyEdits: false when a value being edited is refused (the
  // editor then stays open with its text selected).
  bool checkEdits();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commit(int row, const QString& text);
  const TPropertyRow* rowAt(int row) const;

  PropertySheetHost host_;
  QLabel* header_ = nullptr;
  QTableWidget* grid_ = nullptr;
  SymbolKey key_ = kNoSymbol;
  TPropertySheet sheet_;
  bool filling_ = false;
  bool committing_ = false;
};

}  // namespace zymo::gui
