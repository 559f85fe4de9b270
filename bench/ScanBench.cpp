// A 21-point scan of a 100-reaction network on 1 and 2 threads (and all
// cores): the speed-up of computing the scan's runs in parallel.
#include <benchmark/benchmark.h>

#include "ModelGenerator.h"
#include "analysis/ScanRun.h"
#include "derive/DeriveEquations.h"

namespace zymo {
namespace {

void BM_Scan21Points(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  TReactionScheme scheme = bench::MakeRandomNetwork(100, bench::Kinetics::MichaelisMenten, 7);
  TDerivedModel model;
  {
    TReactionScheme copy = scheme;
    DeriveEquations(copy, DeriveOptions{}, model);
  }
  const TScanTargets targets = ScanTargetsOf(model, scheme);
  TScanDialogInput in;
  in.Kind = ScanTargetKind::KineticParameter;
  in.ListPosition = 0;
  in.Range = ScanRangeType::Sensitivity;
  in.Points = 21;
  in.EndTime = 20;
  in.PlotPoints = 200;
  ScanRequest request;
  if (AcceptScanConditions(in, targets, request.Conditions, request.Time)) {
    state.SkipWithError("no scan target");
    return;
  }
  request.Settings.Method = "CVODE";
  request.Settings.Convergence = 1e-6;
  request.Seed = 1;
  request.Threads = threads;
  for (auto _ : state) {
    TReactionScheme s = scheme;
    const ScanResult r = RunScan(s, request);
    benchmark::DoNotOptimize(r.Table.ResultValue(20, 1, 200));
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_Scan21Points)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace zymo
