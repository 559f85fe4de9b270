// Compiled mode: the time to build SDE by model size, and whole time courses
// compiled (build included) against interpreted.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ModelGenerator.h"
#include "base/TempFolder.h"
#include "calc/CompiledModel.h"
#include "calc/InProcessCompiler.h"
#include "calc/ModuleBuildQueue.h"
#include "calc/TimeCourseRun.h"
#include "derive/DeriveEquations.h"

namespace {

using namespace zymo;
using namespace zymo::bench;

// Only BuildModule is timed. The network (seed 42) is generated and derived before the loop, and
// the source text is written once outside it, only to size the counter and label. With
// Iterations(1), each n = 10, 100 or 1000 is built exactly once.
void BM_BuildSDE(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TReactionScheme scheme = MakeRandomNetwork(n, Kinetics::MassAction, 42);
  TDerivedModel model;
  DeriveEquations(scheme, DeriveOptions{}, model);
  const std::string folder = PrivateTempFolder();
  const CompilerSettings compiler{FindCompilerOnPath(), "", ""};
  const std::string source = WriteModuleSource(ModuleKind::SDE, model);
  for (auto _ : state) {
    const BuildOutcome outcome = BuildModule(ModuleKind::SDE, model, folder, compiler);
    // SkipWithError ends the loop and reports this case as an error instead of a time.
    if (!outcome.Ok) state.SkipWithError("the build failed");
  }
  state.counters["source_bytes"] = static_cast<double>(source.size());
  state.SetLabel(OptimisationFor(source.size()));
  state.SetComplexityN(n);
}
BENCHMARK(BM_BuildSDE)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Shared by the four time-course benchmarks. Timing is paused while the network and request are
// built, so the measured time is RunTimeCourse alone, including any module build it does in
// compiled mode.
void RunCourse(benchmark::State& state, bool compiled, const char* method, double end = 10, int points = 100) {
  const int n = static_cast<int>(state.range(0));
  const std::string folder = PrivateTempFolder();
  // This sums BuildSeconds over the iterations. kAvgIterations divides the sum by the iteration
  // count, so with Iterations(1) build_s is the one run's build time.
  double builds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh scheme is made each iteration, since a run may change the scheme it is given.
    TReactionScheme scheme = MakeRandomNetwork(n, Kinetics::MichaelisMenten, 42);
    TimeCourseRequest request;
    request.Conditions = {end, points};
    request.Settings.Method = method;
    request.Seed = 1;
    // Interpreted runs leave Compiled unset. Compiled runs all share one folder made before the
    // loop.
    if (compiled) request.Compiled = CompiledModeRequest{{FindCompilerOnPath(), "", ""}, folder};
    state.ResumeTiming();
    const TimeCourseResult r = RunTimeCourse(scheme, request);
    // A compiled case that completes without RanCompiled also counts as failed, so its time is
    // never taken from a run that did not execute compiled.
    if (r.Outcome.Result != RunResult::Completed || (compiled && !r.RanCompiled)) state.SkipWithError("the run failed");
    builds += r.BuildSeconds;
  }
  state.counters["build_s"] = benchmark::Counter(builds, benchmark::Counter::kAvgIterations);
}

// range(1) chooses the method (nonzero is Runge-Kutta, 0 is Gear). range(0), the N, is read inside
// RunCourse.
void BM_CourseInterpreted(benchmark::State& s) { RunCourse(s, false, s.range(1) ? "Runge-Kutta" : "Gear"); }
void BM_CourseCompiled(benchmark::State& s) { RunCourse(s, true, s.range(1) ? "Runge-Kutta" : "Gear"); }
// {N, method (0 Gear, 1 Runge-Kutta)}
BENCHMARK(BM_CourseInterpreted)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
// Each ArgsProduct gives 3 × 2 = 6 cases; for example, {100, 1} is N = 100 with Runge-Kutta.
BENCHMARK(BM_CourseCompiled)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

// Long time courses (1000 time units, 10000 steps), where compiled mode pays off.
void BM_LongInterpreted(benchmark::State& s) { RunCourse(s, false, s.range(1) ? "Runge-Kutta" : "Gear", 1000, 1000); }
void BM_LongCompiled(benchmark::State& s) { RunCourse(s, true, s.range(1) ? "Runge-Kutta" : "Gear", 1000, 1000); }
// Only N = 10 and 100 here, so 2 × 2 = 4 cases per benchmark, each with end time 1000 and 1000
// plot points.
BENCHMARK(BM_LongInterpreted)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongCompiled)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

// A first compiled run (nothing cached) against a cached one, N = 1000, CVODE:
// waiting for the system compiler, and tiered (the in-process build runs while
// the system compiler's goes into the cache). Goal: tiered <= 1.5x cached.
void BM_FirstCompiledRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Times one CVODE run at 1e-6 on its own steady_clock, from just before RunTimeCourse to just
  // after. The library's own time covers all three runs of an iteration, so the per-mode figures
  // come from these returns.
  auto run = [&](const std::string& folder, ModuleBuildQueue* queue) {
    TReactionScheme scheme = MakeRandomNetwork(n, Kinetics::MichaelisMenten, 42);
    TimeCourseRequest request;
    request.Conditions = {10, 100};
    request.Settings.Method = kCvodeMethod;
    request.Settings.Convergence = 1e-6;
    request.Seed = 1;
    request.Compiled = CompiledModeRequest{{FindCompilerOnPath(), "", ""}, folder, queue};
    const auto started = std::chrono::steady_clock::now();
    const TimeCourseResult r = RunTimeCourse(scheme, request);
    if (r.Outcome.Result != RunResult::Completed || !r.RanCompiled) state.SkipWithError("the run failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  double waiting = 0, tiered = 0, cached = 0;
  // Each iteration uses a fresh folder with no queue for the waiting run, then a second fresh
  // folder with a queue over CompileInProcess for the tiered run. The cached run reuses that
  // folder and queue only after queue.Wait() returns.
  for (auto _ : state) {
    waiting += run(PrivateTempFolder(), nullptr);
    ModuleBuildQueue queue(&CompileInProcess);
    const std::string folder = PrivateTempFolder();
    tiered += run(folder, &queue);
    queue.Wait();
    cached += run(folder, &queue);
  }
  // The sums are divided by the iteration count (3) to give per-run means. The ratios use the sums
  // directly, which equals the ratio of the means; for example, a tiered sum of 4.5 s against a
  // cached sum of 3 s gives 1.5, just meeting the goal.
  const double k = static_cast<double>(state.iterations());
  state.counters["waiting_s"] = waiting / k;
  state.counters["tiered_s"] = tiered / k;
  state.counters["cached_s"] = cached / k;
  state.counters["tiered_over_cached"] = tiered / cached;
  state.counters["waiting_over_cached"] = waiting / cached;
}
BENCHMARK(BM_FirstCompiledRun)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
