// The Library menu of the main window: the libraries' managers, defining and
// deleting symbols, the palettes and placing a symbol from them.
#include "gui/app/MainWindow.h"

#include "app/LegacyLibrary.h"
#include "app/Session.h"
#include "base/FileIo.h"
#include "gui/editor/EditArea.h"
#include "gui/editor/LibraryDialogs.h"
#include "model/ConfigurationDataset.h"
#include "model/SymbolRules.h"

namespace zymo::gui {

// removeItem only detaches the page, so it is deleted here. loadPalettes then reads every library
// again.
void MainWindow::rebuildPalettes() {
  while (palettes_->count() > 0) {
    QWidget* w = palettes_->widget(0);
    palettes_->removeItem(0);
    delete w;
  }
  loadPalettes();
}

// Any kind other than the two named ones uses the reaction step library.
std::string MainWindow::LibraryPath(LibraryKind kind) const {
  switch (kind) {
    case LibraryKind::AlgebraicEquation: return options_.AlgebraicEquationLibrary;
    case LibraryKind::Event: return options_.EventLibrary;
    default: return options_.ReactionStepLibrary;
  }
}

namespace {
// Maps a kind to the loaded library by the same rule as LibraryPath.
const TSymbolLibrary& LibraryOf(const TSymbolLibraries& l, LibraryKind kind) {
  return kind == LibraryKind::AlgebraicEquation ? l.AlgebraicEquations : kind == LibraryKind::Event ? l.Events : l.ReactionSteps;
}
}  // namespace

void MainWindow::openLibraryManager(LibraryKind kind) {
  LibraryManagerDialog::Hooks hooks;
  // The hooks read libraries_ each time they are called, so the manager sees the palettes rebuilt
  // after a define or delete.
  hooks.Entries = [this, kind] {
    std::vector<std::string> types;
    for (const TLibraryEntry& e : LibraryOf(libraries_, kind).Entries) types.push_back(e.SymbolType());
    return types;
  };
  hooks.Define = [this, kind](DefineMode mode, const std::string& type) {
    TLibraryDefinition initial;
    initial.Kind = kind;
    // Modify starts from the stored entry's equation. A type that is not found, or an entry that
    // is not an equation, leaves the definition blank apart from its kind.
    if (mode == DefineMode::Modify)
      if (const TLibraryEntry* e = LibraryOf(libraries_, kind).Find(type))
        if (const TMathematicalEquation* eq = AsEquation(&Base(std::get<ReactionSymbol>(e->Template))))
          initial = DefinitionOfEntry(kind, *eq);
    defineLibrarySymbol(initial, mode);
  };
  hooks.Delete = [this, kind](const std::string& type) { return deleteLibrarySymbol(kind, type); };
  LibraryManagerDialog(kind, hooks, this).exec();
}

bool MainWindow::defineLibrarySymbol(const TLibraryDefinition& initial, DefineMode mode) {
  // Tells the dialog whether any reaction symbol in the scheme already has a given type.
  const auto placed = [this](const std::string& type) {
    for (TReaction* r : CollectReactionSymbols(scheme_))
      if (r->SymbolType == type) return true;
    return false;
  };
  DefinitionDialog dialog(initial, mode, libraries_, placed, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  const TLibraryDefinition& d = dialog.Definition();
  // When placed symbols are renamed, the history is cleared along with it.
  if (dialog.RenamePlaced()) {
    SetModifiedIniDataSymbolType(scheme_, d.Name, Context());
    undo_.Clear();
  }
  try {
    // Modify passes the old name so the stored entry is replaced; the other modes pass an empty
    // name.
    StoreLibraryEntry(LibraryPath(d.Kind), d.Kind, LibraryEntryXml(d, dialog.ParameterNames()),
                      mode == DefineMode::Modify ? initial.Name : "");
  } catch (const std::exception& e) {
    prompt_.Error(e.what());
    return false;
  }
  // Rebuilding the palettes reloads libraries_ from the files, so MatchLibraries below sees the
  // new entry and its colour.
  rebuildPalettes();
  if (mode == DefineMode::AddFromSymbol) {
    // The symbols of that type take the library's colour.
    if (const auto match = MatchLibraries(libraries_, d.Name))
      for (TReaction* r : CollectReactionSymbols(scheme_))
        if (r->SymbolType == d.Name) r->Colour = match->Colour;
    // Only this mode changes symbols in the scheme, so only it marks the document modified.
    scheme_.Modified = true;
  }
  refreshScheme();
  return true;
}

// Returns false, and changes nothing in the scheme, when the library file could not be changed.
bool MainWindow::deleteLibrarySymbol(LibraryKind kind, const std::string& type) {
  try {
    DeleteLibraryEntry(LibraryPath(kind), kind, type);
  } catch (const std::exception& e) {
    prompt_.Error(e.what());
    return false;
  }
  for (TReaction* r : CollectReactionSymbols(scheme_))
    if (const TMathematicalEquation* eq = AsEquation(r); eq && r->SymbolType == type) r->Colour = RoleColour(eq->Role);
  rebuildPalettes();
  refreshScheme();
  return true;
}

// Only equation symbols can be added. The manager opens only when the definition was stored.
void MainWindow::addSymbolToLibrary(SymbolKey key) {
  const TMathematicalEquation* eq = AsEquation(FindReaction(scheme_, key));
  if (!eq) return;
  const LibraryKind kind = LibraryKindOf(eq->Role);
  if (defineLibrarySymbol(DefinitionOfSymbol(kind, *eq), DefineMode::AddFromSymbol)) openLibraryManager(kind);
}

// Fills the palettes in order: the standard symbols first, then the reaction step, algebraic
// equation and event libraries, after a possible legacy conversion.
void MainWindow::loadPalettes() {
  // A click on a palette entry starts placing it on the active layer.
  auto addPalette = [this](const QString& title, const std::vector<std::string>& entries,
                           const TSymbolLibrary* library) {
    auto* list = new QListWidget;
    list->setObjectName(title);
    for (const std::string& e : entries) list->addItem(QString::fromStdString(e));
    connect(list, &QListWidget::itemClicked, this,
            [this, library](QListWidgetItem* item) { startPlacement(*library, item->text().toStdString()); });
    palettes_->addItem(list, title);
  };
  // A standard library that cannot be read leaves libraries_.Standard as it was, without a
  // message.
  if (!paths_.StandardSymbols.empty()) {
    try {
      libraries_.Standard = ReadSymbolLibrary(ReadFileBytes(paths_.StandardSymbols));
    } catch (const std::exception&) {
    }
  }
  addPalette("Standard Symbols", StandardPaletteEntries(libraries_.Standard), &libraries_.Standard);
  // Each row gives a library's file, the name passed to LoadLibraryDocument, where the result is
  // stored, and the palette title.
  const struct {
    std::string path;
    const char* layer;
    TSymbolLibrary* library;
    const char* title;
  } libraries[] = {
      {options_.ReactionStepLibrary, "Reaction Step Library", &libraries_.ReactionSteps, "Reaction Steps"},
      {options_.AlgebraicEquationLibrary, "Algebraic Equation Library", &libraries_.AlgebraicEquations, "Algebraic Equations"},
      {options_.EventLibrary, "Event Library", &libraries_.Events, "Events"},
  };
  // A missing reaction step library is made from the legacy text library once.
  if (!FileExists(options_.ReactionStepLibrary) && !paths_.LegacyLibrary.empty() && FileExists(paths_.LegacyLibrary)) {
    try {
      // The conversion only runs while no reaction step library file exists; once it is written,
      // later starts skip it.
      WriteFileAtomically(options_.ReactionStepLibrary, ConvertLegacyLibrary(ReadFileBytes(paths_.LegacyLibrary)));
    } catch (const std::exception&) {
      prompt_.Error(kMsgLegacyLibraryError);
    }
  }
  // A library that fails to load keeps its previous entries, and its palette is still added from
  // them.
  for (const auto& l : libraries) {
    try {
      *l.library = LoadLibraryDocument(l.path, l.layer);
    } catch (const std::exception&) {
      prompt_.Error(kMsgTemporaryFilesError);
    }
    std::vector<std::string> entries;
    for (const TLibraryEntry& e : l.library->Entries) entries.push_back(e.SymbolType());
    addPalette(l.title, entries, l.library);
  }
}

// Placement is refused when the type is not in the library, when there is no edit area, or when
// the document is read-only. Focus goes to the area so its keys act on the placement.
bool MainWindow::startPlacement(const TSymbolLibrary& library, const std::string& symbolType) {
  const TLibraryEntry* entry = library.Find(symbolType);
  EditArea* area = CurrentEditArea();
  if (!entry || !area || readOnly_) return false;
  area->startPlacement(*entry);
  area->setFocus();
  return true;
}

}  // namespace zymo::gui
