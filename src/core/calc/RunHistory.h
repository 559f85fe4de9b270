#pragma once
// The past of a run, for delayed values: the values the right-hand side reads
// (time first) at the start and at the end of every step, and after every
// change from outside at the same time. Between samples a value is the cubic
// through the four nearest samples of one smooth stretch (linear where the
// stretch is shorter or its steps very uneven); after the last sample it runs
// linearly to the value now. Before the start it is the value at the start,
// or what `BeforeStart` says (a variable that is a function of time).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "expr/CompiledExpression.h"

namespace zymo {

class TRunHistory final : public expr::IStateHistory {
 public:
  void Clear() {
    times_.clear();
    values_.clear();
    start_.clear();
  }
  // Forgets the samples a delay of at most `reach` can no longer read at
  // `now` (keeping the start and enough samples around the oldest one read).
  void Forget(double now, double reach);
  // values[0] is the time; samples come in time order.
  void Record(const std::vector<double>& values);
  double ValueAt(uint32_t index, double time, double nowTime, double now) const override;
  size_t Samples() const { return times_.size(); }
  // The value of a variable at a time before the start, given the start's
  // values; none: the start's value.
  std::function<std::optional<double>(uint32_t index, double time, const std::vector<double>& start)> BeforeStart;

 private:
  double At(size_t sample, uint32_t index) const { return values_[sample * width_ + index]; }
  std::vector<double> times_;
  std::vector<double> values_;  // sample-major, width_ per sample
  std::vector<double> start_;   // the first sample, kept when older ones are forgotten
  size_t width_ = 0;
};

}  // namespace zymo
