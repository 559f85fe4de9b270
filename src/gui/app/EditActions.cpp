// The Edit and Layer menus of the main window: undo and redo, finding symbols,
// the options, the signal generator and the layers.
#include "gui/app/MainWindow.h"

#include <QDateTime>
#include <QInputDialog>

#include "gui/app/OptionsDialog.h"
#include "gui/editor/EditArea.h"
#include "gui/editor/PropertySheet.h"
#include "gui/editor/SignalGeneratorDialog.h"
#include "model/ConfigurationDataset.h"
#include "model/EditOperations.h"

namespace zymo::gui {

// Does nothing when the key names no reactant. The dialog works on a copy of the reactant and
// writes nothing itself.
void MainWindow::openSignalGenerator(SymbolKey key) {
  const TReactant* signal = FindReactant(scheme_, key);
  if (!signal) return;
  // The third callback gives the dialog its noise seed. A fixed seed makes previews repeatable;
  // otherwise each preview gets the current clock in milliseconds, truncated to 32 bits.
  SignalGeneratorDialog dialog(
      *signal, [this](const std::string& message) { prompt_.Error(message); },
      [this] {
        // Noise previews draw as a calculation would: the fixed seed, else the clock.
        return scheme_.Numerical.UseRandSeed ? static_cast<uint32_t>(scheme_.Numerical.RandSeed)
                                             : static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
      },
      this);
  // A cancelled or unchanged dialog leaves no undo step.
  if (dialog.exec() != QDialog::Accepted || !dialog.Modified()) return;
  // The snapshot is taken before the change, so undo brings back the old points or parameters.
  recordUndo();
  // The reactant is looked up again by key after the modal dialog, and nothing is written when it
  // is no longer found.
  TReactant* target = FindReactant(scheme_, key);
  if (!target) return;
  // Only the "Arbitrary Signal" type keeps its shape as points; every other signal type stores its
  // settings as local parameters.
  if (target->SymbolType == "Arbitrary Signal")
    target->PerturbationPoints = dialog.Points();
  else
    target->LocalParameters = dialog.Parameters();
  valuesChanged();
}

// Returns false when no symbol has the name or the symbol lies on no layer. Otherwise it switches
// to the symbol's layer, selects it and centres the view on its middle: Left 100, Top 40 and size
// 32 give (116, 56).
bool MainWindow::findSymbol(const QString& name) {
  const TSymbol* symbol = FindSymbol(scheme_, name.toStdString());
  if (!symbol) return false;
  const int layer = LayerOf(scheme_, symbol->Key);
  if (layer < 0) return false;
  layers_->setCurrentIndex(layer);
  EditArea* area = CurrentEditArea();
  area->setSelection({symbol->Key});
  area->centerOn(symbol->Left + symbol->SymbolSize / 2.0, symbol->Top + symbol->SymbolSize / 2.0);
  return true;
}

// ShowTarget throws UserError when the name cannot be shown; the message goes to the prompt and
// the view stays as it was.
void MainWindow::findTargetReactant(const std::string& name) {
  try {
    const ShownTarget target = ShowTarget(scheme_, name);
    layers_->setCurrentIndex(target.Layer);
    if (EditArea* area = CurrentEditArea()) area->setSelection({target.Symbol});
  } catch (const UserError& e) {
    prompt_.Error(e.what());
  }
}

// The old numerical settings and autosave interval are kept so that only real changes act after
// the dialog.
void MainWindow::showOptions() {
  const TNumericalSettings before = options_.Numerical;
  const int interval = options_.AutoSaveInterval;
  OptionsDialog dialog(options_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.Apply(options_, ini_);
  // readSettings applies the new tab width, among other settings.
  readSettings();
  redrawLayers();  // the grid may have been switched on or off
  if (options_.AutoSaveInterval != interval) {
    // Minutes to milliseconds: 5 becomes 300000. The restart begins a full new interval.
    autosaveTimer_->setInterval(options_.AutoSaveInterval * 60000);
    restartAutosave();
  }
  // The numerical settings are saved with the scheme, so a change makes the document modified.
  if (!(options_.Numerical == before)) {
    scheme_.Numerical = options_.Numerical;
    documentWasModified();
  }
}

std::string MainWindow::snapshot(const std::vector<SymbolKey>& selection) {
  const EditArea* area = CurrentEditArea();
  // The snapshot also records whether the active area still has a gesture pending.
  return MakeUndoSnapshot(scheme_, selection, area && area->gesture().IsPending());
}

void MainWindow::recordUndo(const std::vector<SymbolKey>& selection) { undo_.Push(snapshot(selection)); }

// Without an edit area the snapshot carries an empty selection.
void MainWindow::recordUndo() {
  const EditArea* area = CurrentEditArea();
  recordUndo(area ? area->selection() : std::vector<SymbolKey>{});
}

// Redraws every layer and the global parameter table, then does the work of editChanged.
void MainWindow::valuesChanged() {
  redrawLayers();
  refreshGlobals();
  editChanged();
}

// Marks the scheme modified and refreshes the properties, the explorer, the caption and the
// enabled state of the actions, including Undo and Redo.
void MainWindow::editChanged() {
  scheme_.Modified = true;
  properties_->refresh();
  refreshExplorer();
  updateCaption();
  updateActions();
}

void MainWindow::redrawLayers() {
  for (int i = 0; i < layers_->count(); ++i)
    if (auto* area = qobject_cast<EditArea*>(layers_->widget(i))) {
      area->redraw();
      area->viewport()->update();
    }
}

void MainWindow::undo() {
  const EditArea* area = CurrentEditArea();
  const std::vector<SymbolKey> selection = area ? area->selection() : std::vector<SymbolKey>{};
  // The selection is read before Undo runs, and the present state is offered to Undo as a snapshot
  // built only when it calls for one.
  if (const std::optional<std::string> s = undo_.Undo([&] { return snapshot(selection); })) restore(*s);
}

void MainWindow::redo() {
  if (const std::optional<std::string> s = undo_.Redo()) restore(*s);
}

void MainWindow::restore(const std::string& snapshot) {
  // Any placement, paste or other mode of the area ends before the scheme is replaced under it.
  if (EditArea* area = CurrentEditArea()) area->cancelModes();
  const std::vector<SymbolKey> restored = RestoreUndoSnapshot(scheme_, snapshot, Context());
  // The restored scheme names its active layer, and the tabs follow it.
  layers_->setCurrentIndex(scheme_.ActiveLayer);
  // Symbols are rebuilt with new keys: only the active layer keeps a selection.
  const EditArea* active = CurrentEditArea();
  for (int i = 0; i < layers_->count(); ++i)
    if (auto* area = qobject_cast<EditArea*>(layers_->widget(i)))
      area->setSelection(area == active ? restored : std::vector<SymbolKey>{});
  editChanged();
}

void MainWindow::newLayer() {
  // Layers are not part of the undo snapshots: the history no longer fits.
  undo_.Clear();
  // AddNewLayer returns the new layer's index, which becomes active. refreshScheme then rebuilds
  // all tabs.
  scheme_.ActiveLayer = AddNewLayer(scheme_);
  refreshScheme();
  editChanged();
}

void MainWindow::renameLayer() {
  const int index = layers_->currentIndex();
  if (index < 0) return;
  const std::string current = scheme_.Layers[static_cast<size_t>(index)].Name;
  bool ok = false;
  const QString name = QInputDialog::getText(this, "Layer Name", "Layer name:", QLineEdit::Normal,
                                             QString::fromStdString(current), &ok);
  // Cancelling or keeping the same name changes nothing. CheckLayerName returns an empty text when
  // the name is acceptable.
  if (!ok || name.toStdString() == current) return;
  const std::string problem = CheckLayerName(scheme_, index, name.toStdString());
  if (!problem.empty()) {
    prompt_.Error(problem);
    return;
  }
  // The history is only cleared once a rename is certain to happen.
  undo_.Clear();
  scheme_.Layers[static_cast<size_t>(index)].Name = name.toStdString();
  layers_->setTabText(index, name);
  editChanged();
}

void MainWindow::deleteLayer() {
  const int index = layers_->currentIndex();
  if (index < 0) return;
  // The layer is deleted only on an explicit Yes.
  if (prompt_.Ask(MsgLayerQuestion(scheme_.Layers[static_cast<size_t>(index)].Name), PromptButtons::YesNo) !=
      PromptAnswer::Yes)
    return;
  undo_.Clear();
  DeleteLayer(scheme_, index);
  // The active layer keeps its index, or becomes the last one. For example, deleting index 2 of 3
  // layers gives min(2, 1) = 1. With no layer left the value is -1, which refreshScheme does not
  // select.
  scheme_.ActiveLayer = std::min(index, static_cast<int>(scheme_.Layers.size()) - 1);
  refreshScheme();
  editChanged();
}

}  // namespace zymo::gui
