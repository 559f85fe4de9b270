/*
 * Tests equation symbols through the whole derivation. Each case builds a scheme with
 * SchemeBuilder, wires reactants to the equation's ports with Connect and derives it with the
 * fixed options. It then compares the index and C rate terms, the displayed equations, the
 * parameter table and the records against literal texts. Error cases compare the full
 * DerivationError message, where each line is opened by CR LF and closed by a tab. When a test
 * edits an equation's trigger, delay, priority or mathematical text, it calls
 * NormalizeEquationSymbol before deriving again.
 */
#include <gtest/gtest.h>

#include "DeriveTesting.h"
#include "derive/MassBalanceView.h"

namespace zymo {
namespace {

using namespace testing;

// A standard law with one substrate and two locals. SA becomes X[1], and Vmax and Km take k[31]
// and k[32], so LastParameter is 32 and those entries hold 2 and 0.5. The expanded display names
// the locals as R:Vmax and R:Km, while the compact display shows only the step name R.
TEST(EquationSymbol, MichaelisMenten) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey p = b.Reactant("P");
  const SymbolKey r = b.Equation("R", EquationRole::StandardLaw, 1, 0, 0, "(Vmax * SA) / (Km + SA)",
                                 {{"Vmax", "2", false}, {"Km", "0.5", false}}, "Michaelis-Menten");
  Connect(b, a, r, PortKind::Substrate);
  Connect(b, p, r, PortKind::Product);
  const TDerivedModel m = Derive(b);
  EXPECT_EQ(m.RateTerms[0], "((k[31] * X[1]) / (k[32] + X[1]))");
  // The C form is the index form with its spaces dropped.
  EXPECT_EQ(m.RateTermsC[0], "((k[31]*X[1])/(k[32]+X[1]))");
  EXPECT_EQ(DisplayedEquations(m, true)[1], "d[A]/dt = - ((R:Vmax * [A]) / (R:Km + [A]))");
  EXPECT_EQ(DisplayedEquations(m, false)[1], "d[A]/dt = - R");
  // The product P is X[2], and its mass balance adds the step's rate term t[0].
  EXPECT_EQ(m.MassBalanceEquations[2], " + t[0]");
  EXPECT_EQ(m.LastParameter, 32);
  EXPECT_EQ(m.Parameters[31], 2);
  EXPECT_EQ(m.Parameters[32], 0.5);
  EXPECT_TRUE(m.HasEquationSymbols);
  // Reactants come first among the scan candidates, then the step's locals prefixed with the step
  // name.
  EXPECT_EQ(m.ScanCandidates, (std::vector<std::string>{"A", "P", "R:Vmax", "R:Km"}));
}

// The switcher W (X[3]) is connected only to the Switcher port, so it shows in the displayed
// condition but not in the rate term. With k1 and k2 at k[31] and k[32], each further local and
// then the switch state take the next indices. In the On case, On is k[33] and the state is k[34].
// In the Off case, the high threshold is the global GC, recorded as 3, and the state moves down to
// k[33]. In the Band case, High and Low are k[33] and k[34] and the state is k[35].
TEST(EquationSymbol, SwitchesAndTheirRecords) {
  struct Case {
    std::string type, high, low;
    TKineticVariableList locals;
    std::string rate, expanded, compact;
    TSwitchData record;
  };
  const Case cases[] = {
      {"On", "Local", "Local", {{"k1", "1", false}, {"k2", "2", false}, {"On", "0.0", false}},
       "(k[31] * X[1] + k[32]) * k[34]", "d[P]/dt = + (R:k1 * [A] + R:k2) * On([W] > R:On)", "d[P]/dt = + R * On",
       {"On", 33, -1, 34, 3}},
      {"Off", "GC", "Local", {{"k1", "1", false}, {"k2", "2", false}},
       "(k[31] * X[1] + k[32]) * k[33]", "d[P]/dt = + (R:k1 * [A] + R:k2) * Off([W] > R:GC)", "d[P]/dt = + R * Off",
       {"Off", 3, -1, 33, 3}},
      {"Band", "Local", "Local", {{"k1", "1", false}, {"k2", "2", false}, {"High", "1.0", false}, {"Low", "0.0", false}},
       "(k[31] * X[1] + k[32]) * k[35]", "d[P]/dt = + (R:k1 * [A] + R:k2) * On(R:Low < [W] < R:High)",
       "d[P]/dt = + R * Band", {"Band", 33, 34, 35, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.high);
    SchemeBuilder b;
    const SymbolKey a = b.Reactant("A");
    const SymbolKey p = b.Reactant("P");
    const SymbolKey w = b.Reactant("W");
    const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 1, "k1 * SA + k2", c.locals);
    b.EQ(r).SwitchType = {c.type};
    b.EQ(r).HighThreshold = {c.high};
    b.EQ(r).LowThreshold = {c.low};
    Connect(b, a, r, PortKind::Substrate);
    Connect(b, p, r, PortKind::Product);
    Connect(b, w, r, PortKind::Switcher);
    const TDerivedModel m = Derive(b);
    EXPECT_EQ(m.RateTerms[0], c.rate);
    EXPECT_EQ(DisplayedEquations(m, true)[2], c.expanded);
    EXPECT_EQ(DisplayedEquations(m, false)[2], c.compact);
    ASSERT_EQ(m.Switches.size(), 1u);
    EXPECT_EQ(m.Switches[0], c.record);
    // The switch state is the last parameter allocated, and it multiplies the rate term.
    EXPECT_EQ(m.LastParameter, c.record.SwitchState);
  }
}

// Stochasticity is refused under the default Gear method with an information-level error. Under
// Euler, both the rate term and the else term get the noise factor, which uses sqrt of the maximum
// step size 0.01. The trigger SA > GA becomes the switch condition, with GA read as k[1].
TEST(EquationSymbol, BiochemicalSwitchAndStochasticity) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey p = b.Reactant("P");
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k * SA");
  b.EQ(r).BiochemicalSwitch = true;
  b.EQ(r).TriggerEquation = "SA > GA";
  b.EQ(r).ElseEquation = "k / 10";
  b.EQ(r).Stochasticity = true;
  NormalizeEquationSymbol(b.EQ(r));
  Connect(b, a, r, PortKind::Substrate);
  Connect(b, p, r, PortKind::Product);
  EXPECT_EQ(DeriveError(b), "\r\nThe euler method must be used for the stochasticity of the reaction step [R].\t");
  // The DeriveError expectation above already requires this call to throw, so this block only
  // reads the Information flag of the error.
  try {
    Derive(b);
  } catch (const DerivationError& e) {
    EXPECT_TRUE(e.Information);
  }
  const TDerivedModel m = Derive(b, FixedOptions("Euler"));
  EXPECT_EQ(m.RateTerms[0], "(k[31] * X[1])*(1+randg/sqrt(0.01))");
  EXPECT_EQ(m.SwitchConditions[0], "(X[1] > k[1])");
  EXPECT_EQ(m.SwitchConditionsC[0], "(X[1]>k[1])");
  EXPECT_EQ(m.AlternativeTerms[0], "(k[31] / 10)*(1+randg/sqrt(0.01))");
  // Only the C form writes randg as a call, randg().
  EXPECT_EQ(m.AlternativeTermsC[0], "(k[31]/10)*(1+randg()/sqrt(0.01))");
  EXPECT_EQ(DisplayedEquations(m, true)[2],
            "d[P]/dt = + (if ([A] > k[1]) then (R:k * [A])*(1+randg/sqrt(0.01)) else (R:k / 10)*(1+randg/sqrt(0.01)))");
  // The compact display keeps only the step name, even for a switched, stochastic step.
  EXPECT_EQ(DisplayedEquations(m, false)[2], "d[P]/dt = + R");
}

// In this scheme the reactants are numbered in name order: D is X[1], P is X[2], S is X[3] and
// Total is X[4]. sum binds Total to MA + MB, which are S and P, and twice binds D to 2 * S.
// Because sum has Priority 2, its record, for variable 4, comes first, and the record for D comes
// second.
TEST(EquationSymbol, AlgebraicEquations) {
  SchemeBuilder b;
  const SymbolKey s = b.Reactant("S");
  const SymbolKey p = b.Reactant("P");
  const SymbolKey total = b.Reactant("Total");
  const SymbolKey sum = b.Equation("sum", EquationRole::AlgebraicEquation, 0, 2, 0, "MA + MB", {});
  b.EQ(sum).Priority = 2;
  const SymbolKey twice = b.Equation("twice", EquationRole::AlgebraicEquation, 0, 1, 0, "2 * MA", {});
  const SymbolKey d = b.Reactant("D");
  Connect(b, s, sum, PortKind::Modifier, 0);
  Connect(b, p, sum, PortKind::Modifier, 1);
  Connect(b, total, sum, PortKind::Product);
  Connect(b, s, twice, PortKind::Modifier, 0);
  Connect(b, d, twice, PortKind::Product);
  TDerivedModel m = Derive(b);
  EXPECT_EQ(m.AlgebraicEquationLines,
            (std::vector<std::string>{"", "--- Algebraic equations ---", "[Total] = [S] + [P]", "[D] = 2 * [S]"}));
  // Ordered by descending priority.
  ASSERT_EQ(m.Changes.AlgebraicRules.size(), 2u);
  EXPECT_EQ(m.Changes.AlgebraicRules[0], (TAlgebraicRuleEquationData{4, 2, "(X[3] + X[2])", "(X[3]+X[2])"}));
  EXPECT_EQ(m.Changes.AlgebraicRules[1].Variable, 1);
  // Derivation writes the rule's index text back onto the Total reactant in the builder's scheme.
  EXPECT_EQ(b.R(total).AlgebraicRuleIndexText, "(X[3] + X[2])");
  // Total is bound by its rule, so its mass balance is the constant 0.0.
  EXPECT_EQ(m.MassBalanceEquations[4], "0.0");  // no right-hand-side terms
  EXPECT_EQ(m.ScanCandidates, (std::vector<std::string>{"P", "S"}));  // bound variables are no candidates

  // The left-hand side may not also be a modifier of it, nor another step's product.
  SchemeBuilder bad;
  const SymbolKey x = bad.Reactant("X");
  const SymbolKey y = bad.Reactant("Y");
  const SymbolKey alg = bad.Equation("alg", EquationRole::AlgebraicEquation, 0, 1, 0, "MA", {});
  Connect(bad, y, alg, PortKind::Product);
  const SymbolKey sc = bad.Shortcut("Y");
  Connect(bad, sc, alg, PortKind::Modifier);
  EXPECT_EQ(DeriveError(bad), "\r\nDerivation error.\t\r\nConnection error in [alg] or [Y].\t\r\nThe reactant symbol [Y] "
                              "is the left-hand side of [alg].\t\r\nHowever, it is also connected to [alg] as the "
                              "right-hand side (modifier).\t\r\nPlease check your reaction scheme.\t");
  Connect(bad, sc, alg, PortKind::Modifier);  // disconnect the shortcut again
  Connect(bad, x, alg, PortKind::Modifier);
  // Now X is the modifier, and Y, through the same shortcut, becomes the product of the
  // mass-action step k. The message therefore names [k] and the product role.
  const SymbolKey k = bad.MassAction("k");
  Connect(bad, x, k, PortKind::Substrate);
  Connect(bad, sc, k, PortKind::Product);
  EXPECT_EQ(DeriveError(bad), "\r\nDerivation error.\t\r\nConnection error in [alg] or [k].\t\r\nThe reactant symbol [Y] "
                              "is the left-hand side of [alg].\t\r\nHowever, it is also connected to [k] as the "
                              "product.\t\r\nPlease check your reaction scheme.\t");
}

// Each case varies the delay, the priority and the execute mode of the event ev, whose product Y
// is its target. A plain number is stored as that number with an empty index text. A delay or
// priority that uses a name goes into its index text instead, with the number set to -1 for the
// delay or kNotANumberMarker for the priority. An empty delay is shown as Delay = 0, and the State
// Transition mode adds its flags to the event line.
TEST(EquationSymbol, Events) {
  struct Case {
    std::string delay, priority, execute;
    std::string line;
    double delayNumber, priorityNumber;
    std::string delayIndex, priorityIndex;
  };
  const Case cases[] = {
      {"0.5", "0", "Always", "[ev]: [Y] =  if (Time > 1) then 2 * [X], Delay = 0.5, Priority = 0", 0.5, 0, "", ""},
      {"GA*2", "-3", "State Transition",
       "[ev]: [Y] =  if (Time > 1) then 2 * [X], Delay = GA*2, Priority = -3, State Befor Time 0 = False, Use Values "
       "From Trigger Time = True, Persistent = True",
       -1, -3, "(k[1]*2)", ""},
      {"", "MA", "Always", "[ev]: [Y] =  if (Time > 1) then 2 * [X], Delay = 0, Priority = MA", 0, kNotANumberMarker, "",
       "(X[1])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay + "/" + c.priority);
    SchemeBuilder b;
    const SymbolKey x = b.Reactant("X");
    const SymbolKey y = b.Reactant("Y");
    const SymbolKey ev = b.Equation("ev", EquationRole::Event, 1, 1, 0, "2 * MA", {});
    // TIME in capitals is read as X[0], the time entry.
    b.EQ(ev).TriggerEquation = "TIME > 1";
    b.EQ(ev).DelayEquation = c.delay;
    b.EQ(ev).PriorityEquation = c.priority;
    b.EQ(ev).Execute = c.execute;
    NormalizeEquationSymbol(b.EQ(ev));
    const SymbolKey z = b.Reactant("Z");
    // Z as a substrate shows that an event still writes no mass-balance terms.
    Connect(b, z, ev, PortKind::Substrate);
    Connect(b, x, ev, PortKind::Modifier);
    Connect(b, y, ev, PortKind::Product);
    const TDerivedModel m = Derive(b);
    ASSERT_EQ(m.EventLines.size(), 3u);
    EXPECT_EQ(m.EventLines[2], c.line);
    ASSERT_EQ(m.Changes.Events.size(), 1u);
    const TEventData& e = m.Changes.Events[0];
    // The only target is Y, at index 2, while the modifier X fills MA as X[1].
    EXPECT_EQ(e.Targets, std::vector<int>{2});
    EXPECT_EQ(e.Equation, "(2 * X[1])");
    EXPECT_EQ(e.Trigger, "(X[0] > 1)");
    EXPECT_EQ(e.TriggerC, "(X[0]>1)");
    EXPECT_EQ(e.Delay, c.delayNumber);
    EXPECT_EQ(e.Priority, c.priorityNumber);
    EXPECT_EQ(e.DelayIndex, c.delayIndex);
    EXPECT_EQ(e.PriorityIndex, c.priorityIndex);
    // An event changes no right-hand side, even with substrates and products.
    EXPECT_EQ(m.MassBalanceEquations[1], "0.0");
    EXPECT_EQ(m.MassBalanceEquations[2], "0.0");
    EXPECT_EQ(m.MassBalanceEquations[3], "0.0");
  }
}

// References inside the model's ranges derive to two rate terms. An index past either end is
// refused, and the message names the valid range. A number too large to read, a negative index or
// spaces inside the brackets are syntax errors instead, reported from the point where reading
// stopped.
TEST(EquationSymbol, IndexFormsMustNameEntriesOfTheModel) {
  // X has X[0] .. X[7] (time, X, Y, five check species), k[1] .. k[37], t[0] .. t[1].
  const struct {
    const char* Rate;
    const char* Trigger;
    const char* Refused;  // "" when accepted
  } cases[] = {
      {"k[37] * X[7] * t[1]", "TIME > 1", ""},
      {"k[5000] * SA", "TIME > 1", "[step] refers to k[5000], which this model does not have (k[1] to k[37])."},
      {"k[0] * SA", "TIME > 1", "[step] refers to k[0], which this model does not have (k[1] to k[37])."},
      {"X[300] * SA", "TIME > 1", "[step] refers to X[300], which this model does not have (X[0] to X[7])."},
      {"t[2] * SA", "TIME > 1", "[step] refers to t[2], which this model does not have (t[0] to t[1])."},
      {"k[1] * SA", "X[99] > 1", "[ev] refers to X[99], which this model does not have (X[0] to X[7])."},
      {"k[99999999999] * SA", "TIME > 1", "Syntax error in [step].\t\r\nThe text cannot be read from \"k[99999999999] * X[1])\" on."},
      {"t[-1] * SA", "TIME > 1", "Syntax error in [step].\t\r\nThe text cannot be read from \"t[-1] * X[1])\" on."},
      {"k[ 50 ] * SA", "TIME > 1", "Syntax error in [step].\t\r\nThe text cannot be read from \"k[ 50 ] * X[1])\" on."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rate);
    SchemeBuilder b;
    const SymbolKey x = b.Reactant("X");
    const SymbolKey y = b.Reactant("Y");
    const SymbolKey step = b.Equation("step", EquationRole::ReactionStep, 1, 0, 0, c.Rate);
    const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 0, 0, "1", {});
    b.EQ(ev).TriggerEquation = c.Trigger;
    NormalizeEquationSymbol(b.EQ(ev));
    Connect(b, x, step, PortKind::Substrate);
    Connect(b, y, step, PortKind::Product);
    Connect(b, y, ev, PortKind::Product);
    if (*c.Refused == '\0') {
      EXPECT_EQ(Derive(b).RateTerms.size(), 2u);
    } else {
      // Syntax messages quote the rate text after SA has become X[1], and that quoted text ends
      // with a closing parenthesis.
      EXPECT_EQ(DeriveError(b), std::string("\r\nDerivation error.\t\r\n") + c.Refused + "\t\r\nPlease check your reaction scheme.\t");
    }
  }
}

// A name that is no parameter in an event's delay or priority is refused at
// derivation, naming it (it would otherwise be read as a random number).
TEST(EquationSymbol, AnUnknownNameInADelayOrPriorityIsRefused) {
  for (const bool delay : {true, false}) {
    SCOPED_TRACE(delay ? "delay" : "priority");
    SchemeBuilder b;
    const SymbolKey y = b.Reactant("Y");
    const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 0, 0, "1", {});
    b.EQ(ev).TriggerEquation = "TIME > 1";
    (delay ? b.EQ(ev).DelayEquation : b.EQ(ev).PriorityEquation) = "2 * tau";
    NormalizeEquationSymbol(b.EQ(ev));
    Connect(b, y, ev, PortKind::Product);
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nSyntax error in [ev].\t\r\nThe text cannot be read from "
                              "\"tau)\" on.\t\r\nPlease check your reaction scheme.\t");
  }
}

TEST(EquationSymbol, ConnectionAndValueRules) {
  {  // an empty slot
    SchemeBuilder b;
    // A step with one substrate slot and nothing connected to it.
    b.Equation("R", EquationRole::ReactionStep, 1, 0);
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nConnection error in [R].\t\r\nPlease check your reaction scheme.\t");
  }
  {  // an event needs a product
    SchemeBuilder b;
    b.Equation("E", EquationRole::Event, 0, 0, 0, "1", {});
    // Only the part of the message naming E is checked.
    EXPECT_NE(DeriveError(b).find("Connection error in [E]."), std::string::npos);
  }
  {  // a parameter as product stands alone; two rate rules on one parameter
    SchemeBuilder b;
    // p is a Parameter reactant, so a step with p as its product is a rate rule. The second rule
    // on p is refused first. Once q is also made a product of r1, r1 is refused, because a
    // parameter product must stand alone.
    const SymbolKey p = b.Reactant("p", "Parameter");
    const SymbolKey q = b.Reactant("q");
    const SymbolKey r1 = b.Equation("r1", EquationRole::ReactionStep, 0, 0, 0, "k", {{"k", "1", false}});
    const SymbolKey r2 = b.Equation("r2", EquationRole::ReactionStep, 0, 0, 0, "k", {{"k", "1", false}});
    Connect(b, p, r1, PortKind::Product);
    Connect(b, p, r2, PortKind::Product);
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nConnection error in [r2].\t\r\nThe several rate rules are "
                              "connected to the same parameter symbol.\t");
    Connect(b, q, r1, PortKind::Product);
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nConnection error in [r1].\t\r\nThe symbol which can be "
                              "connected as a value of parameter is one.\t");
  }
  {  // a local parameter that is not a number; unknown locals
    SchemeBuilder b;
    const SymbolKey p = b.Reactant("P");
    const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 0, 0, 0, "k1 * k2", {{"k1", "x", false}, {"k2", "1", false}});
    Connect(b, p, r, PortKind::Product);
    EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\n'k1' in [R] is an incorrect value.\t\r\nPlease check your "
                              "reaction scheme.\t");
    // The value "unknown" is accepted: the local is listed in Unknowns as R:k1 with its index 31
    // instead of failing derivation.
    b.EQ(r).LocalParameters[0].Value = "unknown";
    const TDerivedModel m = Derive(b);
    EXPECT_EQ(m.Unknowns, (std::vector<TUnknownKineticVariable>{{"R:k1", false, 31}}));
  }
}

// Keywords written in capitals pass through the index form unchanged. The C form turns them into C
// library calls: ABS becomes fabs, MOD becomes fmod with two arguments, and RANDG becomes randg().
// Using GA marks the first global as in use in the scheme.
TEST(EquationSymbol, KeywordsInCapitalsAndSlotsBeyondTheStep) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey m = b.Reactant("M");
  const SymbolKey p = b.Reactant("P");
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 1, 0,
                                 "SQRT(SA) + ABS(MA) + COS(SA) + SA MOD 2 + RANDG*0 + LOG(SA+1) + EXP(GA)");
  Connect(b, a, r, PortKind::Substrate);
  Connect(b, m, r, PortKind::Modifier);
  Connect(b, p, r, PortKind::Product);
  const TDerivedModel model = Derive(b, FixedOptions());
  EXPECT_EQ(model.RateTerms[0], "(SQRT(X[1]) + ABS(X[2]) + COS(X[1]) + X[1] MOD 2 + RANDG*0 + LOG(X[1]+1) + EXP(k[1]))");
  EXPECT_EQ(model.RateTermsC[0], "(sqrt(X[1])+fabs(X[2])+cos(X[1])+fmod(X[1],2)+randg()*0+log(X[1]+1)+exp(k[1]))");
  EXPECT_TRUE(b.scheme.GlobalInUse[0]);

  b.EQ(r).MathematicalEquation = "SA * SB";  // SB: the step has one substrate slot
  NormalizeEquationSymbol(b.EQ(r));
  // SB has no slot behind it, so reading stops at SB.
  EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nSyntax error in [R].\t\r\nThe text cannot be read from \"SB)\" on.\t"
            "\r\nPlease check your reaction scheme.\t");
  b.EQ(r).MathematicalEquation = "SA * (SA";
  NormalizeEquationSymbol(b.EQ(r));
  // An unclosed parenthesis is reported as an early end of the text, not at a position in it.
  EXPECT_EQ(DeriveError(b), "\r\nDerivation error.\t\r\nSyntax error in [R].\t\r\nThe text ends before the expression is complete.\t"
            "\r\nPlease check your reaction scheme.\t");
}

}  // namespace
}  // namespace zymo
