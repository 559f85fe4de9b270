#pragma once
// Fast reactions (SBML Level 2 and Level 3 Version 1) as the equilibria they
// stand for: a fast reaction's rate is held at 0 by an assignment rule for
// one of its species X (the rate solved for X), every other species Y of it is Y = T_Y + (n_Y / n_X) X
// with a pool T_Y that only the slow reactions change (a rate rule), and the
// fast reaction itself is removed.
#include <sbml/common/libsbml-namespace.h>

#include "interchange/SbmlInformation.h"

LIBSBML_CPP_NAMESPACE_BEGIN
class Model;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

// Rewrites each fast reaction whose species it can handle (in one constant
// compartment, no rules, events or conversion factors on them, constant
// stoichiometries, no species shared with another fast reaction; boundary and
// constant species are only read) and whose
// rate, written with the pools, is linear in one of them. Others stay, and
// the import refuses them.
void ReplaceFastReactions(LIBSBML_CPP_NAMESPACE_QUALIFIER Model& model, TSBMLInformation& info);

}  // namespace zymo
