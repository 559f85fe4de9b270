/*
 * Tests lookups and bookkeeping across a whole scheme: collecting and sorting symbols over layers,
 * name checks, lookup by key and by name, compartment assignment, counting unknown values, showing
 * shortcuts, renaming, and resetting to a new scheme. The key test matters most when changing
 * storage. Each key must still find its own symbol after deletions shift the vectors, in a copied
 * scheme, and after elements are swapped in place.
 */
#include <gtest/gtest.h>

#include "base/UserError.h"
#include "model/Connections.h"
#include "model/EditOperations.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::Names;
using testing::SchemeBuilder;

// The order is by raw bytes, so uppercase B sorts before underscore and underscore before
// lowercase a. The variable list leaves the shortcut out. The reactant list includes it, so B
// appears twice.
TEST(Registry, VariablesAreOrderedByteWiseAcrossLayers) {
  SchemeBuilder b;
  const int second = b.AddLayer("Second");
  b.Reactant("a", "Reactant", 0);
  b.Reactant("B", "Reactant", second);
  b.Reactant("_x", "Parameter", second);
  b.Shortcut("B", 0);
  const auto variables = CollectVariableSymbols(b.scheme);
  EXPECT_EQ(Names(variables), (std::vector<std::string>{"B", "_x", "a"}));
  EXPECT_EQ(variables[0]->LayerName, "Second");
  EXPECT_EQ(variables[2]->LayerName, "Layer 1");
  EXPECT_EQ(Names(CollectReactantSymbols(b.scheme)), (std::vector<std::string>{"B", "B", "_x", "a"}));
}

TEST(Registry, NamesAndLookups) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey sc = b.Shortcut("A");
  const SymbolKey k1 = b.MassAction("k1");
  b.Shortcut("Orphan");
  // Reaction and reactant names are taken. A shortcut's name is not, so Orphan stays free and
  // resolves to no target.
  EXPECT_FALSE(IsSymbolNameFree(b.scheme, "A"));
  EXPECT_FALSE(IsSymbolNameFree(b.scheme, "k1"));
  EXPECT_TRUE(IsSymbolNameFree(b.scheme, "Orphan"));  // shortcuts do not own names
  EXPECT_EQ(FindSymbol(b.scheme, "k1")->Key, k1);
  // The shortcut added after A stores A's key as its Target.
  EXPECT_EQ(FindShortcutTarget(b.scheme, "A")->Key, a);
  EXPECT_EQ(std::get<TShortcut>(b.scheme.Layers[0].Reactants[1]).Target, a);
  EXPECT_EQ(CollectShortcuts(b.scheme, "A").size(), 1u);
  EXPECT_EQ(CollectShortcuts(b.scheme, "A")[0]->Key, sc);
  EXPECT_EQ(FindShortcutTarget(b.scheme, "Orphan"), nullptr);
}

TEST(Registry, LookupsByKeyFollowDeletionsCopiesAndDirectEdits) {
  SchemeBuilder b;
  const int second = b.AddLayer("Second");
  std::vector<SymbolKey> keys;
  for (int i = 0; i < 20; ++i) keys.push_back(b.Reactant("R" + std::to_string(i), "Reactant", i % 2 ? second : 0));
  const SymbolKey k = b.MassAction("k");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(FindReactant(b.scheme, keys[i])->SymbolName, "R" + std::to_string(i));
  // A deletion shifts the symbols after it: every lookup still finds its own.
  DeleteSymbols(b.scheme, {keys[0], keys[3]});
  EXPECT_EQ(FindReactant(b.scheme, keys[0]), nullptr);
  EXPECT_EQ(FindReactant(b.scheme, keys[3]), nullptr);
  for (int i : {1, 2, 4, 19}) EXPECT_EQ(FindReactant(b.scheme, keys[i])->SymbolName, "R" + std::to_string(i));
  // keys[5] has an odd index, so it sits on the second layer.
  EXPECT_EQ(LayerOf(b.scheme, keys[5]), second);
  // A key is a reactant or a reaction, never both.
  EXPECT_EQ(FindReaction(b.scheme, keys[1]), nullptr);
  EXPECT_EQ(FindReactant(b.scheme, k), nullptr);
  EXPECT_EQ(FindReaction(b.scheme, k)->SymbolName, "k");
  // A copy finds its own symbols, not the original's.
  TReactionScheme copy = b.scheme;
  EXPECT_EQ(FindReactant(copy, keys[1]), &Base(copy.Layers[static_cast<size_t>(second)].Reactants[0]));
  // A symbol swapped in place by direct assignment is found by its new key.
  std::swap(b.scheme.Layers[0].Reactants[0], b.scheme.Layers[0].Reactants[1]);
  EXPECT_EQ(FindReactant(b.scheme, keys[2])->SymbolName, "R2");
  EXPECT_EQ(FindReactant(b.scheme, keys[4])->SymbolName, "R4");
}

// When a reactant and a reaction share a name, lookup by name returns the reaction.
TEST(Registry, ReactionSymbolWinsFindSymbol) {
  SchemeBuilder b;
  b.Reactant("X");
  const SymbolKey step = b.MassAction("X");
  EXPECT_EQ(FindSymbol(b.scheme, "X")->Key, step);
}

// Three cases by number of compartment symbols. With none, A's compartment is cleared. With one, a
// plain reactant is placed in it, while a parameter's compartment is cleared. With several, only a
// name that matches no compartment is cleared.
TEST(Registry, AssignCompartmentsByNumberOfCompartments) {
  {
    SchemeBuilder b;  // none: every compartment is cleared
    const SymbolKey a = b.Reactant("A");
    b.R(a).Compartment = "gone";
    AssignCompartments(b.scheme);
    EXPECT_EQ(b.R(a).Compartment, "");
  }
  {
    SchemeBuilder b;  // exactly one: every reactant lives in it
    const SymbolKey a = b.Reactant("A");
    const SymbolKey p = b.Reactant("p", "Parameter");
    b.Reactant("cell", "Compartment");
    b.R(p).Compartment = "cell";
    AssignCompartments(b.scheme);
    EXPECT_EQ(b.R(a).Compartment, "cell");
    EXPECT_EQ(b.R(p).Compartment, "");
  }
  {
    SchemeBuilder b;  // several: only dangling names are cleared
    const SymbolKey a = b.Reactant("A");
    const SymbolKey c = b.Reactant("C");
    b.Reactant("cyt", "Compartment");
    b.Reactant("nuc", "Compartment");
    b.R(a).Compartment = "nuc";
    b.R(c).Compartment = "mito";
    AssignCompartments(b.scheme);
    EXPECT_EQ(b.R(a).Compartment, "nuc");
    EXPECT_EQ(b.R(c).Compartment, "");
    EXPECT_EQ(CountCompartmentSymbols(b.scheme), 2);
  }
}

// A compartment symbol gets -1, and a parameter and a shortcut get -2. A reactant inside a
// compartment gets that compartment's SymbolID, set here to 7.
TEST(Registry, CompartmentIndicesUseTheSameLayer) {
  SchemeBuilder b;
  const SymbolKey cell = b.Reactant("cell", "Compartment");
  const SymbolKey a = b.Reactant("A");
  const SymbolKey p = b.Reactant("p", "Parameter");
  const SymbolKey sc = b.Shortcut("A");
  b.R(cell).SymbolID = 7;
  b.R(a).Compartment = "cell";
  AssignCompartmentIndices(b.scheme);
  EXPECT_EQ(b.R(cell).CompartmentIndex, -1);
  EXPECT_EQ(b.R(p).CompartmentIndex, -2);
  EXPECT_EQ(b.R(sc).CompartmentIndex, -2);
  EXPECT_EQ(b.R(a).CompartmentIndex, 7);
}

// The starting count of 2 is the unknown global plus the unknown rate constant. Setting the rate
// to 1 leaves 1.
TEST(Registry, CountUnknownValuesCountsGlobalsAndLocals) {
  SchemeBuilder b;
  b.scheme.GlobalParameters[3].Value = "unknown";
  const SymbolKey k = b.MassAction("k1", "unknown");
  const SymbolKey sc = b.Shortcut("A");
  b.R(sc).LocalParameters[0].Value = "unknown";  // shortcuts mirror their target, not counted
  EXPECT_EQ(CountUnknownValues(b.scheme), 2);
  b.MA(k).LocalParameters[0].Value = "1";
  EXPECT_EQ(CountUnknownValues(b.scheme), 1);
}

// ShowTarget returns the layer and key of the named reactant, or throws UserError when none
// exists. ShowShortcuts counts the shortcuts and puts the per-layer count in brackets on Layer 1,
// which holds two, but not on Other, which holds none. It marks Layer 1 and highlights the
// shortcuts until HideShortcuts runs. An unknown name gives a count of 0 instead of an error.
TEST(Registry, ShowTargetAndShortcuts) {
  SchemeBuilder b;
  const int second = b.AddLayer("Other");
  const SymbolKey a = b.Reactant("A", "Reactant", second);
  b.Shortcut("A", 0);
  b.Shortcut("A", 0);
  const ShownTarget target = ShowTarget(b.scheme, "A");
  EXPECT_EQ(target.Layer, second);
  EXPECT_EQ(target.Symbol, a);
  try {
    ShowTarget(b.scheme, "Nope");
    FAIL() << "expected an error";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "\r\nThe target reactant cannot find !!\t");
  }
  const ShownShortcuts shown = ShowShortcuts(b.scheme, "A");
  EXPECT_EQ(shown.Message, "\r\nThe number of shortcut symbols is 2 !!\t");
  EXPECT_EQ(shown.LayerCaptions, (std::vector<std::string>{"Layer 1 (2)", "Other"}));
  EXPECT_EQ(shown.LayerMarked, (std::vector<bool>{true, false}));
  EXPECT_TRUE(std::get<TShortcut>(b.scheme.Layers[0].Reactants[0]).Highlighted);
  HideShortcuts(b.scheme);
  EXPECT_FALSE(std::get<TShortcut>(b.scheme.Layers[0].Reactants[0]).Highlighted);
  EXPECT_EQ(ShowShortcuts(b.scheme, "Z").Message, "\r\nThe number of shortcut symbols is 0 !!\t");
}

// A plain rename carries the shortcut along, and the shortcut still finds A by its new name. A
// name with a colon renames only A, so the shortcut keeps Glucose.
TEST(Registry, RenamingTakesShortcutsAlongUnlessTheNameHasAColon) {
  SchemeBuilder b;
  const int other = b.AddLayer("Other");
  const SymbolKey a = b.Reactant("A");
  const SymbolKey sc = b.Shortcut("A", other);
  RenameSymbol(b.scheme, a, "Glucose");
  EXPECT_EQ(b.R(sc).SymbolName, "Glucose");
  EXPECT_EQ(FindShortcutTarget(b.scheme, b.R(sc).SymbolName)->Key, a);
  RenameSymbol(b.scheme, a, "Glucose:cyt");
  EXPECT_EQ(b.R(a).SymbolName, "Glucose:cyt");
  EXPECT_EQ(b.R(sc).SymbolName, "Glucose");
}

// NewScheme drops the two added layers and the changed global. It leaves one layer named Layer 1,
// default globals whose names run up to GZ at index 25, and default numerical settings with
// MaxStepSize 0.1.
TEST(Registry, NewSchemeHasOneLayerAndDefaultGlobals) {
  TReactionScheme scheme;
  scheme.GlobalParameters[0].Value = "5";
  AddNewLayer(scheme);
  AddNewLayer(scheme);
  NewScheme(scheme);
  ASSERT_EQ(scheme.Layers.size(), 1u);
  EXPECT_EQ(scheme.Layers[0].Name, "Layer 1");
  EXPECT_EQ(scheme.GlobalParameters[0].Value, "1.0");
  EXPECT_EQ(scheme.GlobalParameters[25].Name, "GZ");
  EXPECT_EQ(scheme.Numerical, TNumericalSettings{});
  EXPECT_DOUBLE_EQ(scheme.Numerical.MaxStepSize, 0.1);
}

}  // namespace
}  // namespace zymo
