/*
 * Tests TRandom, a 32-bit linear congruential generator with multiplier 134775813 and increment 1.
 * The state is advanced before each draw, and Uniform returns state / 2^32. Normal is checked
 * against the polar method replayed on a second object with the same seed.
 */
#include "base/Random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zymo {
namespace {

TEST(Random, AdvancesTheStateBeforeEveryDraw) {
  TRandom random(0);
  // S1 = 0 * 134775813 + 1 = 1; S2 = 134775814.
  EXPECT_DOUBLE_EQ(random.Uniform(), 1.0 / 4294967296.0);
  EXPECT_EQ(random.State(), 1u);
  EXPECT_DOUBLE_EQ(random.Uniform(), 134775814.0 / 4294967296.0);
  // S3 = 134775814 * 134775813 + 1 mod 2^32.
  const uint32_t s3 = static_cast<uint32_t>(134775814ull * 134775813ull + 1ull);
  // Below scales the state instead of taking a remainder: for n = 1000 it gives floor(s3 × 1000 /
  // 2^32). This stays below n because s3 < 2^32.
  EXPECT_EQ(random.Below(1000), static_cast<uint32_t>((static_cast<uint64_t>(s3) * 1000) >> 32));
  EXPECT_EQ(random.State(), s3);
}

TEST(Random, SameSeedSameSequenceAndSeparateObjectsDoNotShare) {
  TRandom a(12345), b(12345), other(12345);
  other.Uniform();  // advancing one object leaves the others alone
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Uniform(), b.Uniform());
  EXPECT_NE(a.State(), other.State());
}

TEST(Random, NormalFollowsThePolarMethod) {
  TRandom random(7), mirror(7);
  // Replay the polar method with the same uniforms.
  double u = 0, s = 0;
  do {
    u = 2 * mirror.Uniform() - 1;
    const double v = 2 * mirror.Uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  EXPECT_DOUBLE_EQ(random.Normal(3, 2), 3 + 2 * u * std::sqrt(-2 * std::log(s) / s));
}

TEST(Random, UniformStaysInItsRange) {
  TRandom random(99);
  for (int i = 0; i < 10000; ++i) {
    const double u = random.Uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    ASSERT_LT(random.Below(7), 7u);
  }
}

}  // namespace
}  // namespace zymo
