#pragma once
// Check mode: evaluates a library equation with random test values for its
// names and reports which names and substrate/modifier letters it uses.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorClass.h"
#include "base/Random.h"

namespace zymo::expr {

struct CheckRecord {
  std::vector<std::string> Names;  // distinct identifiers in order of first appearance
  std::array<bool, 26> Substrates{};
  std::array<bool, 26> Modifiers{};
};

struct CheckResult {
  bool SyntaxOk = false;
  std::optional<ErrorClass> Fault;  // an arithmetic fault despite the test values
  double Value = 0;
  CheckRecord Record;
};

// Appends "\r" to the text, parses and evaluates it; names and placeholders
// stand for 1 plus a uniform random number.
CheckResult Check(std::string_view text, TRandom& random);

}  // namespace zymo::expr
