// The edit area on a drawn scheme of about 200 symbols: a full redraw (after every
// edit) and one mouse-move step of dragging a selection (every pointer event);
// the data window showing a million output rows.
#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "ModelGenerator.h"
#include "gui/editor/EditArea.h"
#include "gui/results/CalcDataWindow.h"

namespace {

using namespace zymo;

// A chain laid out on a grid, 100 species and 99 steps.
TReactionScheme DrawnChain() {
  TReactionScheme scheme = bench::MakeChain(100, bench::Kinetics::MassAction);
  int i = 0;
  for (ReactantSymbol& r : scheme.Layers[0].Reactants) {
    Base(r).Left = 20 + (i % 10) * 160;
    Base(r).Top = 20 + (i / 10) * 120;
    ++i;
  }
  i = 0;
  for (ReactionSymbol& r : scheme.Layers[0].Reactions) {
    Base(r).Left = 100 + (i % 10) * 160;
    Base(r).Top = 60 + (i / 10) * 120;
    ++i;
  }
  return scheme;
}

gui::EditHost Host(TReactionScheme& scheme) {
  gui::EditHost host;
  host.Scheme = [&scheme]() -> TReactionScheme& { return scheme; };
  host.RecordUndo = [](const std::vector<SymbolKey>&) {};
  host.Changed = [] {};
  host.Status = [](const QString&) {};
  host.Snap = [] { return false; };
  host.Grid = [] { return 10; };
  host.Context = [] { return DocumentContext(); };
  return host;
}

void BM_EditAreaRedraw(benchmark::State& state) {
  TReactionScheme scheme = DrawnChain();
  gui::EditArea area(Host(scheme), 0);
  area.resize(1200, 900);
  for (auto _ : state) area.redraw();
  state.counters["symbols"] = static_cast<double>(scheme.Layers[0].Reactants.size() + scheme.Layers[0].Reactions.size());
}
BENCHMARK(BM_EditAreaRedraw)->Unit(benchmark::kMillisecond);

void BM_EditAreaDragStep(benchmark::State& state) {
  TReactionScheme scheme = DrawnChain();
  gui::EditArea area(Host(scheme), 0);
  area.resize(1200, 900);
  area.show();
  area.selectAll();
  const QPointF start = area.mapFromScene(Base(scheme.Layers[0].Reactants[0]).Left + 25.0, Base(scheme.Layers[0].Reactants[0]).Top + 25.0);
  QMouseEvent press(QEvent::MouseButtonPress, start, area.viewport()->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(area.viewport(), &press);
  double dx = 0;
  for (auto _ : state) {
    dx = dx > 0 ? -1 : 1;
    const QPointF to = start + QPointF(dx, 0);
    QMouseEvent move(QEvent::MouseMove, to, area.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(area.viewport(), &move);
  }
}
BENCHMARK(BM_EditAreaDragStep)->Unit(benchmark::kMicrosecond);

// Resident memory in MB (Linux), for the data window's cost beside its numbers.
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
    std::getline(status, key);
  }
  return 0;
}

// The data window filled with 1,000,000 rows of 4 variables (40 MB of
// numbers) and drawn once: the time, and the memory it adds beyond a copy of
// the table (goal: at most 3x the numbers).
void BM_DataWindowMillionRows(benchmark::State& state) {
  TDerivedModel model;
  model.N = 4;
  model.VariableNames = {"Time", "A", "B", "C", "D"};
  TResultTable table;
  const int points = 1000000;
  table.AllocateResults(1, 10, points);
  for (int p = 0; p < points; ++p)
    for (int v = 0; v <= 4; ++v) table.SetResultValue(0, v, v == 0 ? p * 1e-3 : 1.0 / (p + v), p);
  const double numbers = 5.0 * points * sizeof(double) / (1024 * 1024);
  double added = 0;
  for (auto _ : state) {
    const double before = ResidentMegabytes();
    gui::CalcDataWindow window;
    window.resize(800, 600);
    window.updateData(table, model);
    window.show();
    window.Grid(0)->scrollToBottom();
    QApplication::processEvents();
    added = ResidentMegabytes() - before;
  }
  state.counters["numbers_MB"] = numbers;
  state.counters["added_MB"] = added;
  state.counters["ratio"] = added / numbers;
}
BENCHMARK(BM_DataWindowMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
