#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zymo {

// General form: the shortest text with up to `precision` significant digits.
// Plain decimal notation unless the decimal exponent is above the precision or
// the value is below 1E-4 in magnitude; then "1.5E-7" / "1E20" (no plus sign,
// no leading exponent zeros). Non-finite values give "NAN", "INF", "-INF".
std::string FormatGeneral(double value, int precision = 15);
// The same with a signed exponent of at least `exponentDigits` digits where the
// exponent form is used ("1.2345678E-0005" for 4): the display form of fitness
// values in the estimation windows.
std::string FormatGeneral(double value, int precision, int exponentDigits);

// Exponent form with `digits` significant digits: 1.0000000E+0, -2.5000000E-12.
std::string FormatExponent(double value, int digits = 8);

// Fixed form with `decimals` decimals: 1.500.
std::string FormatFixed(double value, int decimals = 3);

// Reads a decimal number: optional blanks, sign, digits with an optional ".",
// an optional exponent "E"/"e" with sign and digits, optional blanks. At least
// one digit is required; NAN, INF, hexadecimal and out-of-range texts fail.
std::optional<double> ParseFloat(std::string_view text);

// NAN, INF or -INF in any letter case: a value written as not a finite number.
bool IsNonFiniteWord(std::string_view text);

// Reads a whole number (optional blanks and sign, decimal digits, 32-bit range).
std::optional<int> ParseInt(std::string_view text);

}  // namespace zymo
