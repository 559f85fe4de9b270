// Writes one of the benchmarks' networks as a document, for benchmarks and
// profiles that run the zymo command (bench/mpi_scan_bench.sh): the random
// Michaelis-Menten network (default), or the goals table's chain, cascade or
// random reversible network.
// Usage: zymo_bench_network OUT.zsm [SPECIES] [SEED] [mm|chain|cascade|revnet]
#include <cstdlib>
#include <iostream>
#include <string>

#include "ModelGenerator.h"
#include "model/ReactionSchemeDocument.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zymo_bench_network OUT.zsm [SPECIES] [SEED] [mm|chain|cascade|revnet]\n";
    return 2;
  }
  const int species = argc > 2 ? std::atoi(argv[2]) : 100;
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 7;
  const std::string kind = argc > 4 ? argv[4] : "mm";
  using namespace zymo::bench;
  zymo::TReactionScheme scheme = kind == "chain"     ? MakeChain(species, Kinetics::MassAction)
                                 : kind == "cascade" ? MakeCascade(species / 2)
                                 : kind == "revnet"  ? MakeReversibleNetwork(species, seed)
                                                     : MakeRandomNetwork(species, Kinetics::MichaelisMenten, seed);
  scheme.Numerical.Method = "CVODE";
  scheme.Numerical.Convergence = 1e-6;
  zymo::SaveReactionSchemeDocument(scheme, argv[1]);
  return 0;
}
