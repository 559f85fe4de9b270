/*
 * Shows the mass balance equations of a derived model as read-only, unwrapped text and saves that
 * text. refresh keeps a pointer to the model and builds the lines in the current form, compact or
 * expanded. It stores those lines in lines_, so saving writes exactly what was last shown.
 * Exchange flips the form and calls refresh again with the stored model. The model passed to
 * refresh must therefore stay alive while Exchange can still be triggered.
 */
#include "gui/results/EquationsWindow.h"

#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>

#include "base/FileIo.h"
#include "derive/MassBalanceView.h"

namespace zymo::gui {

EquationsWindow::EquationsWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("EquationsWindow");
  setWindowTitle("Mass Balance Equations");
  resize(800, 600);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  setCentralWidget(text_);
  QAction* save = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), "Save &As...", this);
  save->setStatusTip("Save the mass balance equations as text document with a new name");
  connect(save, &QAction::triggered, this, &EquationsWindow::saveAs);
  exchange_ = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), "Exchange", this);
  exchange_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
  exchange_->setStatusTip("Exchange the compact and the expanded form of the equations");
  connect(exchange_, &QAction::triggered, this, &EquationsWindow::exchangeForm);
  QMenu* file = menuBar()->addMenu(" File ");
  file->addAction(save);
  file->addAction("E&xit", this, &QWidget::close)->setStatusTip("Quit Mass Balance Equations");
  QToolBar* bar = addToolBar("Equations");
  bar->addAction(save);
  bar->addAction(exchange_);
  // Adding the action to the window itself keeps Ctrl+F2 working wherever focus is inside the
  // window.
  addAction(exchange_);
}

void EquationsWindow::refresh(const TDerivedModel& model) {
  model_ = &model;
  // Exchange is usable only for models that carry equation symbols.
  exchange_->setEnabled(model.HasEquationSymbols);
  lines_ = MassBalanceEquationLines(model, expanded_);
  QString text;
  for (const std::string& line : lines_) text += QString::fromStdString(line) + "\n";
  text_->setPlainText(text);
}

void EquationsWindow::exchangeForm() {
  // Does nothing before the first refresh, or when the model has no equation symbols.
  if (!model_ || !model_->HasEquationSymbols) return;
  expanded_ = !expanded_;
  refresh(*model_);
}

void EquationsWindow::saveText(const QString& path) const {
  WriteFileAtomically(path.toStdString(), MassBalanceEquationText(lines_));
}

void EquationsWindow::saveAs() {
  QString path = QFileDialog::getSaveFileName(this, "Save As", QString(), "Text Documents (*.txt)");
  if (path.isEmpty()) return;
  // The suffix test ignores case, so "eq.TXT" stays as typed, while "eq" becomes "eq.txt".
  if (!path.endsWith(".txt", Qt::CaseInsensitive)) path += ".txt";
  try {
    saveText(path);
  } catch (const std::exception& e) {
    // The exception's own message is shown to the user.
    QMessageBox::critical(this, "Zymoscope", e.what());
  }
}

}  // namespace zymo::gui
