// Library definitions: the checks in order with their messages, the entry
// written, its size, and the library kept sorted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/FileIo.h"
#include "model/LibraryDefinitions.h"
#include "model/ReactionScheme.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;

TLibraryDefinition Step(const std::string& equation, int substrates, int parameters) {
  TLibraryDefinition d;
  d.Name = "MyStep";
  d.DefaultName = "MS";
  d.Equation = equation;
  d.Substrates = substrates;
  d.Parameters = parameters;
  return d;
}

// Validates against a library set whose only standard entry is Mass Action, so the duplicate-name
// check has exactly one name to hit. Returns the error message, or an empty string when the
// definition passes.
std::string Check(const TLibraryDefinition& d, DefineMode mode = DefineMode::New) {
  TSymbolLibraries libraries;
  TLibraryEntry standard;
  standard.Template = MakeReactionSymbol("Mass Action");
  libraries.Standard.Entries.push_back(standard);
  std::vector<std::string> names;
  const auto e = ValidateDefinition(d, mode, libraries, names);
  return e ? e->Message : "";
}

// Each case breaks one rule and keeps the others, so each expected message belongs to a single
// check.
TEST(LibraryDefinitions, ChecksInOrder) {
  EXPECT_EQ(Check(Step("SA*k1/(Km+SA)", 1, 2)), "");
  EXPECT_EQ(Check(Step("SA*k1/(Km+SA)", 1, 3)),
            "\r\nMathematical Equation parse error.\t\r\nPlease check Mathematical Equation and Number of Kinetic Parameters.\t");
  // Declaring two substrates requires SB in the equation, and it is missing.
  EXPECT_EQ(Check(Step("SA*k1/(Km+SA)", 2, 2)),
            "\r\nMathematical Equation parse error !\t\r\nSubstrate 'SB' does not exist in Mathematical Equation.\t\r\n"
            "Please check Mathematical Equation and Number of Substrates.\t");
  // SB appears while only one substrate is declared.
  EXPECT_EQ(Check(Step("SA*SB", 1, 0)),
            "\r\nMathematical Equation parse error !\t\r\nSubstrate name 'SB' cannot be used.\t\r\n"
            "Please check Mathematical Equation and Number of Substrates.\t");
  // The reserved word is reported as On, whatever case it had in the equation.
  EXPECT_EQ(Check(Step("on*SA", 1, 1)), "\r\nThe kinetic parameter named On is a reserved word.\t\r\nPlease check Mathematical Equation.\t");
  EXPECT_EQ(Check(Step("FLOOR(SA)", 1, 0)),
            "\r\nThe logical operator cannot be used in the Mathematical Equation.\t\r\nPlease check Mathematical Equation.\t");
  EXPECT_EQ(Check(Step("SA*(", 1, 0)), "\r\nMathematical Equation parse error.\t\r\nPlease check Mathematical Equation.\t");
  TLibraryDefinition named = Step("k*SA", 1, 1);
  named.Name = "Mass Action";
  EXPECT_EQ(Check(named),
            "\r\nReaction Step Name [Mass Action] exists in the Standard Symbols.\t\r\nPlease input other Reaction Step Name.\t");
  // Modify mode skips the name checks, so an existing standard name passes.
  EXPECT_EQ(Check(named, DefineMode::Modify), "");  // modify mode skips the name checks
  named.Name = "";
  EXPECT_EQ(Check(named), "\r\nReaction Step Name does not input.\t\r\nPlease input the Reaction Step Name.\t");

  TLibraryDefinition algebraic;
  algebraic.Kind = LibraryKind::AlgebraicEquation;
  algebraic.Name = "Floor";
  algebraic.DefaultName = "F";
  algebraic.Equation = "FLOOR(MA)";
  algebraic.Modifiers = 1;
  // Algebraic equations are not refused for FLOOR, unlike the reaction step above, but they may
  // not use a substrate operand.
  EXPECT_EQ(Check(algebraic), "");  // only the blank-delimited operators are refused here
  algebraic.Equation = "SA";
  EXPECT_EQ(Check(algebraic),
            "\r\nMathematical Equation parse error.\t\r\nSubstrate SA cannot use in Mathematical Equation.\t\r\n"
            "Please check Mathematical Equation.\t");

  TLibraryDefinition event;
  event.Kind = LibraryKind::Event;
  event.Name = "Pulse";
  event.DefaultName = "P";
  event.Trigger = "MA > 1";
  event.Equation = "0";
  event.Modifiers = 1;
  event.Delay = "-1";
  // A constant delay below 0 is refused; the next case shows that an expression using a declared
  // parameter is accepted.
  EXPECT_EQ(Check(event), "\r\nDelay must be greater than equal 0, or equation.\t\r\nPlease check Delay.\t");
  event.Delay = "k1*2";
  event.Parameters = 1;
  EXPECT_EQ(Check(event), "");
  event.PriorityText = "1001";
  EXPECT_EQ(Check(event),
            "\r\nPriority must be less than equal 1000 and greater than equal -1000, or equation.\t\r\nPlease check Priority.\t");
}

TEST(LibraryDefinitions, SizesEntriesAndSorting) {
  // Fixed expected sizes for sample counts. A step grows from 50 to 70 as its connections
  // increase, and an event with four in the second count already reaches 70.
  EXPECT_EQ(DefinitionSymbolSize(LibraryKind::ReactionStep, 3, 0), 60);
  EXPECT_EQ(DefinitionSymbolSize(LibraryKind::ReactionStep, 2, 2), 60);
  EXPECT_EQ(DefinitionSymbolSize(LibraryKind::ReactionStep, 4, 1), 70);
  EXPECT_EQ(DefinitionSymbolSize(LibraryKind::ReactionStep, 1, 1), 50);
  EXPECT_EQ(DefinitionSymbolSize(LibraryKind::Event, 0, 4), 70);

  // The path is unique per process and removed first, so the first store starts from an empty
  // library.
  const std::string path = (fs::temp_directory_path() / ("zymo-lib-" + std::to_string(::getpid()) + ".zsm")).string();
  fs::remove(path);
  TLibraryDefinition zeta = Step("SA*k1/(Km+SA)", 1, 2);
  zeta.Name = "Zeta";
  TLibraryDefinition alpha = Step("k*SA*MA", 1, 1);
  alpha.Name = "Alpha";
  alpha.Modifiers = 1;
  // Zeta is stored before Alpha, yet the returned library lists Alpha first. StoreLibraryEntry
  // keeps entries sorted by name and returns the whole library it wrote.
  StoreLibraryEntry(path, LibraryKind::ReactionStep, LibraryEntryXml(zeta, {"k1", "Km"}));
  const std::string bytes = StoreLibraryEntry(path, LibraryKind::ReactionStep, LibraryEntryXml(alpha, {"k"}));
  TSymbolLibrary library = ReadSymbolLibrary(bytes);
  EXPECT_EQ(library.LayerName, "Reaction Step Library");
  ASSERT_EQ(library.Entries.size(), 2u);
  EXPECT_EQ(library.Entries[0].SymbolType(), "Alpha");
  EXPECT_EQ(library.Entries[1].SymbolType(), "Zeta");
  const auto& tpl = std::get<ReactionSymbol>(library.Entries[1].Template);
  const TMathematicalEquation* eq = AsEquation(&Base(tpl));
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->MathematicalEquation, "SA*k1/(Km+SA)");
  EXPECT_EQ(eq->Substrates.size(), 1u);
  ASSERT_EQ(eq->LocalParameters.size(), 2u);
  EXPECT_EQ(eq->LocalParameters[1].Name, "Km");

  // An older entry's band switch with local thresholds keeps High and Low after its own parameters.
  TLibraryDefinition legacy = Step("k*SA", 1, 1);
  // With a band switch, the entry gains High and Low after its own parameter k, giving three
  // parameters with Low at 0.0.
  legacy.Name = "Old";
  legacy.LegacySwitch = "Band";
  EXPECT_EQ(Check(legacy), "");
  const TSymbolLibrary old = ReadSymbolLibrary(StoreLibraryEntry(path, LibraryKind::ReactionStep, LibraryEntryXml(legacy, {"k"})));
  const TMathematicalEquation* oldEq = AsEquation(&Base(std::get<ReactionSymbol>(old.Find("Old")->Template)));
  ASSERT_EQ(oldEq->LocalParameters.size(), 3u);
  EXPECT_EQ(oldEq->LocalParameters[1].Name, "High");
  EXPECT_EQ(oldEq->LocalParameters[2].Value, "0.0");
  // Using the same variable for both thresholds is refused.
  legacy.LegacyHigh = legacy.LegacyLow = "GA";
  EXPECT_EQ(Check(legacy),
            "\r\nThe high threshold variable must be different from the low threshold variable.\t\r\nPlease check threshold variable.\t");
  // Old is removed so that the later checks count only Zeta and Alpha.
  DeleteLibraryEntry(path, LibraryKind::ReactionStep, "Old");

  // Modify in place, then delete.
  zeta.Equation = "SA*k1/(Km+SA+SB)";
  zeta.Substrates = 2;
  // Passing the existing name Zeta replaces that entry in place rather than adding a third; the
  // second substrate shows that the new definition was stored.
  library = ReadSymbolLibrary(StoreLibraryEntry(path, LibraryKind::ReactionStep, LibraryEntryXml(zeta, {"k1", "Km"}), "Zeta"));
  ASSERT_EQ(library.Entries.size(), 2u);
  EXPECT_EQ(AsEquation(&Base(std::get<ReactionSymbol>(library.Entries[1].Template)))->Substrates.size(), 2u);
  // Deleting returns the remaining library, which leaves only Zeta.
  library = ReadSymbolLibrary(DeleteLibraryEntry(path, LibraryKind::ReactionStep, "Alpha"));
  ASSERT_EQ(library.Entries.size(), 1u);
  EXPECT_EQ(library.Entries[0].SymbolType(), "Zeta");
  fs::remove(path);
}

}  // namespace
}  // namespace zymo
