/*
 * Helpers the dialogs share. They bind F5 and F6 to history callbacks, empty a tab widget together
 * with its pages, and run a workbook "Save As" that appends the chosen filter's extension and
 * turns any exception into one error box.
 */
#include "gui/app/DialogHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace zymo::gui {

void AddHistoryKeys(QWidget* dialog, std::function<void()> earlier, std::function<void()> later) {
  // `walk` is a copy taken from the initializer list and is copied again into the connection. The
  // actions are children of the dialog and are destroyed with it.
  for (auto [key, walk] : {std::pair{Qt::Key_F5, std::move(earlier)}, std::pair{Qt::Key_F6, std::move(later)}}) {
    auto* action = new QAction(dialog);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, dialog, walk);
    dialog->addAction(action);
  }
}

void ClearTabs(QTabWidget* tabs) {
  while (tabs->count() > 0) {
    QWidget* w = tabs->widget(0);
    tabs->removeTab(0);
    // removeTab only detaches the page, so it is deleted here. Always taking index 0 empties the
    // widget whatever its count.
    delete w;
  }
}

void SaveWorkbookAs(QWidget* parent, const std::function<void(const QString& path)>& save) {
  QString filter;
  QString path = QFileDialog::getSaveFileName(parent, "Save As", QString(),
                                              "Microsoft Excel Documents (*.xlsx);;Microsoft Excel Documents (*.xls)", &filter);
  if (path.isEmpty()) return;
  // An extension the user typed is kept. Otherwise the selected filter decides: "report" with the
  // .xlsx filter becomes "report.xlsx", and with the other filter it becomes "report.xls".
  if (QFileInfo(path).suffix().isEmpty()) path += filter.contains("*.xlsx") ? ".xlsx" : ".xls";
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    save(path);
    QApplication::restoreOverrideCursor();
  } catch (const std::exception&) {
    QApplication::restoreOverrideCursor();
    QMessageBox::critical(parent, "Zymoscope", "File I/O error.");
  }
}

}  // namespace zymo::gui
