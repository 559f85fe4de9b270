#include "interchange/SbmlFastReactions.h"

#include <sbml/SBMLTypes.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "interchange/SbmlAlgebraicRules.h"
#include "interchange/SbmlAst.h"

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

// Every use of the name id replaced by a copy of the replacement.
void ReplaceName(ASTNode* n, const std::string& id, const ASTNode& replacement) {
  for (unsigned i = 0; i < n->getNumChildren(); ++i) {
    ASTNode* child = n->getChild(i);
    if (child->getType() == AST_NAME && child->getName() && id == child->getName())
      n->replaceChild(i, replacement.deepCopy(), true);
    else
      ReplaceName(child, id, replacement);
  }
}

OwnedAst Replaced(const ASTNode& math, const std::string& id, const ASTNode& replacement) {
  if (math.getType() == AST_NAME && math.getName() && id == math.getName()) return OwnedAst(replacement.deepCopy());
  OwnedAst copy(math.deepCopy());
  ReplaceName(copy.get(), id, replacement);
  return copy;
}

bool Assigned(const Model& m, const std::string& id) {
  if (m.getRule(id)) return true;
  for (unsigned i = 0; i < m.getNumEvents(); ++i)
    if (m.getEvent(i)->getEventAssignment(id)) return true;
  return false;
}

// A species reference's stoichiometry when it is a plain constant number.
bool PlainStoichiometry(const SpeciesReference& ref, const Model& m, double& value) {
  if (ref.isSetStoichiometryMath()) return false;
  if (ref.isSetId() && (Assigned(m, ref.getId()) || m.getInitialAssignment(ref.getId()))) return false;
  value = ref.isSetStoichiometry() || ref.getLevel() < 3 ? ref.getStoichiometry() : 1;
  return true;
}

// Net stoichiometries of a reaction by species; false when one is not a plain number.
bool NetStoichiometries(const Reaction& r, const Model& m, std::map<std::string, double>& net) {
  for (int side = 0; side < 2; ++side) {
    const unsigned count = side == 0 ? r.getNumReactants() : r.getNumProducts();
    for (unsigned j = 0; j < count; ++j) {
      const SpeciesReference* ref = side == 0 ? r.getReactant(j) : r.getProduct(j);
      double n = 0;
      if (!PlainStoichiometry(*ref, m, n)) return false;
      net[ref->getSpecies()] += side == 0 ? -n : n;
    }
  }
  return true;
}

// A species' initial value in the units its symbol has (a concentration
// unless held as an amount).
double InitialValue(const Species& s, const Compartment& c) {
  const bool amounts = s.getHasOnlySubstanceUnits() || (c.isSetSpatialDimensions() && c.getSpatialDimensions() == 0);
  const double size = c.isSetSize() ? c.getSize() : 1;
  if (s.isSetInitialAmount()) return amounts ? s.getInitialAmount() : s.getInitialAmount() / size;
  if (s.isSetInitialConcentration()) return amounts ? s.getInitialConcentration() * size : s.getInitialConcentration();
  return 0;
}

struct FastPlan {
  unsigned Reaction = 0;
  std::string X;
  std::vector<std::pair<std::string, double>> Others;  // Y and n_Y / n_X
  std::map<std::string, double> Net;
};

// The species of a fast reaction as the rewrite needs them, or false.
bool Eligible(const Reaction& r, const Model& m, const std::set<std::string>& taken, FastPlan& plan) {
  if (!r.getKineticLaw() || !r.getKineticLaw()->isSetMath()) return false;
  if (!NetStoichiometries(r, m, plan.Net)) return false;
  if (!m.getConversionFactor().empty()) return false;
  std::string compartment;
  int held = -1;  // species as amounts (1) or concentrations (0)
  for (auto it = plan.Net.begin(); it != plan.Net.end();) {
    const Species* s = m.getSpecies(it->first);
    // Boundary and constant species are what the equilibrium reads, not what it moves.
    if (s && (s->getBoundaryCondition() || s->getConstant())) {
      it = plan.Net.erase(it);
      continue;
    }
    if (!s || Assigned(m, s->getId()) || taken.count(s->getId()) || s->isSetConversionFactor() ||
        m.getInitialAssignment(s->getId()))
      return false;
    const Compartment* c = m.getCompartment(s->getCompartment());
    if (!c || !c->getConstant() || Assigned(m, c->getId()) || m.getInitialAssignment(c->getId())) return false;
    if (!compartment.empty() && compartment != c->getId()) return false;
    compartment = c->getId();
    const int amounts = s->getHasOnlySubstanceUnits() || (c->isSetSpatialDimensions() && c->getSpatialDimensions() == 0);
    if (held >= 0 && held != amounts) return false;
    held = amounts;
    it = it->second == 0 ? plan.Net.erase(it) : std::next(it);
  }
  return !plan.Net.empty();
}

// The rate, written with the pools, as a function of x alone among the species.
OwnedAst PooledRate(const KineticLaw& law, const FastPlan& plan, const std::map<std::string, std::string>& pools) {
  OwnedAst g = KineticLawWithLocalValues(law);
  for (const auto& [y, ratio] : plan.Others) {
    const OwnedAst value = AstApply(AST_PLUS, AstName(pools.at(y)), AstApply(AST_TIMES, AstNumber(ratio), AstName(plan.X)));
    g = Replaced(*g, y, *value);
  }
  return g;
}

}  // namespace

void ReplaceFastReactions(Model& m, TSBMLInformation& info) {
  std::set<std::string> taken;
  std::vector<unsigned> removed;
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    Reaction* r = m.getReaction(i);
    if (!r->isSetFast() || !r->getFast()) continue;
    FastPlan plan;
    plan.Reaction = i;
    if (!Eligible(*r, m, taken, plan)) continue;
    // The pools' ids, then the first species in whose terms the rate is linear.
    std::map<std::string, std::string> pools;
    for (const auto& [id, n] : plan.Net) pools[id] = FreeModelId(r->getId() + "_" + id + "_pool", m);
    OwnedAst rate;
    for (const auto& [x, nx] : plan.Net) {
      plan.X = x;
      plan.Others.clear();
      for (const auto& [y, ny] : plan.Net)
        if (y != x) plan.Others.emplace_back(y, ny / nx);
      rate = PooledRate(*r->getKineticLaw(), plan, pools);
      if (IsLinearIn(rate.get(), x)) break;
      rate.reset();
    }
    if (!rate) continue;
    // The slow reactions' stoichiometries; one that is not a plain number
    // leaves the fast reaction as it is (its share of a pool is unknown).
    std::vector<std::pair<const Reaction*, std::map<std::string, double>>> slowReactions;
    bool plain = true;
    for (unsigned j = 0; j < m.getNumReactions() && plain; ++j) {
      const Reaction* other = m.getReaction(j);
      if (j == i || (other->isSetFast() && other->getFast()) || !other->getKineticLaw()) continue;
      std::map<std::string, double> net;
      plain = NetStoichiometries(*other, m, net);
      slowReactions.emplace_back(other, std::move(net));
    }
    if (!plain) continue;
    const Species* sx = m.getSpecies(plan.X);
    const Compartment* c = m.getCompartment(sx->getCompartment());
    const bool concentrations = !(sx->getHasOnlySubstanceUnits() ||
                                  (c->isSetSpatialDimensions() && c->getSpatialDimensions() == 0));
    for (const auto& [y, ratio] : plan.Others) {
      // T_Y = Y - ratio X, changed by the slow reactions only.
      Parameter* pool = m.createParameter();
      pool->setId(pools[y]);
      pool->setConstant(false);
      pool->setValue(InitialValue(*m.getSpecies(y), *c) - ratio * InitialValue(*sx, *c));
      OwnedAst slow;
      for (auto& [other, net] : slowReactions) {
        const double n = net[y] - ratio * net[plan.X];
        if (n == 0) continue;
        OwnedAst term = AstApply(AST_TIMES, AstNumber(n), KineticLawWithLocalValues(*other->getKineticLaw()));
        slow = slow ? AstApply(AST_PLUS, std::move(slow), std::move(term)) : std::move(term);
      }
      if (!slow) slow = AstNumber(0);
      if (concentrations) slow = AstApply(AST_DIVIDE, std::move(slow), AstName(c->getId()));
      RateRule* rule = m.createRateRule();
      rule->setVariable(pools[y]);
      rule->setMath(slow.get());
      // Y follows its pool and X.
      const OwnedAst value = AstApply(AST_PLUS, AstName(pools[y]), AstApply(AST_TIMES, AstNumber(ratio), AstName(plan.X)));
      AssignmentRule* assignment = m.createAssignmentRule();
      assignment->setVariable(y);
      assignment->setMath(value.get());
      m.getSpecies(y)->setBoundaryCondition(true);
      taken.insert(y);
    }
    // X holds the fast rate at 0.
    m.getSpecies(plan.X)->setBoundaryCondition(true);
    taken.insert(plan.X);
    AssignmentRule* equilibrium = m.createAssignmentRule();
    equilibrium->setVariable(plan.X);
    const OwnedAst solved = SolvedFor(*rate, plan.X);
    equilibrium->setMath(solved.get());
    info.Black("The fast reaction [" + r->getId() + "] is held at equilibrium: its rate is 0 at every time, and the "
               "slow reactions change the pools of its species.");
    removed.push_back(i);
  }
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) delete m.removeReaction(*it);
  // The slow reactions no longer change those species (the pools carry
  // their share): they only read them.
  ReadOnlyInReactions(m, taken);
}

}  // namespace zymo
