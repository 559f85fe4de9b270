/*
 * Formats doubles as text in general, exponent and fixed forms, and reads decimal numbers and
 * whole numbers back with strict syntax checks. The general form takes significant digits and the
 * decimal exponent from snprintf's %e output, then chooses plain or exponent layout. ParseFloat
 * checks the syntax itself, computes short plain numbers by one exact division, and passes the
 * rest to strtod.
 */
#include "base/NumberFormat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/PowersOfTen.h"
#include "base/Text.h"

namespace zymo {
namespace {

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Splits |value| into up to `precision` significant digits (trailing zeros
// removed) and the decimal exponent of the first digit.
void Digits(double value, int precision, std::string& digits, int& exponent10) {
  char buf[64];
  // %e with precision-1 decimals yields `precision` correctly rounded significant digits; 0.000123
  // with precision 15 prints "1.23000000000000e-04", giving digits "123" and exponent -4.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
  // buf looks like "d.dddde[+-]xx"
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  exponent10 = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string FormatGeneral(double value, int precision) { return FormatGeneral(value, precision, 0); }

std::string FormatGeneral(double value, int precision, int exponentDigits) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Zero, including -0, is written as "0" with no sign.
  if (value == 0) return "0";
  std::string digits;
  int e10 = 0;
  Digits(value, precision, digits, e10);
  std::string out = value < 0 ? "-" : "";
  const int pointPos = e10 + 1;  // digits before the decimal point
  // Example: 1.5e-7 has e10 = -7 and pointPos = -6, so the exponent form "1.5E-7" is used;
  // 0.000123 has pointPos = -3 and stays plain.
  if (pointPos > precision || pointPos < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    if (exponentDigits > 0) {
      std::string e = std::to_string(std::abs(e10));
      // Zero padding to the requested width: e10 = -5 with exponentDigits 4 becomes "-0005".
      if (static_cast<int>(e.size()) < exponentDigits) e.insert(0, static_cast<size_t>(exponentDigits) - e.size(), '0');
      out += (e10 < 0 ? "-" : "+") + e;
    } else {
      out += std::to_string(e10);
    }
    return out;
  }
  const int n = static_cast<int>(digits.size());
  // For 0.000123: pointPos = -3 gives "0." + "000" + "123".
  if (pointPos <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-pointPos), '0');
    out += digits;
  } else if (pointPos >= n) {
    out += digits;
    out.append(static_cast<size_t>(pointPos - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(pointPos));
    out += '.';
    out.append(digits, static_cast<size_t>(pointPos));
  }
  return out;
}

std::string FormatExponent(double value, int digits) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", digits - 1, value);
  std::string s = buf;
  const size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  const int exponent = std::atoi(s.c_str() + e + 1);
  // printf writes at least two exponent digits ("E+00"); rebuilding the exponent gives
  // "1.0000000E+0" for 1.0.
  return mantissa + (exponent < 0 ? "E-" : "E+") + std::to_string(std::abs(exponent));
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

bool IsNonFiniteWord(std::string_view text) {
  const std::string upper = ToUpperAscii(text);
  return upper == "NAN" || upper == "INF" || upper == "-INF";
}

std::optional<double> ParseFloat(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto isDigit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && text[i] == ' ') ++i;
  const size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (isDigit(i)) ++i, ++mantissaDigits;
  if (i < n && text[i] == '.') {
    ++i;
    while (isDigit(i)) ++i, ++mantissaDigits;
  }
  // At least one digit is required, so ".", "+" and "" fail.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // An "e" must be followed by digits: "1e" and "1e+" fail.
    if (!isDigit(i)) return std::nullopt;
    while (isDigit(i)) ++i;
  }
  const size_t end = i;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;
  // Up to 15 digits without an exponent: the digits as an integer divided by
  // the power of ten of the fraction's length are both exact doubles, so the
  // quotient is the correctly rounded value, as strtod's.
  if (mantissaDigits <= 15 && text.substr(start, end - start).find_first_of("eE") == std::string_view::npos) {
    int64_t digits = 0;
    int fraction = -1;
    for (size_t k = start; k < end; ++k) {
      // fraction stays -1 with no point, so the division below is by 10^0; "12.50" gives digits
      // 1250 and fraction 2, so 1250 / 100 = 12.5.
      if (text[k] == '.') fraction = 0;
      else if (text[k] >= '0' && text[k] <= '9') {
        digits = digits * 10 + (text[k] - '0');
        if (fraction >= 0) ++fraction;
      }
    }
    const double value = static_cast<double>(digits) / kExactPowersOfTen[fraction < 0 ? 0 : fraction];
    // The sign is applied after the division, so "-0" gives -0.0.
    return text[start] == '-' ? -value : value;
  }
  const std::string number(text.substr(start, end - start));
  errno = 0;
  char* stop = nullptr;
  const double value = std::strtod(number.c_str(), &stop);
  // Overflowing texts such as "1e999" come back as infinity from strtod and are rejected.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseInt(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= n || text[i] < '0' || text[i] > '9') return std::nullopt;
  long long value = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    // Stopping at 2147483648 keeps the accumulator from overflowing and still lets "-2147483648"
    // through.
    if (value > 2147483648LL) return std::nullopt;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;
  if (negative) value = -value;
  // The positive text "2147483648" passes the loop and is rejected here.
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace zymo
