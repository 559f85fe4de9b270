/*
 * Checks how a reaction scheme is turned into simultaneous differential equations. The tests cover
 * variable naming and order, rate-term texts and their C translations, mass-balance lines that
 * refer to rate terms as t[n], and the parameter vector with its unknowns. They also check the
 * exact error texts of rejected schemes, compartment handling, and the equation texts of the
 * bundled example files. Schemes come from SchemeBuilder or from example documents. Derive and
 * DeriveError wrap DeriveEquations. DisplayedEquations and MassBalanceEquationLines render the
 * result, with the second argument choosing expanded rate texts over compact step names.
 */
#include <gtest/gtest.h>

#include "expr/Translate.h"

#include "base/FileIo.h"
#include "DeriveTesting.h"
#include "derive/MassBalanceView.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo {
namespace {

using namespace testing;

TEST(DeriveEquations, SchemeWithoutReactions) {
  SchemeBuilder b;
  b.Reactant("B");
  b.Reactant("a");
  const TDerivedModel m = Derive(b);
  // Variables are Time, then the reactants in byte order (uppercase "B" before lowercase "a"),
  // then the five check-system variables.
  EXPECT_EQ(m.VariableNames, (std::vector<std::string>{"Time", "B", "a", "CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP",
                                                        "CHKMAL_P", "CHKMAL_S"}));
  // With no reactions, each reactant's rate of change is the literal "0.0".
  EXPECT_EQ(DisplayedEquations(m, true), (std::vector<std::string>{
                                     "--- Automatic derivation of simultaneous differential equations at 12:34 ---",
                                     "d[B]/dt = 0.0", "d[a]/dt = 0.0"}));
  ASSERT_EQ(m.MassBalanceEquations.size(), 8u);
  // Time's own equation is "1.0", so integrating it advances Time at rate 1.
  EXPECT_EQ(m.MassBalanceEquations[0], "1.0");
  EXPECT_EQ(m.MassBalanceEquations[1], "0.0");
  // The check system is written with its rate constants k[31] to k[36] directly rather than
  // through t[n] rate terms. In this notation E is X[3], ES X[4], EP X[5], P X[6] and S X[7].
  EXPECT_EQ(m.MassBalanceEquations[3],
            "- k[31] * X[3] * X[7] + k[32] * X[5] + k[33] * X[5] - k[34] * X[6] * X[3] + k[35] * X[4] + k[36] * X[4]");
  EXPECT_EQ(m.MassBalanceEquations[4], "+ k[34] * X[6] * X[3] - k[35] * X[4] - k[36] * X[4]");
  EXPECT_EQ(m.MassBalanceEquations[5], "+ k[31] * X[3] * X[7] - k[32] * X[5] - k[33] * X[5]");
  EXPECT_EQ(m.MassBalanceEquations[6], "+ k[33] * X[5] - k[34] * X[6] * X[3] + k[35] * X[4]");
  EXPECT_EQ(m.MassBalanceEquations[7], "- k[31] * X[3] * X[7] + k[32] * X[5] + k[36] * X[4]");
  EXPECT_EQ(m.MassBalanceEquationsForCompilation, m.MassBalanceEquations);
  // With no scheme steps, the check system's constants end at k[36], giving 37 parameters.
  EXPECT_EQ(m.Parameters.size(), 37u);
  EXPECT_EQ(m.ScanCandidates, (std::vector<std::string>{"B", "a"}));
  // Each variable symbol's SymbolID is now its variable index.
  EXPECT_EQ(Base(b.scheme.Layers[0].Reactants[0]).SymbolID, 1);
  EXPECT_EQ(Base(b.scheme.Layers[0].Reactants[1]).SymbolID, 2);
}

// Every mass-action step's C text is the translator's text of its rate term,
// with and without powers.
TEST(DeriveEquations, MassActionCTextsAreTheTranslatorsTexts) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A"), bb = b.Reactant("B", "Reactant", 0, "1.0", "2"), c = b.Reactant("C");
  const SymbolKey k1 = b.MassAction("k1", "0.5"), k2 = b.MassAction("k2", "3"), k3 = b.MassAction("k3", "1");
  Connect(b, bb, k1, PortKind::Substrate);
  Connect(b, a, k1, PortKind::Substrate);
  Connect(b, c, k1, PortKind::Product);
  Connect(b, b.Shortcut("A"), k2, PortKind::Substrate);
  Connect(b, b.Shortcut("C"), k2, PortKind::Substrate);
  Connect(b, b.Shortcut("C"), k3, PortKind::Substrate);
  const TDerivedModel m = Derive(b);
  ASSERT_EQ(m.RateTerms.size(), 3u);
  // RateTermsC must match the translator's output for each rate term, so the two lists cannot
  // drift apart.
  for (size_t n = 0; n < m.RateTerms.size(); ++n) EXPECT_EQ(m.RateTermsC[n], expr::TranslateToC(m.RateTerms[n])) << m.RateTerms[n];
  // k2 is numbered 32 after k1's 31, and A and C are X[1] and X[3]. The C text drops the spaces of
  // the rate term.
  EXPECT_EQ(m.RateTermsC[1], "(k[32]*X[1]*X[3])");
}

TEST(DeriveEquations, MassActionExampleAndParameterVector) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey bb = b.Reactant("B", "Reactant", 0, "1.0", "2");
  const SymbolKey c = b.Reactant("C");
  const SymbolKey k1 = b.MassAction("k1", "0.5");
  Connect(b, bb, k1, PortKind::Substrate);
  Connect(b, a, k1, PortKind::Substrate);
  Connect(b, c, k1, PortKind::Product);
  const TDerivedModel m = Derive(b);
  // B's coefficient of 2 becomes the power ^2 in the rate term and pow(X[2],2) in the C text.
  EXPECT_EQ(m.RateTerms, std::vector<std::string>{"(k[31] * X[1] * X[2]^2)"});
  EXPECT_EQ(m.RateTermsC, std::vector<std::string>{"(k[31]*X[1]*pow(X[2],2))"});
  EXPECT_EQ(DisplayedEquations(m, true)[1], "d[A]/dt = - k1 * [A] * [B]^2");
  EXPECT_EQ(DisplayedEquations(m, true)[2], "d[B]/dt = - 2 * k1 * [A] * [B]^2");
  EXPECT_EQ(DisplayedEquations(m, true)[3], "d[C]/dt = + k1 * [A] * [B]^2");
  EXPECT_EQ(DisplayedEquations(m, false)[3], "d[C]/dt = + k1 * [A] * [B]^2");
  // Each mass-balance line refers to the step's rate term as t[0]; B, with coefficient 2, loses at
  // twice the rate.
  EXPECT_EQ(m.MassBalanceEquations[1], " - t[0]");
  EXPECT_EQ(m.MassBalanceEquations[2], " - 2 * t[0]");
  EXPECT_EQ(m.MassBalanceEquations[3], " + t[0]");
  // A mass-action step gets the switch condition "1" and the alternative term "0".
  EXPECT_EQ(m.SwitchConditions, std::vector<std::string>{"1"});
  EXPECT_EQ(m.AlternativeTermsC, std::vector<std::string>{"0"});
  // The counter ends at 31: 38 parameters.
  EXPECT_EQ(m.LastParameter, 31);
  // One scheme step adds one constant at 31, which pushes the vector to 38 entries.
  ASSERT_EQ(m.Parameters.size(), 38u);
  for (int i = 1; i <= 26; ++i) EXPECT_EQ(m.Parameters[static_cast<size_t>(i)], 1.0);
  for (int i = 27; i <= 30; ++i) EXPECT_EQ(m.Parameters[static_cast<size_t>(i)], 0.0);
  EXPECT_EQ(m.Parameters[31], 0.5);
  for (int i = 32; i <= 36; ++i) EXPECT_EQ(m.Parameters[static_cast<size_t>(i)], 0.5);
  EXPECT_EQ(m.Parameters[37], 1.0);
  EXPECT_EQ(m.ScanCandidates, (std::vector<std::string>{"A", "B", "C", "k1"}));
  // Substrates are sorted in place by name.
  EXPECT_EQ(b.MA(k1).Substrates, (std::vector<SymbolKey>{a, bb}));
}

TEST(DeriveEquations, MassActionRules) {
  {  // only products
    SchemeBuilder b;
    const SymbolKey c = b.Reactant("C");
    const SymbolKey k = b.MassAction("k1");
    Connect(b, c, k, PortKind::Product);
    // A step with products but no substrate is rejected as a connection error naming the step.
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nConnection error in [k1].\t\r\nPlease check your reaction scheme.\t");
  }
  {  // 1.0 counts as 1; a pool is read but not changed; name order of substrates
    SchemeBuilder b;
    const SymbolKey lower = b.Reactant("b", "Reactant", 0, "1.0", "1.0");
    const SymbolKey upper = b.Reactant("A");
    b.R(upper).ReactantType = "Pool";
    const SymbolKey k = b.MassAction("k");
    Connect(b, lower, k, PortKind::Substrate);
    Connect(b, upper, k, PortKind::Substrate);
    const TDerivedModel m = Derive(b);
    // A sorts before b, so A is X[1] in the rate term even though b was connected first. The
    // coefficient "1.0" adds no power.
    EXPECT_EQ(m.RateTerms[0], "(k[31] * X[1] * X[2])");
    // Pool A appears in the rate term, but its own balance stays "0.0".
    EXPECT_EQ(m.MassBalanceEquations[1], "0.0");
    EXPECT_EQ(m.MassBalanceEquations[2], " - t[0]");
  }
  {  // on both sides: only the product term; the catalyst's coefficient on the product side
    SchemeBuilder b;
    const SymbolKey e = b.Reactant("E");
    const SymbolKey k = b.MassAction("k");
    Connect(b, e, k, PortKind::Substrate);
    Connect(b, e, k, PortKind::Product);
    // A reactant on both sides gets only the product term, with its product-side coefficient.
    EXPECT_EQ(Derive(b).MassBalanceEquations[1], " + t[0]");
  }
  {  // unknown rate constant
    SchemeBuilder b;
    const SymbolKey a = b.Reactant("A");
    const SymbolKey k = b.MassAction("k", "unknown");
    Connect(b, a, k, PortKind::Substrate);
    const TDerivedModel m = Derive(b);
    // An "unknown" rate constant is kept as the missing-value marker and listed in Unknowns with
    // its parameter index 31, instead of raising an error.
    EXPECT_EQ(m.Parameters[31], kMissingValue);
    EXPECT_EQ(m.Unknowns, (std::vector<TUnknownKineticVariable>{{"k", false, 31}}));
  }
  {  // rate constant not a number
    SchemeBuilder b;
    const SymbolKey a = b.Reactant("A");
    const SymbolKey k = b.MassAction("k", "fast");
    Connect(b, a, k, PortKind::Substrate);
    // Text that is neither a number nor "unknown" is a derivation error.
    EXPECT_EQ(DeriveError(b),
              "\r\nDerivation error.\t\r\nThe rate constant of [k] in an incorrect value.\t\r\nPlease check your reaction scheme.\t");
  }
  {  // a conversion factor
    SchemeBuilder b;
    const SymbolKey a = b.Reactant("A");
    const SymbolKey p = b.Reactant("P");
    b.R(p).ConversionFactor = "2.50";
    const SymbolKey k = b.MassAction("k");
    Connect(b, a, k, PortKind::Substrate);
    Connect(b, p, k, PortKind::Product);
    TDerivedModel m = Derive(b);
    // The factor is shown as typed ("2.50"), while the text for compilation uses the parsed number
    // ("2.5").
    EXPECT_EQ(m.MassBalanceEquations[2], " + t[0]*2.50");
    EXPECT_EQ(m.MassBalanceEquationsForCompilation[2], " + t[0]*2.5");
    EXPECT_EQ(DisplayedEquations(m, true)[2], "d[P]/dt = + k * [A]*2.50");
    b.R(p).ConversionFactor = "cf);system(\"x\"";  // never copied into the compiled module
    // A factor that does not parse as a number fails derivation with a syntax error quoting the
    // text.
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nSyntax error in [P].\t\r\nThe text cannot be read from \"cf);system(\"x\"\" on.\t"
              "\r\nPlease check your reaction scheme.\t");
  }
}

TEST(DeriveEquations, ShortcutRulesOfMassAction) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey sc = b.Shortcut("A", 0, "2");
  const SymbolKey p = b.Reactant("P");
  const SymbolKey k = b.MassAction("k");
  Connect(b, sc, k, PortKind::Substrate);
  Connect(b, p, k, PortKind::Product);
  TDerivedModel m = Derive(b);
  // The shortcut's own coefficient 2 gives the power, while the variable is its target A's X[1].
  EXPECT_EQ(m.RateTerms[0], "(k[31] * X[1]^2)");  // the shortcut's own coefficient, its target's index
  EXPECT_EQ(m.MassBalanceEquations[1], " - 2 * t[0]");
  Connect(b, a, k, PortKind::Substrate);
  // Connecting a shortcut and its target as substrates of the same step is rejected; the
  // coefficient must carry the multiplicity instead.
  EXPECT_EQ(DeriveError(b),
            "\r\nDerivation error.\t\r\nConnection error in [k].\t\r\nBoth the shortcut symbols and the corresponding "
            "target reactant symbol are connected the same as substrate.\t\r\nThe stoichiometric coefficient must be "
            "used for representing this reaction step.\t\r\nPlease check your reaction scheme.\t");
  // A second Connect of the same pair removes the connection, as the trailing comment says,
  // leaving only the shortcut.
  Connect(b, a, k, PortKind::Substrate);  // remove again
  Connect(b, b.Shortcut("A"), k, PortKind::Substrate);
  // Two shortcuts to the same target as substrates of one step is also rejected.
  EXPECT_NE(DeriveError(b).find("A number of same shortcut symbols are connected as substrate."), std::string::npos);
}

TEST(DeriveEquations, ReactionOrderAndSchemeLevelErrors) {
  {
    SchemeBuilder b;
    const SymbolKey a = b.Reactant("A");
    Connect(b, a, b.MassAction("b2"), PortKind::Substrate);
    Connect(b, a, b.MassAction("B1"), PortKind::Substrate);
    const TDerivedModel m = Derive(b);
    // Steps are ordered by name in byte order, so "B1" becomes t[0] and "b2" t[1] whatever the
    // order they were added in.
    EXPECT_EQ(m.ReactionNames, (std::vector<std::string>{"B1", "b2"}));
    EXPECT_EQ(m.MassBalanceEquations[1], " - t[0] - t[1]");
  }
  {
    SchemeBuilder b;
    b.Shortcut("Gone");
    // A shortcut whose target does not exist fails at scheme level; this message uses "!!" rather
    // than a step name.
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error !!\t\r\nThe shortcut symbol [Gone] cannot find the target reactant "
                              "symbol.\t\r\nPlease check your reaction scheme.\t");
  }
  {
    SchemeBuilder b;
    b.scheme.GlobalParameters[1].Value = "unknown";
    b.scheme.GlobalParameters[1].AllowMinusQuantity = true;
    const TDerivedModel m = Derive(b);
    // Global parameter 1 lands at Parameters[2]. Its unknown entry carries true, matching the
    // AllowMinusQuantity set just above.
    EXPECT_EQ(m.Parameters[2], kMissingValue);
    EXPECT_EQ(m.Unknowns, (std::vector<TUnknownKineticVariable>{{"GB", true, 2}}));
  }
}

TEST(DeriveEquations, Compartments) {
  SchemeBuilder b;
  const SymbolKey c = b.Reactant("C", "Compartment", 0, "2.0");
  const SymbolKey a = b.Reactant("A");
  const SymbolKey x = b.Reactant("X");
  b.R(a).Compartment = "C";
  b.R(x).HasOnlySubstanceUnits = true;
  b.R(x).Compartment = "C";
  const SymbolKey step = b.Equation("conv", EquationRole::ReactionStep, 1, 0, 0, "k * SA");
  Connect(b, a, step, PortKind::Substrate);
  Connect(b, x, step, PortKind::Product);
  TDerivedModel m = Derive(b);
  // Species in a compartment are balanced as amounts: the left side becomes d([C]*[A])/dt. The
  // expanded rate prefixes local names with the step name, as in conv:k.
  EXPECT_EQ(DisplayedEquations(m, true)[1], "d([C]*[A])/dt = - (conv:k * [A])");
  EXPECT_EQ(DisplayedEquations(m, false)[3], "d([C]*[X])/dt = + conv");
  EXPECT_EQ(DisplayedEquations(m, true)[2], "d[C]/dt = 0.0");
  // Indexed by variable (Time, A, C, X, then five check variables): A and X point to C's index 2,
  // C itself is -1, and the rest are 0.
  EXPECT_EQ(m.CompartmentIndex, (std::vector<int>{0, 2, -1, 2, 0, 0, 0, 0, 0}));
  // X has HasOnlySubstanceUnits set, so it is marked as exempt from compartment scaling while
  // still shown as d([C]*[X])/dt.
  EXPECT_EQ(m.NoCompartmentScaling[3], true);
  EXPECT_EQ(m.NoCompartmentScaling[1], false);
  EXPECT_EQ(m.CompartmentCount, 1);
  (void)c;

  b.Reactant("Free");
  // Once any compartment symbol exists, every reactant needs a compartment, so adding Free makes
  // derivation fail. The message text, misspelling included, is compared exactly.
  EXPECT_EQ(DeriveError(b), "\r\nThe compartment symbols have been placed, however, the property of comartment of "
                            "reactant [Free] does not set.\t");

  SchemeBuilder standard;
  standard.Reactant("cell", "Compartment");
  const SymbolKey s = standard.Reactant("S");
  standard.R(s).Compartment = "cell";
  Connect(standard, s, standard.MassAction("k"), PortKind::Substrate);
  // Compartments cannot be mixed with standard mass-action steps, even when every reactant has its
  // compartment set.
  EXPECT_EQ(DeriveError(standard),
            "\r\nThe compartment symbols and the standard reaction step symbols cannot be used simultaneously.\t");
}

TEST(DeriveEquations, FailureLeavesThePreviousModel) {
  SchemeBuilder b;
  b.Reactant("A");
  TDerivedModel m = Derive(b);
  b.Shortcut("Missing");
  // The model is filled only after derivation succeeds. On a throw, m keeps the earlier result:
  // one reactant plus Time and the five check variables make 7 equations.
  EXPECT_THROW(DeriveEquations(b.scheme, FixedOptions(), m), DerivationError);
  EXPECT_EQ(m.N, 1);
  EXPECT_EQ(m.MassBalanceEquations.size(), 7u);
}

TEST(DeriveEquations, GraphPreferencesFollowVariableNames) {
  SchemeBuilder b;
  b.Reactant("A");
  const std::vector<std::string> same = {"Time", "A", "CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP", "CHKMAL_P", "CHKMAL_S"};
  DeriveOptions o = FixedOptions();
  o.GraphVariableNames = &same;
  // VariableNamesChanged compares the new names with the graph's list, so it stays false for an
  // identical list and turns true once B is added.
  EXPECT_FALSE(Derive(b, o).VariableNamesChanged);
  b.Reactant("B");
  EXPECT_TRUE(Derive(b, o).VariableNamesChanged);
}

// The bundled examples derive to these exact texts.
TEST(DeriveEquations, Examples) {
  struct Example {
    const char* file;
    std::vector<std::string> compact;
  };
  const Example examples[] = {
      {"enzyme_mechanism.zsm",
       {"d[E]/dt = - k1 * [E] * [S] + k2 * [ES] + k3 * [ES]", "d[ES]/dt = + k1 * [E] * [S] - k2 * [ES] - k3 * [ES]",
        "d[P]/dt = + k3 * [ES]", "d[S]/dt = - k1 * [E] * [S] + k2 * [ES]"}},
      {"pathway.zsm",
       {"d[A]/dt = + v1 - v2", "d[B]/dt = + v2 - v3", "d[C]/dt = + v3 - v4 * [C]", "d[Glc]/dt = 0.0", "d[I]/dt = 0.0"}},
      {"compartment.zsm", {"d([cell]*[X])/dt = - conv", "d([cell]*[Y])/dt = + conv", "d[cell]/dt = 0.0"}},
      {"algebra_event_switch.zsm",
       {"d[P]/dt = + conv * On", "d[S]/dt = - conv * On + refill", "d[Signal]/dt = 0.0", "", "--- Algebraic equations ---",
        "[Total] = [S] + [P]", "", "--- Events ---",
        "[pulse]: [Signal] =  if (Time > 5) then pulse:level, Delay = 0, Priority = 0"}},
      {"signals.zsm", {"d[R]/dt = - decay * [R] + drive + inject", "d[dose]/dt = 0.0", "d[light]/dt = 0.0"}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.file);
    TReactionScheme scheme;
    // The example files are read from ZYMO_DATA_DIR, so these tests depend on the bundled data
    // directory.
    ReadReactionSchemeDocument(scheme, ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/examples/" + e.file), {});
    TDerivedModel m;
    DeriveEquations(scheme, FixedOptions(), m);
    // Compact lines list only the non-trivial sections. Algebraic variables and events follow
    // their headers after blank lines.
    EXPECT_EQ(MassBalanceEquationLines(m, false), e.compact);
  }
}

TEST(MassBalanceView, ExpandedAndTrimmedText) {
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme, ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/examples/algebra_event_switch.zsm"), {});
  TDerivedModel m;
  DeriveEquations(scheme, FixedOptions(), m);
  const auto lines = MassBalanceEquationLines(m, true);
  // Expanded lines write out each step's rate expression and the switch condition On(...) in place
  // of the step names.
  EXPECT_EQ(lines[0], "d[P]/dt = + (conv:k * [S]) * On([Signal] > conv:On)");
  EXPECT_EQ(lines[1], "d[S]/dt = - (conv:k * [S]) * On([Signal] > conv:On) + (if ([S] < 2) then (refill:k) else (0))");
  // Each line ends with CRLF, including the last.
  EXPECT_EQ(MassBalanceEquationText({"a", "b"}), "a\r\nb\r\n");
  // The derived lists themselves keep the header and the trivial line.
  EXPECT_EQ(DisplayedEquations(m, true)[4], "d[Total]/dt = 0.0");
}

}  // namespace
}  // namespace zymo
