/*
 * Rewrites an SBML model before import so that reactions only ever carry fixed stoichiometries and
 * never change boundary species that rules set. SeparateVariableStoichiometries visits each
 * reaction's reactants and products and uses Changed and Varies to pick the references whose
 * coefficient can change in time. Each picked reference is removed and replaced by a new
 * irreversible reaction that produces the species at the coefficient times the original kinetic
 * law. ReadRuleSetBoundarySpecies gathers the boundary species that non-algebraic rules set and
 * hands them to ReadOnlyInReactions. Every change is reported through info.Black.
 */
#include "interchange/SbmlStoichiometry.h"

#include <sbml/SBMLTypes.h>

#include <cmath>
#include <set>

#include "interchange/SbmlAst.h"

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

// Whether mathematics can change in time: it reads the time or anything but
// constant parameters and compartments.
bool Varies(const ASTNode* n, const Model& m) {
  // The time symbol always counts as changing, whatever else the expression holds.
  if (n->getType() == AST_NAME_TIME) return true;
  if (n->getType() == AST_NAME && n->getName()) {
    const std::string id = n->getName();
    const Parameter* p = m.getParameter(id);
    const Compartment* x = m.getCompartment(id);
    // A name counts as constant only if it is a parameter or compartment declared constant that no
    // rule sets. A species, a species reference id or any other name counts as changing, so k * S
    // varies because of S even when k is a constant parameter.
    const bool constant = (p && p->getConstant() && !m.getRule(id)) || (x && x->getConstant() && !m.getRule(id));
    if (!constant) return true;
  }
  for (unsigned i = 0; i < n->getNumChildren(); ++i)
    if (Varies(n->getChild(i), m)) return true;
  return false;
}

// Whether rules or events change the value of a species reference's id.
bool Changed(const std::string& id, const Model& m) {
  // A reference without an id cannot be the target of a rule or an event assignment.
  if (id.empty()) return false;
  if (m.getRule(id)) return true;
  for (unsigned i = 0; i < m.getNumEvents(); ++i)
    if (m.getEvent(i)->getEventAssignment(id)) return true;
  return false;
}

}  // namespace

void SeparateVariableStoichiometries(Model& m, TSBMLInformation& info) {
  // The count is read before the loop, so the share reactions appended below are never visited
  // themselves.
  const unsigned reactions = m.getNumReactions();
  for (unsigned i = 0; i < reactions; ++i) {
    Reaction* r = m.getReaction(i);
    const KineticLaw* law = r->getKineticLaw();
    // A fast reaction's species stay together (its equilibrium is one
    // constraint on all of them).
    if (!law || !law->isSetMath() || (r->isSetFast() && r->getFast())) continue;
    for (int side = 0; side < 2; ++side) {
      ListOfSpeciesReferences* refs = side == 0 ? r->getListOfReactants() : r->getListOfProducts();
      // Walks the list backwards so that removing entry j does not shift the entries still to be
      // visited.
      for (unsigned j = refs->size(); j-- > 0;) {
        auto* ref = static_cast<SpeciesReference*>(refs->get(j));
        OwnedAst coefficient;
        std::string parameter;
        // An id set by a rule or event wins over stoichiometryMath, and the coefficient becomes
        // that id, which names a parameter below.
        if (Changed(ref->getId(), m)) {
          parameter = ref->getId();
          coefficient = AstName(parameter);
        } else if (ref->isSetStoichiometryMath() && ref->getStoichiometryMath()->isSetMath() &&
                   Varies(ref->getStoichiometryMath()->getMath(), m)) {
          coefficient.reset(ref->getStoichiometryMath()->getMath()->deepCopy());
        } else {
          continue;
        }
        const std::string species = ref->getSpecies();
        // In Level 3 an unset stoichiometry stays NaN, and the new parameter then gets no value.
        // Below Level 3 the value read from the reference is used as it is.
        const double initial = ref->isSetStoichiometry() || ref->getLevel() < 3 ? ref->getStoichiometry() : NAN;
        // The reference is removed before the parameter is created, so the id names only one
        // object of the model.
        delete refs->remove(j);
        if (!parameter.empty()) {
          Parameter* p = m.createParameter();
          p->setId(parameter);
          p->setConstant(false);
          if (!std::isnan(initial)) p->setValue(initial);
        }
        // A reactant's coefficient n becomes 0 - n, so the share reaction, whose single product
        // has stoichiometry 1, consumes the species.
        if (side == 0) coefficient = AstApply(AST_MINUS, AstNumber(0), std::move(coefficient));
        Reaction* share = m.createReaction();
        // The id starts from the reaction and species ids, for example R1_S, and FreeModelId keeps
        // it from clashing with an id the model already uses.
        share->setId(FreeModelId(r->getId() + "_" + species, m));
        share->setReversible(false);
        // The fast attribute here and the constant attribute below are written only for Level 3
        // and above.
        if (m.getLevel() >= 3) share->setFast(false);
        SpeciesReference* product = share->createProduct();
        product->setSpecies(species);
        product->setStoichiometry(1);
        if (m.getLevel() >= 3) product->setConstant(true);
        const OwnedAst rate = AstApply(AST_TIMES, std::move(coefficient), KineticLawWithLocalValues(*law));
        share->createKineticLaw()->setMath(rate.get());
        info.Black("The stoichiometry of [" + species + "] in the reaction [" + r->getId() +
                   "] changes in time: its share of the reaction became the reaction [" + share->getId() + "].");
      }
    }
  }
}

void ReadRuleSetBoundarySpecies(Model& m, TSBMLInformation& info) {
  std::set<std::string> read;
  for (unsigned i = 0; i < m.getNumRules(); ++i) {
    const Rule* rule = m.getRule(i);
    // Algebraic rules name no variable, so they are skipped.
    const Species* s = rule->isAlgebraic() ? nullptr : m.getSpecies(rule->getVariable());
    if (s && s->getBoundaryCondition()) read.insert(s->getId());
  }
  // With no such species the model is left untouched and nothing is reported.
  if (read.empty()) return;
  ReadOnlyInReactions(m, read);
  for (const std::string& id : read)
    info.Black("The boundary species [" + id + "] is set by a rule: the reactions it takes part in only read it.");
}

}  // namespace zymo
