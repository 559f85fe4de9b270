#include "interchange/SbmlRateOf.h"

#include "interchange/SbmlAst.h"

#include <sbml/SBMLTypes.h>
#include <sbml/math/ASTNode.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

using Ast = OwnedAst;

// rateOf of an identifier, or of a number (a kinetic law's local parameter
// once replaced by its value).
bool IsRateOf(const ASTNode* n) {
  if (n->getType() != AST_FUNCTION_RATE_OF || n->getNumChildren() != 1) return false;
  const ASTNode* x = n->getChild(0);
  return (x->getType() == AST_NAME && x->getName()) || x->isNumber();
}

bool Contains(const ASTNode* n, const std::function<bool(const ASTNode*)>& test) {
  if (!n) return false;
  if (test(n)) return true;
  for (unsigned i = 0; i < n->getNumChildren(); ++i)
    if (Contains(n->getChild(i), test)) return true;
  return false;
}

using Names = std::set<std::string>;

class RateWriter {
 public:
  explicit RateWriter(const Model& m) : m_(m) {}

  // A copy of math with the rates written in; nullptr when there was no rateOf.
  // constants: names that stand for constants there (a kinetic law's local
  // parameters, which shadow the model's symbols of the same id).
  Ast Rewrite(const ASTNode* math, const Names& constants = {}) {
    if (!math || !Contains(math, IsRateOf)) return nullptr;
    if (IsRateOf(math)) {
      Ast rate = RateOfArgument(math->getChild(0), constants);
      return rate ? std::move(rate) : Ast(math->deepCopy());
    }
    Ast copy(math->deepCopy());
    ReplaceIn(copy.get(), constants);
    return copy;
  }

  int Replaced() const { return replaced_; }

 private:
  void ReplaceIn(ASTNode* n, const Names& constants) {
    for (unsigned i = 0; i < n->getNumChildren(); ++i) {
      ASTNode* child = n->getChild(i);
      if (IsRateOf(child)) {
        if (Ast rate = RateOfArgument(child->getChild(0), constants)) {
          n->replaceChild(i, rate.release(), true);
          continue;
        }
      }
      ReplaceIn(child, constants);
    }
  }

  Ast RateOfArgument(const ASTNode* x, const Names& constants) {
    if (x->isNumber() || constants.count(x->getName())) {
      ++replaced_;
      return AstNumber(0);
    }
    return RateOf(x->getName());
  }

  // The rate of change of the symbol id as SBML reads it (a species'
  // concentration unless it is held as an amount); nullptr when it cannot be written.
  Ast RateOf(const std::string& id) {
    if (written_ > kMaxWrittenNodes) return nullptr;
    if (!open_.insert(id).second) return nullptr;  // rates that read each other
    Ast rate = Compute(id);
    open_.erase(id);
    if (rate) {
      // Rates that read rates of several others can grow exponentially in
      // length (diamonds of rateOf): beyond a bound nothing more is written.
      written_ += NodeCount(rate.get());
      if (written_ > kMaxWrittenNodes) return nullptr;
      ++replaced_;
    }
    return rate;
  }

  static size_t NodeCount(const ASTNode* n) {
    size_t count = 1;
    for (unsigned i = 0; i < n->getNumChildren(); ++i) count += NodeCount(n->getChild(i));
    return count;
  }

  Ast Compute(const std::string& id) {
    for (unsigned i = 0; i < m_.getNumRules(); ++i) {
      const Rule* r = m_.getRule(i);
      if (r->isAlgebraic()) return nullptr;  // x may be what the algebraic rule determines
      if (r->getVariable() != id || !r->isSetMath()) continue;
      if (!r->isRate()) return nullptr;
      Ast math = Rewrite(r->getMath());
      return math ? std::move(math) : Ast(r->getMath()->deepCopy());
    }
    if (const Species* s = m_.getSpecies(id)) return SpeciesRate(*s);
    // Without a rate rule, compartments and parameters change only at events.
    if (m_.getCompartment(id) || m_.getParameter(id)) return AstNumber(0);
    return nullptr;
  }

  // Whether a species reference's id is a value the model changes or computes.
  bool StoichiometrySet(const std::string& refId) const {
    if (refId.empty()) return false;
    if (m_.getInitialAssignment(refId) || m_.getRule(refId)) return true;
    for (unsigned i = 0; i < m_.getNumEvents(); ++i)
      if (m_.getEvent(i)->getEventAssignment(refId)) return true;
    return false;
  }

  Ast Stoichiometry(const SpeciesReference& ref) const {
    if (StoichiometrySet(ref.getId())) return nullptr;
    if (ref.isSetStoichiometryMath()) {
      const ASTNode* math = ref.getStoichiometryMath()->getMath();
      return math ? Ast(math->deepCopy()) : nullptr;
    }
    return AstNumber(ref.isSetStoichiometry() || ref.getLevel() < 3 ? ref.getStoichiometry() : 1);
  }

  Ast KineticLaw(const Reaction& r) {
    const ::KineticLaw* law = r.getKineticLaw();
    if (!law) return nullptr;
    Ast math = KineticLawWithLocalValues(*law);
    if (!math) return nullptr;
    if (Ast rewritten = Rewrite(math.get())) math = std::move(rewritten);
    return Contains(math.get(), IsRateOf) ? nullptr : std::move(math);
  }

  Ast SpeciesRate(const Species& s) {
    if (s.getConstant() || s.getBoundaryCondition()) return AstNumber(0);
    Ast amountRate;
    for (unsigned i = 0; i < m_.getNumReactions(); ++i) {
      const Reaction* r = m_.getReaction(i);
      for (int side = 0; side < 2; ++side) {
        const unsigned count = side == 0 ? r->getNumReactants() : r->getNumProducts();
        for (unsigned j = 0; j < count; ++j) {
          const SpeciesReference* ref = side == 0 ? r->getReactant(j) : r->getProduct(j);
          if (ref->getSpecies() != s.getId()) continue;
          Ast stoichiometry = Stoichiometry(*ref);
          Ast law = KineticLaw(*r);
          if (!stoichiometry || !law) return nullptr;
          Ast term = AstApply(AST_TIMES, std::move(stoichiometry), std::move(law));
          if (!amountRate)
            amountRate = side == 0 ? AstApply(AST_MINUS, AstNumber(0), std::move(term)) : std::move(term);
          else
            amountRate = AstApply(side == 0 ? AST_MINUS : AST_PLUS, std::move(amountRate), std::move(term));
        }
      }
    }
    if (!amountRate) amountRate = AstNumber(0);
    const std::string factor = s.isSetConversionFactor() ? s.getConversionFactor() : m_.getConversionFactor();
    if (!factor.empty()) amountRate = AstApply(AST_TIMES, std::move(amountRate), AstName(factor));
    const Compartment* x = m_.getCompartment(s.getCompartment());
    if (s.getHasOnlySubstanceUnits() || !x || (x->isSetSpatialDimensions() && x->getSpatialDimensions() == 0))
      return amountRate;
    // d(n/V)/dt = n'/V - (n/V) V'/V
    Ast rate = AstApply(AST_DIVIDE, std::move(amountRate), AstName(x->getId()));
    if (x->getConstant()) return rate;
    Ast volumeRate = RateOf(x->getId());
    if (!volumeRate) return nullptr;
    Ast dilution = AstApply(AST_DIVIDE, AstApply(AST_TIMES, AstName(s.getId()), std::move(volumeRate)), AstName(x->getId()));
    return AstApply(AST_MINUS, std::move(rate), std::move(dilution));
  }

  static constexpr size_t kMaxWrittenNodes = 1000000;

  const Model& m_;
  std::set<std::string> open_;
  int replaced_ = 0;
  size_t written_ = 0;
};

// Before SBML had rateOf, writers declared a function of one argument as the
// derivative by an annotation (<symbols definition=".../wiki/Derivative"/>):
// its calls become rateOf, and the declaration goes.
void ReadDeclaredRatesOf(Model& m) {
  std::set<std::string> declared;
  for (unsigned i = 0; i < m.getNumFunctionDefinitions(); ++i) {
    const FunctionDefinition* f = m.getFunctionDefinition(i);
    if (f->getNumArguments() == 1 && f->isSetAnnotation() &&
        f->getAnnotationString().find("http://en.wikipedia.org/wiki/Derivative") != std::string::npos)
      declared.insert(f->getId());
  }
  if (declared.empty()) return;
  auto mark = [&](ASTNode* root) {
    std::vector<ASTNode*> todo{root};
    while (!todo.empty()) {
      ASTNode* n = todo.back();
      todo.pop_back();
      if (n->getType() == AST_FUNCTION && n->getName() && declared.count(n->getName()) && n->getNumChildren() == 1)
        n->setType(AST_FUNCTION_RATE_OF);
      for (unsigned i = 0; i < n->getNumChildren(); ++i) todo.push_back(n->getChild(i));
    }
  };
  auto visit = [&](auto* element) {
    if (!element || !element->isSetMath()) return;
    Ast copy(element->getMath()->deepCopy());
    mark(copy.get());
    element->setMath(copy.get());
  };
  for (unsigned i = 0; i < m.getNumReactions(); ++i) visit(m.getReaction(i)->getKineticLaw());
  ForEachMathBesideLaws(m, visit);
  for (const std::string& id : declared) delete m.removeFunctionDefinition(id);
}

}  // namespace

void ReplaceRatesOf(Model& m, TSBMLInformation& info) {
  ReadDeclaredRatesOf(m);
  RateWriter writer(m);
  // Every rate is written from the mathematics as read, before any is replaced.
  std::vector<std::function<void()>> replacements;
  auto plan = [&](auto* element) {
    if (!element || !element->isSetMath()) return;
    if (Ast math = writer.Rewrite(element->getMath()))
      replacements.push_back([element, shared = std::shared_ptr<ASTNode>(math.release())] {
        element->setMath(shared.get());
      });
  };
  for (unsigned i = 0; i < m.getNumReactions(); ++i)
    if (KineticLaw* law = m.getReaction(i)->getKineticLaw(); law && law->isSetMath()) {
      Names locals;
      const unsigned count = law->getLevel() >= 3 ? law->getNumLocalParameters() : law->getNumParameters();
      for (unsigned j = 0; j < count; ++j)
        locals.insert(law->getLevel() >= 3 ? law->getLocalParameter(j)->getId() : law->getParameter(j)->getId());
      if (Ast math = writer.Rewrite(law->getMath(), locals))
        replacements.push_back([law, shared = std::shared_ptr<ASTNode>(math.release())] { law->setMath(shared.get()); });
    }
  ForEachMathBesideLaws(m, plan);
  for (auto& replace : replacements) replace();
  if (writer.Replaced() > 0)
    info.Black("rateOf was written as the rate of change from the model's reactions and rules (" +
               std::to_string(writer.Replaced()) + " times).");
}

}  // namespace zymo
