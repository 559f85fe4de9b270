/*
 * Checks the scheme editing operations on a SchemeBuilder scheme: placing library symbols with
 * automatic names, centring, grid snapping and rows; deleting with disconnection, then undo
 * through TUndoBuffer snapshots; aligning, spacing and moving; and the layer-name, hint and
 * explorer helpers.
 */
#include "model/EditOperations.h"

#include <gtest/gtest.h>

#include "base/FileIo.h"
#include "model/Connections.h"
#include "model/UndoBuffer.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

TSymbolLibrary Standard() { return ReadSymbolLibrary(ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/StandardSymbols.zsm")); }

// Copies a library entry and sets SymbolName on whichever symbol the template holds. The outer
// visit picks the symbol kind and the inner one the concrete symbol type.
TLibraryEntry Renamed(const TLibraryEntry& entry, const std::string& name) {
  TLibraryEntry copy = entry;
  std::visit([&](auto& s) { std::visit([&](auto& x) { x.SymbolName = name; }, s); }, copy.Template);
  return copy;
}

// Repeated placement numbers names X1, X2 and X3. After X3 is renamed to X4, the next generated
// name would clash with X4 and gets X4' instead.
TEST(EditOperations, PlacementNamesPositionsAndRows) {
  const TSymbolLibrary standard = Standard();
  const TLibraryEntry x = Renamed(*standard.Find("Reactant"), "X");
  SchemeBuilder b;
  std::vector<SymbolKey> keys;
  for (int i = 0; i < 3; ++i) keys.push_back(PlaceSymbols(b.scheme, 0, x, {100, 100})[0]);
  EXPECT_EQ(b.R(keys[0]).SymbolName, "X1");
  EXPECT_EQ(b.R(keys[2]).SymbolName, "X3");
  // The placement point is the symbol's centre: 100 minus half the default size of 50 gives 75.
  EXPECT_EQ(b.R(keys[0]).Left, 75);
  EXPECT_EQ(b.R(keys[0]).Colour, (Rgb{0, 128, 128}));
  RenameSymbol(b.scheme, keys[2], "X4");
  EXPECT_EQ(b.R(PlaceSymbols(b.scheme, 0, x, {0, 0})[0]).SymbolName, "X4'");

  // Twelve copies start at (33, 47), snapped to a grid of 10, with ten per row and a pitch of 100.
  // Copy 9 sits at 10 + 9 * 100 = 910, and copy 10 starts the next row at Left 10 and Top 120.
  PlacementOptions rows{33, 47, 12, true, 10};
  const auto many = PlaceSymbols(b.scheme, 0, x, rows);
  ASSERT_EQ(many.size(), 12u);
  EXPECT_EQ(b.R(many[0]).Left, 10);   // 33 - 25 = 8 -> 10 on the grid
  EXPECT_EQ(b.R(many[0]).Top, 20);    // 47 - 25 = 22 -> 20
  EXPECT_EQ(b.R(many[9]).Left, 910);
  EXPECT_EQ(b.R(many[10]).Left, 10);
  EXPECT_EQ(b.R(many[10]).Top, 120);

  const auto step = PlaceSymbols(b.scheme, 0, *standard.Find("Michaelis-Menten"), {300, 300});
  const TMathematicalEquation& mm = b.EQ(step[0]);
  EXPECT_EQ(mm.SymbolName, "v1");
  EXPECT_EQ(mm.Role, EquationRole::StandardLaw);
  EXPECT_EQ(mm.Substrates.size(), 1u);
  // A shortcut takes its target's name.
  const auto sc = PlaceSymbols(b.scheme, 0, *standard.Find("Shortcut"), {0, 0, 1, false, 10, keys[0]});
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(b.R(sc[0]).SymbolName, "X1");
  EXPECT_EQ(b.scheme.Counters.Shortcut, 1);
}

// The snapshot is taken before the deletion. Undo receives a callback that snapshots the current
// scheme and returns the earlier snapshot, and restoring it brings back the reactant and its
// substrate link.
TEST(EditOperations, DeleteDisconnectsAndUndoRestores) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey k = b.MassAction("k");
  ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0});
  TUndoBuffer undo;
  undo.Push(MakeUndoSnapshot(b.scheme, {a}, false));
  DeleteSymbols(b.scheme, {a});
  EXPECT_TRUE(b.MA(k).Substrates.empty());
  EXPECT_EQ(b.scheme.Layers[0].Reactants.size(), 0u);
  const auto snapshot = undo.Undo([&] { return MakeUndoSnapshot(b.scheme, {}, false); });
  ASSERT_TRUE(snapshot);
  RestoreUndoSnapshot(b.scheme, *snapshot, {});
  ASSERT_EQ(b.scheme.Layers[0].Reactants.size(), 1u);
  const TMassAction& step = std::get<TMassAction>(b.scheme.Layers[0].Reactions[0]);
  EXPECT_EQ(step.Substrates, std::vector<SymbolKey>{Base(b.scheme.Layers[0].Reactants[0]).Key});
}

// With s1 as reference and false, AlignSides matches vertical centres. b, of size 30, moves to 10
// + 25 - 15 = 20, and c, of default size, takes a's Top. A grid of 40 moves 300 to 320. Moving a
// by -20 from 0 leaves it at 0.
TEST(EditOperations, AlignAndSpace) {
  SchemeBuilder b;
  const SymbolKey s1 = b.Reactant("a"), s2 = b.Reactant("b"), s3 = b.Reactant("c");
  b.R(s1).Left = 0, b.R(s1).Top = 10;
  b.R(s2).Left = 70, b.R(s2).Top = 40, b.R(s2).SymbolSize = 30;
  b.R(s3).Left = 300, b.R(s3).Top = 23;
  AlignSides(b.scheme, {s1, s2, s3}, s1, false);
  EXPECT_EQ(b.R(s2).Top, 10 + 25 - 15);
  EXPECT_EQ(b.R(s3).Top, 10);
  SpaceEqually(b.scheme, {s1, s2, s3}, true);
  // free width 300 - 50 - 30 = 220, gap 110: b at 50 + 110 = 160.
  EXPECT_EQ(b.R(s2).Left, 160);
  AlignToGrid(b.scheme, {s3}, 40);
  EXPECT_EQ(b.R(s3).Left, 320);
  MoveSymbols(b.scheme, {s1}, -20, 0, true);
  EXPECT_EQ(b.R(s1).Left, 0);
}

// Layer names are refused when blank, over 30 characters or duplicated, and keeping the current
// name is accepted. Deleting the last layer replaces it with the next numbered name. Hint lines
// vary with the symbol kind, and explorer groups come in a fixed order.
TEST(EditOperations, LayersHintsAndExplorer) {
  SchemeBuilder b;
  b.AddLayer("Second");
  EXPECT_EQ(CheckLayerName(b.scheme, 0, ""), "A blank is not accepted in the layer name.");
  EXPECT_EQ(CheckLayerName(b.scheme, 0, std::string(31, 'x')), "The layer name is up to 30 characters.");
  EXPECT_EQ(CheckLayerName(b.scheme, 0, "Second"), "Second has already existed.");
  EXPECT_EQ(CheckLayerName(b.scheme, 0, "Layer 1"), "");  // unchanged
  EXPECT_EQ(MsgLayerQuestion("L"), "Are you sure delete the layer named [L] ?");
  DeleteLayer(b.scheme, 1);
  DeleteLayer(b.scheme, 0);
  ASSERT_EQ(b.scheme.Layers.size(), 1u);  // the last layer is replaced
  EXPECT_EQ(b.scheme.Layers[0].Name, "Layer 3");

  const SymbolKey a = b.Reactant("A", "Reactant", 0, "2.5");
  const SymbolKey p = b.Reactant("p", "Parameter", 0, "0.0");
  const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 0, 0, "1", {});
  b.EQ(ev).TriggerEquation = "TIME > 1";
  b.EQ(ev).Execute = "State Transition";
  EXPECT_EQ(SymbolHintLines(b.scheme, a),
            (std::vector<std::string>{"Symbol Type: Reactant", "Symbol Name: A", "Concentration: 2.5", "Coefficient: 1",
                                      "Reactant Type: Variable"}));
  EXPECT_EQ(SymbolHintLines(b.scheme, p), (std::vector<std::string>{"Symbol Type: Parameter", "Symbol Name: p", "Value: 0.0"}));
  const auto hint = SymbolHintLines(b.scheme, ev);
  EXPECT_EQ(hint[2], "Execute: State Transition");
  EXPECT_EQ(hint.back(), "Persistent: True");
  const auto groups = ExplorerGroups(b.scheme);
  EXPECT_EQ(groups[0].first, "Reactant");
  EXPECT_EQ(groups[0].second, std::vector<std::string>{"A"});
  EXPECT_EQ(groups[1].second, std::vector<std::string>{"p"});
  EXPECT_EQ(groups[4].second, std::vector<std::string>{"ev"});
  EXPECT_EQ(groups[5].first, "Compartment");
}

}  // namespace
}  // namespace zymo
