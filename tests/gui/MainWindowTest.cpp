// The real windows, driven offscreen: open an example, compute it through the
// F9 action, read the data grid and the equations; the save-changes question;
// autosave and recovery; drawing a scheme in the edit area with undo.
#include <cmath>

#include <QAbstractButton>
#include <QStatusBar>
#include <QComboBox>
#include <QScrollBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <tuple>

#include "app/Session.h"
#include "TestPaths.h"
#include "base/FileIo.h"
#include "base/TempFolder.h"
#include "gui/app/DocumentWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/app/OptionsDialog.h"
#include "gui/calc/ConditionsDialog.h"
#include "gui/calc/RunController.h"
#include "gui/editor/EditArea.h"
#include "gui/editor/InformationDialog.h"
#include "gui/editor/KeyFilter.h"
#include "gui/editor/PropertySheet.h"
#include "gui/editor/SignalGeneratorDialog.h"
#include "gui/editor/SymbolListDialog.h"
#include "gui/calc/ScanDialogs.h"
#include "gui/calc/VirtualLabWindow.h"
#include "gui/editor/LibraryDialogs.h"
#include "gui/interchange/SbmlInformationDialog.h"
#include "interchange/SbmlImport.h"
#include "model/SymbolRules.h"
#include "model/ConfigurationDataset.h"
#include "gui/results/CalcDataWindow.h"
#include "results/Workbook.h"
#include "gui/results/EquationsWindow.h"
#include "gui/results/GraphPreferenceDialog.h"
#include "gui/results/GraphWindows.h"

using namespace zymo;
using namespace zymo::gui;

// Answers the modal windows that come up: conditions, results, message boxes.
class ModalDriver : public QObject {
 public:
  ModalDriver() {
    connect(&timer_, &QTimer::timeout, this, [this] { Handle(); });
    timer_.start(20);
  }
  QStringList messages;
  QString resultLabel;
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  double endTime = 5;
  int plotPoints = 100;
  double shownEndTime = -1;  // what the conditions dialog showed when it opened
  int shownPoints = -1;
  QString inputText;  // typed into text prompts
  int inputNumber = 1;  // typed into number prompts
  QStringList information;  // caption, the first field and the width of information windows
  std::function<void(SignalGeneratorDialog*)> signalEdit;  // drives the Signal Generator, then Ok
  std::function<void(SymbolListDialog*)> listEdit;         // drives the symbol list (it closes it itself)
  std::function<void(ScanConditionsDialog*)> scanEdit;  // fills the scan conditions (then Scan)
  std::function<void(DefinitionDialog*)> definitionEdit;  // fills a definition dialog (then Ok)
  std::function<void(VirtualLabWindow*)> labDrive;        // drives the virtual lab (it closes it itself)
  std::function<void(GraphPreferenceDialog*)> preferenceCheck;  // looks at a graph preference dialog (then Cancel)
  std::function<void(GraphPreferenceDialog*)> preferenceEdit;   // changes a graph preference dialog (then Ok)
  QStringList sbmlLines;  // the text of the SBML Information window, line by line
  QString sbmlCaption;

 private:
  void Handle() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (qobject_cast<SelectReactantsDialog*>(w)) return;  // the test drives it itself
    if (auto* list = qobject_cast<SymbolListDialog*>(w)) {
      if (listEdit) {
        // Run from the dialog's own loop, so that this timer answers its message boxes.
        QTimer::singleShot(0, list, [list, edit = std::move(listEdit)] { edit(list); });
        listEdit = nullptr;
      }
      return;
    }
    if (auto* g = qobject_cast<SignalGeneratorDialog*>(w)) {
      if (signalEdit) signalEdit(g);
      signalEdit = nullptr;
      g->accept();
      return;
    }
    if (auto* preference = qobject_cast<GraphPreferenceDialog*>(w)) {
      if (preferenceEdit) {
        // Run from the dialog's own loop, so that this timer answers a refusal's box.
        QTimer::singleShot(0, preference, [preference, edit = std::move(preferenceEdit)] {
          edit(preference);
          preference->accept();
          if (preference->isVisible()) preference->reject();
        });
        preferenceEdit = nullptr;
        return;
      }
      if (!preferenceCheck) return;
      preferenceCheck(preference);
      preferenceCheck = nullptr;
      preference->reject();
      return;
    }
    if (auto* lab = qobject_cast<VirtualLabWindow*>(w)) {
      if (!labDrive) return;
      QTimer::singleShot(0, lab, [lab, drive = std::move(labDrive)] { drive(lab); });
      labDrive = nullptr;
      return;
    }
    if (auto* define = qobject_cast<DefinitionDialog*>(w)) {
      if (!definitionEdit) return;
      QTimer::singleShot(0, define, [define, edit = std::move(definitionEdit)] {
        edit(define);
        define->accept();
        if (define->isVisible()) define->reject();
      });
      definitionEdit = nullptr;
      return;
    }
    if (auto* scan = qobject_cast<ScanConditionsDialog*>(w)) {
      // Once per edit: a refused "Scan" opens a message box from inside accept().
      if (!scanEdit) return;
      // Run from the dialog's own loop, so that this timer answers the message box.
      QTimer::singleShot(0, scan, [scan, edit = std::move(scanEdit)] {
        edit(scan);
        scan->accept();
        if (scan->isVisible()) scan->reject();  // refused: the test reads the message
      });
      scanEdit = nullptr;
      return;
    }
    if (auto* sbml = qobject_cast<SbmlInformationDialog*>(w)) {
      sbmlCaption = sbml->windowTitle();
      sbmlLines = sbml->text()->toPlainText().split('\n');
      if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT"))
        sbml->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".sbml.png");
      sbml->accept();
      return;
    }
    if (auto* c = qobject_cast<ConditionsDialog*>(w)) {
      shownEndTime = c->EndTime()->value();
      shownPoints = c->PlotPoints()->value();
      c->EndTime()->setValue(endTime);
      c->PlotPoints()->setValue(plotPoints);
      c->accept();
    } else if (auto* r = qobject_cast<ResultsDialog*>(w)) {
      resultLabel = r->Label();
      r->accept();
    } else if (auto* info = qobject_cast<InformationDialog*>(w)) {
      const auto fields = info->findChildren<QLineEdit*>();
      information << info->windowTitle() << (fields.isEmpty() ? QString() : fields.first()->text())
                  << QString::number(info->width());
      if (auto* row = info->findChild<QWidget*>("Modifiers"))
        for (auto* label : row->findChildren<QLabel*>()) information << label->text();
      if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT"))
        info->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".information.png");
      info->accept();
    } else if (auto* d = qobject_cast<QInputDialog*>(w)) {
      if (d->inputMode() == QInputDialog::IntInput)
        d->setIntValue(inputNumber);
      else
        d->setTextValue(inputText);
      d->accept();
    } else if (auto* m = qobject_cast<QMessageBox*>(w)) {
      messages << m->text();
      QAbstractButton* b = m->button(answer);
      if (!b) b = m->buttons().first();
      b->click();
    }
  }
  QTimer timer_;
};

// A cell and a heading of the data window's view of a sheet, as drawn.
QString ShownCell(const QTableView* view, int row, int column) { return view->model()->index(row, column).data().toString(); }
QString Heading(const QTableView* view, int column) { return view->model()->headerData(column, Qt::Horizontal).toString(); }

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A completed time course leaves no box to dismiss: the status bar says it.
void ExpectCompletedWithoutABox(zymo::gui::MainWindow& window, const ModalDriver& driver) {
  QCOMPARE(driver.resultLabel, QString());
  QVERIFY2(window.statusBar()->currentMessage().startsWith("Calculation has completed."),
           qPrintable(window.statusBar()->currentMessage()));
}

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  AppPaths Paths() { return TestAppPaths(home_.path()); }

  // Places standard-palette entries (type, x, y) on the active layer by clicks.
  static void Place(MainWindow& window, std::initializer_list<std::tuple<const char*, int, int>> entries) {
    const TSymbolLibrary standard =
        ReadSymbolLibrary(ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/StandardSymbols.zsm"));
    for (const auto& [type, x, y] : entries) {
      QVERIFY(window.startPlacement(standard, type));
      window.CurrentEditArea()->clickAt(QPointF(x, y));
    }
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
  }

  // An SBML document imported through the main window: the report window,
  // the caption with the model's name, symbols to compute with.
  void importsComputesAndExportsSbml() {
    ModalDriver driver;
    MainWindow window(Paths(), QString());
    window.show();
    QVERIFY(window.importSbml(QString(ZYMO_DATA_DIR) + "/examples/feedback_pulse.xml"));
    QCOMPARE(driver.sbmlCaption, QString("SBML Information"));
    QVERIFY(driver.sbmlLines.size() > 3);
    QCOMPARE(driver.sbmlLines.first(), QString::fromStdString(kSbmlImportPreamble[0]));
    QCOMPARE(window.windowTitle(), QString("Zymoscope - feedback_pulse.xml (Feedback pulse)"));
    QVERIFY(window.TimeCourseAction()->isEnabled());
    window.TimeCourseAction()->trigger();
    ExpectCompletedWithoutABox(window, driver);

    // Exported again: the file, the status bar; the caption stays the
    // document's (Save writes the document, not the export); a scheme with
    // signals is refused.
    QTemporaryDir out;
    QVERIFY(window.ExportSbmlAction()->isEnabled());
    QVERIFY(window.exportSbml(out.filePath("again.xml")));
    QVERIFY(QFileInfo::exists(out.filePath("again.xml")));
    QCOMPARE(window.windowTitle(), QString("Zymoscope - feedback_pulse.xml (Feedback pulse)"));
    QCOMPARE(window.statusBar()->currentMessage(), QString("Exported SBML to again.xml"));
    QVERIFY(window.openDocument(QString(ZYMO_DATA_DIR) + "/examples/signals.zsm"));
    QVERIFY(!window.exportSbml(out.filePath("signals.xml")));
    QVERIFY(driver.messages.last().contains("The signal symbols cannot use in SBML."));
    QVERIFY(!QFileInfo::exists(out.filePath("signals.xml")));

    // A document the import refuses leaves an empty layer and says why in red.
    QTemporaryDir dir;
    const QString level1 = dir.filePath("old.xml");
    WriteFileAtomically(level1.toStdString(), "<sbml level=\"1\" version=\"2\"><model/></sbml>");
    QVERIFY(!window.importSbml(level1));
    QVERIFY(driver.sbmlLines.contains("Error: Zymoscope supports SBML level 2 or higher."));
    QCOMPARE(window.Layers()->count(), 1);
    QVERIFY(!window.TimeCourseAction()->isEnabled());
  }

  // A scan over a rate constant: the scan variants of the data window and the graphs.
  void scansAParameterIntoTheScanViews() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    QVERIFY(window.ScanAction()->isEnabled());
    driver.scanEdit = [](ScanConditionsDialog* d) {
      d->Kinds()->setCurrentRow(1);  // kinetic parameters
      d->Targets()->setCurrentRow(0);  // k1
      d->Ranges()->button(1)->click();  // value: 0.0 .. 1.0
      QCOMPARE(d->Minimum()->text(), QString("0.0"));
      d->Minimum()->setText("5");
      d->Maximum()->setText("15");
      d->Points()->setValue(3);
      d->EndTime()->setValue(2);
      if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) d->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".scan.png");
    };
    window.parameterScanning();
    QCOMPARE(driver.resultLabel, QString("Parameter scanning has completed."));
    window.CalcDataAction()->trigger();
    QTabWidget* sheets = window.CalcData()->Sheets();
    QCOMPARE(sheets->count(), 3);
    QCOMPARE(sheets->tabText(0), QString("k1 = 5"));
    QCOMPARE(sheets->tabText(2), QString("k1 = 15"));
    window.GraphAllAction()->trigger();
    TimeCourseGraphWindow* graph = window.TimeCourseGraph();
    QCOMPARE(graph->Sheets()->tabText(1), QString("k1 = 10"));
    auto* footer = graph->Chart(0)->findChild<QCPTextElement*>("Footer");
    QVERIFY(footer);
    QCOMPARE(footer->text(), QString("               Scan Target is [k1]"));
    QVERIFY(graph->ExchangeAction()->isVisible());
    graph->ExchangeAction()->trigger();  // per reactant: a sheet per name, a line per run
    QCOMPARE(graph->Sheets()->tabText(0), QString("E"));
    QCOMPARE(graph->Chart(0)->graphCount(), 3);
    QCOMPARE(graph->Chart(0)->graph(2)->name(), QString("15 "));
    // The runs from blue (the first value) to red (the last), and drawn so.
    const QColor first = graph->Chart(0)->graph(0)->pen().color(), last = graph->Chart(0)->graph(2)->pen().color();
    QCOMPARE(first.hue(), 240);
    QCOMPARE(last.hue(), 0);
    const QImage drawn = graph->Chart(0)->toPixmap(600, 400).toImage();
    auto pixelsOf = [&](const QColor& c) {
      int count = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const QColor p = drawn.pixelColor(x, y);
          count += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 30;
        }
      return count;
    };
    QVERIFY(pixelsOf(first) > 100);
    QVERIFY(pixelsOf(last) > 100);
    // The data window side by side: a sheet per variable, a column per run.
    window.CalcDataAction()->trigger();
    CalcDataWindow* data = window.CalcData();
    QVERIFY(data->PerVariableAction()->isEnabled());
    const QString firstValue = ShownCell(data->Grid(0), 5, 1);
    data->PerVariableAction()->setChecked(true);
    QCOMPARE(data->Sheets()->tabText(0), QString("E"));
    QTableView* perVariable = data->Grid(0);
    QCOMPARE(perVariable->model()->columnCount(), 4);  // time and three runs
    QCOMPARE(Heading(perVariable, 2), QString("k1 = 10"));
    QCOMPARE(ShownCell(perVariable, 5, 1), firstValue);  // E of the first run
    QTemporaryDir csvDir;
    data->exportCsv(csvDir.filePath("e.csv"));
    QVERIFY(ReadText(csvDir.filePath("e.csv")).startsWith("Time,k1 = 5,k1 = 10,k1 = 15\r\n"));
    data->PerVariableAction()->setChecked(false);
    QCOMPARE(data->Sheets()->tabText(1), QString("k1 = 10"));
    // The per-reactant view greys the preference dialog's axis lists.
    bool greyed = false;
    driver.preferenceCheck = [&](GraphPreferenceDialog* d) { greyed = !d->LeftList()->isEnabled() && !d->RightList()->isEnabled(); };
    for (QAction* a : graph->findChildren<QAction*>())
      if (a->text() == "&Preference...") a->trigger();
    QVERIFY(greyed);
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) graph->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".scangraph.png");

    // A value range below 0 for a concentration is refused, naming the field.
    driver.messages.clear();
    driver.scanEdit = [](ScanConditionsDialog* d) {
      d->Kinds()->setCurrentRow(0);
      d->Targets()->setCurrentRow(0);
      d->Ranges()->button(1)->click();
      d->Minimum()->setText("-1");
    };
    window.parameterScanning();
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY(driver.messages.first().contains("Incorrect value."));
  }

  // A reaction step defined in the library, placed from its palette and computed.
  void definesALibraryStepAndComputesWithIt() {
    ModalDriver driver;
    MainWindow window(Paths(), QString());
    window.show();
    QString letters;
    driver.definitionEdit = [&letters](DefinitionDialog* d) {
      d->Name()->setText("Hill");
      d->DefaultName()->setText("H");
      d->Substrates()->setValue(3);
      d->Modifiers()->setValue(2);
      letters = d->SlotLetters()->text();  // the letters follow the counts
      d->Modifiers()->setValue(0);
      d->Substrates()->setValue(1);
      d->Parameters()->setValue(2);
      d->Equation()->setText("SA*k1/(Km+SA)");
    };
    TLibraryDefinition step;
    QVERIFY(window.defineLibrarySymbol(step, DefineMode::New));
    QCOMPARE(letters, QString("Substrates: SA to SC; modifiers: MA, MB; kinetic parameters by their names"));
    QVERIFY(window.Libraries().ReactionSteps.Find("Hill"));
    auto* palette = window.findChild<QListWidget*>("Reaction Steps");
    QVERIFY(palette);
    QCOMPARE(palette->count(), 1);
    QCOMPARE(palette->item(0)->text(), QString("Hill"));

    // The same name again is refused with its message.
    driver.definitionEdit = [](DefinitionDialog* d) {
      d->Name()->setText("Hill");
      d->DefaultName()->setText("H");
      d->Equation()->setText("k");
      d->Parameters()->setValue(1);
    };
    QVERIFY(!window.defineLibrarySymbol(step, DefineMode::New));
    QVERIFY(driver.messages.last().contains("Reaction Step Name [Hill] has already defined in the Reaction Step Library."));

    // Placed and connected, the step computes.
    Place(window, {{"Reactant", 40, 40}, {"Reactant", 240, 40}});
    QVERIFY(window.startPlacement(window.Libraries().ReactionSteps, "Hill"));
    window.CurrentEditArea()->clickAt(QPointF(140, 140));
    TReactionScheme& scheme = window.Scheme();
    std::vector<TReactant*> reactants = CollectReactantSymbols(scheme);
    QCOMPARE(reactants.size(), size_t{2});
    TMathematicalEquation* hill = AsEquation(CollectReactionSymbols(scheme).front());
    QVERIFY(hill);
    QCOMPARE(QString::fromStdString(hill->SymbolType), QString("Hill"));
    hill->Substrates = {reactants[0]->Key};
    hill->Products = {reactants[1]->Key};
    window.refreshScheme();
    window.TimeCourseAction()->trigger();
    ExpectCompletedWithoutABox(window, driver);
    const auto& r = *window.LastResult();
    QVERIFY(r.Table.ResultValue(0, 2, r.Table.TimePoints() - 1) > 0);  // the product grew

    // Deleted from the library: the placed symbol keeps its definition in the plain colour.
    QVERIFY(window.deleteLibrarySymbol(LibraryKind::ReactionStep, "Hill"));
    QVERIFY(!window.Libraries().ReactionSteps.Find("Hill"));
    QVERIFY(AsEquation(CollectReactionSymbols(scheme).front())->Colour == RoleColour(EquationRole::ReactionStep));
  }

  // The virtual lab with its timer driven by hand: paced steps, a pause, an
  // invalid and a valid perturbation, abort, and the log as the result.
  void runsTheVirtualLab() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    QVERIFY(window.LabAction()->isEnabled());
    bool drove = false;
    driver.labDrive = [&](VirtualLabWindow* lab) {
      lab->PaceTimer()->stop();  // shots by hand
      auto stepUntil = [lab](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
          lab->paceShot();
          QTest::qWait(5);
        }
        return done();
      };
      QCOMPARE(lab->Status()->toPlainText(), QString("Ready"));
      lab->StartButton()->click();
      const auto timeOf = [lab] { return lab->TimeDisplay()->text().trimmed().toDouble(); };
      const bool reached = stepUntil([&] { return timeOf() >= 0.59; });
      QVERIFY2(reached, qPrintable(lab->TimeDisplay()->text() + " | " + lab->Status()->toPlainText()));
      lab->PauseButton()->click();
      QVERIFY(stepUntil([lab] { return lab->Status()->toPlainText().startsWith("Pause !!"); }));
      QTableWidget* values = lab->Values();
      const int s = values->rowCount() - 1;  // S, last in name order
      values->item(s, 1)->setText("-1");
      lab->RestartButton()->click();  // refused: a reactant cannot be negative
      QVERIFY(lab->RestartButton()->isEnabled());
      QVERIFY2(values->item(s, 1)->text() != "-1", qPrintable(lab->Status()->toPlainText() + "|" + driver.messages.join("|") + " rows " + QString::number(values->rowCount()) + " E=" + values->item(0, 1)->text()));
      values->item(s, 1)->setText("2*3");
      lab->RestartButton()->click();
      QCOMPARE(values->item(s, 1)->text(), QString("6.0000000E+0"));
      QVERIFY(stepUntil([&] { return timeOf() >= 0.99; }));
      QVERIFY(lab->TimeDisplay()->text().endsWith(" "));
      lab->AbortButton()->click();
      QVERIFY(stepUntil([lab] { return lab->OkButton()->isVisible(); }));
      QVERIFY(lab->Status()->toPlainText().contains("Calculation has been aborted !!"));
      drove = true;
      lab->OkButton()->click();
    };
    window.virtualLab();
    QVERIFY(drove);
    QVERIFY(driver.messages.join(" ").contains("Perturbation to [S] is an invalid value."));
    QVERIFY(window.LastResult().has_value());
    const TResultTable& table = window.LastResult()->Table;
    QVERIFY(table.TimePoints() >= 6);
    // The perturbation's output step logged S = 6.
    bool six = false;
    for (int p = 1; p < table.TimePoints(); ++p) six |= table.ResultValue(0, 4, p) == 6;
    QVERIFY(six);
    QVERIFY(window.CalcDataAction()->isEnabled());
  }

  // The option brings the box back for those who want it; a failed run
  // always keeps its box.
  void theCompletedBoxIsAnOption() {
    QTemporaryDir home;  // the other tests keep the default
    const AppPaths paths = TestAppPaths(home.path());
    {
      zymo::TIniFileCompo ini(paths.IniFile);
      ini.WriteBool("Results", "ShowCompletedBox", true);
      ini.Save();
    }
    ModalDriver driver;
    MainWindow window(paths, QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    QVERIFY(window.Options().ShowCompletedBox);
    window.TimeCourseAction()->trigger();
    QCOMPARE(driver.resultLabel, QString("Calculation has completed."));
  }

  void exportsMatlabFiles() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    QVERIFY(window.ExportMatlabAction()->isEnabled());
    QTemporaryDir out;
    QVERIFY(window.exportMatlab(out.filePath("my model.m")));
    QVERIFY(QFileInfo::exists(out.filePath("mymodel.m")));
    QVERIFY(QFileInfo::exists(out.filePath("mymodel_ODE.m")));
    QVERIFY(window.openDocument(QString(ZYMO_DATA_DIR) + "/examples/compartment.zsm"));
    QVERIFY(!window.exportMatlab(out.filePath("c.m")));
    QVERIFY(driver.messages.last().contains("The compartment symbols cannot use in MATLAB/Octave."));
    QVERIFY(!QFileInfo::exists(out.filePath("c.m")));
  }

  // Each document keeps its own end time and points: saved with it, read
  // back with it, and not handed on to the next document (nor its export).
  void theConditionsAreKeptWithTheDocument() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    // Running on the defaults of a document saved without conditions changes nothing to save.
    driver.endTime = 1;
    window.TimeCourseAction()->trigger();
    QCOMPARE(driver.shownEndTime, 1.0);  // a document saved without them: the defaults
    QVERIFY(!window.Scheme().Modified);
    driver.endTime = 7;
    driver.plotPoints = 70;
    window.TimeCourseAction()->trigger();
    QVERIFY(window.Scheme().Modified);
    QTemporaryDir out;
    QVERIFY(window.saveDocument(out.filePath("seven.zsm")));
    QVERIFY(window.openDocument(QString(ZYMO_DATA_DIR) + "/examples/pathway.zsm"));
    driver.endTime = 2;
    driver.plotPoints = 20;
    window.TimeCourseAction()->trigger();
    QCOMPARE(driver.shownEndTime, 1.0);
    QCOMPARE(driver.shownPoints, 100);
    QVERIFY(window.openDocument(out.filePath("seven.zsm")));
    QVERIFY(window.exportMatlab(out.filePath("seven.m")));
    QVERIFY2(ReadText(out.filePath("seven.m")).contains("0:0.1:7"), qPrintable(ReadText(out.filePath("seven.m"))));
    driver.endTime = 7;
    driver.plotPoints = 70;
    window.TimeCourseAction()->trigger();
    QCOMPARE(driver.shownEndTime, 7.0);
    QCOMPARE(driver.shownPoints, 70);
    QCOMPARE(window.LastResult()->Table.TimePoints(), 71);
  }

  // The first start fits the window to the screen (the status bar, where the
  // hints appear, stays on it); the property names show in full.
  void theWindowFitsTheScreenAndShowsPropertyNamesInFull() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(window.width() <= area.width() && window.height() + 40 <= area.height(),
             qPrintable(QString("%1x%2 on %3x%4").arg(window.width()).arg(window.height()).arg(area.width()).arg(area.height())));
    QVERIFY(area.contains(window.statusBar()->mapTo(&window, QPoint(0, window.statusBar()->height() - 1)) + window.pos()));
    QVERIFY(!window.Scheme().Layers[0].Reactants.empty());
    window.Properties()->showSymbol(Base(window.Scheme().Layers[0].Reactants[0]).Key);
    QTableWidget* grid = window.Properties()->grid();
    QVERIFY(grid->rowCount() > 0);
    for (int r = 0; r < grid->rowCount(); ++r)
      QVERIFY2(grid->fontMetrics().horizontalAdvance(grid->item(r, 0)->text()) < grid->columnWidth(0), qPrintable(grid->item(r, 0)->text()));
  }

  // Docked, the result windows are tabs beside the scheme: a run opens the
  // graph's tab, the data window joins as another tab, a window's own close
  // closes its tab, and undocked they are windows of their own again.
  void resultWindowsDockAsTabsBesideTheScheme() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.DockResultsAction()->setChecked(true);
    window.TimeCourseAction()->trigger();
    ExpectCompletedWithoutABox(window, driver);
    TimeCourseGraphWindow* graph = window.TimeCourseGraph();
    QVERIFY(!graph->isWindow());
    QCOMPARE(graph->window(), static_cast<QWidget*>(&window));
    auto* graphDock = qobject_cast<QDockWidget*>(graph->parentWidget());
    QVERIFY(graphDock && graphDock->isVisible());
    window.CalcDataAction()->trigger();
    auto* dataDock = qobject_cast<QDockWidget*>(window.CalcData()->parentWidget());
    QVERIFY(dataDock && dataDock->isVisible());
    QVERIFY(window.tabifiedDockWidgets(dataDock).contains(graphDock));
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) window.grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".docked.png");
    // The next run updates the open tabs.
    driver.endTime = 2;
    window.TimeCourseAction()->trigger();
    QCOMPARE(window.CalcData()->Grid(0)->model()->index(100, 0).data().toString(), QString("2.000"));
    window.CalcData()->close();
    QVERIFY(!dataDock->toggleViewAction()->isChecked());
    window.DockResultsAction()->setChecked(false);
    QVERIFY(graph->isWindow());
    QVERIFY(graph->isVisible());
    QVERIFY(window.CalcData()->isWindow());
    QVERIFY(!window.CalcData()->isVisible());
  }

  // Logarithmic axes from the preference dialog: decades as ticks, evenly
  // spaced on the screen, the range at the decades around the data; a fixed
  // range starting at 0 is refused for them. The choice stays for the next run.
  void logarithmicAxesShowDecades() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    driver.endTime = 10;
    window.TimeCourseAction()->trigger();
    TimeCourseGraphWindow* graph = window.TimeCourseGraph();
    QVERIFY(graph->isVisible());
    auto preferences = [&] {
      for (QAction* a : graph->findChildren<QAction*>())
        if (a->text() == "&Preference...") a->trigger();
    };
    driver.preferenceEdit = [](GraphPreferenceDialog* d) {
      d->Rows()[0].Logarithmic->setChecked(true);  // left
      d->Rows()[2].Logarithmic->setChecked(true);  // bottom (time)
    };
    preferences();
    TExtChart* chart = graph->Chart(0);
    chart->replot();
    for (QCPAxis* axis : {chart->yAxis, chart->xAxis}) {
      QCOMPARE(axis->scaleType(), QCPAxis::stLogarithmic);
      const QCPRange r = axis->range();
      QVERIFY(r.lower > 0);
      QCOMPARE(std::log10(r.lower), std::round(std::log10(r.lower)));  // a decade
      QCOMPARE(std::log10(r.upper), std::round(std::log10(r.upper)));
      const QVector<double> ticks = axis->tickVector();
      QVERIFY2(ticks.size() >= 2, qPrintable(QString::number(ticks.size())));
      for (double t : ticks) QVERIFY2(std::fabs(std::log10(t) - std::round(std::log10(t))) < 1e-9, qPrintable(QString::number(t)));
      // Drawn evenly: every decade the same number of pixels apart.
      const double step = axis->coordToPixel(ticks[1]) - axis->coordToPixel(ticks[0]);
      for (int i = 2; i < ticks.size(); ++i)
        QVERIFY(std::fabs(axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]) - step) <= 1);
    }
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) graph->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".loggraph.png");
    // A fixed range from 0 cannot be logarithmic: refused, the dialog stays.
    driver.messages.clear();
    driver.preferenceEdit = [](GraphPreferenceDialog* d) {
      d->Rows()[0].Automatic->setChecked(false);
      d->Rows()[0].Minimum->setText("0");
      d->Rows()[0].Maximum->setText("10");
    };
    preferences();
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY(driver.messages[0].contains("logarithmic axis"));
    // The next run keeps the logarithmic scale.
    window.TimeCourseAction()->trigger();
    QCOMPARE(window.TimeCourseGraph()->Chart(0)->yAxis->scaleType(), QCPAxis::stLogarithmic);
  }

  // F9 on a document with values written "unknown": the run stays off, and
  // the status bar names the values instead of nothing happening.
  void f9NamesTheUnknownValuesThatKeepTheRunFromStarting() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_fit.zsm");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.TimeCourseAction()->isEnabled());
    QTest::keyClick(&window, Qt::Key_F9);
    const QString said = window.statusBar()->currentMessage();
    QVERIFY2(said.contains("written \"unknown\"") && said.contains("k1"), qPrintable(said));
    QVERIFY(!window.LastResult().has_value());
    for (const QString& m : driver.messages) QVERIFY2(!m.contains("unknown"), qPrintable(m));  // no box for it
  }

  void computesAnExampleThroughTheF9Action() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    QCOMPARE(window.windowTitle(), QString("Zymoscope - enzyme_mechanism.zsm"));
    QCOMPARE(window.Layers()->count(), 1);
    QCOMPARE(window.Palettes()->count(), 4);
    QVERIFY(window.TimeCourseAction()->isEnabled());
    QVERIFY(!window.CalcDataAction()->isEnabled());
    QCOMPARE(window.TimeCourseAction()->shortcut(), QKeySequence(Qt::Key_F9));

    window.TimeCourseAction()->trigger();
    ExpectCompletedWithoutABox(window, driver);
    QVERIFY(window.TimeCourseGraph()->isVisible());  // the results come into view by themselves
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) {
      window.grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".main.png");
      window.TimeCourseGraph()->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".graph.png");
    }
    // With the graph window in front, the main window's view keys still work.
    QApplication::setActiveWindow(window.TimeCourseGraph());
    QTest::keyClick(window.TimeCourseGraph(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(window.Equations()->isVisible());
    QVERIFY(window.LastResult().has_value());
    QVERIFY(window.CalcDataAction()->isEnabled());

    window.CalcDataAction()->trigger();
    QTableView* grid = window.CalcData()->Grid(0);
    QVERIFY(grid);
    QCOMPARE(window.CalcData()->Sheets()->tabText(0), QString("Sheet1"));
    QCOMPARE(grid->model()->rowCount(), 101);
    QCOMPARE(grid->model()->columnCount(), 5);
    QCOMPARE(Heading(grid, 4), QString("S"));
    QCOMPARE(ShownCell(grid, 0, 0), QString("0.000"));
    QCOMPARE(ShownCell(grid, 0, 4), QString("1.0000000E+1"));
    // E + ES stays 0.1 at the last time point.
    const double e = ShownCell(grid, 100, 1).toDouble(), es = ShownCell(grid, 100, 2).toDouble();
    QVERIFY(std::abs(e + es - 0.1) < 1e-6);

    window.EquationsAction()->trigger();
    const QString text = window.Equations()->Text()->toPlainText();
    QVERIFY(text.startsWith("d[E]/dt = - k1 * [E] * [S] + k2 * [ES] + k3 * [ES]\n"));
    QVERIFY(!text.contains("Automatic derivation"));
    QVERIFY(!window.Equations()->ExchangeAction()->isEnabled());  // no equation symbols

    // The active sheet as CSV, cells as displayed.
    const QString csv = home_.path() + "/sheet.csv";
    window.CalcData()->exportCsv(csv);
    const std::string written = ReadFileBytes(csv.toStdString());
    QVERIFY(written.rfind("Time,E,ES,P,S\r\n0.000,1.0000000E-1,0.0000000E+0,0.0000000E+0,1.0000000E+1\r\n", 0) == 0);
    QCOMPARE(std::count(written.begin(), written.end(), '\n'), 102L);

    // Save As: every sheet as a workbook in full precision; another extension writes nothing.
    QVERIFY(window.CalcData()->SaveAsAction()->isEnabled());
    for (const char* name : {"/sheets.XLSX", "/sheets.xls"}) {
      window.CalcData()->saveWorkbook(home_.path() + name);
      const Workbook book = ReadWorkbook((home_.path() + name).toStdString());
      QCOMPARE(book.Sheets.size(), size_t{1});
      QCOMPARE(book.Sheets[0].Name, std::string("Sheet1"));
      QCOMPARE(book.Sheets[0].Text(0, 4), std::string("S"));
      QCOMPARE(book.Sheets[0].Rows(), 102);
      const double full = std::stod(book.Sheets[0].Text(101, 1)), shown = ShownCell(grid, 100, 1).toDouble();
      QVERIFY(std::abs(full - shown) <= 1e-7 * std::abs(shown));
    }
    window.CalcData()->saveWorkbook(home_.path() + "/sheets.txt");
    QVERIFY(!QFileInfo::exists(home_.path() + "/sheets.txt"));

    // A look at the window as a user sees it.
    const QPixmap shot = window.grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(home_.path() + "/main.png"));
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) {
      shot.save(qEnvironmentVariable("ZYMO_SCREENSHOT"));
      window.CalcData()->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".data.png");
      window.Equations()->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".equations.png");
    }
  }

  void exchangesEquationFormsAndSavesText() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/algebra_event_switch.zsm");
    window.TimeCourseAction()->trigger();
    ExpectCompletedWithoutABox(window, driver);
    window.EquationsAction()->trigger();
    QVERIFY(window.Equations()->ExchangeAction()->isEnabled());
    QVERIFY(window.Equations()->Text()->toPlainText().startsWith("d[P]/dt = + conv * On\n"));
    window.Equations()->ExchangeAction()->trigger();
    QVERIFY(window.Equations()->Text()->toPlainText().startsWith("d[P]/dt = + (conv:k * [S]) * On([Signal] > conv:On)\n"));
    const QString path = home_.path() + "/equations.txt";
    window.Equations()->saveText(path);
    const std::string saved = ReadFileBytes(path.toStdString());
    QVERIFY(saved.find("--- Algebraic equations ---\r\n[Total] = [S] + [P]\r\n") != std::string::npos);
  }

  void asksToSaveChanges() {
    ModalDriver driver;
    driver.answer = QMessageBox::No;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/pathway.zsm");
    QVERIFY(!window.Scheme().Modified);
    window.newFile();  // unmodified: no question
    QVERIFY(driver.messages.isEmpty());
    QVERIFY(window.openDocument(QString(ZYMO_DATA_DIR) + "/examples/pathway.zsm"));
    window.Scheme().Modified = true;
    window.newFile();
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY(driver.messages[0].startsWith("Do you want to save changes made to '"));
    QVERIFY(driver.messages[0].endsWith("pathway.zsm' ?"));
    QCOMPARE(window.Scheme().Layers.size(), size_t{1});
    QCOMPARE(window.Scheme().Layers[0].Name, std::string("Layer 1"));
    QCOMPARE(window.windowTitle(), QString("Zymoscope"));
  }

  void autosavesAndRecovers() {
    ModalDriver driver;
    const AppPaths paths = Paths();
    {
      MainWindow window(paths);
      window.autosave();  // an empty scheme is never autosaved
      QVERIFY(!AutosaveExists(paths.TemporaryFolder));
      QVERIFY(window.openDocument(QString(ZYMO_DATA_DIR) + "/examples/signals.zsm"));
      QVERIFY(!AutosaveExists(paths.TemporaryFolder));  // reading deletes it
      QVERIFY(window.AutosaveTimer()->isActive());
      QCOMPARE(window.AutosaveTimer()->interval(), 5 * 60000);
      window.autosave();  // the timer's handler
      QVERIFY(AutosaveExists(paths.TemporaryFolder));
      window.sessionEnding();  // log-off: the close keeps the autosave document
      window.close();
      QVERIFY(AutosaveExists(paths.TemporaryFolder));
    }
    driver.answer = QMessageBox::Yes;
    MainWindow recovered(paths);
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY(driver.messages[0].startsWith("An autosaved reaction scheme document is found."));
    QVERIFY(recovered.Scheme().Modified);
    QCOMPARE(recovered.windowTitle(), QString("Zymoscope"));
    QVERIFY(!AutosaveExists(paths.TemporaryFolder));  // reading the autosave document deleted it
    QCOMPARE(recovered.Scheme().Layers[0].Name, std::string("Signals"));
  }

  void optionsWindowAppliesItsPages() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/pathway.zsm");
    TOptions options = window.Options();
    OptionsDialog dialog(options);
    QVERIFY(dialog.Method(3)->isChecked());  // the document's CVODE
    dialog.Method(2)->setChecked(true);
    dialog.GridSpacing()->setValue(25);
    TIniFileCompo ini;
    dialog.Apply(options, ini);
    QCOMPARE(options.Numerical.Method, std::string("Euler"));
    QCOMPARE(options.GridSpacing, 25);
    QCOMPARE(ini.ReadString("Gear", "Method", ""), std::string("Euler"));
    QCOMPARE(ini.ReadString("Grid", "Spacing", ""), std::string("25"));
    QVERIFY(driver.messages.isEmpty());
  }

  void drawsTheGraphs() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.TimeCourseAction()->trigger();
    QVERIFY(window.GraphAllAction()->isEnabled());
    QCOMPARE(window.GraphAllAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    window.GraphAllAction()->trigger();
    TExtChart* chart = window.TimeCourseGraph()->Chart(0);
    QVERIFY(chart);
    QCOMPARE(chart->graphCount(), 4);
    QCOMPARE(chart->graph(0)->name(), QString("E"));
    QCOMPARE(chart->graph(0)->pen().color(), QColor(0xFF, 0, 0));
    // The table's yellow (S) is drawn darker, so that it shows on white.
    QCOMPARE(chart->graph(3)->name(), QString("S"));
    QCOMPARE(chart->graph(3)->pen().color(), QColor(0xFF, 0xFF, 0).darker(160));
    QCOMPARE(chart->yAxis->range().upper, 10.0);  // S starts at 10: up(10) = 10
    QCOMPARE(chart->yAxis->range().lower, 0.0);
    QCOMPARE(chart->xAxis->range().upper, 5.0);   // the end time
    QCOMPARE(chart->yAxis->label(), QString("E, ES, P, S"));
    QVERIFY(!window.TimeCourseGraph()->Sheets()->tabBar()->isVisible());

    // The preference dialog checks fixed ranges and moves names between the axes.
    {
      GraphPreferenceDialog dialog(window.GraphPreference());
      dialog.MoveToRight("S");
      GraphPreferenceDialog::AxisRow& leftAxis = dialog.Rows()[0];
      leftAxis.Automatic->setChecked(false);
      leftAxis.Minimum->setText("1");
      leftAxis.Maximum->setText("0.5");
      driver.answer = QMessageBox::Ok;
      dialog.accept();
      QVERIFY(driver.messages.contains("The maximum value must be set to larger than the minimum one."));
      QVERIFY(window.GraphPreference().Left.Automatic);  // nothing stored yet
      leftAxis.Maximum->setText("2");
      dialog.accept();
      QCOMPARE(window.GraphPreference().RightNames, std::vector<std::string>{"S"});
      QCOMPARE(window.GraphPreference().Left.Maximum, 2.0);
      window.TimeCourseGraph()->updateGraph(window.LastResult()->Table, window.LastResult()->Model, 5);
      TExtChart* redrawn = window.TimeCourseGraph()->Chart(0);
      QCOMPARE(redrawn->yAxis->range().upper, 2.0);
      QCOMPARE(redrawn->yAxis2->range().upper, 10.0);
      QCOMPARE(redrawn->yAxis2->label(), QString("S"));
    }

    // The phase plane needs exactly two names; the first in order is drawn upwards.
    driver.answer = QMessageBox::Ok;
    SelectReactantsDialog one(window.PhasePreference().AllNames, {}, 2);
    one.Move("S", true);
    QTimer::singleShot(0, &one, [&one] { one.accept(); QTimer::singleShot(50, &one, [&one] { one.reject(); }); });
    one.exec();
    QVERIFY(driver.messages.contains("Select two reactants."));
    window.PhasePreference().ApplySelection({"S", "P"});
    window.PhasePlane()->updateGraph(*&window.LastResult()->Table, window.LastResult()->Model);
    QCOMPARE(window.PhasePreference().VerticalName, std::string("P"));
    TExtChart* phase = window.PhasePlane()->Chart(0);
    QCOMPARE(phase->yAxis->label(), QString("P"));
    QCOMPARE(phase->xAxis->label(), QString("S"));
    QCOMPARE(phase->graph(0)->dataCount(), 101);
    window.PhasePlane()->exchangeAxes();
    QCOMPARE(window.PhasePlane()->Chart(0)->yAxis->label(), QString("S"));

    // A rendered graph has the size asked for and is not blank.
    const QString png = home_.path() + "/graph.png";
    QVERIFY(RenderTimeCourseGraph(window.LastResult()->Table, window.LastResult()->Model, 5, {}, png, 640, 480));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(640, 480));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
      for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 4);
  }

  void drawsASchemeAndUndoesEdits() {
    ModalDriver driver;
    MainWindow window(Paths());
    window.show();
    EditArea* area = window.CurrentEditArea();
    QVERIFY(area);
    TReactionScheme& scheme = window.Scheme();
    QVERIFY(!window.TimeCourseAction()->isEnabled());
    QVERIFY(!window.UndoAction()->isEnabled());

    // Two reactants and a mass-action step from the palette; a click places each.
    TSymbolLibrary standard = ReadSymbolLibrary(ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/StandardSymbols.zsm"));
    for (const auto& [type, x] : {std::pair{"Reactant", 100}, {"Reactant", 400}, {"Mass Action", 250}}) {
      QVERIFY(window.startPlacement(standard, type));
      QVERIFY(area->placing());
      area->clickAt(QPointF(x, 100));
      QVERIFY(!area->placing());
    }
    QCOMPARE(scheme.Layers[0].Reactants.size(), 2u);
    QCOMPARE(scheme.Layers[0].Reactions.size(), 1u);
    const SymbolKey x1 = Base(scheme.Layers[0].Reactants[0]).Key, x2 = Base(scheme.Layers[0].Reactants[1]).Key;
    const SymbolKey step = Base(scheme.Layers[0].Reactions[0]).Key;
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x1)->SymbolName), QString("X1"));
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x2)->SymbolName), QString("X2"));
    QVERIFY(scheme.Modified);
    QVERIFY(!window.startPlacement(standard, "No Such Symbol"));

    // X1 -> step -> X2 by two clicks each: the reactant's button, then the step's port.
    area->clickAt(area->buttonCentre(x1, 1));
    QVERIFY(area->gesture().IsPending());
    area->clickAt(area->buttonCentre(step, 2, 0));
    QVERIFY(!area->gesture().IsPending());
    area->clickAt(area->buttonCentre(step, 5));
    area->clickAt(area->buttonCentre(x2, 1));
    QVERIFY(window.TimeCourseAction()->isEnabled());
    window.TimeCourseAction()->trigger();
    ExpectCompletedWithoutABox(window, driver);
    window.EquationsAction()->trigger();
    const QString text = window.Equations()->Text()->toPlainText();
    QVERIFY2(text.startsWith("d[X1]/dt = - k1 * [X1]\nd[X2]/dt = + k1 * [X1]\n"), qPrintable(text));
    // X1 = exp(-t) with both starting at 1; the sum stays 2.
    window.CalcDataAction()->trigger();
    QTableView* grid = window.CalcData()->Grid(0);
    QCOMPARE(Heading(grid, 1), QString("X1"));
    const double x1End = ShownCell(grid, 100, 1).toDouble(), x2End = ShownCell(grid, 100, 2).toDouble();
    QVERIFY(std::abs(x1End - std::exp(-5.0)) < 1e-4);
    QVERIFY(std::abs(x1End + x2End - 2) < 1e-6);

    // Deleting X1 (the Delete key) disconnects it from the step; undo brings it back connected.
    const auto substrates = [&] { return std::get<TMassAction>(scheme.Layers[0].Reactions[0]).Substrates; };
    area->setSelection({x1});
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Delete);
    QCOMPARE(scheme.Layers[0].Reactants.size(), 1u);
    QVERIFY(substrates().empty());
    QVERIFY(window.UndoAction()->isEnabled());
    window.UndoAction()->trigger();
    QCOMPARE(scheme.Layers[0].Reactants.size(), 2u);
    QCOMPARE(substrates().size(), 1u);
    QCOMPARE(substrates()[0], Base(scheme.Layers[0].Reactants[0]).Key);
    QVERIFY(window.RedoAction()->isEnabled());
    window.RedoAction()->trigger();
    QCOMPARE(scheme.Layers[0].Reactants.size(), 1u);
    window.UndoAction()->trigger();
    QVERIFY(window.TimeCourseAction()->isEnabled());

    // Copy X1 and paste it: the copy is named with a prime.
    QVERIFY(FindSymbol(scheme, "X1"));
    area->setSelection({Base(scheme.Layers[0].Reactants[0]).Key});
    area->copySelection();
    area->startPaste();
    area->clickAt(QPointF(600, 300));
    QVERIFY2(scheme.Layers[0].Reactants.size() == 3u, qPrintable(driver.messages.join("|")));
    QCOMPARE(area->selection().size(), 1u);
    QCOMPARE(QString::fromStdString(FindReactant(scheme, area->selection()[0])->SymbolName), QString("X1'"));

    // The hint and the explorer show the drawn symbols.
    const auto key = [&](const char* name) { return FindSymbol(scheme, name)->Key; };
    const auto centre = [&](const char* name) {
      const TSymbol* s = FindSymbol(scheme, name);
      return QPointF(s->Left + s->SymbolSize / 2.0, s->Top + s->SymbolSize / 2.0);
    };
    QVERIFY(area->hintAt(centre("X2")).startsWith("Symbol Type: Reactant\nSymbol Name: X2\nConcentration: 1.0"));
    QVERIFY(area->hintAt(QPointF(5, 500)).isEmpty());
    QVERIFY(window.SymbolHintAction()->isChecked());
    window.SymbolHintAction()->trigger();
    QVERIFY(!scheme.SymbolHint);
    QVERIFY(area->hintAt(centre("X2")).isEmpty());
    window.SymbolHintAction()->trigger();
    QTreeWidgetItem* reactants = window.Explorer()->topLevelItem(0);
    QCOMPARE(reactants->text(0), QString("Reactant"));
    QCOMPARE(reactants->childCount(), 3);
    QCOMPARE(window.Explorer()->topLevelItem(2)->child(0)->text(0), QString("k1"));
    QVERIFY(window.findSymbol("k1"));
    QCOMPARE(area->selection(), std::vector<SymbolKey>{key("k1")});

    // Align on the first selected symbol's centre line, then space equally; undo returns both.
    area->setSelection({key("X1"), key("X2"), key("X1'")});
    area->alignSides(false);
    QCOMPARE(FindSymbol(scheme, "X1'")->Top, FindSymbol(scheme, "X1")->Top);
    const int x2Left = FindSymbol(scheme, "X2")->Left, x1Left = FindSymbol(scheme, "X1")->Left;
    const int lastLeft = FindSymbol(scheme, "X1'")->Left;
    area->spaceEqually(true);
    QCOMPARE(FindSymbol(scheme, "X2")->Left, x1Left + 50 + (lastLeft - x1Left - 100) / 2);
    window.UndoAction()->trigger();
    QCOMPARE(FindSymbol(scheme, "X2")->Left, x2Left);

    // Layer names: an empty one is refused with its message, a fine name is taken.
    driver.inputText = "";
    window.renameLayer();
    QVERIFY2(driver.messages.contains("A blank is not accepted in the layer name."), qPrintable(driver.messages.join("|")));
    QCOMPARE(window.Layers()->tabText(0), QString("Layer 1"));
    driver.inputText = "Glycolysis";
    window.renameLayer();
    QCOMPARE(window.Layers()->tabText(0), QString("Glycolysis"));
    QCOMPARE(QString::fromStdString(scheme.Layers[0].Name), QString("Glycolysis"));

    // Real mouse events: a press on a body selects it, dragging the grab handle resizes it.
    const auto viewportPoint = [&](QPointF scenePoint) { return area->mapFromScene(scenePoint); };
    area->setSelection({});
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, viewportPoint(centre("X2")));
    QCOMPARE(area->selection(), std::vector<SymbolKey>{key("X2")});
    // Each click says which symbol it chose: the explorer marks it, the status bar names it.
    QVERIFY(window.Explorer()->currentItem());
    QCOMPARE(window.Explorer()->currentItem()->text(0), QString("X2"));
    QVERIFY2(window.statusBar()->currentMessage().startsWith("X2 ("), qPrintable(window.statusBar()->currentMessage()));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, viewportPoint(centre("X1")));
    QCOMPARE(window.Explorer()->currentItem()->text(0), QString("X1"));
    QVERIFY(window.statusBar()->currentMessage().startsWith("X1 ("));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, viewportPoint(centre("X2")));
    const QPoint handle = viewportPoint(area->resizeHandleCentre());
    QTest::mousePress(area->viewport(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(area->viewport(), handle + QPoint(20, 10));
    QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, handle + QPoint(20, 10));
    QCOMPARE(FindSymbol(scheme, "X2")->SymbolSize, 70);
    window.UndoAction()->trigger();
    QCOMPARE(FindSymbol(scheme, "X2")->SymbolSize, 50);

    // Ctrl+drag selects with a rectangle: around X1 and X2 but not X1'.
    {
      const QPointF a = centre("X1") - QPointF(40, 40), b = centre("X2") + QPointF(40, 40);
      QTest::mousePress(area->viewport(), Qt::LeftButton, Qt::ControlModifier, viewportPoint(a));
      QTest::mouseMove(area->viewport(), viewportPoint((a + b) / 2));
      QTest::mouseMove(area->viewport(), viewportPoint(b));
      QTest::mouseRelease(area->viewport(), Qt::LeftButton, Qt::ControlModifier, viewportPoint(b));
      std::vector<SymbolKey> got = area->selection();
      std::sort(got.begin(), got.end());
      std::vector<SymbolKey> want{key("X1"), key("X2"), key("k1")};
      std::sort(want.begin(), want.end());
      QCOMPARE(got, want);
      area->setSelection({});
    }

    // Dragging X2 moves it (and its arrows) as the pointer goes; one undo step takes it back.
    const int leftBefore = FindSymbol(scheme, "X2")->Left, topBefore = FindSymbol(scheme, "X2")->Top;
    const QPoint grip = viewportPoint(centre("X2"));
    QTest::mousePress(area->viewport(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(area->viewport(), grip + QPoint(15, 5));
    QCOMPARE(FindSymbol(scheme, "X2")->Left, leftBefore + 15);
    QTest::mouseMove(area->viewport(), grip + QPoint(30, 10));
    QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, grip + QPoint(30, 10));
    QCOMPARE(FindSymbol(scheme, "X2")->Left, leftBefore + 30);
    QCOMPARE(FindSymbol(scheme, "X2")->Top, topBefore + 10);
    window.UndoAction()->trigger();
    QCOMPARE(FindSymbol(scheme, "X2")->Left, leftBefore);
    QCOMPARE(FindSymbol(scheme, "X2")->Top, topBefore);

    // A shortcut of X2: Find Shortcut counts and marks it, Find Target Reactant selects X2.
    area->setSelection({key("X2")});
    area->createShortcut();
    area->clickAt(QPointF(250, 400));
    QCOMPARE(CollectShortcuts(scheme, "X2").size(), 1u);
    const SymbolKey shortcut = CollectShortcuts(scheme, "X2")[0]->Key;
    area->setSelection({shortcut});
    area->findShortcuts();
    QVERIFY2(driver.messages.filter("The number of shortcut symbols is 1 !!").size() == 1,
             qPrintable(driver.messages.join("|")));
    QCOMPARE(window.Layers()->tabText(0), QString("Glycolysis (1)"));
    QVERIFY(window.ShortcutFlashTimer()->isActive());
    QVERIFY(CollectShortcuts(scheme, "X2")[0]->Highlighted);
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(5, 5));  // any press ends the showing
    QVERIFY(!window.ShortcutFlashTimer()->isActive());
    QCOMPARE(window.Layers()->tabText(0), QString("Glycolysis"));
    QVERIFY(!CollectShortcuts(scheme, "X2")[0]->Highlighted);
    area->setSelection({shortcut});
    area->findTarget();
    QCOMPARE(area->selection(), std::vector<SymbolKey>{key("X2")});

    // Layers: a second one becomes active; deleting it asks first.
    window.newLayer();
    QCOMPARE(window.Layers()->count(), 2);
    QCOMPARE(scheme.ActiveLayer, 1);
    // Shift+click places a count of symbols in rows of 10.
    driver.inputNumber = 12;
    QVERIFY(window.startPlacement(standard, "Parameter"));
    window.CurrentEditArea()->clickAt(QPointF(100, 100), Qt::ShiftModifier);
    QCOMPARE(scheme.Layers[1].Reactants.size(), 12u);
    QCOMPARE(Base(scheme.Layers[1].Reactants[10]).Top, Base(scheme.Layers[1].Reactants[0]).Top + 100);
    QCOMPARE(Base(scheme.Layers[1].Reactants[10]).Left, Base(scheme.Layers[1].Reactants[0]).Left);
    // The reactant-like family shares one counter: the names run on from it.
    const int first = QString::fromStdString(Base(scheme.Layers[1].Reactants[0]).SymbolName).mid(1).toInt();
    QVERIFY(first > 0);
    QCOMPARE(QString::fromStdString(Base(scheme.Layers[1].Reactants[11]).SymbolName), QString("P%1").arg(first + 11));
    driver.answer = QMessageBox::Yes;
    window.deleteLayer();
    QCOMPARE(window.Layers()->count(), 1);
    QVERIFY(driver.messages.contains("Are you sure delete the layer named [Layer 2] ?"));

    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) window.grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".editor.png");
  }

  // The property sheet follows the selection and edits values through real keys.
  void editsValuesInThePropertySheet() {
    ModalDriver driver;
    MainWindow window(Paths());
    window.show();
    EditArea* area = window.CurrentEditArea();
    TReactionScheme& scheme = window.Scheme();
    Place(window, {{"Reactant", 100, 100}, {"Reactant", 400, 100}, {"Mass Action", 250, 100}});
    SymbolKey x1 = Base(scheme.Layers[0].Reactants[0]).Key, x2 = Base(scheme.Layers[0].Reactants[1]).Key;
    SymbolKey step = Base(scheme.Layers[0].Reactions[0]).Key;
    area->clickAt(area->buttonCentre(x1, 1));
    area->clickAt(area->buttonCentre(step, 2, 0));
    area->clickAt(area->buttonCentre(step, 5));
    area->clickAt(area->buttonCentre(x2, 1));
    // Undo rebuilds the symbols with new keys.
    const auto rekey = [&] {
      x1 = Base(scheme.Layers[0].Reactants[0]).Key;
      x2 = Base(scheme.Layers[0].Reactants[1]).Key;
      step = Base(scheme.Layers[0].Reactions[0]).Key;
    };

    PropertySheet* sheet = window.Properties();
    QTableWidget* grid = sheet->grid();
    area->setSelection({});
    QCOMPARE(grid->rowCount(), 0);  // nothing selected: the empty sheet
    area->setSelection({x1});
    QCOMPARE(sheet->header(), QString(" Reactant"));
    QCOMPARE(grid->item(0, 0)->text(), QString("Symbol Name"));
    QCOMPARE(grid->item(1, 0)->text(), QString("Concentration"));

    // Typing into a row: letters are dropped from a concentration; Enter enters it.
    auto type = [&](int row, const QString& text) {
      grid->setFocus();
      grid->setCurrentCell(row, 1);
      QTest::keyClick(grid, Qt::Key_F2);
      QLineEdit* editor = nullptr;  // the open one (closed editors may linger until deleted)
      for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>())
        if (candidate->isVisible()) editor = candidate;
      QVERIFY(editor);
      editor->selectAll();
      QTest::keyClicks(editor, text);
      QTest::keyClick(editor, Qt::Key_Return);
      // The view enters the text from its event queue; the sheet then refills.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    };
    type(1, "3x.5");
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x1)->LocalParameters[0].Value), QString("3.5"));
    QVERIFY(scheme.Modified);
    QVERIFY(window.UndoAction()->isEnabled());
    // The new initial value reaches the run.
    window.TimeCourseAction()->trigger();
    window.CalcDataAction()->trigger();
    QCOMPARE(ShownCell(window.CalcData()->Grid(0), 0, 1), QString("3.5000000E+0"));
    // Undo restores the old value and the sheet shows it.
    window.undo();
    rekey();
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x1)->LocalParameters[0].Value), QString("1.0"));
    area = window.CurrentEditArea();
    area->setSelection({x1});
    // Where the locale writes a decimal comma, "0,25" is 0.25; elsewhere a comma
    // (or a letter) is refused with a message naming it, and a pasted text with
    // one is refused whole: no digit is dropped.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    type(1, "0,25");
    QLocale::setDefault(QLocale::c());
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x1)->LocalParameters[0].Value), QString("0.25"));
    {
      grid->setFocus();
      grid->setCurrentCell(1, 1);
      QTest::keyClick(grid, Qt::Key_F2);
      QLineEdit* editor = nullptr;
      for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>())
        if (candidate->isVisible()) editor = candidate;
      QVERIFY(editor);
      const auto* filter = dynamic_cast<const KeyFilter*>(editor->validator());
      QVERIFY(filter);
      editor->selectAll();
      editor->insert("1,5");  // as a paste
      QCOMPARE(editor->text(), QString("0.25"));
      QCOMPARE(filter->Refusal(), QString("\u201C,\u201D cannot be typed here: the decimal point is \u201C.\u201D."));
      editor->selectAll();
      editor->insert("1o");
      QCOMPARE(editor->text(), QString("0.25"));
      QCOMPARE(filter->Refusal(), QString("\u201Co\u201D cannot be typed here."));
      QTest::keyClick(editor, Qt::Key_Escape);
      QCoreApplication::processEvents();
    }
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x1)->LocalParameters[0].Value), QString("0.25"));

    // A duplicate name is refused with its message and the old name returns.
    area->setSelection({x1});
    QCOMPARE(window.Properties()->symbol(), x1);
    QCOMPARE(grid->item(0, 1)->text(), QString("X1"));
    const int before = driver.messages.size();
    type(0, "X2");
    QCOMPARE(driver.messages.size(), before + 1);
    QVERIFY2(driver.messages.last().contains("The symbol name [X2] has already used."), qPrintable(driver.messages.join("|")));
    QCOMPARE(grid->item(0, 1)->text(), QString("X1"));
    // Renaming through the sheet: the equations use the new name.
    type(0, "Glucose");
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x1)->SymbolName), QString("Glucose"));

    // "Unknown" in a kinetic parameter row becomes "unknown".
    area->setSelection({step});
    QCOMPARE(grid->item(1, 0)->text(), QString("Rate Constant"));
    type(1, "Unknown");
    QCOMPARE(QString::fromStdString(std::get<TMassAction>(scheme.Layers[0].Reactions[0]).LocalParameters[0].Value),
             QString("unknown"));
    QVERIFY(!window.TimeCourseAction()->isEnabled());  // an unknown value stops runs
    type(1, "0.5");
    // A refused value says what is accepted, and the cell stays in editing
    // with the old text selected (the next keys once went to the sheet).
    const int refusedBefore = driver.messages.size();
    type(1, "-2");
    QCOMPARE(driver.messages.size(), refusedBefore + 1);
    QVERIFY2(driver.messages.last().contains("Accepted: a number of 0 or more"), qPrintable(driver.messages.last()));
    QApplication::processEvents();
    QLineEdit* reopened = nullptr;
    for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>())
      if (candidate->isVisible()) reopened = candidate;
    QVERIFY(reopened);
    QCOMPARE(reopened->text(), QString("0.5"));
    QCOMPARE(reopened->selectedText(), QString("0.5"));
    QTest::keyClick(reopened, Qt::Key_Escape);

    // Making X2 a pool through its drop-down list: its mass balance becomes 0.
    area->setSelection({x2});
    QCOMPARE(grid->item(3, 0)->text(), QString("Reactant Type"));
    grid->setCurrentCell(3, 1);
    grid->editItem(grid->item(3, 1));
    QComboBox* box = nullptr;
    for (QComboBox* candidate : grid->viewport()->findChildren<QComboBox*>())
      if (candidate->isVisible()) box = candidate;
    QVERIFY(box);
    box->setCurrentText("Pool");
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(QString::fromStdString(FindReactant(scheme, x2)->ReactantType), QString("Pool"));
    window.TimeCourseAction()->trigger();
    window.EquationsAction()->trigger();
    QVERIFY2(window.Equations()->Text()->toPlainText().contains("d[X2]/dt = 0.0"),
             qPrintable(window.Equations()->Text()->toPlainText()));
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT"))
      window.grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".properties.png");
  }

  // A signal's negative phase is accepted; the global sheet edits only what is used.
  void editsSignalsAndGlobalParameters() {
    ModalDriver driver;
    MainWindow window(Paths());
    window.show();
    EditArea* area = window.CurrentEditArea();
    TReactionScheme& scheme = window.Scheme();
    Place(window, {{"Sine Wave", 100, 100}});
    const SymbolKey wave = Base(scheme.Layers[0].Reactants[0]).Key;
    area->setSelection({wave});
    QTableWidget* grid = window.Properties()->grid();
    int phase = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, 0)->text() == "Phase") phase = r;
    QVERIFY(phase > 0);
    QCOMPARE(grid->item(grid->rowCount() - 1, 0)->text(), QString("Signal Generator"));
    grid->item(phase, 1)->setText("-0.5");
    QCOMPARE(QString::fromStdString(FindReactant(scheme, wave)->LocalValue("Phase")), QString("-0.5"));
    QVERIFY(driver.messages.isEmpty());

    // The View action shows the global sheet; GA is editable only once an equation uses it.
    window.GlobalsAction()->trigger();
    QVERIFY(window.GlobalsAction()->isChecked());
    QTableWidget* globals = window.GlobalSheet();
    QVERIFY(!(globals->item(0, 1)->flags() & Qt::ItemIsEditable));
    ReactionSymbol user = MakeReactionSymbol("User Step");
    auto& eq = std::get<TMathematicalEquation>(user);
    eq.SymbolName = "R";
    eq.Role = EquationRole::ReactionStep;
    eq.MathematicalEquation = "GA * 2";
    NormalizeEquationSymbol(eq);
    AddReaction(scheme, 0, std::move(user));
    window.refreshScheme();
    QVERIFY(globals->item(0, 1)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(globals->item(1, 1)->flags() & Qt::ItemIsEditable));
    globals->item(0, 1)->setText("4");
    QCOMPARE(QString::fromStdString(scheme.GlobalParameters[0].Value), QString("4"));
    window.undo();
    QCOMPARE(QString::fromStdString(scheme.GlobalParameters[0].Value), QString("1.0"));
  }

  // Drawn pixels: the visible grid shows dots between symbols, and a label stays
  // readable where a connection line runs under it.
  void drawsTheGridAndLabelsAboveLines() {
    WriteFileAtomically((home_.path() + "/Zymo2.ini").toStdString(), "[Grid]\r\nVisible=1\r\nSpacing=10\r\n");
    ModalDriver driver;
    MainWindow window(Paths());
    window.resize(900, 700);
    window.show();
    QVERIFY(window.Options().GridVisible);
    EditArea* area = window.CurrentEditArea();
    TReactionScheme& scheme = window.Scheme();
    // B below A and a step above A, so that the line from B's button to the
    // step crosses A's label.
    Place(window, {{"Reactant", 100, 120}, {"Reactant", 100, 300}, {"Mass Action", 100, 10}});
    const SymbolKey a = Base(scheme.Layers[0].Reactants[0]).Key, b = Base(scheme.Layers[0].Reactants[1]).Key;
    const SymbolKey step = Base(scheme.Layers[0].Reactions[0]).Key;
    area->clickAt(area->buttonCentre(b, 1));
    area->clickAt(area->buttonCentre(step, 2, 0));
    area->setSelection({});
    QCoreApplication::processEvents();
    const QImage image = area->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) image.save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".grid.png");

    // Grid dots: in an empty region, some pixels are grey and most are white.
    int grey = 0, white = 0;
    const QPoint empty = area->mapFromScene(QPointF(220, 420));
    for (int x = empty.x(); x < empty.x() + 40; ++x)
      for (int y = empty.y(); y < empty.y() + 40; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c == Qt::white) ++white;
        else if (c.red() == c.green() && c.green() == c.blue() && c.red() < 200) ++grey;
      }
    QVERIFY2(grey >= 9 && white > grey, qPrintable(QString("grey %1 white %2").arg(grey).arg(white)));

    // A's label looks the same with and without the line under it.
    const TReactant& ra = *FindReactant(scheme, a);
    const QRectF labelBox(ra.Left + ra.SymbolSize / 2.0 - 5, ra.Top + ra.SymbolSize + 6, 10, 8);
    const QRect box = area->mapFromScene(labelBox).boundingRect();
    Disconnect(scheme, step, b);
    area->redraw();
    QCoreApplication::processEvents();
    const QImage without = area->viewport()->grab().toImage();
    QVERIFY(image.copy(box) != without.copy(QRect(0, 0, 1, 1)));  // the box lies inside the picture
    QCOMPARE(image.copy(box), without.copy(box));
    // ... while elsewhere the line did change the picture.
    QVERIFY(image != without);

    // Selecting and clicking an empty spot leaves the view where it was, also
    // scrolled to the far end (where a shrinking scene would pull it back).
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->mapFromScene(QPointF(100, 120)));
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const int h = area->horizontalScrollBar()->value(), v = area->verticalScrollBar()->value();
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->mapFromScene(QPointF(100, 120)));
    QCOMPARE(area->selection().size(), 1u);
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->mapFromScene(QPointF(250, 250)));
    QVERIFY(area->selection().empty());
    QCOMPARE(area->horizontalScrollBar()->value(), h);
    QCOMPARE(area->verticalScrollBar()->value(), v);
  }

  // Help opens in a window of the program, also without a web browser.
  void showsHelpPagesInAWindow() {
    ModalDriver driver;
    MainWindow window(Paths());
    window.show();
    QCOMPARE(window.DocumentationAction()->shortcut(), QKeySequence(Qt::Key_F1));
    window.DocumentationAction()->trigger();
    QVERIFY(window.LastDocument());
    auto* page = qobject_cast<DocumentWindow*>(window.LastDocument());
    QVERIFY(page && page->isVisible());
    QVERIFY(page->browser()->toPlainText().startsWith("Zymoscope user guide"));
    QCOMPARE(page->windowTitle(), QString("Zymoscope User Guide"));
    // The guide's pictures load from beside it.
    const QVariant picture = page->browser()->document()->resource(QTextDocument::ImageResource, QUrl("images/guide.main.png"));
    QVERIFY(picture.isValid() && !picture.value<QImage>().isNull());
    window.showDocument(QString(ZYMO_DATA_DIR) + "/../docs/STANDARD_LAWS.md", "Standard Reaction Steps");
    auto* laws = qobject_cast<DocumentWindow*>(window.LastDocument());
    QVERIFY(laws->showHeading("Competitive Inhibition"));
    QCOMPARE(laws->browser()->textCursor().block().text(), QString("Competitive Inhibition"));
    QVERIFY(!laws->showHeading("No Such Law"));
  }

  // The Signal Generator refuses what the rules refuse and previews what it accepts.
  void signalGeneratorValidatesAndPreviews() {
    QStringList errors;
    auto error = [&](const std::string& m) { errors << QString::fromStdString(m); };
    auto seed = [] { return 1u; };
    ReactantSymbol noise = MakeReactantSymbol("Uniform Noise");
    Base(noise).LocalParameters = {{"Base", "1", false}, {"Bound", "1", false}};
    SignalGeneratorDialog uniform(Base(noise), error, seed);
    QVERIFY(errors.isEmpty());
    QCOMPARE(uniform.Preview().size(), 1001u);
    for (const auto& [t, v] : uniform.Preview()) QVERIFY(v >= 0 && v <= 2);
    uniform.Field("Base")->setText("0.5");
    QVERIFY(!uniform.validate());
    QCOMPARE(errors.last(), QString("\r\nThe base must be larger than the bound !!\t"));
    QTest::keyClicks(uniform.Field("Bound"), "x");  // letters are not typed
    QCOMPARE(uniform.Field("Bound")->text(), QString("1"));

    ReactantSymbol steps = MakeReactantSymbol("Arbitrary Signal");
    Base(steps).PerturbationPoints = {{"0", "5"}, {"10", "2"}};
    SignalGeneratorDialog arbitrary(Base(steps), error, seed);
    QCOMPARE(arbitrary.PointGrid()->rowCount(), 100);
    QCOMPARE(arbitrary.Preview().back().first, 30.0);  // the axis reaches 30
    errors.clear();
    arbitrary.PointGrid()->item(0, 0)->setText("1");  // the start time must be 0
    QCOMPARE(errors, QStringList{"\r\nThe start time must be 0.\t"});
    QCOMPARE(arbitrary.PointGrid()->item(0, 0)->text(), QString("0"));
    arbitrary.PointGrid()->item(2, 0)->setText("40");
    arbitrary.PointGrid()->item(2, 1)->setText("7");
    QCOMPARE(arbitrary.Preview().back().first, 60.0);
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) {
      arbitrary.show();
      arbitrary.grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + ".signal.png");
    }
    // A time not after the one above cannot be left.
    arbitrary.PointGrid()->item(3, 0)->setText("5");
    QVERIFY(!arbitrary.CellAcceptable(3, 0));
    QVERIFY(arbitrary.CellAcceptable(2, 0));
    arbitrary.PointGrid()->setCurrentCell(3, 0);
    arbitrary.PointGrid()->setCurrentCell(4, 1);
    QCoreApplication::processEvents();
    QCOMPARE(arbitrary.PointGrid()->currentRow(), 3);
    arbitrary.PointGrid()->item(3, 0)->setText("");
    arbitrary.accept();
    QCOMPARE(arbitrary.Points().size(), 3u);
    QCOMPARE(QString::fromStdString(arbitrary.Points()[2].Value), QString("7"));
  }

  // A point edited in the generator opened from the sheet changes the run.
  void signalGeneratorEditsReachTheRun() {
    ModalDriver driver;
    MainWindow window(Paths());
    window.show();
    EditArea* area = window.CurrentEditArea();
    TReactionScheme& scheme = window.Scheme();
    Place(window, {{"Arbitrary Signal", 100, 100}, {"Mass Action", 250, 100}});
    const SymbolKey signal = Base(scheme.Layers[0].Reactants[0]).Key, step = Base(scheme.Layers[0].Reactions[0]).Key;
    area->clickAt(area->buttonCentre(signal, 1));
    area->clickAt(area->buttonCentre(step, 2, 0));
    area->setSelection({signal});
    driver.signalEdit = [](SignalGeneratorDialog* g) {
      g->PointGrid()->item(0, 0)->setText("0");
      g->PointGrid()->item(0, 1)->setText("4");
    };
    auto* open = window.Properties()->grid()->findChild<QPushButton*>("OpenSignalGenerator");
    QVERIFY(open);
    open->click();
    QCOMPARE(QString::fromStdString(FindReactant(scheme, signal)->PerturbationPoints.at(0).Value), QString("4"));
    QVERIFY(scheme.Modified);
    window.TimeCourseAction()->trigger();
    window.CalcDataAction()->trigger();
    QCOMPARE(ShownCell(window.CalcData()->Grid(0), 0, 1), QString("4.0000000E+0"));
  }

  // The symbol list edits every symbol at once; overlapping names keep it open.
  void editsAllSymbolsInTheSymbolList() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_mechanism.zsm");
    window.show();
    QVERIFY(window.SymbolListAction()->isEnabled());
    QCOMPARE(window.SymbolListAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    auto cellOf = [](QTableWidget* grid, const QString& name, int column) {
      for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text() == name) return grid->item(r, column);
      return static_cast<QTableWidgetItem*>(nullptr);
    };
    QStringList captions;
    driver.listEdit = [&](SymbolListDialog* list) {
      for (int t = 0; t < list->Tabs()->count(); ++t) captions << list->Tabs()->tabText(t);
      QTableWidget* reactants = list->Grid(0);
      QTableWidget* steps = list->Grid(1);
      // A step renamed like a reactant: refused, naming both tabs, and the window stays.
      cellOf(steps, "k1", 1)->setText("E");
      list->accept();
      QVERIFY(list->isVisible());
      cellOf(steps, "E", 1)->setText("k1");
      cellOf(reactants, "S", 2)->setText("20");
      // The grid's own clipboard: S's concentration copied into P's; Delete spares "Reactant Type".
      reactants->setCurrentItem(cellOf(reactants, "S", 2), QItemSelectionModel::ClearAndSelect);
      QTest::keyClick(reactants, Qt::Key_C, Qt::ControlModifier);
      reactants->setCurrentItem(cellOf(reactants, "P", 2), QItemSelectionModel::ClearAndSelect);
      QTest::keyClick(reactants, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(cellOf(reactants, "P", 2)->text(), QString("20"));
      reactants->setCurrentItem(cellOf(reactants, "P", 4), QItemSelectionModel::ClearAndSelect);
      QTest::keyClick(reactants, Qt::Key_Delete);
      QCOMPARE(cellOf(reactants, "P", 4)->text(), QString("Variable"));
      // Dragging the bottom edge of E's concentration down over ES fills ES with it.
      QTableWidgetItem* e = cellOf(reactants, "E", 2);
      QTableWidgetItem* es = cellOf(reactants, "ES", 2);
      reactants->setCurrentItem(e, QItemSelectionModel::ClearAndSelect);
      const QRect from = reactants->visualItemRect(e), to = reactants->visualItemRect(es);
      QTest::mousePress(reactants->viewport(), Qt::LeftButton, {}, QPoint(from.center().x(), from.bottom()));
      QMouseEvent move(QEvent::MouseMove, QPointF(to.center()), reactants->viewport()->mapToGlobal(QPointF(to.center())),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(reactants->viewport(), &move);
      QTest::mouseRelease(reactants->viewport(), Qt::LeftButton, {}, to.center());
      QCOMPARE(es->text(), e->text());
      // The tables as a workbook: a sheet per tab, numbers as numbers.
      list->saveWorkbook(home_.path() + "/symbols.xlsx");
      const Workbook book = ReadWorkbook((home_.path() + "/symbols.xlsx").toStdString());
      QCOMPARE(static_cast<int>(book.Sheets.size()), list->Tabs()->count());
      QCOMPARE(book.Sheets[0].Name, list->Tabs()->tabText(0).toStdString());
      QCOMPARE(book.Sheets[0].Text(0, 1), reactants->horizontalHeaderItem(1)->text().toStdString());
      list->accept();
    };
    window.SymbolListAction()->trigger();
    QCOMPARE(captions, (QStringList{"Reactant", "Mass Action"}));
    const QString messages = driver.messages.join("|");
    QVERIFY2(messages.contains("The symbol name [E] overlaps.") &&
                 messages.contains("The symbols which have same name include [Reactant] and [Mass Action]"),
             qPrintable(messages));
    const TReactant* s = FindShortcutTarget(window.Scheme(), "S");
    QVERIFY(s);
    QCOMPARE(QString::fromStdString(s->LocalParameters[0].Value), QString("20"));
    QCOMPARE(QString::fromStdString(FindShortcutTarget(window.Scheme(), "P")->LocalParameters[0].Value), QString("20"));
    QCOMPARE(FindShortcutTarget(window.Scheme(), "ES")->LocalParameters[0].Value,
             FindShortcutTarget(window.Scheme(), "E")->LocalParameters[0].Value);
    QVERIFY(window.Scheme().Modified);
    window.undo();
    QCOMPARE(QString::fromStdString(FindShortcutTarget(window.Scheme(), "S")->LocalParameters[0].Value),
             QString("10.0"));
  }

  void showsInformationOfUserDefinedSymbols() {
    ModalDriver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/algebra_event_switch.zsm");
    EditArea* area = window.CurrentEditArea();
    TReactionScheme& scheme = window.Scheme();
    area->setSelection({FindSymbol(scheme, "sum")->Key});
    area->showInformation();
    QCOMPARE(driver.information, (QStringList{"Algebraic Equation Information", "Conserved Sum", "634", "MA = S", "MB = P"}));
    driver.information.clear();
    area->setSelection({FindSymbol(scheme, "pulse")->Key});
    area->showInformation();
    QCOMPARE(driver.information.mid(0, 3), (QStringList{"Event Information", "Pulse", "654"}));

    // Widths grow by 40 pixels per slot beyond ten.
    QCOMPARE(InformationWindowWidth(EquationRole::ReactionStep, 3, 10), 679);
    QCOMPARE(InformationWindowWidth(EquationRole::ReactionStep, 12, 3), 759);
    QCOMPARE(InformationWindowWidth(EquationRole::AlgebraicEquation, 0, 11), 674);
    QCOMPARE(InformationWindowWidth(EquationRole::Event, 0, 12), 734);
  }

  void aDerivationErrorStopsBeforeTheConditions() {
    ModalDriver driver;
    const QString broken = home_.path() + "/broken.zsm";
    WriteFileAtomically(broken.toStdString(),
                        "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">"
                        "<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
                        "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"1\"><LocalKineticParameter "
                        "Name=\"Concentration\" Value=\"1\"/></ListOfLocalKineticParameters></SymbolData>"
                        "<SymbolData SymbolType=\"Mass Action\" SymbolID=\"2\" SymbolName=\"k\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
                        "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"1\"><LocalKineticParameter "
                        "Name=\"Rate Constant\" Value=\"1\"/></ListOfLocalKineticParameters></SymbolData>"
                        "</LayerData></ListOfLayers></Zymoscope_Document>");
    MainWindow window(Paths(), broken);
    window.TimeCourseAction()->trigger();
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY(driver.messages[0].contains("Connection error in [k]."));
    QVERIFY(driver.resultLabel.isEmpty());  // no conditions, no run
    QVERIFY(!window.LastResult().has_value());
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
