#pragma once
// Equation texts of the SBML export form (SBML ids, "Time", "^" for powers,
// the operators and functions of the expression language) as MathML content
// markup.
#include <stdexcept>
#include <string>
#include <string_view>

namespace zymo {

// The markup of one equation line, without the enclosing math element:
// operations as apply elements, identifiers as ci, numbers as cn (as
// written), PI as pi, the time as the SBML time csymbol. Throws
// std::runtime_error("syntax error") for a text outside the export form.
std::string EquationToMathML(std::string_view text);

inline const char* const kMathMLNamespace = "http://www.w3.org/1998/Math/MathML";
inline const char* const kSbmlTimeUri = "http://www.sbml.org/sbml/symbols/time";

}  // namespace zymo
