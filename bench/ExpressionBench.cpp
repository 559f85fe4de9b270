// Evaluating index-form rate terms: compiled once and cached, against parsing
// the text on every call, and the cost of the 15-digit rounding on its own.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/Round15.h"
#include "expr/CompiledExpression.h"

namespace {

using namespace zymo;
using namespace zymo::expr;

const char* const kTerms[] = {
    "(k[31] * X[1] * X[2]^2)",
    "((k[31] * X[1]) / (k[32] + X[1]))",
    "((k[31] * X[1] * X[3]) / (k[32] * (k[33] + X[3]) + X[1] * X[3]) * (1+randg/sqrt(0.01)))",
};

struct Tables {
  std::vector<double> X{0.5, 1.25, 0.75, 2.0}, k = std::vector<double>(40, 0.3), t{0.0};
  TRandom random{7};
  ValueTables Get() { return {X, k, t, &random}; }
};

void BM_Cached(benchmark::State& state) {
  Tables tables;
  ExpressionCache cache;
  const std::string text = kTerms[state.range(0)];
  const CompiledExpression& compiled = cache.Get(text);
  const ValueTables v = tables.Get();
  double value = 0;
  for (auto _ : state) {
    compiled.Evaluate(v, value);
    benchmark::DoNotOptimize(value);
    tables.X[1] += 1e-9;  // keep the inputs changing
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Cached)->DenseRange(0, 2);

void BM_CacheLookup(benchmark::State& state) {
  Tables tables;
  ExpressionCache cache;
  const std::string text = kTerms[state.range(0)];
  const ValueTables v = tables.Get();
  for (auto _ : state) benchmark::DoNotOptimize(cache.Evaluate(text, v));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookup)->DenseRange(0, 2);

void BM_ParseEveryCall(benchmark::State& state) {
  Tables tables;
  const std::string text = kTerms[state.range(0)];
  const ValueTables v = tables.Get();
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateText(text, v));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseEveryCall)->DenseRange(0, 2);

// Magnitudes 1e-20 .. 1e20, or (second argument 1) the tiny ones 1e-300 ..
// 1e-9 that far ends of chains and cascades hold early in a run.
void BM_Round15(benchmark::State& state) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> values(4096);
  const bool tiny = state.range(1) != 0;
  for (double& v : values)
    v = d(rng) * std::pow(10.0, tiny ? -9 - static_cast<int>(rng() % 290) : static_cast<int>(rng() % 40) - 20);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(state.range(0) ? RoundTo15(values[i]) : RoundTo15Reference(values[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(state.range(0) ? "fast" : "format and read back") + (tiny ? ", tiny" : ""));
}
BENCHMARK(BM_Round15)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1});

}  // namespace

BENCHMARK_MAIN();
