#pragma once
// Generated reaction schemes for benchmarks: chains and random networks of N
// species with mass-action or Michaelis-Menten steps.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/ReactionScheme.h"

namespace zymo::bench {

enum class Kinetics { MassAction, MichaelisMenten };

// S0 -> S1 -> ... -> S(N-1), S0 starting at 10, every step's constant 1.
TReactionScheme MakeChain(int species, Kinetics kinetics);

// N species and N reactions; each reaction has one or two random substrates and
// one random product, with rate constants in [0.1, 1).
TReactionScheme MakeRandomNetwork(int species, Kinetics kinetics, uint32_t seed);

// A cascade of `stages` switches: I_i -> A_i at rate k * [I_i] * [A_(i-1)]
// (the input U drives the first), A_i -> I_i at rate 1; 2 * stages + 1 species.
TReactionScheme MakeCascade(int stages);

// N species and N reversible steps A + B <=> C or A <=> C (half each, distinct
// species), forward and backward constants in [0.1, 1), starting values in [1, 2).
TReactionScheme MakeReversibleNetwork(int species, uint32_t seed);

// A mass-action network written out: the chain (mass action), the cascade and
// the reversible network above as plain data, for the hand-written baseline
// (bench/cvode) that integrates them without the program's code.
struct MassActionReaction {
  double K = 0;
  std::vector<int> RateSpecies;              // rate = K * product of their values
  std::vector<std::pair<int, double>> Change;  // species, stoichiometric change
};
struct MassActionNetwork {
  std::vector<std::string> Names;
  std::vector<double> Initial;
  std::vector<MassActionReaction> Reactions;
};
MassActionNetwork ChainNetwork(int species);
MassActionNetwork CascadeNetwork(int stages);
MassActionNetwork ReversibleNetwork(int species, uint32_t seed);

}  // namespace zymo::bench
