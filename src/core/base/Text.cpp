/*
 * Small ASCII-only text helpers: case folding, line splitting, message folding, time formatting,
 * byte-order-mark removal, CSV quoting and space trimming. FoldMessage builds on SplitLines.
 */
#include "base/Text.h"

#include <ctime>

namespace zymo {

namespace {
// Only a to z change, so bytes outside ASCII letters, including UTF-8 sequences, pass through
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      const char other = c == '\r' ? '\n' : '\r';
      // A "\r\n" or "\n\r" pair counts as one break, but "\r\r" counts as two: "a\r\n\nb" gives
      // "a", "" and "b".
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
    } else {
      current.push_back(c);
    }
  }
  // Text after the last break is kept, and a final break adds no empty line.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string FoldMessage(std::string_view message) {
  std::string out;
  for (const std::string& line : SplitLines(message)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    size_t e = line.find_last_not_of(" \t");
    if (!out.empty()) out += '\n';
    // Copies from the first to the last non-blank character: with "  ab " b is 2 and e is 3, so
    // two characters are copied.
    out.append(line, b, e - b + 1);
  }
  return out;
}

std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  // strftime returns 0 when the result does not fit in 64 bytes, which gives an empty string.
  return std::string(buf, std::strftime(buf, sizeof buf, format, &local));
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

std::string CsvField(std::string_view text, bool alwaysQuoted) {
  if (!alwaysQuoted && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // Each quote is written twice, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  // Only spaces are trimmed; tabs stay.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace zymo
