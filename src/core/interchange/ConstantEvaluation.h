#pragma once
// Evaluation of constant texts for the SBML interchange: numbers, PI, TIME
// (value 1), RANDOM and RANDG, the operators and functions of the expression
// language, and nothing else.
#include <optional>
#include <string>
#include <string_view>

#include "base/Random.h"

namespace zymo {

// The answer of EvaluateConstant to every error: the not-a-number marker
// -1.7e308 in the general form.
inline const char* const kMarkerText = "-1.7E308";
inline constexpr double kNotANumber = -1.7e308;

// The value of a constant text in the general form with 15 significant digits
// ("1"/"0" for comparisons and logic), or kMarkerText when the text does not
// parse, names anything, or its arithmetic fails.
std::string EvaluateConstant(std::string_view text, TRandom& random);

// The operator wording of imported texts: "%" -> " mod ", "&" -> " and ",
// "|" -> " or ", "!" -> " not ", "?" -> " xor ".
std::string OperatorWording(std::string_view text);

// The number an evaluation gave: none for the marker text or anything else
// that is no number.
std::optional<double> EvaluatedNumber(const std::string& text);

// A text counts as "given" when it reads as a number greater than -1e300.
bool IsGivenNumber(double value);

// The value of an imported text after the operator wording: the colon form of a
// piecewise (value:condition[:alternative]) is chosen by its condition; "INF",
// "-INF", "NAN" and time-dependent texts (the marker text) are recognized.
std::string EvaluateImportedText(const std::string& text, TRandom& random);

// Balances parentheses: while the counts differ, ")" is appended when "(" are
// more, otherwise "(" is put in front.
std::string BalanceParentheses(std::string text);

}  // namespace zymo
