#pragma once
// The names of a step's substrate and modifier slots in the equation language:
// the first 26 by letter (SA..SZ, MA..MZ), any slot also by number, counted
// from 1 (S[1] is SA, S[27] the slot after SZ), so a step can have as many
// slots as a model needs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zymo::expr {

constexpr size_t kLetterSlots = 26;

// "SA".."SZ" for the first 26 slots, "S[27]" and on after them.
inline std::string SlotName(char prefix, size_t index) {
  if (index < kLetterSlots) return std::string{prefix, static_cast<char>('A' + index)};
  return std::string(1, prefix) + "[" + std::to_string(index + 1) + "]";
}

struct SlotRef {
  char Prefix;   // 'S' or 'M' (upper case)
  size_t Index;  // from 0
};

// Reads a whole token as a slot of prefix S or M in either letter case: a
// letter ("sa", "MZ") or a number from 1 in brackets ("S[27]").
inline std::optional<SlotRef> ParseSlot(std::string_view token) {
  if (token.size() < 2) return std::nullopt;
  const char p = token[0] == 's' ? 'S' : token[0] == 'm' ? 'M' : token[0];
  if (p != 'S' && p != 'M') return std::nullopt;
  if (token.size() == 2) {
    const char c = token[1];
    if (c >= 'A' && c <= 'Z') return SlotRef{p, static_cast<size_t>(c - 'A')};
    if (c >= 'a' && c <= 'z') return SlotRef{p, static_cast<size_t>(c - 'a')};
    return std::nullopt;
  }
  if (token[1] != '[' || token.back() != ']' || token.size() < 4 || token.size() > 11) return std::nullopt;
  size_t n = 0;
  for (char c : token.substr(2, token.size() - 3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  if (n == 0) return std::nullopt;
  return SlotRef{p, n - 1};
}

}  // namespace zymo::expr
