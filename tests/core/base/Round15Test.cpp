#include "base/Round15.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace zymo {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

void ExpectSame(double v) {
  const double fast = RoundTo15(v), reference = RoundTo15Reference(v);
  ASSERT_TRUE(SameBits(fast, reference)) << std::hexfloat << v << " fast " << fast << " reference " << reference;
}

TEST(Round15, SpecialValues) {
  EXPECT_EQ(RoundTo15(1.0 / 3.0), 0.333333333333333);
  EXPECT_TRUE(SameBits(RoundTo15(-0.0), 0.0));  // "0" reads back as +0
  EXPECT_EQ(RoundTo15(INFINITY), INFINITY);
  EXPECT_EQ(RoundTo15(-INFINITY), -INFINITY);
  EXPECT_TRUE(std::isnan(RoundTo15(NAN)));
  EXPECT_EQ(RoundTo15(0.1 + 0.2), 0.3);
  EXPECT_EQ(RoundTo15(9.9999999999999995), 10.0);
  for (double v : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e-300, 1e300,
                   1e-280, 1e280, 123456789012345.5, 0.5, 2.5, 1e15, 1e14})
    ExpectSame(v);
  // Whole numbers (their own rounding up to 15 digits), to the 16-digit ones beyond.
  for (double v : {1.0, -1.0, 2.0, 1000.0, 999999999999999.0, -999999999999999.0, 1e15 - 2, 1e15 + 2, 1234567890123456.0,
                   9007199254740992.0, 4503599627370496.0, 562949953421312.0})
    ExpectSame(v);
  for (int n = -5000; n <= 5000; ++n) ExpectSame(n);
}

TEST(Round15, AgreesWithTheReferenceOnRandomValues) {
  std::mt19937_64 rng(20261213);
  std::uniform_int_distribution<uint64_t> bits;
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-320, 308);
  for (int i = 0; i < 300000; ++i) {
    // Arbitrary bit patterns (all magnitudes, subnormals included) ...
    uint64_t b = bits(rng);
    double v;
    std::memcpy(&v, &b, sizeof v);
    if (std::isfinite(v)) ExpectSame(v);
    // ... ordinary magnitudes ...
    ExpectSame(unit(rng) * std::pow(10.0, exponent(rng)));
    // ... the tiny ones rounded through a power of two ...
    ExpectSame(unit(rng) * std::pow(10.0, -280 - (i % 30)));
    // ... and subnormals (a random mantissa with the exponent field 0).
    const uint64_t mantissa = bits(rng) >> (12 + i % 40);
    std::memcpy(&v, &mantissa, sizeof v);
    ExpectSame(v);
  }
}

// The magnitudes most values have (1e-8 up to 1e15), decided by an exact product.
TEST(Round15, AgreesWithTheReferenceOnCommonMagnitudes) {
  std::mt19937_64 rng(14);
  std::uniform_real_distribution<double> mantissa(1, 10);
  std::uniform_int_distribution<int> exponent(-9, 15);
  std::uniform_int_distribution<int64_t> digits(100000000000000LL, 999999999999999LL);
  for (int i = 0; i < 1000000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    ExpectSame(i % 2 ? v : -v);
    // Exact decimal halves between two 15-digit numbers, and their neighbours.
    const double tie = (static_cast<double>(digits(rng)) + 0.5) * std::pow(10.0, exponent(rng) - 14);
    ExpectSame(tie);
    ExpectSame(std::nextafter(tie, INFINITY));
    ExpectSame(std::nextafter(tie, -INFINITY));
  }
  for (double v : {1e-8, std::nextafter(1e-8, 0.0), 9.999999999999999e14, 999999999999999.5, 999999999999999.4,
                   99999999999999.95, 0.1, 0.30000000000000004})
    ExpectSame(v);
}

TEST(Round15, AgreesNearDecimalTies) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> digits(100000000000000LL, 999999999999999LL);
  std::uniform_int_distribution<int> exponent(-307, 290);
  for (int i = 0; i < 100000; ++i) {
    // d.ddddddddddddddd5 x 10^e: exactly between two 15-digit decimals, and its neighbours.
    const double tie = (static_cast<double>(digits(rng)) + 0.5) * std::pow(10.0, exponent(rng) - 14);
    ExpectSame(tie);
    ExpectSame(std::nextafter(tie, INFINITY));
    ExpectSame(std::nextafter(tie, -INFINITY));
  }
  // Exact binary ties of small integers and halves.
  for (int64_t n = 1; n < 20000; ++n) {
    ExpectSame(static_cast<double>(n) + 0.5);
    ExpectSame(static_cast<double>(n) * 1e14 + 0.5);
  }
}

}  // namespace
}  // namespace zymo
