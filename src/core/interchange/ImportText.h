#pragma once
// Word-wise rewriting of import texts (the infix text of imported mathematics).
#include <cctype>
#include <string>
#include <string_view>

namespace zymo {

// The characters that end a word of an import text.
inline bool IsImportOperatorChar(char c) {
  return std::string_view("+-*/^ ()%&|!><=?:;").find(c) != std::string_view::npos;
}

// Replaces every word of an import text by what `map` gives for it. Numbers
// (with the sign of their exponent, "1.5E-7") are copied as they are.
template <typename Map>
std::string ReplaceWords(std::string_view text, Map&& map) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (IsImportOperatorChar(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    if (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.') {
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
      if (j < text.size() && (text[j] == 'E' || text[j] == 'e')) {
        size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
          j = k;
          while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        }
      }
      out += text.substr(i, j - i);
      i = j;
      continue;
    }
    while (j < text.size() && !IsImportOperatorChar(text[j])) ++j;
    out += map(std::string(text.substr(i, j - i)));
    i = j;
  }
  return out;
}

}  // namespace zymo
