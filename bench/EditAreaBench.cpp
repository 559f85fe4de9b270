// The edit area on a drawn scheme of about 200 symbols: a full redraw (after every
// edit) and one mouse-move step of dragging a selection (every pointer event).
#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include "ModelGenerator.h"
#include "gui/editor/EditArea.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
