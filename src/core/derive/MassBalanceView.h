#pragma once
// The text of the Mass Balance Equations view.
#include <string>
#include <vector>

#include "derive/DerivedModel.h"

namespace zymo {

// The derived equations as text, line 0 the header, then one line per
// variable: "d[A]/dt = - k1 * [A] * [B]^2", or "... = 0.0" without terms.
// Expanded: each step's rate written out; else equation steps by their name.
std::vector<std::string> DisplayedEquations(const TDerivedModel& model, bool expanded);

// The lines shown: the expanded (`expanded` true) or compact equations without
// the trivial lines of variables defined by algebraic equations and without the
// header line, then the algebraic equation and event sections when there are any.
std::vector<std::string> MassBalanceEquationLines(const TDerivedModel& model, bool expanded);

// The same joined with CR LF after every line, as the view saves it.
std::string MassBalanceEquationText(const std::vector<std::string>& lines);

}  // namespace zymo
