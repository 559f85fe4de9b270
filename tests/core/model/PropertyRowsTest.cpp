/*
 * Tests how a symbol becomes a property sheet of named rows, and how an edit in one row is
 * filtered, checked and stored. ShowProperties chooses rows from the kind of symbol and its
 * connections, and FilterPropertyCharacter decides each keystroke. CheckPropertyRow normalizes a
 * whole value or throws UserError carrying the message text. ApplyPropertyRow stores the value, on
 * a shortcut's target when the row belongs to the target. The local Names helper appends a
 * read-only marker, so a single vector comparison checks both row order and editability.
 */
#include "model/PropertyRows.h"

#include <gtest/gtest.h>

#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

// Every link goes to port index 0 of the reaction. Each test calls this once per pair, so the
// toggle always adds a link.
void Connect(SchemeBuilder& b, SymbolKey reactant, SymbolKey reaction, PortKind port) {
  ToggleConnection(b.scheme, {reactant, reaction, port, 0});
}

std::vector<std::string> Names(const TPropertySheet& sheet) {
  std::vector<std::string> names;
  for (const TPropertyRow& row : sheet.Rows) names.push_back(row.Name + (row.Editable ? "" : " (read-only)"));
  return names;
}

// Row sets by kind: a reactant gets name, value, coefficient and type, and a parameter gets name
// and value. A shortcut shows its target's concentration with its own coefficient. A signal
// generator lists its local parameters and then a generator row. A mass action gets name and rate
// constant, and kNoSymbol gets no rows.
TEST(PropertyRows, RowsByKindOfSymbol) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "1.5", "2");
  const SymbolKey k = b.Reactant("k", "Parameter");
  const SymbolKey sc = b.Shortcut("A", 0, "3");
  const SymbolKey wave = b.Reactant("wave", "Sine Wave");
  b.R(wave).LocalParameters = {{"Amplitude", "1", false}, {"Phase", "0", true}};
  const SymbolKey step = b.MassAction("v", "0.5");

  const TPropertySheet reactant = ShowProperties(b.scheme, a);
  EXPECT_EQ(reactant.Header, " Reactant");
  EXPECT_EQ(Names(reactant), (std::vector<std::string>{"Symbol Name", "Concentration", "Coefficient", "Reactant Type"}));
  EXPECT_EQ(reactant.Rows[1].Value, "1.5");
  EXPECT_EQ(reactant.Rows[3].Editor, PropertyEditor::ReactantType);
  EXPECT_EQ(Names(ShowProperties(b.scheme, k)), (std::vector<std::string>{"Symbol Name", "Value"}));
  // A shortcut: its target's value with its own coefficient; its name is its target's.
  const TPropertySheet shortcut = ShowProperties(b.scheme, sc);
  EXPECT_EQ(Names(shortcut), (std::vector<std::string>{"Symbol Name (read-only)", "Concentration", "Coefficient", "Reactant Type"}));
  EXPECT_EQ(shortcut.Rows[1].Value, "1.5");
  EXPECT_EQ(shortcut.Rows[2].Value, "3");
  EXPECT_EQ(Names(ShowProperties(b.scheme, wave)),
            (std::vector<std::string>{"Symbol Name", "Amplitude", "Phase", "Signal Generator"}));
  EXPECT_EQ(Names(ShowProperties(b.scheme, step)), (std::vector<std::string>{"Symbol Name", "Rate Constant"}));
  EXPECT_TRUE(ShowProperties(b.scheme, kNoSymbol).Rows.empty());

  // With one compartment a reactant lands in it and shows the row.
  b.Reactant("cell", "Compartment", 0, "2");
  const TPropertySheet placed = ShowProperties(b.scheme, a);
  EXPECT_EQ(placed.Rows.back().Name, "Compartment");
  EXPECT_EQ(placed.Rows.back().Value, "cell");
  EXPECT_EQ(PropertyChoices(b.scheme, PropertyEditor::Compartment), std::vector<std::string>{"cell"});

  // A product of an algebraic equation: its value, coefficient and last rows are read-only.
  const SymbolKey rule = b.Equation("rule", EquationRole::AlgebraicEquation, 0, 0, 0, "2", {});
  Connect(b, a, rule, PortKind::Product);
  EXPECT_EQ(Names(ShowProperties(b.scheme, a)),
            (std::vector<std::string>{"Symbol Name", "Concentration (read-only)", "Coefficient (read-only)",
                                      "Reactant Type (read-only)", "Compartment (read-only)"}));
  // More than nine local parameters narrow the columns.
  TKineticVariableList many;
  for (int i = 0; i < 10; ++i) many.push_back({"p" + std::to_string(i), "1", false});
  EXPECT_EQ(ShowProperties(b.scheme, b.Equation("big", EquationRole::ReactionStep, 0, 0, 0, "p0", many)).ColumnWidth, 81);
}

// Each case pairs a row name and a typed key with what gets stored: the key itself, a case-changed
// key, or nullopt when refused. Concentration upper-cases e and refuses u and a. Phase takes a
// minus sign, while Coefficient refuses both minus and E. Rate Constant and Vmax lower-case U and
// N.
TEST(PropertyRows, KeysEachRowAccepts) {
  struct Case {
    const char* row;
    char typed;
    std::optional<char> stored;
  };
  const Case cases[] = {
      {"Symbol Name", 'x', 'x'},       {"Symbol Name", '_', '_'},       {"Symbol Name", '#', std::nullopt},
      {"Concentration", '5', '5'},     {"Concentration", 'e', 'E'},     {"Concentration", 'u', std::nullopt},
      {"Concentration", 'a', std::nullopt}, {"Phase", '-', '-'},        {"Coefficient", '-', std::nullopt},
      {"Coefficient", 'E', std::nullopt},   {"Coefficient", '.', '.'},  {"Rate Constant", 'U', 'u'},
      {"Rate Constant", 'w', 'w'},     {"Vmax", 'N', 'n'},              {"Vmax", 'x', std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterPropertyCharacter(c.row, c.typed), c.stored) << c.row << " " << c.typed;
}

// The check lambda turns a refusal into a string, so accepted values and error texts compare in
// one EXPECT_EQ. A name held by another symbol is refused, and so is an empty name, but the
// symbol's own current name is accepted. A Concentration row whose third field is true lets -1
// through. Numbers are normalized, for example 2.50 to 2.5 and 1e-3 to 1E-3.
TEST(PropertyRows, CheckedValuesAndTheirMessages) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  b.Reactant("B");
  const SymbolKey wave = b.Reactant("wave", "Sine Wave");
  auto check = [&](SymbolKey key, const TPropertyRow& row, const std::string& text) -> std::string {
    try {
      return CheckPropertyRow(b.scheme, key, row, text);
    } catch (const UserError& e) {
      return std::string("refused: ") + e.what();
    }
  };
  EXPECT_EQ(check(a, {"Symbol Name", "A"}, "B"), "refused: \r\nThe symbol name [B] has already used.\t");
  EXPECT_EQ(check(a, {"Symbol Name", "A"}, ""), "refused: \r\nSymbol Name is an incorrect value.\t");
  EXPECT_EQ(check(a, {"Symbol Name", "A"}, "A"), "A");
  EXPECT_EQ(check(a, {"Symbol Name", "A"}, "C"), "C");
  EXPECT_EQ(check(a, {"Concentration", "1", false}, "-1"),
            "refused: \r\nConcentration is an incorrect value.\t\r\nAccepted: a number of 0 or more, or \"unknown\".\t");
  EXPECT_EQ(check(a, {"Concentration", "1", true}, "-1"), "-1");
  EXPECT_EQ(check(a, {"Concentration", "1", false}, "unknown"), "unknown");
  EXPECT_EQ(check(a, {"Coefficient", "1", false}, "2.50"), "2.5");
  EXPECT_EQ(check(a, {"Coefficient", "1", false}, "0"),
            "refused: \r\nCoefficient is an incorrect value.\t\r\nAccepted: a number above 0.\t");
  EXPECT_EQ(check(wave, {"Phase", "0", false}, "-0.5"), "-0.5");
  EXPECT_EQ(check(a, {"Rate Constant", "1", false}, "1e-3"), "1E-3");
}

// ApplyPropertyRow returns whether anything changed. Setting the same name a second time returns
// false, and so does an unknown row name.
TEST(PropertyRows, ApplyingRenamesSetsTypesAndFollowsShortcuts) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const int second = b.AddLayer("second");
  const SymbolKey sc = b.Shortcut("A", second, "2");
  const SymbolKey k = b.MassAction("k");
  Connect(b, sc, k, PortKind::Substrate);

  // Renaming A renames its shortcut on the other layer as well, and the shortcut still resolves to
  // A.
  EXPECT_TRUE(ApplyPropertyRow(b.scheme, a, "Symbol Name", "Glucose"));
  EXPECT_EQ(b.R(sc).SymbolName, "Glucose");  // the shortcut on the other layer follows
  EXPECT_EQ(ResolveTarget(b.scheme, &b.R(sc)), &b.R(a));
  EXPECT_FALSE(ApplyPropertyRow(b.scheme, a, "Symbol Name", "Glucose"));
  // A shortcut's value and type are its target's; its coefficient is its own.
  EXPECT_TRUE(ApplyPropertyRow(b.scheme, sc, "Concentration", "7"));
  EXPECT_EQ(b.R(a).LocalParameters[0].Value, "7");
  EXPECT_TRUE(ApplyPropertyRow(b.scheme, sc, "Reactant Type", "Pool"));
  EXPECT_EQ(b.R(a).ReactantType, "Pool");
  EXPECT_TRUE(ApplyPropertyRow(b.scheme, sc, "Coefficient", "3"));
  EXPECT_EQ(b.R(sc).LocalParameters[1].Value, "3");
  EXPECT_EQ(b.R(a).LocalParameters[1].Value, "1");
  EXPECT_TRUE(ApplyPropertyRow(b.scheme, k, "Rate Constant", "0.25"));
  EXPECT_EQ(b.MA(k).LocalParameters[0].Value, "0.25");
  EXPECT_FALSE(ApplyPropertyRow(b.scheme, k, "No Such Row", "1"));
}

}  // namespace
}  // namespace zymo
