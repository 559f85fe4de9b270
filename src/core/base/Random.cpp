/*
 * Draws from the linear congruential state: Uniform divides a 32-bit draw by 2^32, Below scales a
 * draw into [0, n), and Normal combines pairs of uniforms by the polar method.
 */
#include "base/Random.h"

#include <cmath>

namespace zymo {

double TRandom::Uniform() { return static_cast<double>(Next()) / 4294967296.0; }

uint32_t TRandom::Below(uint32_t n) {
  return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * n) >> 32);
}

double TRandom::Normal(double mean, double standardDeviation) {
  double u = 0, s = 0;
  do {
    u = 2 * Uniform() - 1;
    const double v = 2 * Uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);  // s == 0 would take the logarithm of zero
  return mean + standardDeviation * u * std::sqrt(-2 * std::log(s) / s);
}

}  // namespace zymo
