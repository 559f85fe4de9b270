#pragma once
// Small pieces the dialogs share.
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <functional>

namespace zymo::gui {

// F5 walks a dialog's history to the earlier entry, F6 to the later one.
void AddHistoryKeys(QWidget* dialog, std::function<void()> earlier, std::function<void()> later);

// Removes and deletes every page of a tab widget (the result windows rebuild theirs).
void ClearTabs(QTabWidget* tabs);

// "Save As" for workbooks: the save dialog (.xlsx or .xls; the chosen filter's
// extension when none is typed), then `save` with the hourglass; a failure
// shows "File I/O error.".
void SaveWorkbookAs(QWidget* parent, const std::function<void(const QString& path)>& save);

}  // namespace zymo::gui
