/*
 * Checks how a reactant gets wired to a reaction's port. ConnectionGesture pairs a reactant click
 * with a port click, in either order, into one request. ToggleConnection applies that request to a
 * scheme built by SchemeBuilder, adding the link or removing it if it already exists. The tests
 * pin the model's rules: which symbol kinds each port refuses, that an equation's substrate and
 * modifier slots exclude each other, and that an algebraic product is marked as defined by its
 * equation. Disconnect and ClearConnections are checked for which lists they empty and which they
 * leave.
 */
#include "model/Connections.h"

#include <gtest/gtest.h>

#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

TEST(Connections, TwoClicksInEitherOrderMakeOneRequest) {
  ConnectionGesture g;
  // A reactant click alone yields no request; it only stores a pending half, which IsPending
  // reports.
  EXPECT_FALSE(g.ReactantButtonClick(5));
  EXPECT_TRUE(g.IsPending());
  // The second click completes the pair: the reactant comes from the stored click, and reaction,
  // port and slot come from this one, after which nothing is pending.
  const auto r1 = g.PortClick(9, PortKind::Modifier, 2);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->Reactant, 5u);
  EXPECT_EQ(r1->Reaction, 9u);
  EXPECT_EQ(r1->Port, PortKind::Modifier);
  EXPECT_EQ(r1->Slot, 2);
  EXPECT_FALSE(g.IsPending());

  // Reversed order: the port click is now the stored half, so the later reactant click returns a
  // request carrying PortKind::Product.
  EXPECT_FALSE(g.PortClick(9, PortKind::Product, 0));
  const auto r2 = g.ReactantButtonClick(6);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->Port, PortKind::Product);

  // Forget with the pending key drops the half-made request, so the next click starts a fresh
  // pair.
  g.ReactantButtonClick(7);
  g.Forget(7);  // the pending symbol is destroyed
  EXPECT_FALSE(g.IsPending());
}

// ToggleConnection returns true both when it adds a link and when it removes one, and false when
// it refuses the symbol kind or the port.
TEST(Connections, MassActionTogglesAndRefusesValueKinds) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey p = b.Reactant("p", "Parameter");
  const SymbolKey c = b.Reactant("cell", "Compartment");
  const SymbolKey k = b.MassAction("k1");
  EXPECT_TRUE(ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0}));
  // Mass-action lists are independent, so one reactant may sit in both Substrates and Products at
  // once.
  EXPECT_TRUE(ToggleConnection(b.scheme, {a, k, PortKind::Product, 0}));  // both sides is allowed
  EXPECT_EQ(b.MA(k).Substrates, std::vector<SymbolKey>{a});
  EXPECT_EQ(b.MA(k).Products, std::vector<SymbolKey>{a});
  EXPECT_FALSE(ToggleConnection(b.scheme, {p, k, PortKind::Substrate, 0}));
  EXPECT_FALSE(ToggleConnection(b.scheme, {c, k, PortKind::Product, 0}));
  // A mass action has no modifier port, so even a plain reactant is refused there.
  EXPECT_FALSE(ToggleConnection(b.scheme, {a, k, PortKind::Modifier, 0}));
  EXPECT_TRUE(ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0}));  // second time removes
  // Mass-action lists shrink on removal, unlike the fixed-length equation slot lists below.
  EXPECT_TRUE(b.MA(k).Substrates.empty());
}

TEST(Connections, EquationSlotsMoveAndExcludeEachOther) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey p = b.Reactant("p", "Parameter");
  const SymbolKey eq = b.Equation("R", EquationRole::ReactionStep, 2, 2, 1);
  ToggleConnection(b.scheme, {a, eq, PortKind::Substrate, 0});
  // The vacated slot is set to kNoSymbol rather than erased, so the list keeps its length and
  // every slot keeps its position.
  ToggleConnection(b.scheme, {a, eq, PortKind::Substrate, 1});  // moves to slot SB
  EXPECT_EQ(b.EQ(eq).Substrates, (std::vector<SymbolKey>{kNoSymbol, a}));
  ToggleConnection(b.scheme, {a, eq, PortKind::Modifier, 0});  // a modifier is no substrate
  // Taking the modifier slot empties the substrate slot it held, so the two kinds never hold the
  // same reactant.
  EXPECT_EQ(b.EQ(eq).Substrates, (std::vector<SymbolKey>{kNoSymbol, kNoSymbol}));
  EXPECT_EQ(b.EQ(eq).Modifiers, (std::vector<SymbolKey>{a, kNoSymbol}));
  ToggleConnection(b.scheme, {a, eq, PortKind::Substrate, 0});
  EXPECT_EQ(b.EQ(eq).Modifiers, (std::vector<SymbolKey>{kNoSymbol, kNoSymbol}));
  // A parameter is refused as a substrate but accepted as a modifier or a switcher.
  EXPECT_FALSE(ToggleConnection(b.scheme, {p, eq, PortKind::Substrate, 0}));
  EXPECT_TRUE(ToggleConnection(b.scheme, {p, eq, PortKind::Modifier, 1}));
  EXPECT_TRUE(ToggleConnection(b.scheme, {p, eq, PortKind::Switcher, 0}));
  EXPECT_EQ(b.EQ(eq).Switchers, std::vector<SymbolKey>{p});
  EXPECT_TRUE(ToggleConnection(b.scheme, {p, eq, PortKind::Switcher, 0}));
  // A second switcher toggle leaves a kNoSymbol slot, not an empty list.
  EXPECT_EQ(b.EQ(eq).Switchers, std::vector<SymbolKey>{kNoSymbol});
  // A parameter may be the product only of a step without substrate slots.
  EXPECT_FALSE(ToggleConnection(b.scheme, {p, eq, PortKind::Product, 0}));
  // This step has no substrate slots, which is the case where a parameter is accepted as product.
  const SymbolKey source = b.Equation("Src", EquationRole::ReactionStep, 0, 1);
  EXPECT_TRUE(ToggleConnection(b.scheme, {p, source, PortKind::Product, 0}));
  EXPECT_EQ(b.EQ(source).Products, std::vector<SymbolKey>{p});
}

TEST(Connections, AlgebraicProductIsBoundAndMovesBetweenEquations) {
  SchemeBuilder b;
  const SymbolKey x = b.Reactant("X", "Reactant", 0, "1.0", "3");
  const SymbolKey y = b.Reactant("Y");
  const SymbolKey first = b.Equation("A1", EquationRole::AlgebraicEquation, 0, 1, 0, "2 * MA", {});
  const SymbolKey second = b.Equation("A2", EquationRole::AlgebraicEquation, 0, 1, 0, "3 * MA", {});
  // Binding sets the flag and the back-reference, changes the reactant type to "Pool" and makes
  // the coefficient read "1".
  ASSERT_TRUE(ToggleConnection(b.scheme, {x, first, PortKind::Product, 0}));
  EXPECT_TRUE(b.R(x).DefinedByAlgebraicEquation);
  EXPECT_EQ(b.R(x).DefiningEquation, first);
  EXPECT_EQ(b.R(x).ReactantType, "Pool");
  EXPECT_EQ(b.R(x).StoichiometricCoefficient(), "1");

  // Binding to a second equation moves x: it leaves the first equation's products, and
  // DefiningEquation follows it.
  ASSERT_TRUE(ToggleConnection(b.scheme, {x, second, PortKind::Product, 0}));
  EXPECT_TRUE(b.EQ(first).Products.empty());
  EXPECT_EQ(b.EQ(second).Products, std::vector<SymbolKey>{x});
  EXPECT_EQ(b.R(x).DefiningEquation, second);

  // A new product replaces and releases the old one.
  ASSERT_TRUE(ToggleConnection(b.scheme, {y, second, PortKind::Product, 0}));
  EXPECT_EQ(b.EQ(second).Products, std::vector<SymbolKey>{y});
  // The released reactant loses the flag and its type returns to "Variable".
  EXPECT_FALSE(b.R(x).DefinedByAlgebraicEquation);
  EXPECT_EQ(b.R(x).ReactantType, "Variable");

  // Connecting the product as a modifier of its own equation releases it.
  ASSERT_TRUE(ToggleConnection(b.scheme, {y, second, PortKind::Modifier, 0}));
  EXPECT_TRUE(b.EQ(second).Products.empty());
  EXPECT_EQ(b.R(y).ReactantType, "Variable");
}

TEST(Connections, BindingAShortcutBindsTheReactantsOfItsName) {
  SchemeBuilder b;
  const SymbolKey x = b.Reactant("X");
  const SymbolKey sc = b.Shortcut("X");
  const SymbolKey alg = b.Equation("A1", EquationRole::AlgebraicEquation, 0, 0, 0, "2", {});
  // The shortcut is the connected symbol, but the flag lands on the reactant X that shares its
  // name.
  ToggleConnection(b.scheme, {sc, alg, PortKind::Product, 0});
  EXPECT_TRUE(b.R(x).DefinedByAlgebraicEquation);
  EXPECT_EQ(b.R(x).ReactantType, "Pool");
  // A second toggle of the same request releases X again.
  ToggleConnection(b.scheme, {sc, alg, PortKind::Product, 0});
  EXPECT_FALSE(b.R(x).DefinedByAlgebraicEquation);
}

TEST(Connections, DisconnectAndClear) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey c = b.Reactant("C");
  const SymbolKey eq = b.Equation("R", EquationRole::ReactionStep, 1, 1, 1);
  ToggleConnection(b.scheme, {a, eq, PortKind::Substrate, 0});
  ToggleConnection(b.scheme, {c, eq, PortKind::Modifier, 0});
  ToggleConnection(b.scheme, {c, eq, PortKind::Switcher, 0});
  ToggleConnection(b.scheme, {c, eq, PortKind::Product, 0});
  // Disconnect removes c from the modifier, switcher and product ports of eq, and leaves the
  // substrate a untouched.
  Disconnect(b.scheme, eq, c);
  EXPECT_EQ(b.EQ(eq).Modifiers, std::vector<SymbolKey>{kNoSymbol});
  EXPECT_EQ(b.EQ(eq).Switchers, std::vector<SymbolKey>{kNoSymbol});
  EXPECT_TRUE(b.EQ(eq).Products.empty());
  EXPECT_EQ(b.EQ(eq).Substrates, std::vector<SymbolKey>{a});
  ToggleConnection(b.scheme, {c, eq, PortKind::Switcher, 0});
  // ClearConnections empties the substrate slots to kNoSymbol but keeps the switcher connection.
  ClearConnections(b.scheme, eq);
  EXPECT_EQ(b.EQ(eq).Substrates, std::vector<SymbolKey>{kNoSymbol});
  EXPECT_EQ(b.EQ(eq).Switchers, std::vector<SymbolKey>{c});  // the switcher stays

  const SymbolKey k = b.MassAction("k");
  ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0});
  ToggleConnection(b.scheme, {c, k, PortKind::Product, 0});
  // For a mass action, clearing empties both lists down to size zero.
  ClearConnections(b.scheme, k);
  EXPECT_TRUE(b.MA(k).Substrates.empty());
  EXPECT_TRUE(b.MA(k).Products.empty());
}

}  // namespace
}  // namespace zymo
