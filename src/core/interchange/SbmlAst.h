#pragma once
// Small builders of libsbml mathematics for the passes that rewrite a model
// before it is read (rates of change, solved algebraic rules, stoichiometries).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sbml/common/libsbml-namespace.h>
#include <sbml/math/ASTNode.h>

LIBSBML_CPP_NAMESPACE_BEGIN
class KineticLaw;
class Model;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

using OwnedAst = std::unique_ptr<LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNode>;

OwnedAst AstNumber(double value);
OwnedAst AstName(const std::string& id);
OwnedAst AstApply(LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNodeType_t type, OwnedAst a, OwnedAst b);

// A copy of a kinetic law's mathematics with its local parameters replaced by
// their values, so that it keeps its meaning outside the law; nullptr without math.
OwnedAst KineticLawWithLocalValues(const LIBSBML_CPP_NAMESPACE_QUALIFIER KineticLaw& law);

// The reactions read these species but change them no more: their reactant
// and product references become modifier references.
void ReadOnlyInReactions(LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, const std::set<std::string>& species);

// Calls visit(node) for every node of a piece of mathematics (none for null).
template <class Visit>
void ForEachAstNode(const LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNode* root, Visit&& visit) {
  if (!root) return;
  std::vector<const LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNode*> todo{root};
  while (!todo.empty()) {
    const LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNode* n = todo.back();
    todo.pop_back();
    visit(n);
    for (unsigned i = 0; i < n->getNumChildren(); ++i) todo.push_back(n->getChild(i));
  }
}

// Calls visit(element) for every element with mathematics besides kinetic
// laws: rules, initial assignments, events' parts, stoichiometries' maths
// (an element may be null). For a model or a const one.
template <class M, class Visit>
void ForEachMathBesideLaws(M& m, Visit&& visit) {
  for (unsigned i = 0; i < m.getNumRules(); ++i) visit(m.getRule(i));
  for (unsigned i = 0; i < m.getNumInitialAssignments(); ++i) visit(m.getInitialAssignment(i));
  for (unsigned i = 0; i < m.getNumEvents(); ++i) {
    auto* e = m.getEvent(i);
    visit(e->getTrigger());
    visit(e->getDelay());
    visit(e->getPriority());
    for (unsigned j = 0; j < e->getNumEventAssignments(); ++j) visit(e->getEventAssignment(j));
  }
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    auto* r = m.getReaction(i);
    for (unsigned j = 0; j < r->getNumReactants(); ++j) visit(r->getReactant(j)->getStoichiometryMath());
    for (unsigned j = 0; j < r->getNumProducts(); ++j) visit(r->getProduct(j)->getStoichiometryMath());
  }
}

// base, or base_2, base_3 ... : the first that no component of the model uses as its id.
std::string FreeModelId(const std::string& base, const LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model);

}  // namespace zymo
