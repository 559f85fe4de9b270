#pragma once
// rateOf(x) of SBML Level 3 Version 2 written with the model's own terms: the
// rate rule of x, or the sum of x's reactions' kinetic laws times their
// stoichiometries (per compartment size for a concentration), or 0 for what
// only events change.
#include <sbml/common/libsbml-namespace.h>

#include "interchange/SbmlInformation.h"

LIBSBML_CPP_NAMESPACE_BEGIN
class Model;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

// Replaces every rateOf(x) in the model's mathematics whose rate the model
// states (kinetic laws, rules, initial assignments, events, stoichiometries).
// A rateOf whose rate it cannot write (x set by an assignment or algebraic
// rule, rates that read each other) stays, so that the import refuses it.
void ReplaceRatesOf(LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, TSBMLInformation& info);

}  // namespace zymo
