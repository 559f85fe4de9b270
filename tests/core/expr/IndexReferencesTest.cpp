/*
 * Checks, over a table of expression texts, that IsPlainArithmetic classifies each text and that
 * ForEachIndexReference reports each letter-and-index reference in order and returns whether all
 * were well formed.
 */
#include "expr/IndexReferences.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zymo::expr {
namespace {

TEST(IndexReferences, ReadsReferencesAndFlagsMalformedOnes) {
  struct Case {
    const char* text;
    bool plain;
    bool wellFormed;
    // Expected in text order; a malformed reference such as X[] or an unclosed X[12 is left out,
    // while well-formed ones beside it, like k[4], are still reported.
    std::vector<std::pair<char, size_t>> references;
  };
  const Case cases[] = {
      {"(k[31] * X[1] * X[2]^2)", true, true, {{'k', 31}, {'X', 1}, {'X', 2}}},
      {" - t[0] + 2 * t[15]", true, true, {{'t', 0}, {'t', 15}}},
      {"(MAX[2] + X[3])", false, true, {{'X', 3}}},  // a name ending in X is no reference
      {"(X[1] > 0)", false, true, {{'X', 1}}},
      {"(X[] + k[4])", true, false, {{'k', 4}}},
      {"(X[12", true, false, {}},
      {"1.5E-3 * X[2]", false, true, {{'X', 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsPlainArithmetic(c.text), c.plain);
    std::vector<std::pair<char, size_t>> seen;
    EXPECT_EQ(ForEachIndexReference(c.text, [&](char letter, size_t index) { seen.emplace_back(letter, index); }),
              c.wellFormed);
    EXPECT_EQ(seen, c.references);
  }
}

}  // namespace
}  // namespace zymo::expr
