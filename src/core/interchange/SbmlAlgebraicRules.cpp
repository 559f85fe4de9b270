#include "interchange/SbmlAlgebraicRules.h"

#include "interchange/SbmlAst.h"

#include <sbml/SBMLTransforms.h>
#include <sbml/SBMLTypes.h>
#include <sbml/math/ASTNode.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

using Ast = OwnedAst;

enum class Dependence { None, Linear, NonLinear };

bool Names(const ASTNode* n, const std::string& x) {
  if (n->getType() == AST_NAME && n->getName() && x == n->getName()) return true;
  for (unsigned i = 0; i < n->getNumChildren(); ++i)
    if (Names(n->getChild(i), x)) return true;
  return false;
}

// How g depends on x: not at all, as a*x + b with a and b free of x, or otherwise.
Dependence DependenceOn(const ASTNode* n, const std::string& x) {
  if (!Names(n, x)) return Dependence::None;
  const unsigned count = n->getNumChildren();
  switch (n->getType()) {
    case AST_NAME: return Dependence::Linear;
    case AST_PLUS:
    case AST_MINUS:
      for (unsigned i = 0; i < count; ++i)
        if (DependenceOn(n->getChild(i), x) == Dependence::NonLinear) return Dependence::NonLinear;
      return Dependence::Linear;
    case AST_TIMES: {
      int linear = 0;
      for (unsigned i = 0; i < count; ++i) {
        const Dependence d = DependenceOn(n->getChild(i), x);
        if (d == Dependence::NonLinear) return Dependence::NonLinear;
        linear += d == Dependence::Linear;
      }
      return linear == 1 ? Dependence::Linear : Dependence::NonLinear;
    }
    case AST_DIVIDE:
      if (count == 2 && DependenceOn(n->getChild(1), x) == Dependence::None)
        return DependenceOn(n->getChild(0), x);
      return Dependence::NonLinear;
    default: return Dependence::NonLinear;
  }
}

// A copy of g with x replaced by the number v.
Ast WithValue(const ASTNode* g, const std::string& x, double v) {
  Ast copy(g->deepCopy());
  if (copy->getType() == AST_NAME && copy->getName() && x == copy->getName()) return AstNumber(v);
  std::vector<ASTNode*> todo{copy.get()};
  while (!todo.empty()) {
    ASTNode* n = todo.back();
    todo.pop_back();
    for (unsigned i = 0; i < n->getNumChildren(); ++i) {
      ASTNode* child = n->getChild(i);
      if (child->getType() == AST_NAME && child->getName() && x == child->getName()) {
        n->replaceChild(i, AstNumber(v).release(), true);
      } else {
        todo.push_back(child);
      }
    }
  }
  return copy;
}

void CollectNames(const ASTNode* n, std::set<std::string>& names) {
  if (n->getType() == AST_NAME && n->getName()) names.insert(n->getName());
  for (unsigned i = 0; i < n->getNumChildren(); ++i) CollectNames(n->getChild(i), names);
}

// The variables a rule may determine: species, parameters and compartments
// that are not constant and that no other rule, no event and no reaction sets.
std::set<std::string> Undetermined(const Model& m) {
  std::set<std::string> out;
  for (unsigned i = 0; i < m.getNumParameters(); ++i)
    if (!m.getParameter(i)->getConstant()) out.insert(m.getParameter(i)->getId());
  for (unsigned i = 0; i < m.getNumCompartments(); ++i)
    if (!m.getCompartment(i)->getConstant()) out.insert(m.getCompartment(i)->getId());
  for (unsigned i = 0; i < m.getNumSpecies(); ++i)
    if (!m.getSpecies(i)->getConstant()) out.insert(m.getSpecies(i)->getId());
  for (unsigned i = 0; i < m.getNumRules(); ++i)
    if (!m.getRule(i)->isAlgebraic()) out.erase(m.getRule(i)->getVariable());
  // What events set is theirs (SBML lets no rule determine it).
  for (unsigned i = 0; i < m.getNumEvents(); ++i)
    for (unsigned j = 0; j < m.getEvent(i)->getNumEventAssignments(); ++j)
      out.erase(m.getEvent(i)->getEventAssignment(j)->getVariable());
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* r = m.getReaction(i);
    for (unsigned j = 0; j < r->getNumReactants() + r->getNumProducts(); ++j) {
      const SpeciesReference* ref = j < r->getNumReactants() ? r->getReactant(j) : r->getProduct(j - r->getNumReactants());
      const Species* s = m.getSpecies(ref->getSpecies());
      if (s && !s->getBoundaryCondition()) out.erase(s->getId());
    }
  }
  return out;
}

bool CallsFunctions(const ASTNode* n) {
  if (n->getType() == AST_FUNCTION) return true;
  for (unsigned i = 0; i < n->getNumChildren(); ++i)
    if (CallsFunctions(n->getChild(i))) return true;
  return false;
}

// A copy of g with the model's function definitions written out, when every
// one it calls calls no other (so the text grows at most by their bodies).
Ast Expanded(const ASTNode* g, const Model& m) {
  Ast copy(g->deepCopy());
  if (!CallsFunctions(g)) return copy;
  for (unsigned i = 0; i < m.getNumFunctionDefinitions(); ++i) {
    const FunctionDefinition* f = m.getFunctionDefinition(i);
    if (!f->getBody() || CallsFunctions(f->getBody())) return copy;
  }
  SBMLTransforms::replaceFD(copy.get(), m.getListOfFunctionDefinitions());
  return copy;
}

}  // namespace

bool IsLinearIn(const ASTNode* g, const std::string& x) { return DependenceOn(g, x) == Dependence::Linear; }

namespace {

Ast Copy(const ASTNode* n) { return Ast(n->deepCopy()); }

// The coefficient a of g = a*x + b (g linear in x), as a tree free of x:
// the derivative taken by the rules of sums, products and quotients, so it is
// exact where g(1) - g(0) would cancel (a tiny a beside a large b).
Ast Coefficient(const ASTNode* n, const std::string& x) {
  if (!Names(n, x)) return AstNumber(0);
  const unsigned count = n->getNumChildren();
  switch (n->getType()) {
    case AST_NAME: return AstNumber(1);
    case AST_PLUS: {
      Ast sum;
      for (unsigned i = 0; i < count; ++i) {
        if (!Names(n->getChild(i), x)) continue;
        Ast c = Coefficient(n->getChild(i), x);
        sum = sum ? AstApply(AST_PLUS, std::move(sum), std::move(c)) : std::move(c);
      }
      return sum;
    }
    case AST_MINUS:
      if (count == 1) return AstApply(AST_MINUS, AstNumber(0), Coefficient(n->getChild(0), x));
      return AstApply(AST_MINUS, Coefficient(n->getChild(0), x), Coefficient(n->getChild(1), x));
    case AST_TIMES: {
      Ast product;
      for (unsigned i = 0; i < count; ++i) {
        Ast factor = Names(n->getChild(i), x) ? Coefficient(n->getChild(i), x) : Copy(n->getChild(i));
        product = product ? AstApply(AST_TIMES, std::move(product), std::move(factor)) : std::move(factor);
      }
      return product;
    }
    case AST_DIVIDE: return AstApply(AST_DIVIDE, Coefficient(n->getChild(0), x), Copy(n->getChild(1)));
    default: return AstNumber(0);  // not reached for a linear g
  }
}

}  // namespace

OwnedAst SolvedFor(const ASTNode& g, const std::string& x) {
  return AstApply(AST_DIVIDE, AstApply(AST_MINUS, AstNumber(0), WithValue(&g, x, 0)), Coefficient(&g, x));
}

void SolveAlgebraicRules(Model& m, TSBMLInformation& info) {
  std::set<std::string> open = Undetermined(m);
  for (bool progress = true; progress;) {
    progress = false;
    for (unsigned i = 0; i < m.getNumRules(); ++i) {
      const Rule* rule = m.getRule(i);
      if (!rule->isAlgebraic() || !rule->isSetMath()) continue;
      const Ast expanded = Expanded(rule->getMath(), m);
      const ASTNode* g = expanded.get();
      std::set<std::string> names;
      CollectNames(g, names);
      std::vector<std::string> candidates;
      for (const std::string& n : names)
        if (open.count(n)) candidates.push_back(n);
      if (candidates.size() != 1 || DependenceOn(g, candidates[0]) != Dependence::Linear) continue;
      const std::string& x = candidates[0];
      const Ast solved = SolvedFor(*g, x);
      AssignmentRule* assignment = m.createAssignmentRule();
      assignment->setVariable(x);
      assignment->setMath(solved.get());
      delete m.removeRule(i);
      open.erase(x);
      info.Black("The algebraic rule that determines [" + x + "] was solved for it and became an assignment rule.");
      progress = true;
      break;
    }
  }
}

}  // namespace zymo
