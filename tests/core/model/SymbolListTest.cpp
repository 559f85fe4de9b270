/*
 * Tests the symbol-list round trip on schemes built with SchemeBuilder. FillSymbolList turns a
 * scheme into one tab per symbol type, each with a caption, column headings and rows of text
 * cells. CheckSymbolList looks over edited tabs and returns the first problem with its message.
 * ApplySymbolList writes the cells back into the scheme. The tests call them in that order, and
 * checking may rewrite a cell before it is applied, as a shortened coefficient shows.
 */
#include "model/SymbolList.h"

#include <gtest/gtest.h>

#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

using testing::SchemeBuilder;

// Palette order passed to FillSymbolList: tabs for these types come first, in this order, and a
// type outside it, such as Custom Step, is appended after them.
const std::vector<std::string> kPalette = {"Reactant", "Parameter", "Sine Wave", "Mass Action"};

// Returns the tab with the given caption. When none matches, it records a non-fatal failure and
// returns a default static tab, so the caller's own checks fail instead of reading past the end.
const TSymbolListTab& Tab(const std::vector<TSymbolListTab>& tabs, const std::string& caption) {
  for (const TSymbolListTab& t : tabs)
    if (t.Caption == caption) return t;
  static const TSymbolListTab none;
  ADD_FAILURE() << "no tab " << caption;
  return none;
}

TEST(SymbolList, TabsColumnsAndRows) {
  SchemeBuilder b;
  b.Reactant("A", "Reactant", 0, "1.5");
  b.Reactant("k", "Parameter", 0, "2");
  b.Reactant("wave", "Sine Wave");
  b.Shortcut("A");
  b.MassAction("v1", "0.3");
  // This equation's type, Custom Step, is not in kPalette, so its tab is expected after the four
  // palette tabs.
  b.Equation("Zeta", EquationRole::ReactionStep, 1, 0, 0, "k * SA", {{"k", "1", false}}, "Custom Step");
  const int second = b.AddLayer("Two");
  b.Reactant("B", "Reactant", second, "0");
  const std::vector<TSymbolListTab> tabs = FillSymbolList(b.scheme, kPalette);
  std::vector<std::string> captions;
  for (const TSymbolListTab& t : tabs) captions.push_back(t.Caption);
  // Standard types in the palette's order, then the others.
  EXPECT_EQ(captions, (std::vector<std::string>{"Reactant", "Parameter", "Sine Wave", "Mass Action", "Custom Step"}));
  const TSymbolListTab& reactants = Tab(tabs, "Reactant");
  EXPECT_EQ(reactants.Columns,
            (std::vector<std::string>{"Layer Name", "Symbol Name", "Concentration", "Coefficient", "Reactant Type"}));
  ASSERT_EQ(reactants.Rows.size(), 2u);  // the shortcut is not listed
  // Cells follow the column order: layer name with a leading space, symbol name, concentration
  // 1.5, coefficient 1, reactant type Variable.
  EXPECT_EQ(reactants.Rows[0].Cells, (std::vector<std::string>{" Layer 1", "A", "1.5", "1", "Variable"}));
  EXPECT_EQ(reactants.Rows[1].Cells[0], " Two");
  EXPECT_EQ(Tab(tabs, "Parameter").Columns, (std::vector<std::string>{"Layer Name", "Symbol Name", "Value"}));
  EXPECT_EQ(Tab(tabs, "Sine Wave").Columns, (std::vector<std::string>{"Layer Name", "Symbol Name", "Signal Generator"}));
  EXPECT_EQ(Tab(tabs, "Mass Action").Rows[0].Cells, (std::vector<std::string>{" Layer 1", "v1", "0.3"}));
}

TEST(SymbolList, ChecksFindTheFirstProblemWithItsMessage) {
  SchemeBuilder b;
  b.Reactant("A");
  b.Reactant("P", "Parameter");
  b.MassAction("k");
  struct Case {
    const char* tab;
    int column;
    const char* value;
    const char* message;  // nullptr: accepted
  };
  // Column indexes follow the Reactant columns of the first test: 1 is the symbol name, 2
  // concentration, 3 coefficient and 4 reactant type. Concentration accepts the word unknown and a
  // coefficient of 0 is refused. Renaming the parameter to k clashes with the Mass Action symbol
  // k, and the message names both types.
  const Case cases[] = {
      {"Reactant", 1, "", "\r\nAn incorrect data was found in Reactant symbols.\t"},
      {"Reactant", 2, "-1", "\r\nAn incorrect data was found in Reactant symbols.\t"},
      {"Reactant", 2, "unknown", nullptr},
      {"Reactant", 3, "0", "\r\nAn incorrect data was found in Reactant symbols.\t"},
      {"Reactant", 4, "Constant", "\r\nAn incorrect data was found in Reactant symbols.\t"},
      {"Mass Action", 2, "abc", "\r\nAn incorrect data was found in Mass Action symbols.\t"},
      {"Parameter", 1, "k",
       "\r\nThe symbol name [k] overlaps.\t\r\nThe symbols which have same name include [Parameter] and [Mass Action]\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + " " + c.value);
    // Refilled on every pass, so each case starts from the unedited scheme and differs from it in
    // one cell only.
    std::vector<TSymbolListTab> tabs = FillSymbolList(b.scheme, {"Reactant", "Parameter", "Mass Action"});
    for (TSymbolListTab& t : tabs)
      if (t.Caption == c.tab) t.Rows[0].Cells[static_cast<size_t>(c.column)] = c.value;
    const auto problem = CheckSymbolList(tabs);
    if (!c.message) {
      EXPECT_FALSE(problem.has_value());
      continue;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->Message, c.message);
  }
  // A coefficient is rewritten in the shortest form.
  std::vector<TSymbolListTab> tabs = FillSymbolList(b.scheme, {"Reactant"});
  // 2.50 passes and is stored back in the tab as 2.5, so CheckSymbolList takes the tabs by
  // reference and may change them.
  tabs[0].Rows[0].Cells[3] = "2.50";
  EXPECT_FALSE(CheckSymbolList(tabs).has_value());
  EXPECT_EQ(tabs[0].Rows[0].Cells[3], "2.5");
}

TEST(SymbolList, ApplyingRenamesAndSetsValues) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey sc = b.Shortcut("A");
  const SymbolKey k = b.MassAction("k");
  // Tab 0 is Reactant and tab 1 is Mass Action, in the order of the palette given here.
  std::vector<TSymbolListTab> tabs = FillSymbolList(b.scheme, {"Reactant", "Mass Action"});
  // Renaming A to Glucose must also rename the shortcut sc that points at it; the other cells set
  // concentration 3, coefficient 2 and type Pool.
  tabs[0].Rows[0].Cells = {" Layer 1", "Glucose", "3", "2", "Pool"};
  tabs[1].Rows[0].Cells[2] = "0.7";
  ASSERT_FALSE(CheckSymbolList(tabs).has_value());
  EXPECT_TRUE(ApplySymbolList(b.scheme, tabs));
  EXPECT_EQ(b.R(a).SymbolName, "Glucose");
  EXPECT_EQ(b.R(sc).SymbolName, "Glucose");
  // LocalParameters[0] holds the concentration and LocalParameters[1] the coefficient.
  EXPECT_EQ(b.R(a).LocalParameters[0].Value, "3");
  EXPECT_EQ(b.R(a).LocalParameters[1].Value, "2");
  EXPECT_EQ(b.R(a).ReactantType, "Pool");
  EXPECT_EQ(b.MA(k).LocalParameters[0].Value, "0.7");
  // Applying a list filled with an empty palette returns false, unlike the edited list above.
  EXPECT_FALSE(ApplySymbolList(b.scheme, FillSymbolList(b.scheme, {})));
}

}  // namespace
}  // namespace zymo
