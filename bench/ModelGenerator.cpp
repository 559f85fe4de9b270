/*
 * Builds generated reaction schemes, and the same mass-action networks as plain data, for
 * benchmarks. Local helpers add reactant symbols, rate-law steps and toggled connections on layer
 * 0 of a scheme prepared by NewScheme, and the public makers combine them into chains, cascades
 * and random networks. The random makers draw from a TRandom seeded by the caller, in a fixed
 * order per size. MakeReversibleNetwork first builds the plain network and then turns each of its
 * reactions into a mass-action step, so both descriptions hold the same species and constants.
 */
#include "ModelGenerator.h"

#include <algorithm>
#include <string>

#include "base/NumberFormat.h"
#include "base/Random.h"
#include "model/Connections.h"
#include "model/SymbolRules.h"

namespace zymo::bench {
namespace {

std::string Name(const char* prefix, int i) { return prefix + std::to_string(i); }

// The symbol is named prefix plus index, and its value is written with FormatGeneral; for example,
// Species(s, 3, 0, "A") adds "A3" at concentration 0 with coefficient 1.
SymbolKey Species(TReactionScheme& s, int i, double value, const char* prefix = "S") {
  ReactantSymbol r = MakeReactantSymbol("Reactant");
  Base(r).SymbolName = Name(prefix, i);
  Base(r).LocalParameters = {{"Concentration", FormatGeneral(value), false}, {"Coefficient", "1", false}};
  return AddReactant(s, 0, std::move(r));
}

// A mass-action step carries only its rate constant. A Michaelis-Menten step gets the rate text,
// Vmax = k and Km = 0.5, plus one empty substrate slot (kNoSymbol) before NormalizeEquationSymbol.
SymbolKey Step(TReactionScheme& s, int i, Kinetics kinetics, double k) {
  if (kinetics == Kinetics::MassAction) {
    ReactionSymbol r = MakeReactionSymbol("Mass Action");
    Base(r).SymbolName = Name("v", i);
    Base(r).LocalParameters = {{"Rate Constant", FormatGeneral(k), false}};
    return AddReaction(s, 0, std::move(r));
  }
  ReactionSymbol r = MakeReactionSymbol("Michaelis-Menten");
  TMathematicalEquation& eq = std::get<TMathematicalEquation>(r);
  eq.SymbolName = Name("v", i);
  eq.Role = EquationRole::StandardLaw;
  eq.MathematicalEquation = "(Vmax * SA) / (Km + SA)";
  eq.LocalParameters = {{"Vmax", FormatGeneral(k), false}, {"Km", "0.5", false}};
  eq.Substrates = {kNoSymbol};
  NormalizeEquationSymbol(eq);
  return AddReaction(s, 0, std::move(r));
}

// Connections are toggled, so the random makers below keep the species linked to one step
// distinct.
void Link(TReactionScheme& s, SymbolKey species, SymbolKey step, PortKind port) {
  ToggleConnection(s, {species, step, port, 0});
}

// The rate k * SA * MA with k = 2 has one substrate slot and one user-defined modifier slot.
SymbolKey Activation(TReactionScheme& s, int i) {
  ReactionSymbol r = MakeReactionSymbol("Activation");
  TMathematicalEquation& eq = std::get<TMathematicalEquation>(r);
  eq.SymbolName = Name("act", i);
  eq.Role = EquationRole::ReactionStep;
  eq.MathematicalEquation = "k * SA * MA";
  eq.LocalParameters = {{"k", "2", false}};
  eq.Substrates = {kNoSymbol};
  eq.Modifiers = {kNoSymbol};
  eq.ModifierType = {"UserDefined"};
  NormalizeEquationSymbol(eq);
  return AddReaction(s, 0, std::move(r));
}

}  // namespace

// U0 modifies the first activation, and each later activation is modified by the previous stage's
// active form. For stages = 2 the species are U0, I0, A0, I1 and A1 (2 × 2 + 1), and the steps are
// act0, v2, act1 and v3, since the back steps are numbered from stages.
TReactionScheme MakeCascade(int stages) {
  TReactionScheme s;
  NewScheme(s);
  SymbolKey previous = Species(s, 0, 1, "U");
  for (int i = 0; i < stages; ++i) {
    const SymbolKey inactive = Species(s, i, 1, "I"), active = Species(s, i, 0, "A");
    const SymbolKey up = Activation(s, i);
    Link(s, inactive, up, PortKind::Substrate);
    ToggleConnection(s, {previous, up, PortKind::Modifier, 0});
    Link(s, active, up, PortKind::Product);
    const SymbolKey down = Step(s, stages + i, Kinetics::MassAction, 1.0);
    Link(s, active, down, PortKind::Substrate);
    Link(s, inactive, down, PortKind::Product);
    previous = active;
  }
  return s;
}

// One step fewer than species: 1 species gives no steps.
TReactionScheme MakeChain(int species, Kinetics kinetics) {
  TReactionScheme s;
  NewScheme(s);
  std::vector<SymbolKey> keys;
  for (int i = 0; i < species; ++i) keys.push_back(Species(s, i, i == 0 ? 10 : 0));
  for (int i = 0; i + 1 < species; ++i) {
    const SymbolKey step = Step(s, i, kinetics, 1.0);
    Link(s, keys[static_cast<size_t>(i)], step, PortKind::Substrate);
    Link(s, keys[static_cast<size_t>(i + 1)], step, PortKind::Product);
  }
  return s;
}

// All starting values are drawn first. Then, per step, the draws are the constant, the substrate,
// for mass action only a coin for a second substrate (dropped if it equals a), and the product.
// Changing this order changes every network for a given seed.
TReactionScheme MakeRandomNetwork(int species, Kinetics kinetics, uint32_t seed) {
  TReactionScheme s;
  NewScheme(s);
  TRandom random(seed);
  std::vector<SymbolKey> keys;
  for (int i = 0; i < species; ++i) keys.push_back(Species(s, i, 1 + random.Uniform()));
  for (int i = 0; i < species; ++i) {
    const SymbolKey step = Step(s, i, kinetics, 0.1 + 0.9 * random.Uniform());
    const SymbolKey a = keys[random.Below(static_cast<uint32_t>(species))];
    Link(s, a, step, PortKind::Substrate);
    if (kinetics == Kinetics::MassAction && random.Uniform() < 0.5) {
      const SymbolKey b = keys[random.Below(static_cast<uint32_t>(species))];
      if (b != a) Link(s, b, step, PortKind::Substrate);
    }
    SymbolKey p = keys[random.Below(static_cast<uint32_t>(species))];
    // A product equal to the substrate moves to the next species cyclically; for example, with 4
    // species and a = keys[3], p becomes keys[0].
    if (p == a) p = keys[static_cast<size_t>((std::find(keys.begin(), keys.end(), a) - keys.begin() + 1) % species)];
    Link(s, p, step, PortKind::Product);
  }
  return s;
}

// This matches MakeChain with mass action: reaction i has rate 1 × S_i and moves one unit from S_i
// to S_(i+1).
MassActionNetwork ChainNetwork(int species) {
  MassActionNetwork n;
  for (int i = 0; i < species; ++i) {
    n.Names.push_back(Name("S", i));
    n.Initial.push_back(i == 0 ? 10 : 0);
  }
  for (int i = 0; i + 1 < species; ++i) n.Reactions.push_back({1.0, {i}, {{i, -1}, {i + 1, 1}}});
  return n;
}

// U0 is index 0, and stage i uses inactive 2i+1 and active 2i+2. Activation has rate 2 × I ×
// previous, matching Activation's k = 2, and leaves the previous species unchanged, as a modifier
// does.
MassActionNetwork CascadeNetwork(int stages) {
  MassActionNetwork n;
  n.Names.push_back("U0");
  n.Initial.push_back(1);
  int previous = 0;
  for (int i = 0; i < stages; ++i) {
    const int inactive = static_cast<int>(n.Names.size()), active = inactive + 1;
    n.Names.push_back(Name("I", i)), n.Initial.push_back(1);
    n.Names.push_back(Name("A", i)), n.Initial.push_back(0);
    n.Reactions.push_back({2.0, {inactive, previous}, {{inactive, -1}, {active, 1}}});
    n.Reactions.push_back({1.0, {active}, {{active, -1}, {inactive, 1}}});
    previous = active;
  }
  return n;
}

// The coin for b is drawn before b itself. c then steps forward cyclically until it differs from a
// and b; for example, with 5 species, a = 2, b = 3 and c = 2 gives c = 3, then 4. The backward
// reaction consumes c and restores each left species.
MassActionNetwork ReversibleNetwork(int species, uint32_t seed) {
  MassActionNetwork n;
  TRandom random(seed);
  for (int i = 0; i < species; ++i) {
    n.Names.push_back(Name("S", i));
    n.Initial.push_back(1 + random.Uniform());
  }
  const auto pick = [&] { return static_cast<int>(random.Below(static_cast<uint32_t>(species))); };
  for (int r = 0; r < species; ++r) {
    const int a = pick();
    int b = random.Uniform() < 0.5 ? pick() : -1;
    int c = pick();
    if (b == a) b = -1;
    while (c == a || c == b) c = (c + 1) % species;
    const double forward = 0.1 + 0.9 * random.Uniform(), backward = 0.1 + 0.9 * random.Uniform();
    std::vector<int> left{a};
    if (b >= 0) left.push_back(b);
    MassActionReaction there{forward, left, {{c, 1}}}, back{backward, {c}, {{c, -1}}};
    for (int x : left) there.Change.emplace_back(x, -1), back.Change.emplace_back(x, 1);
    n.Reactions.push_back(there);
    n.Reactions.push_back(back);
  }
  return n;
}

// RateSpecies become substrates, and species with a positive change become products. So A + B -> C
// links A and B as substrates with C as product, and its backward reaction links them the other
// way round, giving 2 × species steps numbered by reaction index.
TReactionScheme MakeReversibleNetwork(int species, uint32_t seed) {
  const MassActionNetwork n = ReversibleNetwork(species, seed);
  TReactionScheme s;
  NewScheme(s);
  std::vector<SymbolKey> keys;
  for (int i = 0; i < species; ++i) keys.push_back(Species(s, i, n.Initial[static_cast<size_t>(i)]));
  for (size_t r = 0; r < n.Reactions.size(); ++r) {
    const MassActionReaction& reaction = n.Reactions[r];
    const SymbolKey step = Step(s, static_cast<int>(r), Kinetics::MassAction, reaction.K);
    for (int x : reaction.RateSpecies) Link(s, keys[static_cast<size_t>(x)], step, PortKind::Substrate);
    for (const auto& [x, change] : reaction.Change)
      if (change > 0) Link(s, keys[static_cast<size_t>(x)], step, PortKind::Product);
  }
  return s;
}

}  // namespace zymo::bench
