// The CVODE method against Gear on generated models at one tolerance, with the
// error each reaches against a tight CVODE reference, interpreted and compiled.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

#include "ModelGenerator.h"
#include "base/TempFolder.h"
#include "calc/CompiledModel.h"
#include "calc/TimeCourseRun.h"

namespace {

using namespace zymo;
using namespace zymo::bench;

constexpr double kTolerance = 1e-6;

TReactionScheme Make(int model, int n) {
  switch (model) {
    case 0: return MakeChain(n, Kinetics::MassAction);
    case 1: return MakeRandomNetwork(n, Kinetics::MichaelisMenten, 42);
    default: return MakeCascade(n / 2);
  }
}

TimeCourseRequest Request(const char* method, double tolerance) {
  TimeCourseRequest request;
  request.Conditions = {10, 100};
  request.Settings.Method = method;
  request.Settings.Convergence = tolerance;
  request.Settings.MaxStepSize = 10;
  request.Seed = 1;
  return request;
}

// The largest error at the end against CVODE at 1E-10.
double Error(int model, int n, const TimeCourseResult& r) {
  static std::map<std::pair<int, int>, TimeCourseResult> references;
  auto it = references.find({model, n});
  if (it == references.end()) {
    TReactionScheme scheme = Make(model, n);
    it = references.emplace(std::make_pair(model, n), RunTimeCourse(scheme, Request(kCvodeMethod, 1e-10))).first;
  }
  const TimeCourseResult& ref = it->second;
  // Each variable is weighted by its peak, but at least a thousandth of the largest peak.
  std::vector<double> peaks(static_cast<size_t>(r.Model.N) + 1, 0.0);
  double largest = 0;
  for (int v = 1; v <= r.Model.N; ++v) {
    for (int p = 0; p < ref.Table.TimePoints(); ++p)
      peaks[static_cast<size_t>(v)] = std::max(peaks[static_cast<size_t>(v)], std::fabs(ref.Table.ResultValue(0, v, p)));
    largest = std::max(largest, peaks[static_cast<size_t>(v)]);
  }
  double worst = 0;
  for (int v = 1; v <= r.Model.N; ++v) {
    const double peak = std::max(peaks[static_cast<size_t>(v)], 1e-3 * largest);
    // Rows of Gear lie past the grid times: compare at the last row only, where
    // both runs are at the end time or just past it, by the slope of the reference.
    const int last = r.Table.TimePoints() - 1, refLast = ref.Table.TimePoints() - 1;
    const double dt = r.Table.ResultValue(0, 0, last) - ref.Table.ResultValue(0, 0, refLast);
    const double slope = (ref.Table.ResultValue(0, v, refLast) - ref.Table.ResultValue(0, v, refLast - 1)) /
                         (ref.Table.ResultValue(0, 0, refLast) - ref.Table.ResultValue(0, 0, refLast - 1));
    const double expected = ref.Table.ResultValue(0, v, refLast) + slope * dt;
    worst = std::max(worst, std::fabs(r.Table.ResultValue(0, v, last) - expected) / peak);
  }
  return worst;
}

void RunMethod(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const char* method = state.range(2) ? kCvodeMethod : "Gear";
  const bool compiled = state.range(3) != 0;
  const bool dense = state.range(4) != 0;
  const std::string folder = PrivateTempFolder();
  TimeCourseResult last;
  for (auto _ : state) {
    state.PauseTiming();
    TReactionScheme scheme = Make(model, n);
    TimeCourseRequest request = Request(method, kTolerance);
    if (dense) request.Settings.SparseFrom = 1 << 30;
    if (compiled) request.Compiled = CompiledModeRequest{{FindCompilerOnPath(), "", ""}, folder};
    state.ResumeTiming();
    last = RunTimeCourse(scheme, request);
    if (last.Outcome.Result != RunResult::Completed) state.SkipWithError("the run did not complete");
  }
  state.counters["steps"] = static_cast<double>(last.Outcome.Steps);
  state.counters["rhs"] = static_cast<double>(last.Outcome.DerivativeEvaluations);
  state.counters["error"] = Error(model, n, last);
  state.counters["built"] = last.ModulesBuilt;
}

// {model (0 chain, 1 random Michaelis-Menten network, 2 cascade), N, method (0 Gear, 1 CVODE), compiled,
// dense (1: the dense solver also where the model is large and sparse)}.
// Compiled runs reuse the module cache after the first iteration.
BENCHMARK(RunMethod)->ArgsProduct({{0, 1, 2}, {100, 1000}, {0, 1}, {0}, {0}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RunMethod)->ArgsProduct({{0, 1, 2}, {1000}, {0, 1}, {0}, {1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RunMethod)->ArgsProduct({{1}, {100}, {0, 1}, {1}, {0}})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
