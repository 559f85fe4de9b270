// The result windows: shown beside the main window, or docked as tabs beside
// the scheme (View > Dock Result Windows).
#include <QDockWidget>
#include <QEvent>

#include <algorithm>

#include "gui/app/MainWindow.h"
#include "gui/results/CalcDataWindow.h"
#include "gui/results/EquationsWindow.h"
#include "gui/results/GraphWindows.h"

namespace zymo::gui {

void MainWindow::setResultsDocked(bool docked) {
  // The array order fixes the tab order, and the time-course graph's dock becomes the one the
  // others are tabbed onto.
  QMainWindow* windows[] = {timeCourseGraph_, calcData_, phasePlane_, equations_};
  QDockWidget* first = nullptr;
  for (QMainWindow* w : windows) {
    auto found = std::find_if(resultDocks_.begin(), resultDocks_.end(), [w](const auto& d) { return d.first == w; });
    if (docked) {
      // A window that already has a dock is skipped, so docking twice creates no second dock.
      if (found != resultDocks_.end()) continue;
      // The visibility is read before setWindowFlags, which hides the widget.
      const bool open = w->isVisible();
      auto* dock = new QDockWidget(w->windowTitle(), this);
      dock->setObjectName(w->objectName() + "Dock");
      w->setWindowFlags(Qt::Widget);
      dock->setWidget(w);
      addDockWidget(Qt::RightDockWidgetArea, dock);
      if (first) tabifyDockWidget(first, dock);
      else first = dock;
      // The widget itself is shown again after setWindowFlags hid it; the dock's visibility
      // carries the window's old open state.
      w->show();
      dock->setVisible(open);
      resultDocks_.emplace_back(w, dock);
    } else if (found != resultDocks_.end()) {
      QDockWidget* dock = found->second;
      const bool open = dock->isVisible();
      dock->setWidget(nullptr);
      w->setParent(this, Qt::Window);
      // Clearing the flag makes showBesideMain move the window again the next time it opens on its
      // own.
      w->setProperty("placed", false);
      removeDockWidget(dock);
      dock->deleteLater();
      resultDocks_.erase(found);
      if (open) showBesideMain(w);
    }
  }
  // The action is only touched when its state differs, so no toggle is emitted for an unchanged
  // state.
  if (dockResultsAction_->isChecked() != docked) dockResultsAction_->setChecked(docked);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close)
    for (const auto& [w, dock] : resultDocks_)
      if (w == watched) {
        dock->hide();
        // Closing a docked window only hides its dock, so the widget stays inside the dock.
        event->ignore();
        return true;
      }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::resultShown(QMainWindow* window) const {
  for (const auto& [w, dock] : resultDocks_)
    if (w == window) return dock->toggleViewAction()->isChecked();
  return window->isVisible();
}

void MainWindow::showBesideMain(QWidget* window) {
  for (const auto& [w, dock] : resultDocks_)
    if (w == window) {
      dock->show();
      dock->raise();
      return;
    }
  // The first time a result window opens it sits over the main window, not in a screen corner.
  if (!window->property("placed").toBool()) {
    const QRect frame = frameGeometry();
    // Each newly placed window cascades 30 px further; the second one lands 90 px right and 110 px
    // below the main frame's corner.
    window->move(frame.left() + 60 + placedWindows_ * 30, frame.top() + 80 + placedWindows_ * 30);
    window->setProperty("placed", true);
    ++placedWindows_;
  }
  window->show();
  window->raise();
}

}  // namespace zymo::gui
