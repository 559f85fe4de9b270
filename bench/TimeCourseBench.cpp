// Whole time courses of generated models: interpreter mode, growth with N.
#include <benchmark/benchmark.h>

#include "ModelGenerator.h"
#include "calc/TimeCourseRun.h"

namespace {

using namespace zymo;
using namespace zymo::bench;

// Times only the time course: generating the scheme and filling the request happen with the timer
// paused. state.range(0) is N, and range(1) picks Michaelis-Menten when non-zero, otherwise mass
// action. Steps and derivative evaluations add up over all iterations.
void RunModel(benchmark::State& state, TReactionScheme (*make)(int, Kinetics), const char* method) {
  const int n = static_cast<int>(state.range(0));
  const Kinetics kinetics = state.range(1) ? Kinetics::MichaelisMenten : Kinetics::MassAction;
  long long steps = 0, evaluations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TReactionScheme scheme = make(n, kinetics);
    TimeCourseRequest request;
    request.Conditions = {10, 100};
    request.Settings.Method = method;
    request.Seed = 1;
    state.ResumeTiming();
    const TimeCourseResult r = RunTimeCourse(scheme, request);
    // A run that stops short marks the whole benchmark case as failed.
    if (r.Outcome.Result != RunResult::Completed) state.SkipWithError("the run did not complete");
    steps += r.Outcome.Steps;
    evaluations += r.Outcome.DerivativeEvaluations;
  }
  // kIsRate divides by the timed seconds, giving steps and right-hand-side evaluations per second.
  // kAvgIterations divides by the iteration count, so with Iterations(1) "steps" is that one run's
  // step count.
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["rhs/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.SetComplexityN(n);
}

// The adaptors fit MakeChain and MakeRandomNetwork to one signature. The fixed seed 42 gives the
// same random network for a given N and kinetics on every run.
TReactionScheme Chain(int n, Kinetics k) { return MakeChain(n, k); }
TReactionScheme Random(int n, Kinetics k) { return MakeRandomNetwork(n, k, 42); }

void BM_ChainGear(benchmark::State& s) { RunModel(s, Chain, "Gear"); }
void BM_RandomGear(benchmark::State& s) { RunModel(s, Random, "Gear"); }
void BM_RandomRungeKutta(benchmark::State& s) { RunModel(s, Random, "Runge-Kutta"); }

// {N, kinetics (0 mass action, 1 Michaelis-Menten)}
BENCHMARK(BM_ChainGear)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
// Each ArgsProduct gives 3 × 2 = 6 cases, for example {1000, 1} is N = 1000 with Michaelis-Menten.
// Iterations(1) runs each case once.
BENCHMARK(BM_RandomGear)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
// Runge-Kutta runs only with mass action, so 3 cases.
BENCHMARK(BM_RandomRungeKutta)->ArgsProduct({{10, 100, 1000}, {0}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
