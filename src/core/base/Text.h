#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zymo {

// ASCII case-insensitive comparison (names, keywords and kinds are ASCII).
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToUpperAscii(std::string_view text);

// Turns a message with "\r\n" line breaks and "\t" padding into plain lines:
// each line trimmed, empty lines dropped, lines joined with "\n".
std::string FoldMessage(std::string_view message);

// The present local time written by strftime with `format`.
std::string LocalTimeText(const char* format);

// The text without the spaces before and after it.
std::string TrimSpaces(std::string_view text);

// Splits at "\r\n", "\n\r", "\r" or "\n".
std::vector<std::string> SplitLines(std::string_view text);

// The text without a leading UTF-8 byte-order mark (spreadsheet programs write one).
std::string_view WithoutByteOrderMark(std::string_view text);

// One field of a CSV line (RFC 4180): in double quotes, inner quotes doubled,
// when it holds a comma, a quote or a line break (or always, `alwaysQuoted`).
std::string CsvField(std::string_view text, bool alwaysQuoted = false);

}  // namespace zymo
