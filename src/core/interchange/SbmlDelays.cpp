#include "interchange/SbmlDelays.h"

#include <sbml/SBMLTypes.h>

#include <set>
#include <string>
#include <vector>

#include "interchange/SbmlMath.h"

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

const char* const kUnsupported = "Unspported functions.";

template <typename Visit>
void ForEachNode(const ASTNode* root, Visit&& visit) {
  if (!root) return;
  std::vector<const ASTNode*> todo{root};
  while (!todo.empty()) {
    const ASTNode* n = todo.back();
    todo.pop_back();
    visit(n);
    for (unsigned i = 0; i < n->getNumChildren(); ++i) todo.push_back(n->getChild(i));
  }
}

// The ids whose delayed values a piece of mathematics reads.
void CollectDelayed(const ASTNode* math, std::set<std::string>& ids) {
  ForEachNode(math, [&](const ASTNode* n) {
    if (n->getType() == AST_FUNCTION_DELAY && n->getNumChildren() == 2 && n->getChild(0)->getType() == AST_NAME)
      ids.insert(n->getChild(0)->getName());
  });
}

bool ReadsTime(const ASTNode* math) {
  bool time = false;
  ForEachNode(math, [&](const ASTNode* n) { time = time || n->getType() == AST_NAME_TIME; });
  return time;
}

const ASTNode* MathOf(const SBase* x) {
  if (const auto* r = dynamic_cast<const Rule*>(x)) return r->getMath();
  if (const auto* a = dynamic_cast<const InitialAssignment*>(x)) return a->getMath();
  if (const auto* t = dynamic_cast<const Trigger*>(x)) return t->getMath();
  if (const auto* d = dynamic_cast<const Delay*>(x)) return d->getMath();
  if (const auto* p = dynamic_cast<const Priority*>(x)) return p->getMath();
  if (const auto* e = dynamic_cast<const EventAssignment*>(x)) return e->getMath();
  if (const auto* k = dynamic_cast<const KineticLaw*>(x)) return k->getMath();
  return nullptr;
}

}  // namespace

void RefuseDelaysWithoutAPast(const Model& m, TSBMLInformation& info) {
  std::set<std::string> delayed;
  std::vector<const SBase*> parts;
  for (unsigned i = 0; i < m.getNumRules(); ++i) parts.push_back(m.getRule(i));
  for (unsigned i = 0; i < m.getNumInitialAssignments(); ++i) parts.push_back(m.getInitialAssignment(i));
  for (unsigned i = 0; i < m.getNumEvents(); ++i) {
    const Event* e = m.getEvent(i);
    parts.push_back(e->getTrigger());
    parts.push_back(e->getDelay());
    parts.push_back(e->getPriority());
    for (unsigned j = 0; j < e->getNumEventAssignments(); ++j) parts.push_back(e->getEventAssignment(j));
  }
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* r = m.getReaction(i);
    parts.push_back(r->getKineticLaw());
    for (unsigned j = 0; j < r->getNumReactants() + r->getNumProducts(); ++j) {
      const SpeciesReference* s = j < r->getNumReactants() ? r->getReactant(j) : r->getProduct(j - r->getNumReactants());
      if (!s->isSetStoichiometryMath()) continue;
      std::set<std::string> inStoichiometry;
      CollectDelayed(s->getStoichiometryMath()->getMath(), inStoichiometry);
      if (!inStoichiometry.empty())
        Refuse(info, "Error: Zymoscope does not support time delays in the stoichiometry of [" + s->getSpecies() +
                         "] in the reaction [" + r->getId() + "].", kUnsupported);
    }
  }
  for (const SBase* part : parts)
    if (part) CollectDelayed(MathOf(part), delayed);
  if (delayed.empty()) return;
  for (unsigned i = 0; i < m.getNumInitialAssignments(); ++i) {
    const InitialAssignment* a = m.getInitialAssignment(i);
    if (delayed.count(a->getSymbol()) && ReadsTime(a->getMath()))
      Refuse(info, "Error: Zymoscope does not support time delays of [" + a->getSymbol() +
                       "], whose initial value is computed from the time: its value before the start is not known.",
             kUnsupported);
  }
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* r = m.getReaction(i);
    if (!r->isSetFast() || !r->getFast()) continue;
    for (unsigned j = 0; j < r->getNumReactants() + r->getNumProducts(); ++j) {
      const SpeciesReference* s = j < r->getNumReactants() ? r->getReactant(j) : r->getProduct(j - r->getNumReactants());
      if (delayed.count(s->getSpecies()))
        Refuse(info, "Error: Zymoscope does not support time delays of [" + s->getSpecies() +
                         "], a species of the fast reaction [" + r->getId() + "].", kUnsupported);
    }
  }
}

}  // namespace zymo
