#pragma once
// Time delays the run cannot give SBML's meaning: refused at import, naming why.
#include <sbml/common/libsbml-namespace.h>

#include "interchange/SbmlInformation.h"

LIBSBML_CPP_NAMESPACE_BEGIN
class Model;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

// The run keeps the past of every value from its start, and before the start
// a value is its initial one (or, for a variable an assignment rule sets, the
// rule at that time). Refused: a delay in a stoichiometry, a delay of a
// variable whose initial assignment reads the time (its past would follow
// that formula), and a delay of a species of a fast reaction (its initial
// value is the one before the equilibrium).
void RefuseDelaysWithoutAPast(const LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, TSBMLInformation& info);

}  // namespace zymo
