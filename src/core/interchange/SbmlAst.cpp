/*
 * Builds and rewrites libsbml mathematics for the model-rewriting passes: numbers, names and
 * two-operand applications as trees held in OwnedAst, a kinetic law's mathematics with its local
 * parameters turned into numbers, species changed from reactants or products into modifiers, and
 * unused model ids. The builders return trees the caller owns; AstApply hands both operand trees
 * to the new node.
 */
#include "interchange/SbmlAst.h"

#include <sbml/SBMLTypes.h>

#include <vector>

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

OwnedAst AstNumber(double value) {
  OwnedAst n = std::make_unique<ASTNode>(AST_REAL);
  n->setValue(value);
  return n;
}

OwnedAst AstName(const std::string& id) {
  OwnedAst n = std::make_unique<ASTNode>(AST_NAME);
  n->setName(id.c_str());
  return n;
}

// Children are added in the order a, then b, so AST_MINUS with (x, y) reads x - y.
OwnedAst AstApply(ASTNodeType_t type, OwnedAst a, OwnedAst b) {
  OwnedAst n = std::make_unique<ASTNode>(type);
  n->addChild(a.release());
  n->addChild(b.release());
  return n;
}

OwnedAst KineticLawWithLocalValues(const KineticLaw& law) {
  if (!law.isSetMath()) return nullptr;
  // Level 3 keeps local parameters as LocalParameter objects, earlier levels as Parameter objects
  // inside the law, so the lookup depends on the level.
  const bool l3 = law.getLevel() >= 3;
  auto local = [&](const ASTNode* n) -> const Parameter* {
    if (n->getType() != AST_NAME || !n->getName()) return nullptr;
    return l3 ? law.getLocalParameter(n->getName()) : law.getParameter(n->getName());
  };
  // The loop below replaces only children, so a law that is a single local parameter name is
  // handled here by returning the number itself.
  if (const Parameter* p = local(law.getMath())) return AstNumber(p->getValue());
  OwnedAst math(law.getMath()->deepCopy());
  std::vector<ASTNode*> todo{math.get()};
  while (!todo.empty()) {
    ASTNode* n = todo.back();
    todo.pop_back();
    for (unsigned i = 0; i < n->getNumChildren(); ++i) {
      if (const Parameter* p = local(n->getChild(i)))
        n->replaceChild(i, AstNumber(p->getValue()).release(), true);
      else
        todo.push_back(n->getChild(i));
    }
  }
  return math;
}

void ReadOnlyInReactions(Model& m, const std::set<std::string>& species) {
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    Reaction* r = m.getReaction(i);
    for (int side = 0; side < 2; ++side) {
      ListOf* refs = side == 0 ? r->getListOfReactants() : r->getListOfProducts();
      // The loop runs from the last index down, so removing reference j does not shift the
      // references still to visit.
      for (unsigned j = refs->size(); j-- > 0;) {
        const std::string id = static_cast<SpeciesReference*>(refs->get(j))->getSpecies();
        if (!species.count(id)) continue;
        delete refs->remove(j);
        // A species that is both reactant and product, or already a modifier, ends up with one
        // modifier reference.
        if (!r->getModifier(id)) r->createModifier()->setSpecies(id);
      }
    }
  }
}

std::string FreeModelId(const std::string& base, const Model& m) {
  auto taken = [&](const std::string& id) {
    return m.getReaction(id) || m.getSpecies(id) || m.getParameter(id) || m.getCompartment(id) ||
           m.getFunctionDefinition(id) || m.getEvent(id);
  };
  std::string id = base;
  // For example, base "k" with k and k_2 both taken yields "k_3".
  for (int i = 2; taken(id); ++i) id = base + "_" + std::to_string(i);
  return id;
}

}  // namespace zymo
