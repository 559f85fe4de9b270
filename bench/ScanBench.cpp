// A 21-point scan of a 100-reaction network on 1 and 2 threads (and all
// cores): the speed-up of computing the scan's runs in parallel; and long
// scans of a small network: a cost linear in the scan's length.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "ModelGenerator.h"
#include "analysis/ScanRun.h"
#include "derive/DeriveEquations.h"

namespace zymo {
namespace {

// A scan of the first kinetic parameter of `scheme` on CVODE at 1e-6: the
// dialog's input completed with the target and the request's settings; none
// when the scheme has no such target.
std::optional<ScanRequest> KineticScan(TReactionScheme& scheme, TScanDialogInput in, int threads) {
  TDerivedModel model;
  {
    TReactionScheme copy = scheme;
    DeriveEquations(copy, DeriveOptions{}, model);
  }
  const TScanTargets targets = ScanTargetsOf(model, scheme);
  in.Kind = ScanTargetKind::KineticParameter;
  in.ListPosition = 0;
  ScanRequest request;
  if (AcceptScanConditions(in, targets, request.Conditions, request.Time)) return std::nullopt;
  request.Settings.Method = "CVODE";
  request.Settings.Convergence = 1e-6;
  request.Seed = 1;
  request.Threads = threads;
  return request;
}

void BM_Scan21Points(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  TReactionScheme scheme = bench::MakeRandomNetwork(100, bench::Kinetics::MichaelisMenten, 7);
  TScanDialogInput in;
  in.Range = ScanRangeType::Sensitivity;
  in.Points = 21;
  in.EndTime = 20;
  in.PlotPoints = 200;
  const auto request = KineticScan(scheme, in, threads);
  if (!request) return state.SkipWithError("no scan target");
  for (auto _ : state) {
    TReactionScheme s = scheme;
    const ScanResult r = RunScan(s, *request);
    benchmark::DoNotOptimize(r.Table.ResultValue(20, 1, 200));
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_Scan21Points)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// A scan of many values of a small network: the cost per run must not grow
// with the scan's length (runs per second equal for 1,000 and 10,000 values),
// and 2 threads should come near twice the runs per second of 1.
void BM_LongScan(benchmark::State& state) {
  const int values = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  TReactionScheme scheme = bench::MakeRandomNetwork(4, bench::Kinetics::MassAction, 3);
  TScanDialogInput in;
  in.Range = ScanRangeType::Specify;
  for (int i = 0; i < values; ++i) in.Specify += (i ? "," : "") + std::to_string(1 + i * 1e-4);
  in.EndTime = 20;
  in.PlotPoints = 100;
  const auto request = KineticScan(scheme, in, threads);
  if (!request) return state.SkipWithError("no scan target");
  for (auto _ : state) {
    TReactionScheme s = scheme;
    const ScanResult r = RunScan(s, *request);
    benchmark::DoNotOptimize(r.Table.ResultValue(values - 1, 1, 100));
  }
  state.SetItemsProcessed(state.iterations() * values);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_LongScan)->Args({1000, 1})->Args({10000, 1})->Args({10000, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zymo
