/*
 * Tests signal reactants. Derivation turns Arbitrary Signal points into a perturbation schedule
 * and generator parameters into wave records. The value functions compute each generator at a
 * given time, and the validators return a message and the offending field. SignalPreview samples
 * curves for drawing, with a seeded TRandom for the noise generators.
 */
#include "derive/Signals.h"

#include <gtest/gtest.h>

#include "DeriveTesting.h"
#include "expr/CompiledExpression.h"

namespace zymo {
namespace {

using namespace testing;

// The points of both arbitrary signals are merged by time, leaving out their start points at time
// 0. That leaves dose (X[1]) at 3 and 10 and other (X[3]) at 3, with dose first at time 3. The
// sine wave light is X[2], and its record keeps the parameter texts.
TEST(Signals, RecordsAndScheduleFromTheScheme) {
  SchemeBuilder b;
  const SymbolKey dose = b.Reactant("dose", "Arbitrary Signal");
  b.R(dose).LocalParameters.clear();
  b.R(dose).PerturbationPoints = {{"0", "5"}, {"10", "2"}, {"3", "1"}};
  const SymbolKey other = b.Reactant("other", "Arbitrary Signal");
  b.R(other).LocalParameters.clear();
  b.R(other).PerturbationPoints = {{"0", "0"}, {"3", "7"}};
  const SymbolKey sine = b.Reactant("light", "Sine Wave");
  b.R(sine).LocalParameters = {{"Amplitude", "1", false}, {"Cycle", "24", false}, {"Phase", "0", true}, {"Offset", "1", false}};
  const TDerivedModel m = Derive(b);
  EXPECT_EQ(m.Changes.Perturbations,
            (std::vector<TPerturbationEntry>{{1, 3, 1}, {3, 3, 7}, {1, 10, 2}}));
  EXPECT_STREQ(m.Changes.ScheduleState(), "CHANGE");
  EXPECT_EQ(m.Changes.SineWaves, (std::vector<TSineWaveData>{{2, "1", "24", "1", "0"}}));
}

TEST(Signals, ValuesOverTime) {
  // An amplitude of 1 and a cycle of 4 give the peak 1 at time 1, a quarter period in; a last
  // entry of 0.5 moves the same peak to time 0.
  EXPECT_NEAR(SineWaveValue({1, "1", "4", "0", "0"}, 1), 1, 1e-15);
  EXPECT_NEAR(SineWaveValue({1, "1", "4", "0", "0.5"}, 0), 1, 1e-15);
  // Square wave of period 2: high in [0, 1), low in [1, 2); inverted the other way; low at the half period.
  const TSquareWaveData up{1, "1", "2", "0", "False"}, down{1, "1", "2", "0", "True"};
  EXPECT_EQ(SquareWaveValue(up, 0), 1);
  EXPECT_EQ(SquareWaveValue(up, 0.99), 1);
  EXPECT_EQ(SquareWaveValue(up, 1), 0);
  EXPECT_EQ(SquareWaveValue(up, 2.5), 1);
  EXPECT_EQ(SquareWaveValue(down, 0.5), 0);
  EXPECT_EQ(SquareWaveValue(down, 1), 0);
  EXPECT_EQ(SquareWaveValue(down, 1.5), 1);
  EXPECT_EQ(SquareWaveValue({1, "1", "0", "0.5", "False"}, 3), 0.5);  // no period: the offset, never a hang
  EXPECT_EQ(RampSignalValue({1, "-1", "1"}, 3), -2);  // not clipped during a run
  // Over 1000 draws from the seeded generator, uniform noise with base 1 and bound 1 stays within
  // [0, 2], and Gaussian noise with mean 0.1 stays at or above 0.
  TRandom random(3);
  for (int i = 0; i < 1000; ++i) {
    const double u = UniformNoiseValue({1, "1", "1"}, random);
    EXPECT_GE(u, 0);
    EXPECT_LE(u, 2);
    EXPECT_GE(GaussianNoiseValue({1, "0.1", "1"}, random), 0);
  }
  try {
    // A sine cycle of 0 throws DivideByZero, unlike the square wave with no period, which falls
    // back to its offset.
    SineWaveValue({1, "1", "0", "0", "0"}, 1);
    FAIL();
  } catch (const expr::EvaluationFault& f) {
    EXPECT_EQ(f.errorClass, ErrorClass::DivideByZero);
  }
  try {
    RampSignalValue({1, "x", "0"}, 1);
    FAIL();
  } catch (const expr::EvaluationFault& f) {
    EXPECT_EQ(f.errorClass, ErrorClass::Conversion);
  }
}

// Each case expects a message and the field it names, both empty when the parameters are accepted.
// A negative phase or slope is accepted, as is a noise base equal to its bound. A base below the
// bound, or a mean below the variance, is refused.
TEST(Signals, GeneratorValidation) {
  struct Case {
    std::string kind;
    TKineticVariableList parameters;
    std::string message, field;
  };
  const Case cases[] = {
      {"Sine Wave", {{"Amplitude", "1", false}, {"Offset", "0", false}, {"Cycle", "1", false}, {"Phase", "-1", true}}, "", ""},
      {"Sine Wave", {{"Amplitude", "-1", false}, {"Offset", "0", false}, {"Cycle", "1", false}, {"Phase", "0", true}},
       "\r\nIncorrect value.\t", "Amplitude"},
      {"Square Wave", {{"Amplitude", "1", false}, {"Offset", "0", false}, {"Cycle", "0", false}}, "\r\nIncorrect value.\t", "Cycle"},
      {"Ramp Signal", {{"Slope", "-1", true}, {"Offset", "abc", false}}, "\r\nIncorrect value.\t", "Offset"},
      {"Uniform Noise", {{"Base", "1", false}, {"Bound", "1", false}}, "", ""},
      {"Uniform Noise", {{"Base", "0.5", false}, {"Bound", "1", false}}, "\r\nThe base must be larger than the bound !!\t", "Base"},
      {"Gaussian Noise", {{"Mean", "0.1", false}, {"Variance", "1", false}}, "\r\nThe mean must be larger than the variance !!\t", "Mean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.message);
    const SignalValidation v = ValidateSignalParameters(c.kind, c.parameters);
    EXPECT_EQ(v.Message, c.message);
    EXPECT_EQ(v.Field, c.field);
  }
  // The point list must start at time 0, and an empty list fails with the same message.
  EXPECT_TRUE(ValidatePerturbationPoints({{"0", "5"}}).Ok());
  EXPECT_EQ(ValidatePerturbationPoints({{"1", "5"}}).Message, "\r\nThe start time must be 0.\t");
  EXPECT_EQ(ValidatePerturbationPoints({}).Message, "\r\nThe start time must be 0.\t");
}

TEST(Signals, PreviewCurves) {
  TRandom random(1);
  const auto sine = SignalPreview("Sine Wave", {{"Amplitude", "1", false}, {"Offset", "0", false}, {"Cycle", "2", false},
                                                {"Phase", "0", true}}, {}, random);
  ASSERT_EQ(sine.size(), 1001u);
  EXPECT_DOUBLE_EQ(sine.back().first, 10);
  for (const auto& [t, v] : sine) EXPECT_GE(v, 0);  // negative values drawn as 0
  // The three points give six preview points, the first level at index 1 being 5.
  const auto steps = SignalPreview("Arbitrary Signal", {}, {{"0", "5"}, {"10", "2"}, {"40", "1"}}, random);
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[1].second, 5);
  EXPECT_EQ(steps.back().first, 60);  // 30 * 2^m reaching the last time
  EXPECT_EQ(SignalPreview("Ramp Signal", {{"Slope", "1", true}, {"Offset", "0", false}}, {}, random).size(), 1001u);
}

}  // namespace
}  // namespace zymo
