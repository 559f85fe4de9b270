// Parameter estimation in the real windows, driven offscreen: the dataset
// window's checks and files, the conditions dialogs' refusals, the genetic
// algorithm's progress window, the results dialog, the estimation variants of
// the data window and the graph, and applying the best vector of an aborted run.
#include <QAbstractButton>
#include <QLineEdit>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/Session.h"
#include "TestPaths.h"
#include "base/FileIo.h"
#include "base/TempFolder.h"
#include "base/Text.h"
#include "gui/app/MainWindow.h"
#include "gui/calc/EstimationDialogs.h"
#include "gui/calc/EstimationProgress.h"
#include "gui/results/CalcDataWindow.h"
#include "gui/results/GraphWindows.h"
#include "model/ConfigurationDataset.h"
#include "results/Workbook.h"

using namespace zymo;
using namespace zymo::gui;

namespace {

// Answers the modal windows with what the test set for each kind.
class Driver : public QObject {
 public:
  Driver() {
    connect(&timer_, &QTimer::timeout, this, [this] { Handle(); });
    timer_.start(20);
  }
  QStringList messages;
  std::function<void(DatasetWindow*)> datasets;
  std::function<void(EstimationConditionsDialog*)> conditions;
  std::function<void(MethodConditionsDialog*)> method;
  std::function<void(GAProgressWindow*)> gaProgress;
  std::function<void(PowellProgressWindow*)> powellProgress;
  std::function<void(EstimationResultsDialog*)> results;

 private:
  template <typename W>
  bool Run(QWidget* w, std::function<void(W*)>& f) {
    auto* typed = qobject_cast<W*>(w);
    if (!typed || !f) return typed != nullptr;
    // From the dialog's own loop, so that this timer answers its message boxes.
    QTimer::singleShot(0, typed, [typed, g = std::move(f)] { g(typed); });
    f = nullptr;
    return true;
  }
  void Handle() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (Run(w, datasets) || Run(w, conditions) || Run(w, method) || Run(w, gaProgress) || Run(w, powellProgress) ||
        Run(w, results))
      return;
    if (auto* m = qobject_cast<QMessageBox*>(w)) {
      messages << m->text();
      QAbstractButton* b = m->button(QMessageBox::Ok);
      if (!b) b = m->button(QMessageBox::Yes);
      if (!b) b = m->buttons().first();
      b->click();
    }
  }
  QTimer timer_;
};

void Type(QTableWidget* grid, int row, int column, const QString& text) {
  if (!grid->item(row, column)) grid->setItem(row, column, new QTableWidgetItem);
  grid->item(row, column)->setText(text);
}

// The measured S and P of the example (k1 = 10, k3 = 5), with the initial row of every column.
void FillExample(QTableWidget* grid) {
  const QStringList heading{"Time", "E", "ES", "P", "S"};
  for (int c = 0; c < grid->columnCount(); ++c) QCOMPARE(grid->horizontalHeaderItem(c)->text(), heading[c]);
  const std::vector<std::string> lines = SplitLines(ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/examples/enzyme_fit.csv"));
  Type(grid, 0, 0, "0"), Type(grid, 0, 1, "0.1"), Type(grid, 0, 2, "0"), Type(grid, 0, 3, "0"), Type(grid, 0, 4, "10");
  for (size_t n = 2; n < lines.size(); ++n) {
    const QStringList fields = QString::fromStdString(lines[n]).split(',');
    if (fields.size() < 3) continue;
    const int row = static_cast<int>(n) - 1;
    Type(grid, row, 0, fields[0]);
    Type(grid, row, 4, fields[1]);
    Type(grid, row, 3, fields[2]);
  }
}

}  // namespace

class EstimationWindowsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  AppPaths Paths() { return TestAppPaths(home_.path()); }
  static void Shot(QWidget* w, const char* name) {
    if (qEnvironmentVariableIsSet("ZYMO_SCREENSHOT")) w->grab().save(qEnvironmentVariable("ZYMO_SCREENSHOT") + "." + name + ".png");
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
  }

  // The shipped example's CSV (Time,S,P) lands under S and P, not under the
  // first two variables; a file whose headings name no variable is read from
  // the left and the window says so.
  void importPlacesColumnsByName() {
    DatasetWindow window;
    window.activateFor({"Time", "E", "ES", "P", "S"});
    QVERIFY(window.importCsv(QString(ZYMO_DATA_DIR) + "/examples/enzyme_fit.csv"));
    QTableWidget* grid = window.Grid(0);
    const QStringList first = QString::fromStdString(SplitLines(ReadFileBytes(std::string(ZYMO_DATA_DIR) +
                                                                              "/examples/enzyme_fit.csv"))[1])
                                  .split(',');
    QCOMPARE(grid->item(0, 4)->text(), first[1]);  // S
    QCOMPARE(grid->item(0, 3)->text(), first[2]);  // P
    QVERIFY(grid->item(1, 1)->text().isEmpty());   // nothing under E
    QVERIFY(window.Notice()->isHidden());
    const QString plain = home_.path() + "/plain.csv";
    WriteFileAtomically(plain.toStdString(), "a,b,c\n0,0.1,0\n");
    QVERIFY(window.importCsv(plain));
    QCOMPARE(grid->item(0, 1)->text(), QString("0.1"));
    QVERIFY(!window.Notice()->isHidden());
    QVERIFY(window.Notice()->text().contains("read from the left"));
  }

  // The allowance takes decimals as typed ("0.5" once became 05, that is 5 %)
  // and comes back from the history as it was accepted.
  void allowanceTakesDecimals() {
    TOptConditions conditions;
    TEntryHistory history;
    EstimationConditionsDialog dialog(conditions, history);
    QDoubleSpinBox* allowance = dialog.Allowance();
    allowance->selectAll();
    QTest::keyClicks(allowance, "0.5");
    QCOMPARE(allowance->value(), 0.5);
    dialog.accept();
    QCOMPARE(conditions.Allowance, 0.5);
    allowance->setValue(0.001);
    QCOMPARE(allowance->value(), 0.001);
    dialog.accept();
    allowance->setValue(20);
    for (QAction* a : dialog.actions())  // F5: the entry accepted before the last
      if (a->shortcut() == QKeySequence(Qt::Key_F5)) a->trigger();
    QCOMPARE(allowance->value(), 0.5);
  }

  // The data sheets: the start-time refusal, workbook and CSV round trips, sheet names.
  void datasetWindowChecksAndFiles() {
    Driver driver;
    DatasetWindow window;
    window.activateFor({"Time", "A", "B"});
    QCOMPARE(window.windowTitle(), QString("Time Course Data"));
    QCOMPARE(window.Sheets()->count(), 1);
    QCOMPARE(window.Sheets()->tabText(0), QString("Sheet1"));
    QTableWidget* grid = window.Grid(0);
    QCOMPARE(grid->rowCount(), 100);
    QCOMPARE(grid->item(0, 0)->text(), QString("0"));
    Type(grid, 0, 0, "0.5"), Type(grid, 0, 1, "1"), Type(grid, 0, 2, "0");
    Type(grid, 1, 0, "1"), Type(grid, 1, 1, "0.5");
    QVERIFY(window.Modified());
    window.accept();  // the unsaved-data question (Ok), then the start-time refusal
    QCOMPARE(driver.messages.size(), 2);
    QVERIFY(driver.messages[1].contains("An incorrect data was found in Sheet1 !"));
    QVERIFY(driver.messages[1].contains("The start time must be 0."));
    QCOMPARE(grid->item(0, 0)->text(), QString("0"));
    QVERIFY(window.isHidden() || window.result() != QDialog::Accepted);

    // Typing starts editing (only number keys, "e" as "E"); Enter moves down one row.
    window.show();
    grid->setCurrentCell(2, 1);
    grid->setFocus();
    QTest::keyClick(grid, '1');
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, "x5e-3");
    QCOMPARE(editor->text(), QString("15E-3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits and closes in a queued call
    QCOMPARE(grid->item(2, 1)->text(), QString("15E-3"));
    QCOMPARE(grid->currentRow(), 3);
    grid->item(2, 1)->setText(QString());

    // Saved as a workbook and read back; the caption names the file.
    QTemporaryDir dir;
    const QString book = dir.filePath("data.xlsx");
    QVERIFY(window.saveFile(book));
    QVERIFY(!window.Modified());
    QCOMPARE(window.windowTitle(), "Time Course Data - " + book);
    window.newWorkbook();
    QCOMPARE(window.Grid(0)->item(1, 0)->text(), QString());
    QVERIFY(window.openFile(book));
    QCOMPARE(window.Grid(0)->item(1, 1)->text(), QString("0.5"));
    QCOMPARE(window.Grid(0)->item(1, 2)->text(), QString());

    // CSV of the active sheet, and back into a new sheet.
    const QString csv = dir.filePath("sheet.csv");
    QVERIFY(window.exportCsv(csv));
    QCOMPARE(QString::fromStdString(ReadFileBytes(csv.toStdString())), QString("\"Time\",\"A\",\"B\"\r\n0,1,0\r\n1,0.5,\r\n"));
    window.createSheet();
    QCOMPARE(window.Sheets()->tabText(1), QString("Sheet2"));  // the opened workbook's name is not taken twice
    window.renameSheet("Sheet1");  // the name of the other sheet: refused
    QVERIFY(driver.messages.last().contains("Sheet1 has already existed !"));
    window.renameSheet("Second");
    QCOMPARE(window.Sheets()->tabText(1), QString("Second"));
    QVERIFY(window.importCsv(csv));
    QCOMPARE(window.Grid(1)->item(1, 1)->text(), QString("0.5"));
    QCOMPARE(window.Grid(1)->rowCount(), 11);

    // The sheet-name dialog refuses an empty name and cannot take "[".
    SheetNameDialog names("x");
    QTest::keyClicks(names.Edit(), "a[b");
    QCOMPARE(names.Edit()->text(), QString("xab"));
    names.Edit()->clear();
    names.accept();
    QVERIFY(driver.messages.last().contains("A blank is not accepted in the sheet name."));
  }

  // The example estimated with the hybrid method through the main window.
  void estimatesThroughTheMainWindow() {
    Driver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_fit.zsm");
    window.setEstimationPauses(false);
    window.show();
    QVERIFY(window.EstimationAction()->isEnabled());
    QVERIFY(!window.TimeCourseAction()->isEnabled());
    driver.datasets = [](DatasetWindow* d) {
      FillExample(d->Grid(0));
      Shot(d, "datasets");
      d->accept();
    };
    driver.conditions = [](EstimationConditionsDialog* d) {
      d->Method()->setCurrentIndex(2);  // Hybrid (GA + MP)
      d->Allowance()->setValue(1);
      d->accept();
    };
    int refusals = 0;
    driver.method = [&](MethodConditionsDialog* d) {
      QCOMPARE(d->Grid()->rowCount(), 2);
      QCOMPARE(d->Grid()->item(0, 0)->text(), QString("k1"));
      QCOMPARE(d->Population()->value(), 100);  // unknowns x 50
      Type(d->Grid(), 0, 1, "0"), Type(d->Grid(), 0, 2, "100");
      Type(d->Grid(), 1, 1, "0.1"), Type(d->Grid(), 1, 2, "100");
      d->accept();  // "Minimum range can not set 0 !!"
      refusals = static_cast<int>(d->isVisible());
      Type(d->Grid(), 0, 1, "0.1");
      d->Population()->setValue(50);
      d->Offsprings()->setValue(20);
      Shot(d, "gaconditions");
      d->accept();
    };
    QString label, error, statsHeading, correlations, advice;
    driver.results = [&](EstimationResultsDialog* d) {
      label = d->Frame()->Label();
      error = d->Frame()->ErrorText();
      advice = d->Frame()->Advice();
      for (int column = 0; column < d->Frame()->Grid()->columnCount(); ++column)
        if (d->Frame()->Grid()->horizontalHeaderItem(column)->text() == "Standard Error") statsHeading = "Standard Error";
      correlations = d->Frame()->CorrelationText();
      QVERIFY(d->ApplyButton()->isVisible());
      Shot(d, "estimationresults");
      d->accept();  // not applied
    };
    driver.gaProgress = [](GAProgressWindow* w) {
      QTimer::singleShot(250, w, [w] { Shot(w, "gaprogress"); });
    };
    window.parameterEstimation();
    QCOMPARE(refusals, 1);
    QVERIFY(std::any_of(driver.messages.begin(), driver.messages.end(),
                        [](const QString& m) { return m.contains("Minimum range can not set 0 !!"); }));
    QCOMPARE(label, QString("Estimation has completed."));
    QVERIFY(error.endsWith(" %"));
    // The hybrid stopped where the allowance was met: no optimum, so no statistics, and it says so.
    QVERIFY2(advice.contains("Stopped early: the allowance was reached"), qPrintable(advice));
    QVERIFY2(statsHeading.isEmpty(), qPrintable(statsHeading));
    QVERIFY2(correlations.isEmpty(), qPrintable(correlations));
    const TOptConditions& c = window.EstimationConditions();
    QCOMPARE(c.Status, EstimationStatus::Completed);
    // The allowance is reached; the catalytic constant is well determined by these data (the binding one less so).
    QVERIFY(c.AverageRelativeError <= 1);
    QVERIFY(std::fabs(c.EstimatedValues[1] - 5) < 0.5);

    // The estimation variants: the dataset's sheet, the results frame, the measured points.
    QVERIFY(window.CalcDataAction()->isEnabled());
    window.CalcDataAction()->trigger();
    QCOMPARE(window.CalcData()->Sheets()->tabText(0), QString("Sheet1"));
    QVERIFY(window.CalcData()->ResultsFrame());
    QCOMPARE(window.CalcData()->ResultsFrame()->Grid()->item(0, 0)->text(), QString("k1"));
    QTemporaryDir dir;
    window.CalcData()->saveWorkbook(dir.filePath("fit.xlsx"));
    const Workbook book = ReadWorkbook(dir.filePath("fit.xlsx").toStdString());
    QCOMPARE(book.Sheets.back().Name, std::string("Optimization Results"));
    window.GraphAllAction()->trigger();
    TimeCourseGraphWindow* graph = window.TimeCourseGraph();
    QCOMPARE(graph->Sheets()->tabText(0), QString("Sheet1"));
    QCOMPARE(graph->Chart(0)->graphCount(), 8);  // a line and its measured points per variable
    QCOMPARE(graph->Chart(0)->graph(7)->dataCount(), 10);  // S: the initial value and 9 measured (one left empty)
    QCOMPARE(graph->Chart(0)->graph(5)->dataCount(), 11);  // P
    Shot(graph, "estimationgraph");

    // A Powell run aborted at once: the best vector evaluated is offered and applied.
    driver.datasets = [](DatasetWindow* d) { d->accept(); };
    driver.conditions = [](EstimationConditionsDialog* d) {
      d->Method()->setCurrentIndex(0);
      d->accept();
    };
    driver.method = [](MethodConditionsDialog* d) {
      Type(d->Grid(), 0, 1, "1"), Type(d->Grid(), 1, 1, "1");
      d->accept();
    };
    driver.powellProgress = [](PowellProgressWindow* w) {
      QTimer::singleShot(150, w, [w] { w->AbortButton()->click(); });
    };
    QString applyText;
    driver.results = [&](EstimationResultsDialog* d) {
      label = d->Frame()->Label();
      applyText = d->ApplyButton()->text();
      d->ApplyButton()->click();
    };
    window.parameterEstimation();
    QCOMPARE(label, QString("Estimation has been aborted !!"));
    QVERIFY(applyText.startsWith("Apply Best Values"));
    QCOMPARE(CountUnknownValues(window.Scheme()), 0);
    QVERIFY(window.TimeCourseAction()->isEnabled());
    QVERIFY(!window.EstimationAction()->isEnabled());
  }

  // A search that ends at once says so beside the status, and applying a
  // finished estimate keeps the result views (its table is the run at the estimate).
  void applyingKeepsTheFittedViews() {
    Driver driver;
    MainWindow window(Paths(), QString(ZYMO_DATA_DIR) + "/examples/enzyme_fit.zsm");
    window.setEstimationPauses(false);
    driver.datasets = [](DatasetWindow* d) {
      FillExample(d->Grid(0));
      d->accept();
    };
    driver.conditions = [](EstimationConditionsDialog* d) {
      d->Method()->setCurrentIndex(0);  // Modified Powell
      d->Allowance()->setValue(50);
      d->accept();
    };
    driver.method = [](MethodConditionsDialog* d) {
      Type(d->Grid(), 0, 1, "8"), Type(d->Grid(), 1, 1, "4");
      d->accept();
    };
    QString advice, statsHeading, correlations;
    size_t charts = 0;
    driver.results = [&](EstimationResultsDialog* d) {
      advice = d->Frame()->Advice();
      for (int column = 0; column < d->Frame()->Grid()->columnCount(); ++column)
        if (d->Frame()->Grid()->horizontalHeaderItem(column)->text() == "Standard Error") statsHeading = "Standard Error";
      correlations = d->Frame()->CorrelationText();
      // The profiles: a chart per unknown, the verdict in its title.
      d->ProfilesButton()->click();
      if (d->Profiles()) charts = d->Profiles()->Charts().size();
      Shot(d->Profiles(), "profiles");
      d->ApplyButton()->click();
    };
    window.parameterEstimation();
    QVERIFY2(advice.contains("stopped after its first iteration"), qPrintable(advice));
    QCOMPARE(statsHeading, QString("Standard Error"));
    QVERIFY2(correlations.startsWith("Correlations: k1 with k3 "), qPrintable(correlations));
    QCOMPARE(charts, size_t{2});
    QCOMPARE(CountUnknownValues(window.Scheme()), 0);
    QVERIFY(window.CalcDataAction()->isEnabled());
    QVERIFY(window.GraphAllAction()->isEnabled());
  }
};

QTEST_MAIN(EstimationWindowsTest)
#include "EstimationWindowsTest.moc"
