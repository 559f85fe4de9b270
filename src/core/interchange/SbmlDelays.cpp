/*
 * Refuses, during SBML import, time delays whose values before the start of the run cannot be
 * reproduced. Delayed names are gathered from the kinetic laws and the model's other mathematics.
 * Each one is then checked against the initial assignments that read the time and against the
 * species of fast reactions. A delay inside a stoichiometry is refused on its own, whatever name
 * it delays. Each refusal adds a message to info and the checks go on, so one model can collect
 * several.
 */
#include "interchange/SbmlDelays.h"

#include <sbml/SBMLTypes.h>

#include <set>
#include <string>
#include <vector>

#include "interchange/SbmlAst.h"
#include "interchange/SbmlMath.h"

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

const char* const kUnsupported = "Unspported functions.";

// The ids whose delayed values a piece of mathematics reads.
void CollectDelayed(const ASTNode* math, std::set<std::string>& ids) {
  ForEachAstNode(math, [&](const ASTNode* n) {
    // Only a call of the form delay(name, d) counts. A delay of an expression, such as delay(x +
    // y, 1), adds no id.
    if (n->getType() == AST_FUNCTION_DELAY && n->getNumChildren() == 2 && n->getChild(0)->getType() == AST_NAME)
      ids.insert(n->getChild(0)->getName());
  });
}

bool ReadsTime(const ASTNode* math) {
  bool time = false;
  ForEachAstNode(math, [&](const ASTNode* n) { time = time || n->getType() == AST_NAME_TIME; });
  return time;
}

}  // namespace

void RefuseDelaysWithoutAPast(const Model& m, TSBMLInformation& info) {
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* r = m.getReaction(i);
    for (unsigned j = 0; j < r->getNumReactants() + r->getNumProducts(); ++j) {
      const SpeciesReference* s = j < r->getNumReactants() ? r->getReactant(j) : r->getProduct(j - r->getNumReactants());
      std::set<std::string> inStoichiometry;
      if (s->isSetStoichiometryMath()) CollectDelayed(s->getStoichiometryMath()->getMath(), inStoichiometry);
      // The set is rebuilt for each reference, so each species reference whose stoichiometry
      // delays a name gets its own message.
      if (!inStoichiometry.empty())
        Refuse(info, "Error: Zymoscope does not support time delays in the stoichiometry of [" + s->getSpecies() +
                         "] in the reaction [" + r->getId() + "].", kUnsupported);
    }
  }
  std::set<std::string> delayed;
  auto collect = [&](const auto* element) {
    if (element && element->isSetMath()) CollectDelayed(element->getMath(), delayed);
  };
  for (unsigned i = 0; i < m.getNumReactions(); ++i) collect(m.getReaction(i)->getKineticLaw());
  ForEachMathBesideLaws(m, collect);
  // With no delayed name, neither of the checks below can refuse anything.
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
    // Only reactions marked fast are checked; an unset flag counts as not fast.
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
