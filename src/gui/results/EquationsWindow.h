#pragma once
#include <QAction>
#include <QMainWindow>
#include <QPlainTextEdit>

#include "derive/DerivedModel.h"

namespace zymo::gui {

// "Mass Balance Equations": the derived equations, compact or expanded, with the
// algebraic equations and events; saved as text.
class EquationsWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit EquationsWindow(QWidget* parent = nullptr);
  void refresh(const TDerivedModel& model);
  QPlainTextEdit* Text() const { return text_; }
  QAction* ExchangeAction() const { return exchange_; }
  bool Expanded() const { return expanded_; }
  void resetViewOption() { expanded_ = false; }
  void saveText(const QString& path) const;

 private:
  void exchangeForm();
  void saveAs();
  QPlainTextEdit* text_;
  QAction* exchange_;
  bool expanded_ = false;  // the view option: false shows the compact equations
  const TDerivedModel* model_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace zymo::gui
