#pragma once
// Translation of index-form expressions to C (compiled mode) and to MATLAB
// (the MATLAB/GNU Octave export). Both throw SyntaxError ("syntax error").
#include <string>
#include <string_view>

namespace zymo::expr {

// One expression in index form; a line end is appended when the text has none.
std::string TranslateToC(std::string_view text);
std::string TranslateToMATLAB(std::string_view text);

}  // namespace zymo::expr
