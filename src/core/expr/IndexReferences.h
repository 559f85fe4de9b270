#pragma once
// Quick reads of index-form texts without the lexer: most rate terms and
// mass balances are plain arithmetic over X[i], k[i] and t[i].
#include <cstddef>
#include <string_view>

namespace zymo::expr {

// Only numbers, X/k/t references, + - * / ^, brackets, blanks and line ends:
// no comparison, logic, function or name (the lexer decides anything else).
inline bool IsPlainArithmetic(std::string_view text) {
  return text.find_first_not_of("0123456789.+-*/^()[] Xkt\r\n") == std::string_view::npos;
}

// Calls visit(letter, index) for every X[i], k[i] and t[i] not preceded by a
// letter, digit or "_"; false when a reference letter before "[" has no
// well-formed index (digits and "]").
template <class Visit>
bool ForEachIndexReference(std::string_view text, Visit&& visit) {
  bool wellFormed = true;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char letter = text[i];
    if ((letter != 'X' && letter != 'k' && letter != 't') || text[i + 1] != '[') continue;
    if (i > 0) {
      const char before = text[i - 1];
      if ((before >= '0' && before <= '9') || (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ||
          before == '_')
        continue;
    }
    size_t j = i + 2, index = 0;
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9' && index < 100000000; ++j)
      index = index * 10 + static_cast<size_t>(text[j] - '0');
    if (j == i + 2 || j >= text.size() || text[j] != ']') {
      wellFormed = false;
      continue;
    }
    visit(letter, index);
    i = j;
  }
  return wellFormed;
}

}  // namespace zymo::expr
