// The File menu of the main window: new, open, save, merge, SBML and MATLAB
// exchange, autosave, and documents dropped on the window.
#include "gui/app/MainWindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <QUrl>

#include "app/Session.h"
#include "base/FileIo.h"
#include "gui/editor/PropertySheet.h"
#include "gui/interchange/SbmlInformationDialog.h"
#include "interchange/MatlabExport.h"
#include "interchange/SbmlExport.h"
#include "interchange/SbmlImport.h"
#include "model/Messages.h"

namespace zymo::gui {

// Stopping and starting again gives a full new interval from now.
void MainWindow::restartAutosave() {
  autosaveTimer_->stop();
  autosaveTimer_->start();
}

bool MainWindow::importSbml(const QString& path) {
  // The import fills an emptied scheme.
  clearScheme();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SbmlImportResult result = ImportSbml(path.toStdString(), scheme_, ParseParameterMode(options_.SbmlParameters));
  QApplication::restoreOverrideCursor();
  // The SBML caption is shown only after a successful import; a failed import leaves none.
  sbmlCaption_ = result.Ok ? QString::fromStdString(result.Caption) : QString();
  // The components of the last successful import are kept for exportSbml.
  if (result.Ok) lastSbmlImport_ = std::make_shared<const TSBMLComponents>(result.Components);
  // A failed import may leave the scheme without a layer; one empty layer gives the window a tab
  // to show.
  if (!result.Ok && scheme_.Layers.empty()) AddNewLayer(scheme_);
  refreshScheme();
  if (!result.Info.Empty()) SbmlInformationDialog(result.Info, this).exec();
  // A failure without a red line (no species, an unreadable file) says why in a box.
  const bool red = std::any_of(result.Info.Lines().begin(), result.Info.Lines().end(),
                               [](const InfoLine& l) { return l.Colour == InfoColour::Red; });
  if (!result.Ok && !red) prompt_.Error("\r\n" + result.Error + "\t");
  return result.Ok;
}

bool MainWindow::exportMatlab(const QString& path) {
  // CheckMatlabExport returns an empty text when the scheme can be exported.
  if (const std::string refusal = CheckMatlabExport(scheme_); !refusal.empty()) {
    prompt_.Error(refusal);
    return false;
  }
  try {
    // The current time course conditions give the end time and the number of plot points.
    SaveMatlabFiles(BuildMatlabFiles(scheme_, path.toStdString(), conditions_.EndTime, conditions_.PlotPoints));
  } catch (const std::exception& e) {
    prompt_.Error(e.what());
    return false;
  }
  return true;
}

bool MainWindow::exportSbml(const QString& path) {
  if (const std::string refusal = CheckSbmlExport(scheme_); !refusal.empty()) {
    prompt_.Error(refusal);
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The last imported components are passed, or null when nothing has been imported since the
  // scheme was cleared.
  const SbmlExportResult result = ExportSbml(scheme_, path.toStdString(), lastSbmlImport_.get());
  QApplication::restoreOverrideCursor();
  // The caption stays the document's (Save still writes it); the export is told in the status bar.
  if (result.Ok) statusBar()->showMessage("Exported SBML to " + QFileInfo(path).fileName(), 15000);
  if (!result.Info.Empty()) SbmlInformationDialog(result.Info, this).exec();
  return result.Ok;
}

// Returns true when the caller may discard the scheme. The autosave file always asks, even
// unmodified, because it lives only in the temporary folder.
bool MainWindow::maybeSave() {
  const bool autosaveFile = fileName_.toStdString() == paths_.TemporaryFolder + kAutosaveFile;
  if (!scheme_.Modified && !scheme_.Comments.Modified && !autosaveFile) return true;
  // A new document and the autosave file are not named in the question.
  const std::string shown = fileName_.isEmpty() || autosaveFile ? "" : fileName_.toStdString();
  switch (prompt_.Ask(MsgSaveChanges(shown), PromptButtons::YesNoCancel)) {
    // Yes continues only if the save succeeded and the scheme no longer counts as modified.
    // Cancel, or a box closed otherwise, returns false.
    case PromptAnswer::Yes: return save() && !scheme_.Modified;
    case PromptAnswer::No: return true;
    default: return false;
  }
}

void MainWindow::newFile() {
  // A pending property edit is settled first; an edit that is refused stops the command.
  if (!properties_->checkEdits()) return;
  if (!maybeSave()) return;
  clearScheme();
  AddNewLayer(scheme_);
  refreshScheme();
}

void MainWindow::open() {
  if (!properties_->checkEdits()) return;
  if (!maybeSave()) return;
  const QString path = QFileDialog::getOpenFileName(this, "Open", QString(), "Zymoscope Documents (*.zsm)");
  if (!path.isEmpty()) openDocument(path);
}

bool MainWindow::openDocument(const QString& path) {
  clearScheme();
  // The name and read-only state are set before loading, so a successful load keeps them.
  fileName_ = path;
  readOnly_ = IsFileReadOnly(path.toStdString());
  bool ok = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    LoadReactionSchemeDocument(scheme_, path.toStdString(), Context());
  } catch (const UserError& e) {
    // Override cursors stack. The cursor is restored for the box and set again, so the restore
    // after the try still balances.
    QApplication::restoreOverrideCursor();
    prompt_.Error(e.what());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fileName_.clear();
    ok = false;
  }
  QApplication::restoreOverrideCursor();
  // Conditions and numerical settings are taken from whatever the scheme holds, also after a
  // failed load.
  takeDocumentConditions();
  options_.Numerical = scheme_.Numerical;
  WriteNumericalKeys(options_, ini_);
  // The autosave file is deleted after the load, even when it was the file just opened.
  DeleteAutosave(paths_.TemporaryFolder);
  restartAutosave();
  refreshScheme();
  return ok;
}

bool MainWindow::save() {
  if (!properties_->checkEdits()) return false;
  // A read-only file, an unnamed document or the autosave file goes through Save As.
  if (!fileName_.isEmpty() && !readOnly_ && fileName_.toStdString() != paths_.TemporaryFolder + kAutosaveFile)
    return saveDocument(fileName_);
  return saveAs();
}

bool MainWindow::saveAs() {
  if (!properties_->checkEdits()) return false;
  QString path = QFileDialog::getSaveFileName(this, "Save As", fileName_, "Zymoscope Documents (*.zsm)");
  if (path.isEmpty()) return false;
  // "scheme" becomes "scheme.zsm"; "a.ZSM" is kept as it is.
  if (!path.endsWith(".zsm", Qt::CaseInsensitive)) path += ".zsm";
  // The new name is kept even if writing then fails.
  fileName_ = path;
  return saveDocument(path);
}

bool MainWindow::saveDocument(const QString& path) {
  scheme_.Comments.Lines.clear();
  for (const QString& line : comments_->toPlainText().split('\n')) scheme_.Comments.Lines.push_back(line.toStdString());
  // An empty editor splits into one empty line, and that is stored as no comments at all.
  if (scheme_.Comments.Lines.size() == 1 && scheme_.Comments.Lines[0].empty()) scheme_.Comments.Lines.clear();
  // The options' numerical settings are saved with the document.
  scheme_.Numerical = options_.Numerical;
  bool ok = true;
  try {
    SaveReactionSchemeDocument(scheme_, path.toStdString());
    readOnly_ = false;
  } catch (const UserError& e) {
    prompt_.Error(e.what());
    ok = false;
  }
  // After every attempt, successful or not, the autosave file is removed and the autosave
  // countdown starts again.
  DeleteAutosave(paths_.TemporaryFolder);
  restartAutosave();
  updateCaption();
  return ok;
}

void MainWindow::merge() {
  if (!properties_->checkEdits()) return;
  if (prompt_.Ask(kMsgMergeConfirmation, PromptButtons::YesCancel) != PromptAnswer::Yes) return;
  const QString path = QFileDialog::getOpenFileName(this, "Merge", QString(), "Zymoscope Documents (*.zsm)");
  if (path.isEmpty()) return;
  // The history is cleared before the merge, because the merged scheme does not match earlier
  // snapshots.
  undo_.Clear();
  try {
    MergeReactionSchemeDocument(scheme_, path.toStdString(), Context());
  } catch (const UserError& e) {
    prompt_.Error(e.what());
  }
  // The views are rebuilt even after a failed merge, since it may have changed part of the scheme.
  refreshScheme();
}

void MainWindow::autosave() {
  try {
    // An empty scheme is not autosaved. The status timer still starts and clears any message a
    // second later.
    if (!HasSymbols(scheme_)) return;
    statusBar()->showMessage("Autosaving...");
    WriteAutosave(scheme_, paths_.TemporaryFolder);
  } catch (const UserError& e) {
    prompt_.Error(e.what());
  }
  statusTimer_->start();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any dragged URL is accepted here; its type is only checked at the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  // Only the first dropped file is used. The save question comes before the type check, so an
  // unknown file still asks to save first.
  const QString path = urls.first().toLocalFile();
  if (!maybeSave()) return;
  if (path.toLower().endsWith(".zsm"))
    openDocument(path);
  else if (path.toLower().endsWith(".xml"))
    importSbml(path);
  else
    prompt_.Error(kMsgNotZymoscopeOrSbml);
}

}  // namespace zymo::gui
