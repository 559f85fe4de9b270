/*
 * Exercises three ways serialized scheme data returns to a live scheme: merging a saved document
 * in as an extra layer, copying selected symbols to a clipboard file and pasting them back, and
 * undo snapshots. Each merge or paste test builds a scheme, writes it with
 * WriteReactionSchemeDocument or SaveClipboard, reads it into another scheme, then checks prime
 * renaming, reference remapping and what happens when the bytes do not parse. The TUndoBuffer test
 * calls Push, Undo and Redo in a fixed order, because each call changes the count and position
 * that the next call sees. Clipboard tests share a per-process temporary directory that SetUp
 * creates and TearDown removes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/FileIo.h"
#include "base/UserError.h"
#include "model/Clipboard.h"
#include "model/Connections.h"
#include "model/UndoBuffer.h"
#include "SchemeBuilder.h"
#include "TestPrompt.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::SchemeBuilder;
using testing::ScriptedPrompt;

// The open scheme already holds X, k1 and a layer named Main. So the merged layer becomes Main'
// and the reaction becomes k1'. The incoming X becomes a shortcut to the existing X instead of a
// second reactant with that name. Y does not clash and keeps its name.
TEST(Merge, RenamesLayersReactionsAndTurnsSameReactantsIntoShortcuts) {
  SchemeBuilder file;
  file.scheme.Layers[0].Name = "Main";
  const SymbolKey x = file.Reactant("X", "Reactant", 0, "5");
  const SymbolKey y = file.Reactant("Y");
  const SymbolKey k = file.MassAction("k1");
  // The connections are made before writing, so the test can check that the substrate reference
  // points at the new shortcut's key after the merge.
  ToggleConnection(file.scheme, {x, k, PortKind::Substrate, 0});
  ToggleConnection(file.scheme, {y, k, PortKind::Product, 0});
  // The open scheme leaves global 0 at its default but sets global 1, which separates the two
  // outcomes. The incoming 3 replaces the default. The incoming 4 does not replace the 9 the open
  // scheme set.
  file.scheme.GlobalParameters[0].Value = "3";
  file.scheme.GlobalParameters[1].Value = "4";
  file.scheme.Comments.Lines = {"merged note"};
  const std::string bytes = WriteReactionSchemeDocument(file.scheme);

  SchemeBuilder open;
  open.scheme.Layers[0].Name = "Main";
  open.Reactant("X");
  open.MassAction("k1");
  open.scheme.GlobalParameters[1].Value = "9";
  open.scheme.Comments.Lines = {"mine"};
  ScriptedPrompt prompt;
  // ScriptedPrompt records the error messages the merge would show, so an empty list means the
  // merge raised no user-facing complaint.
  MergeReactionSchemeBytes(open.scheme, bytes, testing::Ctx(nullptr, &prompt));
  EXPECT_TRUE(prompt.errors.empty());
  ASSERT_EQ(open.scheme.Layers.size(), 2u);
  const TLayer& merged = open.scheme.Layers[1];
  EXPECT_EQ(merged.Name, "Main'");
  // The merged layer becomes the active layer.
  EXPECT_EQ(open.scheme.ActiveLayer, 1);
  ASSERT_EQ(merged.Reactants.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<TShortcut>(merged.Reactants[0]));
  EXPECT_EQ(Base(merged.Reactants[0]).SymbolName, "X");
  EXPECT_EQ(Base(merged.Reactants[1]).SymbolName, "Y");
  const TMassAction& step = std::get<TMassAction>(merged.Reactions[0]);
  EXPECT_EQ(step.SymbolName, "k1'");
  ASSERT_EQ(step.Substrates.size(), 1u);
  EXPECT_EQ(step.Substrates[0], Base(merged.Reactants[0]).Key);  // the reference now reaches the shortcut
  EXPECT_EQ(open.scheme.GlobalParameters[0].Value, "3");  // was still "1.0"
  EXPECT_EQ(open.scheme.GlobalParameters[1].Value, "9");  // the open scheme's value wins
  // The incoming comment lines follow the open scheme's own lines, with one empty line between
  // them.
  EXPECT_EQ(open.scheme.Comments.Lines, (std::vector<std::string>{"mine", "", "merged note"}));
  // The shortcut naming counter reads 1 after the merge turned the incoming X into a shortcut.
  EXPECT_EQ(open.scheme.Counters.Shortcut, 1);
  EXPECT_TRUE(open.scheme.Modified);
}

// Both schemes hold an X, but in different compartments. So the incoming X stays a reactant of its
// own, renamed with a colon and its compartment name, instead of becoming a shortcut.
TEST(Merge, ReactantInAnotherCompartmentGetsTheCompartmentInItsName) {
  SchemeBuilder file;
  const SymbolKey x = file.Reactant("X");
  file.R(x).Compartment = "nucleus";
  file.Reactant("nucleus", "Compartment");
  file.Reactant("cyt", "Compartment");
  SchemeBuilder open;
  const SymbolKey mine = open.Reactant("X");
  open.R(mine).Compartment = "cyt";
  MergeReactionSchemeBytes(open.scheme, WriteReactionSchemeDocument(file.scheme), {});
  EXPECT_EQ(Base(open.scheme.Layers[1].Reactants[0]).SymbolName, "X:nucleus");
}

// A failed parse throws UserError. It leaves the open scheme reset to a single empty layer, not
// restored to its earlier two layers with A.
TEST(Merge, UnreadableFileClearsTheScheme) {
  SchemeBuilder open;
  open.Reactant("A");
  open.AddLayer("Second");
  EXPECT_THROW(MergeReactionSchemeBytes(open.scheme, "<broken", {}), UserError);
  ASSERT_EQ(open.scheme.Layers.size(), 1u);
  EXPECT_TRUE(open.scheme.Layers[0].Reactants.empty());
}

// Gives each clipboard test its own file path. The directory name carries the process id, so
// separate test processes do not write the same clipboard file.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zymo-clip-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "Clipboard.zsm").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

// A at (100,50) is written at (0,0) and k1 at (160,40) at (60,-10), so positions are stored as
// offsets from A. IDs are renumbered from 1 with A first, although k1 comes first in the
// selection. The link to the uncopied C is written as SymbolID 0.
TEST_F(ClipboardTest, CopyWritesRelativePositionsAndOnlyInnerReferences) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey c = b.Reactant("C");
  const SymbolKey k = b.MassAction("k1");
  ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0});
  ToggleConnection(b.scheme, {c, k, PortKind::Product, 0});
  b.R(a).Left = 100, b.R(a).Top = 50;
  b.MA(k).Left = 160, b.MA(k).Top = 40;
  b.R(c).Left = 300;
  SaveClipboard(b.scheme, 0, {k, a}, path_);  // C is not copied
  const std::string bytes = ReadFileBytes(path_);
  EXPECT_NE(bytes.find("<LayerData LayerID=\"1\" LayerName=\"Clipboard\">"), std::string::npos);
  EXPECT_NE(bytes.find("SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\""), std::string::npos);
  EXPECT_NE(bytes.find("SymbolID=\"2\" SymbolName=\"k1\" SymbolSize=\"50\" Left=\"60\" Top=\"-10\""), std::string::npos);
  EXPECT_NE(bytes.find("<Product SymbolID=\"0\" />"), std::string::npos);
  EXPECT_EQ(bytes.find("SymbolName=\"C\""), std::string::npos);

  // Pasting twice: new names by primes, placed around the point on the grid.
  ScriptedPrompt prompt;
  const DocumentContext context = testing::Ctx(nullptr, &prompt);
  // The paste point is (33,17) and the grid step is 10. The 25 subtracted in the expectations
  // below is half the written SymbolSize of 50. Results snap to the nearest multiple of 10 and are
  // clamped at 0.
  PasteOptions at{33, 17, true, 10};
  // Both pastes read the same file and return the new keys in clipboard order. The second paste
  // gets two primes because the first paste already took the single-primed names.
  const auto first = PasteClipboard(b.scheme, 0, at, path_, context);
  const auto second = PasteClipboard(b.scheme, 0, at, path_, context);
  ASSERT_EQ(first.size(), 2u);
  const TReactant& pastedA = *FindReactant(b.scheme, first[0]);
  const TMassAction& pastedK = *AsMassAction(FindReaction(b.scheme, first[1]));
  EXPECT_EQ(pastedA.SymbolName, "A'");
  EXPECT_EQ(FindReactant(b.scheme, second[0])->SymbolName, "A''");
  EXPECT_EQ(pastedK.SymbolName, "k1'");
  EXPECT_EQ(pastedA.Left, 10);  // 0 + 33 - 25 = 8 -> 10
  EXPECT_EQ(pastedA.Top, 0);    // 0 + 17 - 25 = -8 -> clamped to 0
  EXPECT_EQ(pastedK.Left, 70);  // 60 + 33 - 25 = 68 -> 70
  // -10 + 17 - 25 = -18, which is clamped to 0 like A's top.
  EXPECT_EQ(pastedK.Top, 0);
  EXPECT_EQ(pastedK.Substrates, std::vector<SymbolKey>{first[0]});
  // The product was written as SymbolID 0, so the pasted reaction has no product.
  EXPECT_TRUE(pastedK.Products.empty());
  EXPECT_TRUE(prompt.errors.empty());
}

// The saved step has type Conv. Renaming the ini data of type Other leaves the clipboard alone.
// Renaming Conv deletes the clipboard and appends a time stamp from the fake clock to the step's
// type, so the expected type string is fixed.
TEST_F(ClipboardTest, RenamingALibraryTypeDropsAClipboardHoldingIt) {
  SchemeBuilder b;
  const SymbolKey step = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k * SA", {{"k", "1", false}}, "Conv");
  testing::FakeClock clock;
  DocumentContext context = testing::Ctx(nullptr, nullptr, &clock);
  context.ClipboardPath = path_;
  SaveClipboard(b.scheme, 0, {step}, path_);
  SetModifiedIniDataSymbolType(b.scheme, "Other", context);  // no symbol of that type: clipboard stays
  EXPECT_TRUE(FileExists(path_));
  SetModifiedIniDataSymbolType(b.scheme, "Conv", context);
  EXPECT_FALSE(FileExists(path_));
  EXPECT_EQ(b.EQ(step).SymbolType, "Conv - 2026-12-13 10:00:0.0");

  // Once the clipboard is rewritten as unparseable text, the next rename reads it and throws
  // UserError. The scheme is reset to one default layer, so the Mine name is lost.
  WriteFileAtomically(path_, "<broken");  // an unreadable clipboard resets the scheme
  b.scheme.Layers[0].Name = "Mine";
  EXPECT_THROW(SetModifiedIniDataSymbolType(b.scheme, "Conv - 2026-12-13 10:00:0.0", context), UserError);
  ASSERT_EQ(b.scheme.Layers.size(), 1u);
  EXPECT_EQ(b.scheme.Layers[0].Name, "Layer 1");
}

// Pasting bytes that do not parse returns no keys and reports one File I/O error through the
// prompt. It also clears the target layer, removing the A that was already there.
TEST_F(ClipboardTest, PastingAnUnreadableClipboardEmptiesTheLayer) {
  SchemeBuilder b;
  b.Reactant("A");
  WriteFileAtomically(path_, "garbage");
  ScriptedPrompt prompt;
  EXPECT_TRUE(PasteClipboard(b.scheme, 0, {}, path_, testing::Ctx(nullptr, &prompt)).empty());
  EXPECT_EQ(prompt.errors, std::vector<std::string>{"\r\nFile I/O Error."});
  EXPECT_TRUE(b.scheme.Layers[0].Reactants.empty());
}

// The buffer keeps at most ten snapshots. Position is the index of the snapshot the next Undo
// returns, and the Count and Position checks below follow each step.
TEST(UndoStore, KeepsTenAndFollowsTheUndoRedoRules) {
  TUndoBuffer store;
  EXPECT_FALSE(store.CanUndo());
  EXPECT_FALSE(store.CanRedo());
  // Twelve pushes drop s0 and s1. Position 9 is the newest of the ten kept.
  for (int i = 0; i < 12; ++i) store.Push("s" + std::to_string(i));
  EXPECT_EQ(store.Count(), 10);  // s2 .. s11
  EXPECT_EQ(store.Position(), 9);
  EXPECT_TRUE(store.CanUndo());
  EXPECT_FALSE(store.CanRedo());

  // At the newest snapshot, undo first saves the present state.
  EXPECT_EQ(store.Undo([] { return std::string("present"); }), "s11");
  EXPECT_EQ(store.Count(), 10);  // s3 .. s11, present
  EXPECT_TRUE(store.CanRedo());
  EXPECT_EQ(store.Undo([] { return std::string("unused"); }), "s10");
  EXPECT_EQ(store.Redo(), "s11");
  // Redoing onto the appended present state removes it, so Count falls from 10 to 9 and nothing is
  // left to redo.
  EXPECT_EQ(store.Redo(), "present");  // the newest is dropped when reached
  EXPECT_EQ(store.Count(), 9);
  EXPECT_FALSE(store.CanRedo());

  // A new snapshot discards everything after the position.
  store.Undo([] { return std::string("p2"); });
  store.Undo([] { return std::string("unused"); });
  store.Push("branch");
  EXPECT_FALSE(store.CanRedo());
  EXPECT_EQ(store.Undo([] { return std::string("p3"); }), "branch");

  // With a single snapshot Undo is allowed, because the position sits on it. After Undo saves now
  // and returns only, no older snapshot remains, and Redo returns now.
  TUndoBuffer single;
  single.Push("only");
  EXPECT_TRUE(single.CanUndo());  // the position is the newest snapshot
  EXPECT_EQ(single.Undo([] { return std::string("now"); }), "only");
  EXPECT_FALSE(single.CanUndo());
  EXPECT_EQ(single.Redo(), "now");
}

// Besides the layers, a snapshot carries the active page, the selection, the naming counters and
// the global parameters. Restoring it rebuilds all of these and returns the selection as keys that
// resolve in the restored scheme.
TEST(UndoSnapshot, RestoresLayersSelectionCountersAndGlobals) {
  SchemeBuilder b;
  const int second = b.AddLayer("Second");
  const SymbolKey a = b.Reactant("A");
  const SymbolKey k = b.MassAction("k1");
  ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0});
  b.Reactant("Z", "Reactant", second);
  b.scheme.Counters = {3, 1, 2, 0};
  b.scheme.GlobalParameters[2] = {"GC", "7", true};
  const std::string snapshot = MakeUndoSnapshot(b.scheme, {k, a}, false);
  EXPECT_NE(snapshot.find("<ActivePage NumberOfActivePage=\"0\" />"), std::string::npos);
  EXPECT_NE(snapshot.find("<ListOfSelections NumberOfSelections=\"2\">"), std::string::npos);
  EXPECT_NE(snapshot.find("<SymbolCount ReactantSymbolCount=\"3\" ShortcutSymbolCount=\"1\" MassActionSymbolCount=\"2\" "
                          "MathematicalEquationSymbolCount=\"0\" />"),
            std::string::npos);
  EXPECT_EQ(snapshot.find("Checked"), std::string::npos);

  // Edit, then restore.
  b.R(a).SymbolName = "Changed";
  b.scheme.Layers[second].Reactants.clear();
  b.scheme.Layers[second].Name = "Renamed";
  b.scheme.GlobalParameters[2] = {"GC", "1.0", false};
  b.scheme.Counters = {};
  b.scheme.ActiveLayer = 1;
  // The returned selection lists A before k1, not in the {k, a} order it was saved with. A's key
  // is also the key the restored reaction uses as its substrate.
  const auto selection = RestoreUndoSnapshot(b.scheme, snapshot, {});
  EXPECT_EQ(b.scheme.ActiveLayer, 0);
  EXPECT_EQ(Base(b.scheme.Layers[0].Reactants[0]).SymbolName, "A");
  EXPECT_EQ(b.scheme.Layers[1].Name, "Second");
  ASSERT_EQ(b.scheme.Layers[1].Reactants.size(), 1u);
  ASSERT_EQ(selection.size(), 2u);
  EXPECT_EQ(FindByKey(b.scheme, selection[0])->SymbolName, "A");
  EXPECT_EQ(FindByKey(b.scheme, selection[1])->SymbolName, "k1");
  const TMassAction& step = std::get<TMassAction>(b.scheme.Layers[0].Reactions[0]);
  EXPECT_EQ(step.Substrates, std::vector<SymbolKey>{selection[0]});
  EXPECT_EQ(b.scheme.Counters, (TNamingCounters{3, 1, 2, 0}));
  EXPECT_EQ(b.scheme.GlobalParameters[2], (TKineticVariable{"GC", "7", true}));
  // A restore marks the scheme as modified.
  EXPECT_TRUE(b.scheme.Modified);
}

// While connecting, a selection of exactly one symbol is left out of the snapshot. An empty
// selection is not written either.
TEST(UndoSnapshot, SingleSelectionIsNotWrittenWhileConnecting) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  EXPECT_EQ(MakeUndoSnapshot(b.scheme, {a}, true).find("ListOfSelections"), std::string::npos);
  EXPECT_NE(MakeUndoSnapshot(b.scheme, {a}, false).find("ListOfSelections"), std::string::npos);
  EXPECT_EQ(MakeUndoSnapshot(b.scheme, {}, false).find("ListOfSelections"), std::string::npos);
}

}  // namespace
}  // namespace zymo
