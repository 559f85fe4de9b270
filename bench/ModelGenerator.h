#pragma once
// Generated reaction schemes for benchmarks: chains and random networks of N
// species with mass-action or Michaelis-Menten steps.
#include <cstdint>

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

}  // namespace zymo::bench
