// Reading and deriving large documents: the time should grow linearly with the
// number of steps (Google Benchmark fits the complexity; "oN" is linear).
#include <benchmark/benchmark.h>

#include "ModelGenerator.h"
#include "derive/DeriveEquations.h"
#include "model/ReactionSchemeDocument.h"

namespace {

using namespace zymo;

// The document bytes are written once from a seed-7 network, so the loop times only parsing into a
// fresh scheme. DoNotOptimize on the layer count keeps the read from being discarded.
void BM_ReadDocument(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TReactionScheme written = bench::MakeRandomNetwork(n, bench::Kinetics::MassAction, 7);
  const std::string bytes = WriteReactionSchemeDocument(written);
  for (auto _ : state) {
    TReactionScheme scheme;
    ReadReactionSchemeDocument(scheme, bytes, {});
    benchmark::DoNotOptimize(scheme.Layers.size());
  }
  state.SetComplexityN(n);
}
// Multiplier 10 over 100..10000 gives n = 100, 1000 and 10000, the points Complexity() fits.
BENCHMARK(BM_ReadDocument)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

// The same scheme and model object are reused on every iteration, with DeriveEquations refilling
// the model each time.
void BM_DeriveEquations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TReactionScheme scheme = bench::MakeRandomNetwork(n, bench::Kinetics::MassAction, 7);
  TDerivedModel model;
  for (auto _ : state) {
    DeriveEquations(scheme, {}, model);
    benchmark::DoNotOptimize(model.N);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_DeriveEquations)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
