#pragma once
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QDockWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBox>
#include <QTreeWidget>
#include <memory>

#include "interchange/SbmlComponents.h"
#include "analysis/ScanConditions.h"
#include "model/LibraryDefinitions.h"
#include "gui/calc/ScanDialogs.h"
#include "gui/calc/EstimationDialogs.h"
#include "gui/results/EstimationResultsFrame.h"
#include "gui/calc/VirtualLabWindow.h"
#include "gui/results/GraphWindows.h"
#include <memory>
#include <optional>

#include "app/IniFile.h"
#include "app/Options.h"
#include "gui/app/QtPrompt.h"
#include "calc/TimeCourseRun.h"
#include "model/ReactionScheme.h"
#include "model/SymbolLibraries.h"
#include "model/UndoBuffer.h"
#include "results/GraphPreference.h"

namespace zymo::gui {

class CalcDataWindow;
class EquationsWindow;
class TimeCourseGraphWindow;
class PhasePlaneWindow;
class EditArea;
class PropertySheet;

// Where the application keeps its files; the defaults come from the
// environment (XDG folders, TMPDIR), tests pass their own.
struct AppPaths {
  std::string IniFile;          // .../zymoscope/Zymo2.ini
  std::string TemporaryFolder;  // private, with a trailing "/"
  std::string StandardSymbols;  // StandardSymbols.zsm ("" = none)
  std::string LegacyLibrary;    // Zymo/UserDef.rtl, converted once when the reaction step library is missing
  OptionsEnvironment Environment;
};
AppPaths DefaultAppPaths();

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Runs the start-up sequence; `document` is the command-line argument, if any.
  MainWindow(const AppPaths& paths, const QString& document = QString(), QWidget* parent = nullptr);
  ~MainWindow() override;

  // File actions.
  void newFile();
  void open();
  bool save();
  bool saveAs();
  void merge();
  bool openDocument(const QString& path);
  bool saveDocument(const QString& path);
  // The save-changes question; true when the action may proceed.
  bool maybeSave();

  void timeCourseCalculation();
  void showCalcData();
  void showEquations();
  void showOptions();
  void showTimeCourseGraphAll();
  void showTimeCourseGraphSelect();
  void showPhasePlaneDiagram();
  // The autosave timer's handler.
  void autosave();

  TReactionScheme& Scheme() { return scheme_; }
  const TOptions& Options() const { return options_; }
  // Compiled mode's tiered builds (the program's queue); none: each run waits
  // for the system compiler.
  void SetModuleBuildQueue(ModuleBuildQueue* queue) { moduleBuilds_ = queue; }
  QAction* TimeCourseAction() const { return timeCourseAction_; }
  QAction* DockResultsAction() const { return dockResultsAction_; }
  QAction* CalcDataAction() const { return calcDataAction_; }
  QAction* EquationsAction() const { return equationsAction_; }
  QAction* GraphAllAction() const { return graphAllAction_; }
  QAction* GraphSelectAction() const { return graphSelectAction_; }
  QAction* PhasePlaneAction() const { return phasePlaneAction_; }
  TimeCourseGraphWindow* TimeCourseGraph() const { return timeCourseGraph_; }
  PhasePlaneWindow* PhasePlane() const { return phasePlane_; }
  TTimeCourseGraphPreference& GraphPreference() { return graphPreference_; }
  TPhasePlaneDiagramPreference& PhasePreference() { return phasePreference_; }
  QTabWidget* Layers() const { return layers_; }
  // The active layer's edit area.
  EditArea* CurrentEditArea() const;
  // Edit and layer commands.
  void undo();
  void redo();
  void newLayer();
  void renameLayer();
  void deleteLayer();
  // Starts placing the palette entry `symbolType` of `library` on the active layer.
  bool startPlacement(const TSymbolLibrary& library, const std::string& symbolType);
  QAction* UndoAction() const { return undoAction_; }
  QAction* RedoAction() const { return redoAction_; }
  QAction* SymbolHintAction() const { return symbolHintAction_; }
  QToolBox* Palettes() const { return palettes_; }
  QTreeWidget* Explorer() const { return explorer_; }
  PropertySheet* Properties() const { return properties_; }
  // Rebuilds the layers, panels and sheets from the scheme.
  void refreshScheme();
  // "Symbol List": every symbol in one grid per type (modal).
  void showSymbolList();
  QAction* SymbolListAction() const { return symbolListAction_; }
  // The Signal Generator of a signal symbol (the property sheet's "Open..." row).
  void openSignalGenerator(SymbolKey key);
  // A local Markdown page in a window, scrolled to `heading` when given.
  void showDocument(const QString& path, const QString& caption, const QString& heading = {});
  QDialog* LastDocument() const { return lastDocument_; }
  QAction* DocumentationAction() const { return documentationAction_; }
  QTableWidget* GlobalSheet() const { return globals_; }
  QAction* GlobalsAction() const { return globalsAction_; }
  // Shows the layer of the named symbol and selects it (the explorer's double click).
  bool findSymbol(const QString& name);
  // Find Target Reactant / Find Shortcut of the edit area, and the end of showing shortcuts.
  void findTargetReactant(const std::string& name);
  void showShortcuts(const std::string& name);
  void hideShortcuts();
  QTimer* ShortcutFlashTimer() const { return flashTimer_; }
  CalcDataWindow* CalcData() const { return calcData_; }
  EquationsWindow* Equations() const { return equations_; }
  const std::optional<TimeCourseResult>& LastResult() const { return result_; }
  QTimer* AutosaveTimer() const { return autosaveTimer_; }
  const std::string& TemporaryFolder() const { return paths_.TemporaryFolder; }
  const QString& FileName() const { return fileName_; }
  // The log-off query: the next close keeps the autosave document.
  void sessionEnding() { shutdown_ = true; }
  // Skips the result dialogs of runs (tests drive them without a user).
  void setShowResultDialogs(bool show) { showResultDialogs_ = show; }
  // The genetic algorithm's reading pauses (tests switch them off).
  void setEstimationPauses(bool pauses) { estimationPauses_ = pauses; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Losing the focus ends a half-made connection on the active layer.
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBars();
  void createStatusBar();
  void createPanels();
  void refreshGlobals();
  void showBesideMain(QWidget* window);
  void readSettings();
  void writeSettings();
  void loadPalettes();
  void clearScheme();
  void updateCaption();
  // The time-course conditions of the document just read (the defaults when
  // it has none), and the accepted ones stored with the document.
  void takeDocumentConditions();
  void storeConditions();
  // Docks or undocks the four result windows; whether a result window is open
  // (its dock's tab, when docked).
  void setResultsDocked(bool docked);
  bool resultShown(QMainWindow* window) const;
  // Clears the scheme and imports an SBML document (the information window follows).
 public:
  bool importSbml(const QString& path);
  // Writes the scheme as an SBML document (the refusals, then the report window).
  bool exportSbml(const QString& path);
  QAction* ExportSbmlAction() const { return exportSbmlAction_; }
  // Writes the MATLAB / GNU Octave files for the chosen path (refusals and errors in boxes).
  bool exportMatlab(const QString& path);
  QAction* ExportMatlabAction() const { return exportMatlabAction_; }
  QAction* ScanAction() const { return scanAction_; }
  QAction* LabAction() const { return labAction_; }
  // "Virtual Lab...": derive, the lab window, its log as the result at "Ok".
  void virtualLab();
  // The library managers and definitions (also for tests).
  void openLibraryManager(LibraryKind kind);
  // Opens the definition dialog; stores an accepted definition, rebuilds the palettes.
  bool defineLibrarySymbol(const TLibraryDefinition& initial, DefineMode mode);
  // Removes the entry (placed symbols keep their definition in the plain role colour).
  bool deleteLibrarySymbol(LibraryKind kind, const std::string& type);
  // The edit area's add-to-library command for a placed symbol.
  void addSymbolToLibrary(SymbolKey key);
  const TSymbolLibraries& Libraries() const { return libraries_; }
  QAction* LibraryManagerAction(LibraryKind kind) const { return libraryActions_[static_cast<int>(kind)]; }
  // "Parameter Scanning": derive, the conditions dialog, the runs on all cores, the scan views.
  void parameterScanning();
  // "Parameter Estimation": derive, the datasets, the conditions, the method, the estimation views.
  void parameterEstimation();
  QAction* EstimationAction() const { return estimationAction_; }
  DatasetWindow* Datasets() const { return datasets_; }
  const TOptConditions& EstimationConditions() const { return optConditions_; }

 private:
  void updateActions();
  void restartAutosave();
  void documentWasModified();
  DocumentContext Context();
  // An undo snapshot of the scheme with the active layer's selection.
  std::string snapshot(const std::vector<SymbolKey>& selection);
  void recordUndo(const std::vector<SymbolKey>& selection);
  // An undo snapshot with the active layer's selection.
  void recordUndo();
  // After a value, name or type changed through a sheet or dialog: redraw, the
  // global sheet's use, the document's modified state.
  void valuesChanged();
  // Restores an undo or redo snapshot into the layers.
  void restore(const std::string& snapshot);
  void editChanged();
  void redrawLayers();
  void refreshExplorer();
  void showSelection(const std::vector<SymbolKey>& selection);

  AppPaths paths_;
  TIniFileCompo ini_;
  TOptions options_;
  ModuleBuildQueue* moduleBuilds_ = nullptr;
  QtPrompt prompt_{this};
  TSymbolLibraries libraries_;
  TReactionScheme scheme_;
  TUndoBuffer undo_;
  QString fileName_;
  QString sbmlCaption_;  // the caption of an imported SBML document, until it is saved
  bool readOnly_ = false;
  bool shutdown_ = false;
  bool showResultDialogs_ = true;
  bool estimationPauses_ = true;
  TimeCourseConditions conditions_;
  TConditionsHistory history_;
  std::optional<TimeCourseResult> result_;
  TScanConditions scanConditions_;
  TScanHistory scanHistory_;
  std::optional<ScanGraph> scanGraph_;
  // Estimation: the conditions and dialogs' state for the program run, the
  // dataset window, and what the estimation variants of the views show.
  TOptConditions optConditions_;
  TEstimationDialogState estimationState_;
  DatasetWindow* datasets_ = nullptr;
  std::optional<EstimationGraph> estimationGraph_;
  std::optional<EstimationSummary> estimationSummary_;
  // Which variant of the result views is current: 0 single run, 1 scan, 2 estimation.
  int CurrentVariant() const { return estimationGraph_ ? 2 : scanGraph_ ? 1 : 0; }
  QAction* libraryActions_[3] = {nullptr, nullptr, nullptr};
  TVLConditions breakPoints_;
  std::optional<TimeCourseConditions> beforeLab_;  // restored by the next calculation
  TBreakPointHistory breakHistory_;
  void rebuildPalettes();
  // Derives the model of the scheme (of `derived`, a copy taken after the
  // compartments were settled, when given) for a run; its errors are shown.
  std::optional<TDerivedModel> deriveForRun(TReactionScheme* derived = nullptr);
  TStepSettings stepSettings() const;
  // The fixed seed and compiled mode of the options, for a run's request.
  void runOptions(std::optional<uint32_t>& seed, std::optional<CompiledModeRequest>& compiled) const;
  void compileFailed(const std::string& message);
  std::string LibraryPath(LibraryKind kind) const;  // set while the scan views are the current variant
  // Makes the result views show the last run as the current variant.
  void showRunInViews(bool variantChanged, bool namesChanged);
  std::shared_ptr<const TSBMLComponents> lastSbmlImport_;  // kept for the program run (the export reads it)
  int unknownsAtRun_ = 0;

  QTabWidget* layers_ = nullptr;
  QToolBox* palettes_ = nullptr;
  QTreeWidget* explorer_ = nullptr;
  QPlainTextEdit* comments_ = nullptr;
  QTableWidget* globals_ = nullptr;
  PropertySheet* properties_ = nullptr;
  QPointer<QDialog> lastDocument_;
  int placedWindows_ = 0;
  QDockWidget* propertiesDock_ = nullptr;
  QAction* globalsAction_ = nullptr;
  QAction* symbolListAction_ = nullptr;
  QDockWidget* commentsDock_ = nullptr;
  QDockWidget* globalsDock_ = nullptr;
  QTimer* autosaveTimer_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  QTimer* flashTimer_ = nullptr;  // blinks shown shortcuts every 500 ms
  bool flashOn_ = true;
  CalcDataWindow* calcData_ = nullptr;
  EquationsWindow* equations_ = nullptr;
  TimeCourseGraphWindow* timeCourseGraph_ = nullptr;
  PhasePlaneWindow* phasePlane_ = nullptr;
  TTimeCourseGraphPreference graphPreference_;
  TPhasePlaneDiagramPreference phasePreference_;

  QAction *newAction_, *openAction_, *saveAction_, *saveAsAction_, *mergeAction_, *importSbmlAction_, *exportSbmlAction_, *exportMatlabAction_, *scanAction_, *estimationAction_, *labAction_, *importOldAction_, *importV1Action_,
      *exitAction_, *optionsAction_, *timeCourseAction_, *calcDataAction_, *equationsAction_, *documentationAction_,
      *graphAllAction_, *graphSelectAction_, *phasePlaneAction_,
      *undoAction_, *redoAction_, *cutAction_, *copyAction_, *pasteAction_, *deleteAction_, *selectAllAction_,
      *newLayerAction_, *renameLayerAction_, *deleteLayerAction_, *symbolHintAction_;
  // F9 while the run is disabled by values written "unknown": says why in the status bar.
  QShortcut* whyNoRun_ = nullptr;
  // The result windows as tabs in docks beside the scheme (View > Dock Result
  // Windows), or windows of their own; a docked window's dock, by window.
  QAction* dockResultsAction_ = nullptr;
  std::vector<std::pair<QMainWindow*, QDockWidget*>> resultDocks_;
};

}  // namespace zymo::gui
