#pragma once
// Check mode: evaluates a library equation with random test values for its
// names and reports which names and substrate/modifier slots it uses.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorClass.h"
#include "base/Random.h"

namespace zymo::expr {

// Which slots of one prefix a text uses, by index from 0.
class SlotUse {
 public:
  bool operator[](size_t i) const { return i < used_.size() && used_[i]; }
  void Mark(size_t i) {
    if (used_.size() <= i) used_.resize(i + 1, false);
    used_[i] = true;
  }
  void Add(const SlotUse& other) {
    for (size_t i = 0; i < other.used_.size(); ++i)
      if (other.used_[i]) Mark(i);
  }
  size_t size() const { return used_.size(); }  // one past the highest used

 private:
  std::vector<bool> used_;
};

struct CheckRecord {
  std::vector<std::string> Names;  // distinct identifiers in order of first appearance
  SlotUse Substrates;
  SlotUse Modifiers;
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
