#include "base/Round15.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/PowersOfTen.h"

namespace zymo {
namespace {

// A value as an unevaluated sum hi + lo with |lo| <= ulp(hi)/2.
struct DoubleDouble {
  double hi = 0;
  double lo = 0;
};

DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble Mul(DoubleDouble a, double b) {
  const double p = a.hi * b;
  const double e = std::fma(a.hi, b, -p) + a.lo * b;
  return TwoSum(p, e);
}

DoubleDouble MulDD(DoubleDouble a, DoubleDouble b) {
  const double p = a.hi * b.hi;
  const double e = std::fma(a.hi, b.hi, -p) + (a.hi * b.lo + a.lo * b.hi);
  return TwoSum(p, e);
}

DoubleDouble Div(DoubleDouble a, double b) {
  const double q = a.hi / b;
  const double r = std::fma(-q, b, a.hi) + a.lo;  // a - q*b
  return TwoSum(q, r / b);
}

constexpr int kMinPower = -300;
constexpr int kMaxPower = 300;

// 10^k for k in [kMinPower, kMaxPower] as double-double, relative error about 1e-29.
struct PowerTable {
  std::array<DoubleDouble, kMaxPower - kMinPower + 1> powers;
  PowerTable() {
    DoubleDouble p{1, 0};
    for (int k = 0; k <= kMaxPower; ++k) {
      powers[static_cast<size_t>(k - kMinPower)] = p;
      p = Mul(p, 10.0);
    }
    p = {1, 0};
    for (int k = 0; k >= kMinPower; --k) {
      powers[static_cast<size_t>(k - kMinPower)] = p;
      p = Div(p, 10.0);
    }
  }
  const DoubleDouble& operator[](int k) const { return powers[static_cast<size_t>(k - kMinPower)]; }
};

const PowerTable& Powers() {
  static const PowerTable table;  // immutable once built
  return table;
}

constexpr double kTieMargin = 1e-9;        // in units of the last decimal digit
constexpr double kBinaryTieMargin = 1e-6;  // in units of ulp

}  // namespace

double RoundTo15Reference(double value) {
  if (!std::isfinite(value)) return value;
  if (value == 0) return 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  return std::strtod(buf, nullptr);
}

namespace {

// floor(log2(v)) of a positive finite double, read from its bits.
int BinaryExponent(double v) {
  const auto bits = std::bit_cast<uint64_t>(v);
  const int biased = static_cast<int>(bits >> 52);
  if (biased > 0) return biased - 1023;
  return -1074 + (63 - std::countl_zero(bits));  // subnormal: the top bit of the mantissa
}

// The spacing of doubles at a positive normal double: 2^(exponent - 52).
double UnitInLastPlace(double v) {
  const uint64_t biased = std::bit_cast<uint64_t>(v) >> 52;
  return std::bit_cast<double>((biased - 52) << 52);
}

// Tiny values (subnormals too) are rounded as value * 2^kTinyShift (exact),
// with the powers of ten scaled by the opposite power of two, so that no
// intermediate leaves the range of normal doubles.
constexpr int kTinyShift = 600;
constexpr double kTinyUp = 0x1p600, kTinyDown = 0x1p-600;
constexpr double kTinyLimit = 1e-280;

// 10^k * 2^-shift (shift 0 or +-kTinyShift), for the k the rounding of a magnitude needs.
DoubleDouble ScaledPower(const PowerTable& powers, int k, int shift) {
  if (shift == 0) return powers[k];
  const int part = k > 0 ? kMaxPower : kMinPower;
  const double factor = shift > 0 ? kTinyDown : kTinyUp;  // exact: the products stay normal
  return MulDD({powers[part].hi * factor, powers[part].lo * factor}, powers[k - part]);
}

// The nearest integer of 0 <= v < 2^51, ties to even: adding 1.5 * 2^52
// leaves no fraction bits (no call to a rounding function).
double NearestInteger(double v) {
  constexpr double kShift = 0x1.8p52;
  return (v + kShift) - kShift;
}

// The rounding of magnitude * 2^-shift (given as magnitude), or NaN when the
// reference must decide. Built twice, the processor choosing at load time:
// with FMA instructions the exact products are single instructions instead of
// calls to the library's fma (the same correctly rounded results).
#if defined(__x86_64__) && !defined(__FMA__)
__attribute__((target_clones("fma", "default")))
#endif
double RoundMagnitude(double magnitude, int shift, int decimalEstimate) {
  const PowerTable& powers = Powers();
  int e = decimalEstimate;
  DoubleDouble scaled{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    scaled = Mul(ScaledPower(powers, 14 - e, shift), magnitude);  // about 15 digits before the point
    if (scaled.hi >= 1e15 - 0.5) {
      ++e;
      continue;
    }
    if (scaled.hi < 1e14 - 0.5) {
      --e;
      continue;
    }
    break;
  }
  if (!(scaled.hi >= 0 && scaled.hi < 0x1p51)) return NAN;
  double r = NearestInteger(scaled.hi);
  // Distance of the exact scaled value from r; decide the integer exactly.
  const double distance = (scaled.hi - r) + scaled.lo;
  if (distance > 0.5 + kTieMargin) {
    r += 1;
  } else if (distance < -0.5 - kTieMargin) {
    r -= 1;
  } else if (std::fabs(std::fabs(distance) - 0.5) <= kTieMargin) {
    return NAN;  // a decimal tie or too close to call
  }
  if (r < 1e14 || r > 1e15) return NAN;

  // Read back: the double nearest to r * 10^(e-14) (times 2^shift).
  const DoubleDouble back = Mul(ScaledPower(powers, e - 14, -shift), r);
  const double candidate = back.hi + back.lo;
  const double rest = (back.hi - candidate) + back.lo;  // what candidate misses of the exact value
  const double ulp = UnitInLastPlace(candidate);
  // |rest| / ulp - 0.5 scaled by ulp (a power of two: the same comparison, no division).
  if (std::fabs(std::fabs(rest) - 0.5 * ulp) <= kBinaryTieMargin * ulp) return NAN;
  if (shift == 0) return candidate;
  // Scaled back exactly when the result is a normal double.
  if (candidate >= 0x1p-422) return candidate * kTinyDown;  // 2^-422 = the smallest normal double, scaled
  // A subnormal result has fewer bits: the nearest multiple of the smallest
  // subnormal, decided on the exact value.
  constexpr int kSubnormalBits = 1074;
  constexpr double kToUnits = 0x1p474;  // 2^(1074 - kTinyShift)
  const double units = back.hi * kToUnits, unitsLo = back.lo * kToUnits;
  double n = std::nearbyint(units);
  const double away = (units - n) + unitsLo;
  if (std::fabs(std::fabs(away) - 0.5) <= kBinaryTieMargin) return NAN;
  if (away > 0.5) n += 1;
  if (away < -0.5) n -= 1;
  return std::ldexp(n, -kSubnormalBits);
}

// floor(log10(2^b)) for |b| < 1100, by an integer multiplication.
int DecimalExponentOfPowerOfTwo(int b) { return (b * 78913) >> 18; }

// The common magnitudes, 1e-8 <= magnitude < 1e15: scaled by an exact power
// of ten to 15 digits before the point, the nearest integer (ties to even, as
// the reference) decides the rounding, and that integer divided by the same
// power is the correctly rounded read-back. Only a product that lies on a half
// needs its exact remainder (lo) to decide.
double RoundCommonMagnitude(double magnitude) {
  int e = DecimalExponentOfPowerOfTwo(BinaryExponent(magnitude));  // may be one too small
  if (e < -8) e = -8;
  double power = kExactPowersOfTen[14 - e];
  double hi = magnitude * power;
  if (hi >= 1e15) {
    power = kExactPowersOfTen[14 - ++e];
    hi = magnitude * power;
  }
  double r = NearestInteger(hi);
  const double half = hi - r;  // exact
  if (half == 0.5 || half == -0.5) {
    const double lo = std::fma(magnitude, power, -hi);
    if (half == 0.5 && lo > 0) r += 1;
    else if (half == -0.5 && lo < 0) r -= 1;
  }
  return r / power;
}

}  // namespace

double RoundTo15(double value) {
  if (!std::isfinite(value)) return value;
  if (value == 0) return 0.0;
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-8 && magnitude < 1e15) {
    // Whole numbers (conditions' 0 and 1, counts) are their own rounding.
    if (NearestInteger(magnitude) == magnitude) return value;
    const double rounded = RoundCommonMagnitude(magnitude);
    return value < 0 ? -rounded : rounded;
  }
  const bool tiny = magnitude < kTinyLimit;
  if (magnitude > 1e280) return RoundTo15Reference(value);
  // Decimal exponent from the binary one (may be one too small; corrected in the rounding).
  const int e = DecimalExponentOfPowerOfTwo(BinaryExponent(magnitude));
  const double rounded = tiny ? RoundMagnitude(magnitude * kTinyUp, kTinyShift, e)
                              : RoundMagnitude(magnitude, 0, e);
  if (std::isnan(rounded)) return RoundTo15Reference(value);
  return value < 0 ? -rounded : rounded;
}

}  // namespace zymo
