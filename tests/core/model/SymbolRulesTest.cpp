/*
 * Tests the rules for single symbols: the value each signal kind has at time zero, validation of
 * property values and symbol names with their messages, and the normalized form of equations. It
 * also covers the record of which global parameters an equation uses, the colours of kinds and
 * roles, and how coefficients behave for value-only kinds. Most tests run a table of cases under
 * SCOPED_TRACE, so a failure names its case. Refusals are checked through the text of the thrown
 * UserError.
 */
#include "model/SymbolRules.h"

#include <gtest/gtest.h>

#include "base/UserError.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

// Builds a reactant with only its kind and local parameters set, so each case supplies just what
// its kind needs.
TReactant Signal(const std::string& type, TKineticVariableList locals) {
  TReactant r;
  r.SymbolType = type;
  r.LocalParameters = std::move(locals);
  return r;
}

TEST(SymbolRules, ValueAtTimeZeroByKind) {
  struct Case {
    TReactant symbol;
    const char* expected;
  };
  // A Reactant takes its value from Concentration or, as here, from Amount; the text comes back
  // unchanged, as the "2.0" case shows.
  TReactant amount = Signal("Reactant", {{"Amount", "3.5", false}, {"Coefficient", "1", false}});
  TReactant arbitrary = Signal("Arbitrary Signal", {});
  TReactant arbitraryWithPoints = arbitrary;
  arbitraryWithPoints.PerturbationPoints = {{"0", "4.25"}, {"5", "1"}};
  // With Phase 0.5 the sine formula gives 2 * sin(pi/2) + 1 = 3. A square wave gives amplitude
  // plus offset, 2.5, and only the offset, 0.5, when inverted. A ramp gives its offset, with -2
  // clipped to 0. An arbitrary signal gives its first point's value, 4.25, or "0.0" without
  // points, as an unknown kind does.
  const Case cases[] = {
      {Signal("Reactant", {{"Concentration", "2.0", false}, {"Coefficient", "1", false}}), "2.0"},
      {amount, "3.5"},
      {Signal("Parameter", {{"Value", "-1e-3", true}}), "-1e-3"},
      {Signal("Compartment", {{"Size", "0.5", false}}), "0.5"},
      {arbitrary, "0.0"},
      {arbitraryWithPoints, "4.25"},
      // 2 * sin(-pi/2) + 1 = -1, clipped to 0.
      {Signal("Sine Wave", {{"Amplitude", "2", false}, {"Cycle", "1", false}, {"Phase", "-0.5", true}, {"Offset", "1", false}}), "0"},
      {Signal("Sine Wave", {{"Amplitude", "2", false}, {"Cycle", "1", false}, {"Phase", "0.5", true}, {"Offset", "1", false}}), "3"},
      {Signal("Square Wave", {{"Amplitude", "2", false}, {"Offset", "0.5", false}, {"Cycle", "1", false}, {"Inverse", "False", false}}), "2.5"},
      {Signal("Square Wave", {{"Amplitude", "2", false}, {"Offset", "0.5", false}, {"Cycle", "1", false}, {"Inverse", "True", false}}), "0.5"},
      {Signal("Ramp Signal", {{"Slope", "3", true}, {"Offset", "-2", true}}), "0"},
      {Signal("Ramp Signal", {{"Slope", "3", true}, {"Offset", "2", true}}), "2"},
      {Signal("Weird Kind", {}), "0.0"},
  };
  // One seeded generator serves every case; the expected values here do not depend on it.
  TRandom random(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol.SymbolType);
    EXPECT_EQ(ValueAtTimeZero(c.symbol, random), c.expected);
  }
}

TEST(SymbolRules, NoiseAtTimeZeroIsNeverNegativeAndNeverHangs) {
  TRandom random(3);
  const TReactant uniform = Signal("Uniform Noise", {{"Base", "0.1", false}, {"Bound", "1", false}});
  const TReactant gauss = Signal("Gaussian Noise", {{"Mean", "0.2", false}, {"Variance", "1", false}});
  // 200 draws from each noise kind with seed 3; each result is parsed back with stod and must be
  // zero or more.
  for (int i = 0; i < 200; ++i) {
    EXPECT_GE(std::stod(ValueAtTimeZero(uniform, random)), 0.0);
    EXPECT_GE(std::stod(ValueAtTimeZero(gauss, random)), 0.0);
  }
  // A generator that can never reach zero gives up with 0 instead of looping for ever.
  const TReactant impossible = Signal("Uniform Noise", {{"Base", "-5", true}, {"Bound", "1", false}});
  // The fallback is the text "0", not "0.0" as for an empty arbitrary signal.
  EXPECT_EQ(ValueAtTimeZero(impossible, random), "0");
}

TEST(SymbolRules, PropertyValuesAreValidatedWithTheirMessages) {
  struct Case {
    const char* row;
    const char* text;
    bool allowMinus;
    const char* result;  // nullptr: refused
  };
  // Accepted numbers come back in a canonical text: 2e-3 as 2E-3, and a coefficient of 2.0 as 2.
  // The word unknown passes for Concentration but not for Coefficient, and a coefficient of 0 is
  // refused. Concentration needs allowMinus for -1, while Phase takes -0.5 even without it.
  // Reactant Type and Inverse pass their text through.
  const Case cases[] = {
      {"Concentration", "1.5", false, "1.5"},
      {"Concentration", "2e-3", false, "2E-3"},
      {"Concentration", "unknown", false, "unknown"},
      {"Concentration", "-1", false, nullptr},
      {"Concentration", "-1", true, "-1"},
      {"Phase", "-0.5", false, "-0.5"},
      {"Concentration", "abc", false, nullptr},
      {"Concentration", "", false, nullptr},
      {"Coefficient", "2.0", false, "2"},
      {"Coefficient", "0", false, nullptr},
      {"Coefficient", "unknown", false, nullptr},
      {"Reactant Type", "anything", false, "anything"},
      {"Inverse", "True", false, "True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + "=" + c.text);
    if (c.result) {
      EXPECT_EQ(ValidatePropertyValue(c.row, c.text, c.allowMinus), c.result);
    } else {
      try {
        ValidatePropertyValue(c.row, c.text, c.allowMinus);
        ADD_FAILURE() << "accepted";
      } catch (const UserError& e) {
        // The row's line, then what it accepts.
        EXPECT_EQ(std::string(e.what()).rfind(std::string("\r\n") + c.row + " is an incorrect value.\t\r\nAccepted: a number", 0), 0u)
            << e.what();
      }
    }
  }
}

TEST(SymbolRules, SymbolNamesMustBeFreeAndNotEmpty) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  b.Reactant("B");
  // Validating a symbol's own current name succeeds, so only a name held by another symbol, here
  // B, is refused.
  EXPECT_EQ(ValidateSymbolName(b.scheme, b.R(a), "A"), "A");  // its own name
  EXPECT_EQ(ValidateSymbolName(b.scheme, b.R(a), "C"), "C");
  try {
    ValidateSymbolName(b.scheme, b.R(a), "B");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "\r\nThe symbol name [B] has already used.\t");
  }
  try {
    ValidateSymbolName(b.scheme, b.R(a), "");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "\r\nSymbol Name is an incorrect value.\t");
  }
  // Parentheses and underscores are allowed in names; colons and square brackets are not.
  EXPECT_TRUE(IsSymbolNameCharacter('('));
  EXPECT_TRUE(IsSymbolNameCharacter('_'));
  EXPECT_FALSE(IsSymbolNameCharacter(':'));
  EXPECT_FALSE(IsSymbolNameCharacter('['));
}

TEST(SymbolRules, NormalizedEquationTokens) {
  const TKineticVariableList locals = {{"Vmax", "1", false}, {"Km", "1", false}};
  struct Case {
    const char* text;
    std::string normalized;
  };
  // Whole-word local parameter names become @ plus a byte that differs by place in the list: \x01
  // for Vmax, \x02 for Km. Longer words such as Vmaxx and Km2 stay as they are. Two-letter symbols
  // such as sa are upper-cased and every spelling of time becomes M@. Function names like log,
  // single letters and operators such as <= and <> pass through unchanged.
  const Case cases[] = {
      {"(Vmax * SA) / (Km + SA)", "(@\x01 * SA) / (@\x02 + SA)"},
      {"sa*mb+gc", "SA*MB+GC"},
      {"time*Time+TIME", "M@*M@+M@"},
      {"log(Vmax)", "log(@\x01)"},
      {"Vmaxx+Km2", "Vmaxx+Km2"},
      {"a<=b<>c", "a<=b<>c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalizeEquation(c.text, locals), c.normalized);
  }
}

TEST(SymbolRules, GlobalParameterUseComesFromEquationsAndThresholds) {
  TMathematicalEquation eq;
  eq.MathematicalEquation = "GA * SA + log(gc)";
  eq.TriggerEquation = "MA > GZ";
  eq.HighThreshold = {"GD"};
  eq.LowThreshold = {"Local"};
  // GlobalUse holds one flag per letter: GA, gc, GD and GZ set indexes 0, 2, 3 and 25. They come
  // from the equation, the trigger and the high threshold, and lower-case gc counts too. Nothing
  // uses GB at index 1 and the low threshold adds nothing, so the count is 4.
  NormalizeEquationSymbol(eq);
  EXPECT_TRUE(eq.GlobalUse[0]);
  EXPECT_TRUE(eq.GlobalUse[2]);
  EXPECT_TRUE(eq.GlobalUse[3]);
  EXPECT_TRUE(eq.GlobalUse[25]);
  EXPECT_FALSE(eq.GlobalUse[1]);
  EXPECT_EQ(eq.GlobalUseCount, 4);
}

TEST(SymbolRules, KindColours) {
  EXPECT_EQ(ReactantKindColour("Reactant"), (Rgb{0, 128, 128}));
  EXPECT_EQ(ReactantKindColour("Parameter"), (Rgb{0, 64, 128}));
  EXPECT_EQ(ReactantKindColour("Compartment"), (Rgb{255, 215, 0}));
  EXPECT_EQ(ReactantKindColour("Gaussian Noise"), (Rgb{0, 206, 209}));
  // An empty kind gets the Reactant colour.
  EXPECT_EQ(ReactantKindColour(""), (Rgb{0, 128, 128}));
  EXPECT_EQ(RoleColour(EquationRole::Event), (Rgb{184, 134, 251}));
  EXPECT_EQ(RoleColour(EquationRole::AlgebraicEquation), (Rgb{255, 165, 0}));
  EXPECT_EQ(RoleColour(EquationRole::ReactionStep), (Rgb{166, 202, 240}));
  TShortcut sc;
  sc.SymbolType = "Shortcut";
  sc.TargetReactantSymbolType = "Parameter";
  // A shortcut is coloured by its target's kind, Parameter here.
  EXPECT_EQ(SymbolColour(sc), (Rgb{0, 64, 128}));
}

TEST(SymbolRules, CoefficientOfValueKindsIsOne) {
  TReactant p = Signal("Parameter", {{"Value", "2", false}, {"Coefficient", "3", false}});
  // A Parameter reports a coefficient of 1 whatever its Coefficient entry holds, and
  // SetCoefficient leaves that entry at 3.
  EXPECT_EQ(p.StoichiometricCoefficient(), "1");
  p.SetCoefficient("5");
  EXPECT_EQ(p.LocalParameters[1].Value, "3");
  TReactant r = Signal("Reactant", {{"Concentration", "2", false}, {"Coefficient", "1", false}});
  // The label is empty for a coefficient of 1, shows 2 after setting 2, and is empty again for
  // "1.0", so 1 is recognized by value and not by text.
  EXPECT_EQ(r.CoefficientLabel(), "");
  r.SetCoefficient("2");
  EXPECT_EQ(r.StoichiometricCoefficient(), "2");
  EXPECT_EQ(r.CoefficientLabel(), "2");
  r.SetCoefficient("1.0");
  EXPECT_EQ(r.CoefficientLabel(), "");
}

}  // namespace
}  // namespace zymo
