#pragma once
// Algebraic rules (0 = g) solved for the variable they determine when g is
// linear in it: the rule becomes the assignment rule x = -g(x=0) / (g(x=1) - g(x=0)).
#include <sbml/common/libsbml-namespace.h>

#include <string>

#include "interchange/SbmlAst.h"
#include "interchange/SbmlInformation.h"

LIBSBML_CPP_NAMESPACE_BEGIN
class Model;
class ASTNode;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

// Rewrites each algebraic rule that names exactly one variable nothing else
// determines (rules already solved count as determining theirs) and is linear
// in it. Rules that stay algebraic are refused later with the reason.
void SolveAlgebraicRules(LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, TSBMLInformation& info);

// Whether g depends on the name x as a * x + b with a and b free of x.
bool IsLinearIn(const LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNode* g, const std::string& x);
// The x of 0 = g for such a g: -g(x=0) / (g(x=1) - g(x=0)).
OwnedAst SolvedFor(const LIBSBML_CPP_NAMESPACE_QUALIFIER ASTNode& g, const std::string& x);

}  // namespace zymo
