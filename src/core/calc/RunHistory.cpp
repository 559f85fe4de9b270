#include "calc/RunHistory.h"

#include <algorithm>

namespace zymo {

void TRunHistory::Record(const std::vector<double>& values) {
  if (values.empty()) return;
  if (times_.empty()) width_ = values.size();
  if (values.size() != width_) return;
  // A sample equal to the last one (no step, no change) adds nothing.
  if (!times_.empty() && times_.back() == values[0] &&
      std::equal(values.begin(), values.end(), values_.end() - static_cast<std::ptrdiff_t>(width_)))
    return;
  if (start_.empty()) start_ = values;
  times_.push_back(values[0]);
  values_.insert(values_.end(), values.begin(), values.end());
}

void TRunHistory::Forget(double now, double reach) {
  // The samples before the one at or before now - reach, less two for the
  // cubic; forgotten in one piece once they are half of all.
  const double oldest = now - reach;
  const size_t at = static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), oldest) - times_.begin());
  const size_t drop = at > 3 ? at - 3 : 0;
  if (drop < 64 || drop * 2 < times_.size()) return;
  times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(drop));
  values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(drop * width_));
}

double TRunHistory::ValueAt(uint32_t index, double time, double nowTime, double now) const {
  if (times_.empty() || index >= width_) return now;
  if (time < start_[0]) {
    if (BeforeStart)
      if (const auto value = BeforeStart(index, time, start_)) return *value;
    return start_[index];
  }
  if (time < times_.front()) return At(0, index);  // forgotten: no delay reaches so far
  if (time >= times_.back()) {
    const double last = At(times_.size() - 1, index);
    if (!(nowTime > times_.back())) return last;
    return last + (time - times_.back()) / (nowTime - times_.back()) * (now - last);
  }
  // The stretch [i, i + 1] holding the time; at a change (two samples of one
  // time) the later one.
  const size_t i = static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), time) - times_.begin()) - 1;
  if (times_[i] == time) return At(i, index);  // at a sample: the latest of its time
  // Four samples around it with distinct times (no change among them): a cubic.
  const double gap = times_[i + 1] - times_[i];
  if (i >= 1 && i + 2 < times_.size() && times_[i] - times_[i - 1] > 0.1 * gap &&
      times_[i + 2] - times_[i + 1] > 0.1 * gap && times_[i] - times_[i - 1] < 10 * gap &&
      times_[i + 2] - times_[i + 1] < 10 * gap) {
    double value = 0;
    for (size_t a = i - 1; a <= i + 2; ++a) {
      double weight = 1;
      for (size_t b = i - 1; b <= i + 2; ++b)
        if (b != a) weight *= (time - times_[b]) / (times_[a] - times_[b]);
      value += weight * At(a, index);
    }
    return value;
  }
  const double f = (time - times_[i]) / (times_[i + 1] - times_[i]);
  return At(i, index) + f * (At(i + 1, index) - At(i, index));
}

}  // namespace zymo
