/*
 * Builds and runs the main editor window around one shared scheme_. The layer tabs hold an edit
 * area per layer, docked panels show the palettes, explorer, comments, global parameters and
 * properties, and timers drive autosave, status messages and flashing shortcuts. Edit areas, the
 * property sheet and the symbol list reach the scheme only through host callbacks that return
 * scheme_ and report back through recordUndo, editChanged or valuesChanged. refreshScheme rebuilds
 * every view after the scheme is replaced, and updateActions enables commands from its current
 * state. The constructor's order matters: options before panels, panels and actions before
 * readSettings, and timers and result windows before clearScheme, which uses them.
 */
#include "gui/app/MainWindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <filesystem>

#include "analysis/EstimationRun.h"
#include "app/Folders.h"
#include "app/LegacyLibrary.h"
#include "app/Session.h"
#include "base/FileIo.h"
#include "base/TempFolder.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "derive/DeriveEquations.h"
#include "gui/app/Colours.h"
#include "gui/app/DocumentWindow.h"
#include "gui/calc/RunController.h"
#include "gui/editor/EditArea.h"
#include "gui/editor/LibraryDialogs.h"
#include "gui/editor/PropertySheet.h"
#include "gui/editor/SymbolListDialog.h"
#include "gui/results/CalcDataWindow.h"
#include "gui/results/EquationsWindow.h"
#include "interchange/MatlabExport.h"
#include "interchange/SbmlExport.h"
#include "model/ConfigurationDataset.h"
#include "model/EditOperations.h"
#include "model/Messages.h"
#include "model/ReactionSchemeDocument.h"
#include "model/SymbolList.h"
#include "model/SymbolRules.h"
#include "model/Version1Converter.h"

namespace zymo::gui {
namespace fs = std::filesystem;

// The legacy text library is looked for one folder up from the configuration folder, in "Zymo".
AppPaths DefaultAppPaths() {
  AppPaths p;
  p.IniFile = ConfigFolder() + "Zymo2.ini";
  p.TemporaryFolder = PrivateTempFolder();
  p.StandardSymbols = FindStandardSymbols(ProgramFolder(), ZYMO_SOURCE_DATA_DIR);
  p.LegacyLibrary = ConfigFolder() + "../Zymo/UserDef.rtl";
  p.Environment.CompilerOnPath = FindCompilerOnPath();
  p.Environment.Documents = DocumentsFolder();
  return p;
}

MainWindow::MainWindow(const AppPaths& paths, const QString& document, QWidget* parent)
    : QMainWindow(parent), paths_(paths), ini_(paths.IniFile) {
  setObjectName("MainWindow");
  // 1. Options (their messages may come before the window shows).
  ini_.Load();
  // The prompt is handed over before CreateOptions, so messages raised while the options are made
  // can already be shown.
  paths_.Environment.Prompt = &prompt_;
  options_ = CreateOptions(ini_, paths_.Environment);

  setAcceptDrops(true);
  createPanels();
  createActions();
  createMenus();
  createToolBars();
  createStatusBar();
  // readSettings needs layers_ and options_.TabWidth, so it comes after the panels are created.
  readSettings();

  autosaveTimer_ = new QTimer(this);
  // Minutes to milliseconds. The timer does not run yet; restartAutosave starts it.
  autosaveTimer_->setInterval(options_.AutoSaveInterval * 60000);
  connect(autosaveTimer_, &QTimer::timeout, this, &MainWindow::autosave);
  statusTimer_ = new QTimer(this);
  // One second after a message is started, the status bar is cleared once.
  statusTimer_->setSingleShot(true);
  statusTimer_->setInterval(1000);
  connect(statusTimer_, &QTimer::timeout, this, [this] { statusBar()->clearMessage(); });
  flashTimer_ = new QTimer(this);
  // The lit state of shown shortcuts flips every 500 ms. Only the visible layer is redrawn, and it
  // reads the state through ShortcutsLit.
  flashTimer_->setInterval(500);
  connect(flashTimer_, &QTimer::timeout, this, [this] {
    flashOn_ = !flashOn_;
    if (EditArea* area = CurrentEditArea()) area->redraw();
  });
  // The result windows are children of the main window but show as separate windows. They must
  // exist before clearScheme, which closes them.
  calcData_ = new CalcDataWindow(this);
  calcData_->setWindowFlag(Qt::Window);
  equations_ = new EquationsWindow(this);
  equations_->setWindowFlag(Qt::Window);
  timeCourseGraph_ = new TimeCourseGraphWindow(graphPreference_, this);
  timeCourseGraph_->setWindowFlag(Qt::Window);
  phasePlane_ = new PhasePlaneWindow(phasePreference_, this);
  phasePlane_->setWindowFlag(Qt::Window);
  // A docked result window's own Exit closes its tab.
  for (QMainWindow* w : std::initializer_list<QMainWindow*>{calcData_, equations_, timeCourseGraph_, phasePlane_})
    w->installEventFilter(this);
  // Checking the action fires its toggled handler, which docks the windows and writes the setting
  // back.
  if (options_.DockResults) dockResultsAction_->setChecked(true);

  loadPalettes();
  // clearScheme needs the flash timer and the result windows created above.
  clearScheme();

  // Recovery of an autosaved scheme, else the command-line document.
  if (AutosaveExists(paths_.TemporaryFolder) &&
      prompt_.Ask(kMsgRecoveryQuestion, PromptButtons::YesCancel) == PromptAnswer::Yes) {
    const QString autosave = QString::fromStdString(paths_.TemporaryFolder + kAutosaveFile);
    openDocument(autosave);
    // A recovered scheme counts as modified, so closing asks to save it somewhere.
    scheme_.Modified = true;
  } else {
    // Declining recovery discards the autosaved scheme.
    DeleteAutosave(paths_.TemporaryFolder);
    restartAutosave();
    if (!document.isEmpty()) {
      if (document.toLower().endsWith(".zsm")) {
        openDocument(document);
      } else {
        prompt_.Error(kMsgNotAZymoscopeDocument);
        AddNewLayer(scheme_);
      }
    } else {
      AddNewLayer(scheme_);
    }
  }
  refreshScheme();
}

MainWindow::~MainWindow() {
  // The docks report their hiding while the base class destroys them: not to a
  // half-destroyed window.
  if (globalsDock_) globalsDock_->disconnect(this);
  // Temporary files are removed before the settings are written; a failure is reported.
  if (!CleanUpTemporaryFiles(paths_.TemporaryFolder)) prompt_.Error(kMsgTemporaryFilesError);
  writeSettings();
  try {
    // A failure to write the ini file is ignored while the window closes.
    ini_.Save();
  } catch (const std::exception&) {
  }
}

// Built anew on each call, so WindowHeight is the window's current height.
DocumentContext MainWindow::Context() {
  DocumentContext c;
  c.Libraries = &libraries_;
  c.Prompt = &prompt_;
  c.ClipboardPath = paths_.TemporaryFolder + kClipboardFile;
  c.WindowHeight = height();
  return c;
}

void MainWindow::createPanels() {
  layers_ = new QTabWidget(this);
  layers_->setDocumentMode(true);
  setCentralWidget(layers_);
  // The index is -1 once the last tab is removed; the active layer is kept then.
  connect(layers_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0) scheme_.ActiveLayer = index;
    updateActions();
  });
  palettes_ = new QToolBox;
  auto* paletteDock = new QDockWidget("Symbols", this);
  paletteDock->setObjectName("PaletteDock");
  paletteDock->setWidget(palettes_);
  // The palette dock can be moved but not closed.
  paletteDock->setFeatures(QDockWidget::DockWidgetMovable);
  addDockWidget(Qt::LeftDockWidgetArea, paletteDock);
  explorer_ = new QTreeWidget;
  explorer_->setHeaderHidden(true);
  connect(explorer_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Only symbol names react to a double click; the group headings have no parent.
    if (item->parent()) findSymbol(item->text(0));
  });
  auto* explorerDock = new QDockWidget("Symbol Explorer", this);
  explorerDock->setObjectName("ExplorerDock");
  explorerDock->setWidget(explorer_);
  explorerDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
  addDockWidget(Qt::LeftDockWidgetArea, explorerDock);
  comments_ = new QPlainTextEdit;
  comments_->setObjectName("Comments");
  // Comments have their own modified flag, which maybeSave checks beside the scheme's.
  connect(comments_, &QPlainTextEdit::textChanged, this, [this] { scheme_.Comments.Modified = true; });
  commentsDock_ = new QDockWidget("Comments", this);
  commentsDock_->setObjectName("CommentsDock");
  commentsDock_->setWidget(comments_);
  addDockWidget(Qt::BottomDockWidgetArea, commentsDock_);
  resizeDocks({commentsDock_}, {110}, Qt::Vertical);
  globals_ = new QTableWidget(kGlobalParameterCount, 2);
  globals_->setObjectName("GlobalParameters");
  globals_->setHorizontalHeaderLabels({"Name", "Value"});
  globals_->verticalHeader()->hide();
  globals_->horizontalHeader()->setDefaultSectionSize(81);
  // Only the value column is editable, and text equal to the stored value is ignored.
  // ValidatePropertyValue returns the value to store or throws. The cell is then rewritten with
  // the stored value, so invalid text reverts to the previous value.
  connect(globals_, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (column != 1) return;
    QTableWidgetItem* item = globals_->item(row, 1);
    TKineticVariable& g = scheme_.GlobalParameters[static_cast<size_t>(row)];
    if (!item || item->text().toStdString() == g.Value) return;
    try {
      const std::string value = ValidatePropertyValue(g.Name, item->text().toStdString(), g.AllowMinusQuantity);
      // The undo step is recorded only for a valid change and before it is written.
      recordUndo();
      g.Value = value;
      scheme_.Modified = true;
      updateCaption();
    } catch (const UserError& e) {
      prompt_.Error(e.what());
    }
    // The blocker keeps setText from calling this handler again.
    const QSignalBlocker block(globals_);
    item->setText(QString::fromStdString(g.Value));
    updateActions();
  });
  globalsDock_ = new QDockWidget("Global Kinetic Parameters", this);
  globalsDock_->setObjectName("GlobalsDock");
  globalsDock_->setWidget(globals_);
  addDockWidget(Qt::RightDockWidgetArea, globalsDock_);
  connect(globalsDock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    scheme_.GlobalPanelShown = visible;
    // The dock can report visibility during createPanels, before the action exists.
    if (globalsAction_) {
      // The blocker keeps the action's toggled handler from setting the dock's visibility again.
      const QSignalBlocker block(globalsAction_);
      globalsAction_->setChecked(visible);
    }
  });

  // The property sheet reaches the scheme, undo, change handling and errors only through these
  // callbacks.
  PropertySheetHost sheetHost;
  sheetHost.Scheme = [this]() -> TReactionScheme& { return scheme_; };
  sheetHost.RecordUndo = [this] { recordUndo(); };
  sheetHost.Changed = [this] { valuesChanged(); };
  sheetHost.Error = [this](const std::string& message) { prompt_.Error(message); };
  sheetHost.OpenSignalGenerator = [this](SymbolKey key) { openSignalGenerator(key); };
  properties_ = new PropertySheet(std::move(sheetHost));
  properties_->setObjectName("PropertySheet");
  propertiesDock_ = new QDockWidget("Properties", this);
  propertiesDock_->setObjectName("PropertiesDock");
  propertiesDock_->setWidget(properties_);
  propertiesDock_->setFeatures(QDockWidget::DockWidgetMovable);
  addDockWidget(Qt::RightDockWidgetArea, propertiesDock_);
  // The global parameters sit below the properties in the right dock area.
  splitDockWidget(propertiesDock_, globalsDock_, Qt::Vertical);
}

void MainWindow::refreshGlobals() {
  // A global parameter is editable exactly when an equation symbol uses it; one
  // not in use shows "1.0".
  RecomputeGlobalParametersInUse(scheme_);
  // setItem would otherwise fire cellChanged and write "1.0" into an unused parameter.
  const QSignalBlocker block(globals_);
  for (int i = 0; i < kGlobalParameterCount; ++i) {
    const TKineticVariable& g = scheme_.GlobalParameters[static_cast<size_t>(i)];
    const bool used = scheme_.GlobalInUse[static_cast<size_t>(i)];
    auto* name = new QTableWidgetItem(QString::fromStdString(g.Name));
    name->setFlags(Qt::ItemIsEnabled);
    globals_->setItem(i, 0, name);
    // Only the cell shows "1.0": the parameter keeps its value.
    auto* value = new QTableWidgetItem(used ? QString::fromStdString(g.Value) : QString("1.0"));
    // Unused cells can be neither selected nor edited.
    value->setFlags(used ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags);
    if (!used) value->setForeground(Qt::gray);
    globals_->setItem(i, 1, value);
  }
}

void MainWindow::createActions() {
  QStyle* s = style();
  // An empty key sequence leaves the action without a shortcut.
  auto make = [this](const QIcon& icon, const QString& text, const QKeySequence& key, const QString& tip) {
    auto* a = new QAction(icon, text, this);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setStatusTip(tip);
    return a;
  };
  newAction_ = make(s->standardIcon(QStyle::SP_FileIcon), "&New", QKeySequence(), "Create a new reaction scheme");
  connect(newAction_, &QAction::triggered, this, &MainWindow::newFile);
  openAction_ = make(s->standardIcon(QStyle::SP_DialogOpenButton), "&Open...", QKeySequence::Open,
                     "Open an existing reaction scheme document");
  connect(openAction_, &QAction::triggered, this, &MainWindow::open);
  saveAction_ = make(s->standardIcon(QStyle::SP_DialogSaveButton), "&Save", QKeySequence::Save,
                     "Save the reaction scheme document");
  connect(saveAction_, &QAction::triggered, this, &MainWindow::save);
  saveAsAction_ = make(QIcon(), "Save &As...", QKeySequence(), "Save the reaction scheme document with a new name");
  connect(saveAsAction_, &QAction::triggered, this, &MainWindow::saveAs);
  mergeAction_ = make(QIcon(), "&Merge...", QKeySequence(), "Merge an existing reaction scheme document");
  connect(mergeAction_, &QAction::triggered, this, &MainWindow::merge);
  importSbmlAction_ = make(QIcon(), "Import SBML...", QKeySequence(), "Import an SBML document");
  connect(importSbmlAction_, &QAction::triggered, this, [this] {
    // Pending edits and the save question come before the file dialog.
    if (!properties_->checkEdits() || !maybeSave()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Import SBML", QString(), "SBML 2.4 Documents (*.xml)");
    if (!path.isEmpty()) importSbml(path);
  });
  exportSbmlAction_ = make(QIcon(), "Export SBML...", QKeySequence(), "Export SBML document");
  connect(exportSbmlAction_, &QAction::triggered, this, [this] {
    if (!properties_->checkEdits()) return;
    // The refusal comes before a path is asked for; exportSbml checks again.
    if (const std::string refusal = CheckSbmlExport(scheme_); !refusal.empty()) {
      prompt_.Error(refusal);
      return;
    }
    QString path = QFileDialog::getSaveFileName(this, "Export SBML", QString(), "SBML 2.4 Documents (*.xml)");
    if (path.isEmpty()) return;
    if (!path.endsWith(".xml", Qt::CaseInsensitive)) path += ".xml";
    exportSbml(path);
  });
  exportMatlabAction_ = make(QIcon(), "Export MATLAB/&GNU Octave...", QKeySequence(), "Export MATLAB/GNU Octave document");
  connect(exportMatlabAction_, &QAction::triggered, this, [this] {
    if (!properties_->checkEdits()) return;
    if (const std::string refusal = CheckMatlabExport(scheme_); !refusal.empty()) {
      prompt_.Error(refusal);
      return;
    }
    try {
      // The equations are derived from a copy so that their errors show before the file dialog,
      // and scheme_ is left untouched.
      TReactionScheme copy = scheme_;
      TDerivedModel model;
      DeriveEquations(copy, DeriveOptions{}, model);
    } catch (const UserError& e) {
      prompt_.Error(e.what());
      return;
    }
    QString path = QFileDialog::getSaveFileName(this, "Export MATLAB/GNU Octave", QString(), "MATLAB Documents (*.m)");
    if (path.isEmpty()) return;
    // An extension is added only when none was typed: "model" becomes "model.m" and "model.txt"
    // stays.
    if (QFileInfo(path).suffix().isEmpty()) path += ".m";
    exportMatlab(path);
  });
  importOldAction_ = make(QIcon(), "Import (S1..S9, M1..M9)", QKeySequence(Qt::CTRL | Qt::Key_F2),
                          "Import an existing Zymoscope document (use S1..S9, M1..M9)");
  // There is no clearScheme call here. The loaded scheme takes the path as its name and counts as
  // modified, even after a failed load.
  connect(importOldAction_, &QAction::triggered, this, [this] {
    if (!maybeSave()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Import", QString(), "Zymoscope Documents (*.zsm)");
    if (path.isEmpty()) return;
    DocumentContext c = Context();
    c.OldOperands = true;
    try {
      LoadReactionSchemeDocument(scheme_, path.toStdString(), c);
    } catch (const UserError& e) {
      prompt_.Error(e.what());
    }
    takeDocumentConditions();
    fileName_ = path;
    scheme_.Modified = true;
    refreshScheme();
  });
  // The action belongs to the window, not to a menu, so only its shortcut reaches it.
  addAction(importOldAction_);
  importV1Action_ = make(QIcon(), "Import Ver.1", QKeySequence(Qt::CTRL | Qt::Key_F1), "Import a Zymoscope Ver.1 document");
  connect(importV1Action_, &QAction::triggered, this, [this] {
    if (!maybeSave()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Import", QString(), "Zymoscope Ver.1 Documents (*.zsw)");
    if (path.isEmpty()) return;
    try {
      // The converted document goes into the temporary folder under the stem of the old name, for
      // example old.zsw becomes old.zsm.
      const std::string converted = paths_.TemporaryFolder + fs::path(path.toStdString()).stem().string() + ".zsm";
      WriteFileAtomically(converted, ConvertVersion1Document(ReadFileBytes(path.toStdString()),
                                                             Version1LayerName(path.toStdString())));
      openDocument(QString::fromStdString(converted));
    } catch (const std::exception& e) {
      prompt_.Error(e.what());
    }
  });
  addAction(importV1Action_);
  exitAction_ = make(QIcon(), "E&xit", QKeySequence::Quit, "Quit Zymoscope");
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);
  optionsAction_ = make(s->standardIcon(QStyle::SP_FileDialogDetailedView), "&Options...", QKeySequence(),
                        "Options|Edit the options");
  connect(optionsAction_, &QAction::triggered, this, &MainWindow::showOptions);
  // Index i is cast to LibraryKind, so these titles must follow that enum's order.
  const char* managers[] = {"&Reaction Step Library Manager...", "&Algebraic Equation Library Manager...",
                            "&Event Library Manager..."};
  for (int i = 0; i < 3; ++i) {
    libraryActions_[i] = make(QIcon(), managers[i], QKeySequence(), "Define, modify and delete library symbols");
    connect(libraryActions_[i], &QAction::triggered, this, [this, i] { openLibraryManager(static_cast<LibraryKind>(i)); });
  }
  labAction_ = make(QIcon(), "&Virtual Lab...", QKeySequence(), "Run the model interactively");
  connect(labAction_, &QAction::triggered, this, &MainWindow::virtualLab);
  scanAction_ = make(QIcon(), "Parameter &Scanning", QKeySequence(), "Parameter scanning");
  connect(scanAction_, &QAction::triggered, this, &MainWindow::parameterScanning);
  estimationAction_ = make(QIcon(), "Parameter &Estimation", QKeySequence(), "Estimate the values written \"unknown\" from measured time courses");
  connect(estimationAction_, &QAction::triggered, this, &MainWindow::parameterEstimation);
  timeCourseAction_ = make(s->standardIcon(QStyle::SP_MediaPlay), "&Time Course Calculation", QKeySequence(Qt::Key_F9),
                           "Start Time Course Calculation");
  connect(timeCourseAction_, &QAction::triggered, this, &MainWindow::timeCourseCalculation);
  calcDataAction_ = make(s->standardIcon(QStyle::SP_FileDialogListView), "&Numerical Time Course Data",
                         QKeySequence(Qt::CTRL | Qt::Key_N), "Show Numerical Time Course Data");
  connect(calcDataAction_, &QAction::triggered, this, &MainWindow::showCalcData);
  equationsAction_ = make(s->standardIcon(QStyle::SP_FileDialogContentsView), "&Mass Balance Equations",
                          QKeySequence(Qt::CTRL | Qt::Key_M), "Show Mass Balance Equations");
  connect(equationsAction_, &QAction::triggered, this, &MainWindow::showEquations);
  graphAllAction_ = make(s->standardIcon(QStyle::SP_ComputerIcon), "Time Course Graph (&All)", QKeySequence(Qt::CTRL | Qt::Key_T),
                         "Show the time course graph of all symbols");
  connect(graphAllAction_, &QAction::triggered, this, &MainWindow::showTimeCourseGraphAll);
  graphSelectAction_ = make(QIcon(), "Time Course Graph (&Select)", QKeySequence(), "Show the time course graph of selected symbols");
  connect(graphSelectAction_, &QAction::triggered, this, &MainWindow::showTimeCourseGraphSelect);
  phasePlaneAction_ = make(QIcon(), "&Phase Plane Diagram", QKeySequence(Qt::CTRL | Qt::Key_P), "Show the phase plane diagram");
  connect(phasePlaneAction_, &QAction::triggered, this, &MainWindow::showPhasePlaneDiagram);
  // The run and the result views answer their keys in every window of the
  // program (a result window in front included); the other keys stay the
  // main window's, since result windows and dialogs use some of them (Ctrl+N,
  // Ctrl+C) for their own commands.
  for (QAction* a : {timeCourseAction_, equationsAction_, graphAllAction_, phasePlaneAction_})
    a->setShortcutContext(Qt::ApplicationShortcut);
  dockResultsAction_ = make(QIcon(), "&Dock Result Windows", QKeySequence(),
                            "Show the data, graphs and equations as tabs beside the scheme");
  dockResultsAction_->setCheckable(true);
  // Each toggle docks or undocks the result windows and stores the choice in the ini file at once.
  connect(dockResultsAction_, &QAction::toggled, this, [this](bool docked) {
    setResultsDocked(docked);
    options_.DockResults = docked;
    WriteResultsKey(options_, ini_);
  });
  // A disabled action ignores its key: F9 then tells what keeps the run from starting.
  whyNoRun_ = new QShortcut(QKeySequence(Qt::Key_F9), this);
  whyNoRun_->setContext(Qt::ApplicationShortcut);
  // updateActions enables this shortcut only while unknown values keep the run disabled, so it
  // never competes with the enabled action's F9.
  whyNoRun_->setEnabled(false);
  connect(whyNoRun_, &QShortcut::activated, this, [this] {
    statusBar()->showMessage(MessageText(MsgUnknownValues(scheme_)).simplified(), 15000);
  });
  undoAction_ = make(s->standardIcon(QStyle::SP_ArrowBack), "&Undo", QKeySequence::Undo, "Undo the last edit");
  connect(undoAction_, &QAction::triggered, this, &MainWindow::undo);
  redoAction_ = make(s->standardIcon(QStyle::SP_ArrowForward), "&Redo", QKeySequence::Redo, "Redo the undone edit");
  connect(redoAction_, &QAction::triggered, this, &MainWindow::redo);
  // The clipboard actions act on the active edit area.
  auto onArea = [this](void (EditArea::*command)()) {
    return [this, command] {
      if (EditArea* area = CurrentEditArea()) (area->*command)();
    };
  };
  cutAction_ = make(QIcon(), "Cu&t", QKeySequence::Cut, "Cut the selected symbols");
  connect(cutAction_, &QAction::triggered, this, onArea(&EditArea::cutSelection));
  copyAction_ = make(QIcon(), "&Copy", QKeySequence::Copy, "Copy the selected symbols");
  connect(copyAction_, &QAction::triggered, this, onArea(&EditArea::copySelection));
  pasteAction_ = make(QIcon(), "&Paste", QKeySequence::Paste, "Paste symbols; click where they go");
  connect(pasteAction_, &QAction::triggered, this, onArea(&EditArea::startPaste));
  deleteAction_ = make(QIcon(), "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Delete the selected symbols");
  connect(deleteAction_, &QAction::triggered, this, onArea(&EditArea::deleteSelection));
  selectAllAction_ = make(QIcon(), "Select &All", QKeySequence::SelectAll, "Select every symbol of the layer");
  connect(selectAllAction_, &QAction::triggered, this, onArea(&EditArea::selectAll));
  newLayerAction_ = make(QIcon(), "&New Layer", QKeySequence(), "Add a new layer");
  connect(newLayerAction_, &QAction::triggered, this, &MainWindow::newLayer);
  renameLayerAction_ = make(QIcon(), "&Rename Layer...", QKeySequence(), "Rename the active layer");
  connect(renameLayerAction_, &QAction::triggered, this, &MainWindow::renameLayer);
  deleteLayerAction_ = make(QIcon(), "&Delete Layer", QKeySequence(), "Delete the active layer");
  connect(deleteLayerAction_, &QAction::triggered, this, &MainWindow::deleteLayer);
  symbolHintAction_ = make(QIcon(), "Symbol &Hint", QKeySequence(), "Show the hint of the symbol under the pointer");
  symbolHintAction_->setCheckable(true);
  // The hint choice is stored in the scheme; the status message clears a second later.
  connect(symbolHintAction_, &QAction::toggled, this, [this](bool on) {
    scheme_.SymbolHint = on;
    statusBar()->showMessage(on ? "Symbol Hint On" : "Symbol Hint Off");
    statusTimer_->start();
  });
  symbolListAction_ = make(QIcon(), "Symbol &List", QKeySequence(Qt::CTRL | Qt::Key_L), "List and edit all the symbols");
  connect(symbolListAction_, &QAction::triggered, this, &MainWindow::showSymbolList);
  globalsAction_ = make(QIcon(), "&Global Kinetic Parameters", QKeySequence(), "Show the global kinetic parameters");
  globalsAction_->setCheckable(true);
  connect(globalsAction_, &QAction::toggled, this, [this](bool on) {
    // Changing the dock's visibility fires visibilityChanged, whose handler blocks this action's
    // signals so the two do not loop.
    scheme_.GlobalPanelShown = on;
    globalsDock_->setVisible(on);
  });
  documentationAction_ = make(s->standardIcon(QStyle::SP_DialogHelpButton), "&User Guide", QKeySequence(Qt::Key_F1),
                              "Open the user guide");
  connect(documentationAction_, &QAction::triggered, this,
          [this] { showDocument(QString(ZYMO_SOURCE_DATA_DIR) + "/../docs/user-guide/README.md", "Zymoscope User Guide"); });
}

void MainWindow::createMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // The two import actions of old formats are in no menu and are reached only by their keys.
  for (QAction* a : {newAction_, openAction_, saveAction_, saveAsAction_, mergeAction_}) file->addAction(a);
  file->addSeparator();
  for (QAction* a : {importSbmlAction_, exportSbmlAction_, exportMatlabAction_}) file->addAction(a);
  file->addSeparator();
  file->addAction(exitAction_);
  QMenu* edit = menuBar()->addMenu("&Edit");
  for (QAction* a : {undoAction_, redoAction_}) edit->addAction(a);
  edit->addSeparator();
  for (QAction* a : {cutAction_, copyAction_, pasteAction_, deleteAction_, selectAllAction_}) edit->addAction(a);
  edit->addSeparator();
  edit->addAction(optionsAction_);
  QMenu* layer = menuBar()->addMenu("&Layer");
  for (QAction* a : {newLayerAction_, renameLayerAction_, deleteLayerAction_}) layer->addAction(a);
  QMenu* library = menuBar()->addMenu("&Library");
  for (QAction* a : libraryActions_) library->addAction(a);
  QMenu* simulation = menuBar()->addMenu("&Simulation");
  simulation->addAction(timeCourseAction_);
  simulation->addAction(scanAction_);
  simulation->addAction(estimationAction_);
  simulation->addAction(labAction_);
  QMenu* view = menuBar()->addMenu("&View");
  view->addAction(calcDataAction_);
  view->addAction(graphAllAction_);
  view->addAction(graphSelectAction_);
  view->addAction(phasePlaneAction_);
  view->addAction(equationsAction_);
  view->addAction(dockResultsAction_);
  view->addSeparator();
  view->addAction(symbolListAction_);
  view->addAction(globalsAction_);
  view->addAction(symbolHintAction_);
  menuBar()->addMenu("&Help")->addAction(documentationAction_);
}

void MainWindow::createToolBars() {
  QToolBar* bar = addToolBar("Main");
  bar->setObjectName("MainToolBar");
  for (QAction* a : {newAction_, openAction_, saveAction_}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {undoAction_, redoAction_}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {timeCourseAction_, calcDataAction_, graphAllAction_, equationsAction_}) bar->addAction(a);
}

void MainWindow::createStatusBar() { statusBar()->showMessage("Ready", 2000); }

// For a 1920 x 1080 screen, the first-start size is min(1920, max(1280, 1728)) = 1728 by min(1080,
// max(860, 972)) = 972, centred at (96, 54). On 1366 x 768 it is 1280 by 768.
void MainWindow::readSettings() {
  const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 1280, 800);
  // First start: 90 % of the available screen (at least 1280 x 860 where it
  // fits), so larger screens show the property names in full.
  TWindowPlacement current;
  const int width = std::min(area.width(), std::max(1280, area.width() * 9 / 10));
  const int height = std::min(area.height(), std::max(860, area.height() * 9 / 10));
  current.Left = area.left() + (area.width() - width) / 2;
  current.Top = area.top() + (area.height() - height) / 2;
  current.Right = current.Left + width;
  current.Bottom = current.Top + height;
  // The stored placement wins; the computed one only applies when none is stored.
  const TWindowPlacement p = ReadWindowPlacement(ini_, current);
  // Never larger than the screen (one stored on a larger screen included):
  // resize() sets the inside, so the title bar and frame are kept off the
  // height, and the status bar stays on the screen.
  const int frame = 40;
  // The height loses the frame's 40 px, because resize sets the inside: 972 stored becomes 932.
  // Both sides stay at least 400 x 300.
  const int w = std::clamp(p.Right - p.Left, 400, std::max(400, area.width()));
  const int h = std::clamp(p.Bottom - p.Top - frame, 300, std::max(300, area.height() - frame));
  resize(w, h);
  // The position is clamped so the right and bottom edges, frame included, stay on the screen.
  move(std::clamp(p.Left, area.left(), std::max(area.left(), area.right() + 1 - w)),
       std::clamp(p.Top, area.top(), std::max(area.top(), area.bottom() + 1 - h - frame)));
  // State 2 is the maximised state written by writeSettings.
  if (p.State == 2) setWindowState(Qt::WindowMaximized);
  // The tab minimum width is the option less 20 px.
  layers_->setStyleSheet(QString("QTabBar::tab { min-width: %1px; }").arg(options_.TabWidth - 20));
}

void MainWindow::writeSettings() {
  TWindowPlacement p;
  // normalGeometry keeps the restored size of a maximised window. Right and Bottom are one past
  // the last pixel, so Right - Left is the width readSettings uses.
  const QRect g = normalGeometry();
  p.Left = g.left();
  p.Top = g.top();
  p.Right = g.right() + 1;
  p.Bottom = g.bottom() + 1;
  // Written as 2 when maximised, 1 when minimised and 0 otherwise.
  p.State = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  p.Show = isVisible() ? 1 : 0;
  p.ClientWidth = width();
  p.ClientHeight = height();
  WriteWindowPlacement(p, ini_);
}

void MainWindow::clearScheme() {
  // Flashing stops before the scheme it marks is cleared.
  flashTimer_->stop();
  ClearScheme(scheme_);
  takeDocumentConditions();
  // The numerical settings are reset through the ini file and copied into the scheme.
  ResetNumericalSettings(options_, ini_);
  scheme_.Numerical = options_.Numerical;
  undo_.Clear();
  history_.Clear();
  fileName_.clear();
  sbmlCaption_.clear();
  scanConditions_ = {};
  optConditions_ = {};
  breakPoints_ = {};
  readOnly_ = false;
  // Results, conditions and breakpoints of the old scheme go, and their windows close.
  result_.reset();
  calcData_->close();
  equations_->close();
  equations_->resetViewOption();
  timeCourseGraph_->close();
  phasePlane_->close();
  restartAutosave();
}

void MainWindow::refreshScheme() {
  // All tabs and their edit areas are deleted and rebuilt, one per layer.
  while (layers_->count() > 0) {
    QWidget* w = layers_->widget(0);
    layers_->removeTab(0);
    delete w;
  }
  {
    // Without the blocker, adding the first tab would fire currentChanged and set the active layer
    // to 0.
    const QSignalBlocker block(layers_);
    for (size_t i = 0; i < scheme_.Layers.size(); ++i) {
      EditHost host;
      // Every area reaches the scheme, undo, status bar, grid options and the other windows only
      // through these callbacks.
      host.Scheme = [this]() -> TReactionScheme& { return scheme_; };
      host.RecordUndo = [this](const std::vector<SymbolKey>& selection) { recordUndo(selection); };
      host.Changed = [this] { editChanged(); };
      host.Status = [this](const QString& text) { statusBar()->showMessage(text); };
      host.Snap = [this] { return options_.GridSnap; };
      host.Grid = [this] { return options_.GridSpacing; };
      host.GridVisible = [this] { return options_.GridVisible; };
      host.Context = [this] { return Context(); };
      host.AddToLibrary = [this](SymbolKey key) { addSymbolToLibrary(key); };
      host.FindTarget = [this](const std::string& name) { findTargetReactant(name); };
      host.FindShortcuts = [this](const std::string& name) { showShortcuts(name); };
      host.OpenLawPage = [this](const std::string& law) {
        showDocument(QString(ZYMO_SOURCE_DATA_DIR) + "/../docs/STANDARD_LAWS.md", "Standard Reaction Steps",
                     QString::fromStdString(law));
      };
      host.ShortcutsLit = [this] { return flashOn_; };
      host.Pressed = [this] {
        // Any press in an area stops a running flash.
        if (flashTimer_->isActive()) hideShortcuts();
      };
      host.CheckEdits = [this] { return properties_->checkEdits(); };
      host.SelectionChanged = [this](const std::vector<SymbolKey>& selection) {
        // The property sheet shows a symbol only when exactly one is selected.
        properties_->showSymbol(selection.size() == 1 ? selection.front() : kNoSymbol);
        showSelection(selection);
      };
      auto* area = new EditArea(std::move(host), static_cast<int>(i));
      area->redraw();
      layers_->addTab(area, QString::fromStdString(scheme_.Layers[i].Name));
    }
    // An active layer out of range leaves Qt's current tab as it is.
    if (scheme_.ActiveLayer >= 0 && scheme_.ActiveLayer < layers_->count()) layers_->setCurrentIndex(scheme_.ActiveLayer);
  }
  {
    // The blocker keeps filling the editor from marking the comments modified.
    const QSignalBlocker block(comments_);
    QString text;
    for (size_t i = 0; i < scheme_.Comments.Lines.size(); ++i)
      text += (i ? "\n" : "") + QString::fromStdString(scheme_.Comments.Lines[i]);
    comments_->setPlainText(text);
  }
  commentsDock_->setVisible(scheme_.Comments.Shown);
  refreshGlobals();
  globalsDock_->setVisible(scheme_.GlobalPanelShown);
  properties_->refresh();
  {
    // The blocker keeps the toggled handler from showing "Symbol Hint" in the status bar.
    const QSignalBlocker block(symbolHintAction_);
    symbolHintAction_->setChecked(scheme_.SymbolHint);
  }
  refreshExplorer();
  updateCaption();
  updateActions();
}

void MainWindow::showSymbolList() {
  if (!properties_->checkEdits()) return;
  if (flashTimer_->isActive()) hideShortcuts();
  SymbolListHost host;
  host.Scheme = [this]() -> TReactionScheme& { return scheme_; };
  host.Error = [this](const std::string& message) { prompt_.Error(message); };
  host.OpenSignalGenerator = [this](SymbolKey key) { openSignalGenerator(key); };
  // The dialog edits rows built from the scheme. They are applied only when accepted and changed,
  // after an undo step is recorded.
  SymbolListDialog dialog(std::move(host), FillSymbolList(scheme_, StandardPaletteEntries(libraries_.Standard)), this);
  if (dialog.exec() != QDialog::Accepted || !dialog.Changed()) return;
  recordUndo();
  ApplySymbolList(scheme_, dialog.Result());
  valuesChanged();
}

void MainWindow::showDocument(const QString& path, const QString& caption, const QString& heading) {
  // Shown in a window of the program: help needs no web browser.
  auto* window = new DocumentWindow(path, caption, this);
  // The window deletes itself when closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The heading is sought before the window is shown.
  if (!heading.isEmpty()) window->showHeading(heading);
  window->show();
  lastDocument_ = window;
}

// A click on a symbol says which one it is: the explorer marks its name and
// the status bar names it with its kind.
void MainWindow::showSelection(const std::vector<SymbolKey>& selection) {
  const TSymbol* symbol = selection.size() == 1 ? FindByKey(scheme_, selection.front()) : nullptr;
  const QSignalBlocker block(explorer_);
  explorer_->clearSelection();
  if (!symbol) {
    explorer_->setCurrentItem(nullptr);
    // Several selected symbols only report their count, for 5 seconds.
    if (selection.size() > 1) statusBar()->showMessage(QString("%1 symbols selected").arg(selection.size()), 5000);
    return;
  }
  const QString name = QString::fromStdString(symbol->SymbolName);
  // The first child with the name is marked. Setting i to the count also ends the outer loop.
  for (int i = 0; i < explorer_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = explorer_->topLevelItem(i);
    for (int j = 0; j < group->childCount(); ++j)
      if (group->child(j)->text(0) == name) {
        explorer_->setCurrentItem(group->child(j));
        explorer_->scrollToItem(group->child(j));
        i = explorer_->topLevelItemCount();
        break;
      }
  }
  statusBar()->showMessage(QString("%1 (%2) selected").arg(name, QString::fromStdString(symbol->SymbolType)), 5000);
}

void MainWindow::refreshExplorer() {
  // The tree opens fully expanded; a group the user closed stays closed.
  QSet<QString> collapsed;
  // Only groups with children are remembered as closed.
  for (int i = 0; i < explorer_->topLevelItemCount(); ++i)
    if (!explorer_->topLevelItem(i)->isExpanded() && explorer_->topLevelItem(i)->childCount() > 0)
      collapsed.insert(explorer_->topLevelItem(i)->text(0));
  explorer_->clear();
  for (const auto& [group, names] : ExplorerGroups(scheme_)) {
    auto* top = new QTreeWidgetItem(explorer_, {QString::fromStdString(group)});
    for (const std::string& name : names) new QTreeWidgetItem(top, {QString::fromStdString(name)});
    top->setExpanded(!collapsed.contains(top->text(0)));
  }
}

// Any running flash is ended first, so the old captions and colours are restored before new ones
// are set.
void MainWindow::showShortcuts(const std::string& name) {
  if (flashTimer_->isActive()) hideShortcuts();
  const ShownShortcuts shown = ShowShortcuts(scheme_, name);
  prompt_.Inform(shown.Message);
  if (shown.Shortcuts.empty()) return;
  // Only tabs that have a caption in the answer are renamed.
  for (int i = 0; i < layers_->count() && static_cast<size_t>(i) < shown.LayerCaptions.size(); ++i) {
    layers_->setTabText(i, QString::fromStdString(shown.LayerCaptions[static_cast<size_t>(i)]));
    if (shown.LayerMarked[static_cast<size_t>(i)])
      layers_->tabBar()->setTabTextColor(i, ToQColor(kShownShortcutLayerColour));
  }
  // Flashing starts in the lit state and then alternates every 500 ms.
  flashOn_ = true;
  redrawLayers();
  flashTimer_->start();
}

void MainWindow::hideShortcuts() {
  flashTimer_->stop();
  // flashOn_ is left true so symbols draw in their ordinary state. An invalid QColor puts back the
  // tab bar's own text colour.
  flashOn_ = true;
  HideShortcuts(scheme_);
  for (int i = 0; i < layers_->count() && static_cast<size_t>(i) < scheme_.Layers.size(); ++i) {
    layers_->setTabText(i, QString::fromStdString(scheme_.Layers[static_cast<size_t>(i)].Name));
    layers_->tabBar()->setTabTextColor(i, QColor());
  }
  redrawLayers();
}

void MainWindow::takeDocumentConditions() {
  // A document without stored conditions gets the defaults. Any state saved before a lab run is
  // dropped.
  conditions_ = scheme_.TimeCourse.value_or(TimeCourseConditions{});
  beforeLab_.reset();
}

void MainWindow::storeConditions() {
  // A document without stored conditions has the defaults: running on them
  // changes nothing that would need saving.
  if (scheme_.TimeCourse.value_or(TimeCourseConditions{}) == conditions_) return;
  scheme_.TimeCourse = conditions_;
  scheme_.Modified = true;
}

// A single layer still called "Layer 1" takes the document's name once the document has a file:
// "/d/glycolysis.zsm" gives "glycolysis". The autosave file never renames it.
void MainWindow::updateCaption() {
  if (scheme_.Layers.size() == 1 && scheme_.Layers[0].Name == "Layer 1" && !fileName_.isEmpty() &&
      fileName_.toStdString() != paths_.TemporaryFolder + kAutosaveFile) {
    scheme_.Layers[0].Name = fs::path(fileName_.toStdString()).stem().string();
    if (layers_->count() > 0) layers_->setTabText(0, QString::fromStdString(scheme_.Layers[0].Name));
  }
  // The SBML caption shows only while the document has no file name.
  if (fileName_.isEmpty() && !sbmlCaption_.isEmpty()) {
    setWindowTitle(sbmlCaption_);
    return;
  }
  setWindowTitle(QString::fromStdString(WindowCaption(fileName_.toStdString(), readOnly_, paths_.TemporaryFolder)));
}

void MainWindow::updateActions() {
  undoAction_->setEnabled(undo_.CanUndo());
  redoAction_->setEnabled(undo_.CanRedo());
  timeCourseAction_->setEnabled(CanRunTimeCourse(scheme_));
  // F9 can explain the disabled run only when the scheme has a variable and a reaction and at
  // least one value is "unknown".
  const bool unknownValues = !timeCourseAction_->isEnabled() && HasVariableAndReaction(scheme_) && CountUnknownValues(scheme_) > 0;
  if (whyNoRun_) whyNoRun_->setEnabled(unknownValues);
  timeCourseAction_->setStatusTip(unknownValues ? "Values written \"unknown\" keep the calculation from starting (F9 names them)"
                                                : "Start Time Course Calculation");
  scanAction_->setEnabled(CanRunTimeCourse(scheme_));
  estimationAction_->setEnabled(CanRunEstimation(scheme_));
  labAction_->setEnabled(CanRunTimeCourse(scheme_));
  // Results stay viewable only while the number of unknown values equals the one at the run.
  // Writing one more value "unknown" disables the result views.
  const bool results = result_.has_value() && CountUnknownValues(scheme_) == unknownsAtRun_;
  for (QAction* a : {calcDataAction_, equationsAction_, graphAllAction_, graphSelectAction_, phasePlaneAction_})
    a->setEnabled(results);
  symbolListAction_->setEnabled(HasSymbols(scheme_));
  exportSbmlAction_->setEnabled(!CollectReactantSymbols(scheme_).empty());
  // MATLAB export needs both reactant and reaction symbols; SBML export only reactants.
  exportMatlabAction_->setEnabled(!CollectReactantSymbols(scheme_).empty() && !CollectReactionSymbols(scheme_).empty());
}

void MainWindow::documentWasModified() {
  scheme_.Modified = true;
  updateCaption();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Cancelling the save question keeps the window open.
  if (!maybeSave()) {
    event->ignore();
    return;
  }
  // When shutdown_ is set, the autosave file is kept this once and the flag is cleared; otherwise
  // the file is deleted.
  if (shutdown_)
    shutdown_ = false;
  else
    DeleteAutosave(paths_.TemporaryFolder);
  calcData_->close();
  equations_->close();
  timeCourseGraph_->close();
  phasePlane_->close();
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only the loss of activation acts: a gesture still pending on the current area is cancelled.
  if (event->type() != QEvent::ActivationChange || isActiveWindow()) return;
  if (EditArea* area = CurrentEditArea(); area && area->gesture().IsPending()) {
    area->gesture().Cancel();
    area->redraw();
  }
}

// Returns null when there is no tab or the current page is not an edit area.
EditArea* MainWindow::CurrentEditArea() const { return qobject_cast<EditArea*>(layers_->currentWidget()); }

}  // namespace zymo::gui
