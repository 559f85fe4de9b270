#pragma once
// Stoichiometries that change in time, as reactions of their own: a species
// whose coefficient in a reaction is a variable leaves that reaction and gets
// one whose kinetic law is the coefficient times the reaction's law (negated
// for a reactant). A species reference's id becomes a parameter of the model,
// so rules and events that set it keep working.
#include <sbml/common/libsbml-namespace.h>

#include "interchange/SbmlInformation.h"

LIBSBML_CPP_NAMESPACE_BEGIN
class Model;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

void SeparateVariableStoichiometries(LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, TSBMLInformation& info);

// A boundary species that a rule sets is only read by the reactions it takes
// part in (SBML: reactions do not change boundary species): its reactant and
// product references become modifiers.
void ReadRuleSetBoundarySpecies(LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, TSBMLInformation& info);

}  // namespace zymo
