/*
 * Scrambles a line by XOR with one key byte, and splits and joins comma-separated fields with
 * double-quote quoting, so Split reads back what Join wrote.
 */
#include "base/LegacyText.h"

namespace zymo {

std::string XorLegacyLine(std::string_view line, uint8_t key) {
  std::string out(line);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
  return out;
}

std::vector<std::string> SplitCommaText(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  size_t i = 0;
  bool any = false;
  // The loop runs once more at the end to store the last field; an empty line gives no fields,
  // while "a," gives "a" and "".
  while (i <= line.size()) {
    if (i == line.size()) {
      if (any || !fields.empty()) fields.push_back(field);
      break;
    }
    any = true;
    const char c = line[i];
    // A quote opens quoting only at the start of a field; elsewhere it is kept as a plain
    // character, and text after a closing quote is appended to the same field.
    if (c == '"' && field.empty()) {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      continue;
    }
    if (c == ',') {
      fields.push_back(field);
      field.clear();
      ++i;
      continue;
    }
    field += c;
    ++i;
  }
  return fields;
}

std::string JoinCommaText(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& f = fields[i];
    // Only fields with a comma, blank or quote are quoted; an empty field is written as nothing
    // between commas.
    if (f.find_first_of(", \"") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace zymo
