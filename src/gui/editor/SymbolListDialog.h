#pragma once
// "Symbol List": every symbol in one grid per symbol type, edited all at once;
// "Ok" checks everything before anything is written back.
#include <QDialog>
#include <functional>
#include <vector>

#include "model/SymbolList.h"

class QTabWidget;
class QTableWidget;

namespace zymo::gui {

struct SymbolListHost {
  std::function<TReactionScheme&()> Scheme;
  std::function<void(const std::string&)> Error;
  std::function<void(SymbolKey)> OpenSignalGenerator;
};

class SymbolListDialog : public QDialog {
  Q_OBJECT
 public:
  SymbolListDialog(SymbolListHost host, std::vector<TSymbolListTab> tabs, QWidget* parent = nullptr);

  QTabWidget* Tabs() const { return tabs_; }
  QTableWidget* Grid(int tab) const;
  // The edited tables; valid after accept().
  const std::vector<TSymbolListTab>& Result() const { return data_; }
  bool Changed() const { return changed_; }
  // Writes the tables as shown as a workbook (.xlsx or .xls by the
  // extension; another extension writes nothing); throws on failure.
  void saveWorkbook(const QString& path) const;

 public slots:
  void accept() override;

 private:
  std::vector<TSymbolListTab> data_;
  SymbolListHost host_;
  QTabWidget* tabs_ = nullptr;
  bool changed_ = false;
};

}  // namespace zymo::gui
