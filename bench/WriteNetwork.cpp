// Writes the benchmarks' random Michaelis-Menten network as a document, for
// benchmarks that run the zymo command (bench/mpi_scan_bench.sh).
// Usage: zymo_bench_network OUT.zsm [SPECIES] [SEED]
#include <cstdlib>
#include <iostream>
#include <string>

#include "ModelGenerator.h"
#include "model/ReactionSchemeDocument.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zymo_bench_network OUT.zsm [SPECIES] [SEED]\n";
    return 2;
  }
  const int species = argc > 2 ? std::atoi(argv[2]) : 100;
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 7;
  zymo::TReactionScheme scheme = zymo::bench::MakeRandomNetwork(species, zymo::bench::Kinetics::MichaelisMenten, seed);
  scheme.Numerical.Method = "CVODE";
  scheme.Numerical.Convergence = 1e-6;
  zymo::SaveReactionSchemeDocument(scheme, argv[1]);
  return 0;
}
