#pragma once
// Small builders of libsbml mathematics for the passes that rewrite a model
// before it is read (rates of change, solved algebraic rules, stoichiometries).
#include <memory>
#include <set>
#include <string>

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

// base, or base_2, base_3 ... : the first that no component of the model uses as its id.
std::string FreeModelId(const std::string& base, const LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model);

}  // namespace zymo
