#pragma once
#include <cstdint>

namespace zymo {

// The run's random generator: a 32-bit linear congruential generator
// S <- S * 134775813 + 1 (mod 2^32), advanced before every draw. It is owned by
// the run context, never shared between two runs.
class TRandom {
 public:
  explicit TRandom(uint32_t seed = 0) : state_(seed) {}

  void Seed(uint32_t seed) { state_ = seed; }
  uint32_t State() const { return state_; }

  // Uniform number in [0, 1).
  double Uniform();
  // Integer in [0, n): the upper 32 bits of S * n.
  uint32_t Below(uint32_t n);
  // Normal deviate by the polar method.
  double Normal(double mean, double standardDeviation);

 private:
  uint32_t Next() {
    state_ = state_ * 134775813u + 1u;
    return state_;
  }
  uint32_t state_;
};

}  // namespace zymo
