/*
 * Exercises the reaction-scheme document format end to end. Each test builds or loads a
 * TReactionScheme, passes it through WriteReactionSchemeDocument and ReadReactionSchemeDocument,
 * and checks either the bytes or the rebuilt model. A DocumentContext carries what the reader
 * consults: symbol libraries, a ScriptedPrompt that records errors and questions and hands out
 * scripted answers, a FakeClock, a window height and an old-operand flag. Some round trips write
 * twice, because the first write can drop links that cannot be stored, and only later generations
 * must then match byte for byte. SaveReactionSchemeDocument is also checked against a real
 * per-process temporary directory.
 */
#include "model/ReactionSchemeDocument.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/FileIo.h"
#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "SchemeBuilder.h"
#include "TestPrompt.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;
using testing::SchemeBuilder;
using testing::ScriptedPrompt;

// Loads the standard symbol library from the build's data directory into an otherwise default
// TSymbolLibraries, so documents are read against the stock symbol types only.
TSymbolLibraries StandardOnly() {
  TSymbolLibraries libraries;
  libraries.Standard = ReadSymbolLibrary(ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/StandardSymbols.zsm"));
  return libraries;
}

// Takes every .zsm file directly inside the examples directory; directory_iterator does not
// descend into subdirectories. The paths are sorted because iteration order is unspecified, which
// keeps failure reports in a stable order.
std::vector<std::string> ExampleFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(std::string(ZYMO_DATA_DIR) + "/examples"))
    if (e.path().extension() == ".zsm") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Every shipped example must read and write back to identical bytes and must be left unmodified.
// The shared prompt is checked once after the loop, so any error or question raised by any file
// fails the test.
TEST(Document, EveryExampleRoundTripsByteForByte) {
  const TSymbolLibraries libraries = StandardOnly();
  ScriptedPrompt prompt;
  const DocumentContext context = testing::Ctx(&libraries, &prompt);
  const auto files = ExampleFiles();
  // Requiring at least five files stops an empty or misplaced data directory from passing the loop
  // without checking anything.
  ASSERT_GE(files.size(), 5u);
  for (const std::string& file : files) {
    // SCOPED_TRACE adds the file path to every failure reported inside this iteration.
    SCOPED_TRACE(file);
    const std::string bytes = ReadFileBytes(file);
    TReactionScheme scheme;
    ReadReactionSchemeDocument(scheme, bytes, context);
    EXPECT_EQ(WriteReactionSchemeDocument(scheme), bytes);
    EXPECT_FALSE(scheme.Modified);
  }
  EXPECT_TRUE(prompt.errors.empty());
  EXPECT_TRUE(prompt.questions.empty());
}

// A freshly created scheme fixes the stored layout: the byte-order mark, an XML declaration ended
// by CR LF, two spaces of indent per level, one default layer, the default comment pane, the
// default numerical block and 26 global parameters.
TEST(Document, StoredFormIsUtf8WithBomCrLfAndTwoSpaceIndent) {
  TReactionScheme scheme;
  NewScheme(scheme);
  const std::string bytes = WriteReactionSchemeDocument(scheme);
  ASSERT_GE(bytes.size(), 3u);
  // These three bytes are the UTF-8 byte-order mark. The declaration starts right after them at
  // offset 3 and is 40 bytes long including its CR LF.
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.substr(3, 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  EXPECT_NE(bytes.find("\r\n  <ListOfLayers NumberOfLayers=\"1\">\r\n    <LayerData LayerID=\"1\" LayerName=\"Layer 1\" />"),
            std::string::npos);
  EXPECT_NE(bytes.find("<Comments Checked=\"False\" Top=\"492\" />"), std::string::npos);
  // A new scheme computes with CVODE at a relative tolerance of 1E-6.
  EXPECT_NE(bytes.find("<NumericalCalculation Method=\"CVODE\" MaxStepSize=\"0.1\" Convergence=\"1E-6\" "
                       "UseRandSeed=\"False\" RandSeed=\"0\" />"),
            std::string::npos);
  EXPECT_EQ(bytes.find("\n", 0) , bytes.find("\r\n") + 1);  // no bare line feeds
  // Each search restarts one byte past the previous hit, so every occurrence is counted once.
  size_t globals = 0;
  for (size_t p = bytes.find("<GlobalKineticParameter "); p != std::string::npos;
       p = bytes.find("<GlobalKineticParameter ", p + 1))
    ++globals;
  EXPECT_EQ(globals, 26u);

  TReactionScheme back;
  // A default-constructed context is enough to read the scheme back, and writing the result must
  // reproduce the same bytes.
  ReadReactionSchemeDocument(back, bytes, {});
  ASSERT_EQ(back.Layers.size(), 1u);
  EXPECT_EQ(back.Layers[0].Name, "Layer 1");
  EXPECT_EQ(WriteReactionSchemeDocument(back), bytes);
}

// Builds a two-layer scheme with a mass-action step, an event and an algebraic equation. It also
// sets a global parameter, comment lines including an empty one and XML-special characters, and
// non-default numerical settings, then checks what survives a write and a read.
TEST(Document, WrittenSchemeReadsBackEqual) {
  SchemeBuilder b;
  const int second = b.AddLayer("Two");
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "1.5");
  const SymbolKey c = b.Reactant("C", "Reactant", 0, "0", "2");
  const SymbolKey k = b.MassAction("k1", "0.25");
  ToggleConnection(b.scheme, {a, k, PortKind::Substrate, 0});
  ToggleConnection(b.scheme, {c, k, PortKind::Product, 0});
  const SymbolKey x = b.Reactant("X", "Reactant", second);
  const SymbolKey y = b.Reactant("Y", "Reactant", second);
  const SymbolKey ev = b.Equation("ev", EquationRole::Event, 0, 1, 0, "2 * MA", {}, "Reset", second);
  const SymbolKey alg = b.Equation("alg", EquationRole::AlgebraicEquation, 0, 1, 0, "MA * 3", {}, "Triple", second);
  b.EQ(ev).TriggerEquation = "TIME > 1";
  b.EQ(ev).DelayEquation = "GA*2";
  b.EQ(ev).Execute = "State Transition";
  b.EQ(ev).Persistent = false;
  b.EQ(alg).Priority = 3;
  ToggleConnection(b.scheme, {x, ev, PortKind::Modifier, 0});
  ToggleConnection(b.scheme, {y, ev, PortKind::Product, 0});
  ToggleConnection(b.scheme, {x, alg, PortKind::Modifier, 0});
  ToggleConnection(b.scheme, {c, alg, PortKind::Product, 0});  // another layer: not written
  b.scheme.GlobalParameters[0] = {"GA", "2.5", true};
  b.scheme.Comments.Lines = {"first", "", "third <&>"};
  b.scheme.Numerical = {"Euler", 0.005, 0.001, true, 42};

  const std::string bytes = WriteReactionSchemeDocument(b.scheme);
  TReactionScheme back;
  ReadReactionSchemeDocument(back, bytes, {});
  // The product on another layer is outside the written set: SymbolID "0", dropped on reading.
  EXPECT_NE(bytes.find("<Product SymbolID=\"0\" />"), std::string::npos);
  // The first write already dropped the cross-layer product. From the read-back scheme onward the
  // output must be stable, so the second and third generations are compared byte for byte.
  const std::string again = WriteReactionSchemeDocument(back);
  TReactionScheme third;
  ReadReactionSchemeDocument(third, again, {});
  EXPECT_EQ(WriteReactionSchemeDocument(third), again);
  // Comment lines, including the empty one and the characters <, & and >, must come back
  // unchanged, so any quoting the writer applies has to be undone on read.
  EXPECT_EQ(back.Comments.Lines, b.scheme.Comments.Lines);
  EXPECT_EQ(back.Numerical, b.scheme.Numerical);
  EXPECT_EQ(back.GlobalParameters[0], (TKineticVariable{"GA", "2.5", true}));
  EXPECT_FALSE(back.GlobalInUse[0]);  // a delay expression does not mark global use
  // Keys are rebuilt on reading, so the step's substrate and product are resolved to names through
  // FindReactant rather than compared with the builder's keys.
  const TMassAction& step = std::get<TMassAction>(back.Layers[0].Reactions[0]);
  ASSERT_EQ(step.Substrates.size(), 1u);
  EXPECT_EQ(FindReactant(back, step.Substrates[0])->SymbolName, "A");
  EXPECT_EQ(FindReactant(back, step.Products[0])->SymbolName, "C");
  // Layer 1 keeps its reactions in insertion order: the event first, then the algebraic equation.
  const TMathematicalEquation& event = std::get<TMathematicalEquation>(back.Layers[1].Reactions[0]);
  EXPECT_EQ(event.Role, EquationRole::Event);
  EXPECT_EQ(event.Execute, "State Transition");
  EXPECT_FALSE(event.Persistent);
  EXPECT_EQ(event.DelayEquation, "GA*2");
  const TMathematicalEquation& algebraic = std::get<TMathematicalEquation>(back.Layers[1].Reactions[1]);
  EXPECT_EQ(algebraic.Role, EquationRole::AlgebraicEquation);
  EXPECT_EQ(algebraic.Priority, 3);
  // The algebraic equation's only product lived on layer 0, so after the round trip it has none.
  EXPECT_TRUE(algebraic.Products.empty());
}

// Identifiers are assigned afresh on each save in storage order, reactants before reactions. After
// B is erased, A, C and k1 are numbered 1, 2 and 3, and no symbol gets 4.
TEST(Document, SavingRenumbersIdentifiersWithoutGaps) {
  SchemeBuilder b;
  b.Reactant("A");
  const SymbolKey gone = b.Reactant("B");
  b.Reactant("C");
  b.MassAction("k1");
  auto& reactants = b.scheme.Layers[0].Reactants;
  reactants.erase(std::find_if(reactants.begin(), reactants.end(),
                               [&](const ReactantSymbol& s) { return Base(s).Key == gone; }));
  const std::string bytes = WriteReactionSchemeDocument(b.scheme);
  EXPECT_NE(bytes.find("SymbolID=\"1\" SymbolName=\"A\""), std::string::npos);
  EXPECT_NE(bytes.find("SymbolID=\"2\" SymbolName=\"C\""), std::string::npos);
  EXPECT_NE(bytes.find("SymbolID=\"3\" SymbolName=\"k1\""), std::string::npos);
  EXPECT_EQ(bytes.find("SymbolID=\"4\""), std::string::npos);
}

// An old-style document. It uses a lower-case root and a network list in place of layers, and
// parameter lists under both the Variables and Parameters element names. It also has mixed-case
// booleans, a Michaelis-Menten step with numbered operands and unmatched connection identifiers,
// an old Pulse event with a longer execute text, a Shortcut, and a single global variable.
constexpr const char* kOldDocument =
    "<?xml version=\"1.0\"?>\n"
    "<zymoscope_document>\n"
    " <listofnetworks NUMBEROFNETWORKS=\"1\">\n"
    "  <NetworkData NetworkName=\"Old\">\n"
    "   <SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"40\" Left=\"1\" Top=\"2\">\n"
    "    <ListOfLocalKineticVariables NumberOfLocalKineticVariables=\"2\">\n"
    "     <LocalKineticVariable Name=\"Concentration\" Value=\"3\" AllowMinusQuantity=\"false\"/>\n"
    "     <LocalKineticVariable Name=\"Reaction Order\" Value=\"1.0\" AllowMinusQuantity=\"True\"/>\n"
    "    </ListOfLocalKineticVariables>\n"
    "    <ReactantType>Variable</ReactantType>\n"
    "    <HasOnlySubstanceUnits>yes</HasOnlySubstanceUnits>\n"
    "   </SymbolData>\n"
    "   <SymbolData SymbolType=\"Michaelis-Menten\" SymbolID=\"2\" SymbolName=\"v\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">\n"
    "    <ListOfLocalKineticVariables NumberOfLocalKineticVariables=\"2\">\n"
    "     <LocalKineticVariable Name=\"Vmax\" Value=\"2\"/>\n"
    "     <LocalKineticVariable Name=\"Km\" Value=\"1\"/>\n"
    "    </ListOfLocalKineticVariables>\n"
    "    <MathematicalEquation Algebraic=\"False\">(v1 * s1) / (V2 + S1) + g3</MathematicalEquation>\n"
    "    <ListOfSubstrates NumberOfSubstrates=\"2\"><Substrate SymbolID=\"0\"/><Substrate SymbolID=\"1\"/></ListOfSubstrates>\n"
    "    <ListOfModifiers NumberOfModifiers=\"0\"/>\n"
    "    <ListOfProducts NumberOfProducts=\"2\"><Product SymbolID=\"9\"/><Product SymbolID=\"1\"/></ListOfProducts>\n"
    "   </SymbolData>\n"
    "   <SymbolData SymbolType=\"Pulse\" SymbolID=\"3\" SymbolName=\"e\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">\n"
    "    <ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"0\"/>\n"
    "    <TriggerEquation Execute=\"State Transition Only\">TIME &gt; 2</TriggerEquation>\n"
    "    <MathematicalEquation Type=\"Event\">1</MathematicalEquation>\n"
    "   </SymbolData>\n"
    "   <SymbolData SymbolType=\"Shortcut\" SymbolID=\"4\" SymbolName=\"p\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">\n"
    "    <ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"2\">\n"
    "     <LocalKineticParameter Name=\"Concentration\" Value=\"1\" AllowMinusQuantity=\"False\"/>\n"
    "     <LocalKineticParameter Name=\"Coefficient\" Value=\"1\" AllowMinusQuantity=\"False\"/>\n"
    "    </ListOfLocalKineticParameters>\n"
    "    <TargetReactantSymbolType>Parameter</TargetReactantSymbolType>\n"
    "   </SymbolData>\n"
    "  </NetworkData>\n"
    " </listofnetworks>\n"
    " <ListOfGlobalKineticVariables>\n"
    "  <GlobalKineticVariable Name=\"whatever\" Value=\"7\" AllowMinusQuantity=\"1\"/>\n"
    " </ListOfGlobalKineticVariables>\n"
    "</zymoscope_document>\n";

// Reads kOldDocument without libraries and checks that each old form is mapped to its current one
// while the equation text is left untouched.
TEST(Document, OlderElementNamesAndLegacyValuesAreUpgraded) {
  TReactionScheme scheme;
  ScriptedPrompt prompt;
  const DocumentContext context = testing::Ctx(nullptr, &prompt);
  ReadReactionSchemeDocument(scheme, kOldDocument, context);
  EXPECT_TRUE(prompt.errors.empty());
  ASSERT_EQ(scheme.Layers.size(), 1u);
  EXPECT_EQ(scheme.Layers[0].Name, "Old");
  const TReactant& a = Base(scheme.Layers[0].Reactants[0]);
  EXPECT_EQ(a.SymbolSize, 40);
  // The old Reaction Order entry becomes Coefficient with value 1 and negative quantities not
  // allowed, whatever value and flag the file held.
  EXPECT_EQ(a.LocalParameters[1], (TKineticVariable{"Coefficient", "1", false}));
  EXPECT_TRUE(a.HasOnlySubstanceUnits);
  const TMathematicalEquation& mm = std::get<TMathematicalEquation>(scheme.Layers[0].Reactions[0]);
  EXPECT_EQ(mm.Role, EquationRole::StandardLaw);
  EXPECT_EQ(mm.Substrates, (std::vector<SymbolKey>{kNoSymbol, a.Key}));  // SymbolID 0 keeps an empty slot
  EXPECT_EQ(mm.Products, std::vector<SymbolKey>{a.Key});                  // unmatched identifiers are dropped
  EXPECT_EQ(mm.MathematicalEquation, "(v1 * s1) / (V2 + S1) + g3");       // no upgrade on a plain open
  const TMathematicalEquation& ev = std::get<TMathematicalEquation>(scheme.Layers[0].Reactions[1]);
  EXPECT_EQ(ev.Role, EquationRole::Event);
  EXPECT_EQ(ev.Execute, "State Transition");
  // The longer execute text maps to State Transition with values taken at trigger time.
  // Persistence stays on, and the missing delay becomes 0.
  EXPECT_TRUE(ev.UseValuesFromTriggerTime);
  EXPECT_TRUE(ev.Persistent);
  EXPECT_EQ(ev.DelayEquation, "0");
  // Reactants and reactions live in separate lists, so the shortcut is Reactants[1] even though
  // two reactions came before it in the file.
  const TReactant& shortcut = Base(scheme.Layers[0].Reactants[1]);
  EXPECT_EQ(shortcut.LocalParameters[0].Name, "Value");
  // Global slots are positional: the first stored global lands in slot 0 as GA whatever name the
  // file gave it, and AllowMinusQuantity 1 reads as true. Slots the file does not fill keep the
  // default value 1.0.
  EXPECT_EQ(scheme.GlobalParameters[0], (TKineticVariable{"GA", "7", true}));
  EXPECT_EQ(scheme.GlobalParameters[1].Value, "1.0");
}

// With OldOperands set, numbered operands are rewritten. v1 and V2 become the first and second
// local parameter names, s1 and S1 become sA and SA, and g3 becomes gC, so a number n maps to the
// nth letter while each operand keeps its case in the display text. The normalized form is checked
// separately, and the third global (index 2) is marked in use.
TEST(Document, OldOperandImportUpgradesNumberedOperands) {
  TReactionScheme scheme;
  DocumentContext context;
  context.OldOperands = true;
  ReadReactionSchemeDocument(scheme, kOldDocument, context);
  const TMathematicalEquation& mm = std::get<TMathematicalEquation>(scheme.Layers[0].Reactions[0]);
  EXPECT_EQ(mm.MathematicalEquation, "(Vmax * sA) / (Km + SA) + gC");
  EXPECT_EQ(mm.NormalizedEquation, "(@\x01 * SA) / (@\x02 + SA) + GC");
  EXPECT_TRUE(scheme.GlobalInUse[2]);
}

// Shows how role and colour are chosen on load. A type found in a user library takes that
// library's role and colour. An unknown type falls back to the Type attribute, then to the
// Algebraic flag, then to reaction step, each with its own colour. Standard types stay standard
// laws whatever the attribute says.
TEST(Document, RoleAndColourOfEquationSymbolsOnLoad) {
  TSymbolLibraries libraries = StandardOnly();
  // Builds a one-entry library whose single symbol has the given type name and equation role.
  auto libraryWith = [](const std::string& type, const std::string& role) {
    const std::string doc =
        "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">"
        "<SymbolData SymbolType=\"" + type + "\" SymbolID=\"1\" SymbolName=\"" + type +
        "\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"><MathematicalEquation Type=\"" + role +
        "\">1</MathematicalEquation></SymbolData></LayerData></ListOfLayers></Zymoscope_Document>";
    return ReadSymbolLibrary(doc);
  };
  libraries.ReactionSteps = libraryWith("Step", "Reaction Step");
  libraries.AlgebraicEquations = libraryWith("Alg", "Algebraic Equation");
  libraries.Events = libraryWith("Ev", "Event");
  struct Case {
    std::string type;
    std::string attributes;
    EquationRole role;
    Rgb colour;
  };
  const Case cases[] = {
      {"Step", "Type=\"Reaction Step\"", EquationRole::ReactionStep, {51, 153, 255}},
      {"Alg", "Type=\"Algebraic Equation\" Priority=\"4\"", EquationRole::AlgebraicEquation, {255, 69, 0}},
      {"Ev", "Type=\"Event\"", EquationRole::Event, {106, 90, 205}},
      {"Nowhere", "Type=\"Event\"", EquationRole::Event, {184, 134, 251}},
      {"Nowhere", "Algebraic=\"True\"", EquationRole::AlgebraicEquation, {255, 165, 0}},
      {"Nowhere", "", EquationRole::ReactionStep, {166, 202, 240}},
      {"Michaelis-Menten", "Type=\"Reaction Step\"", EquationRole::StandardLaw, {128, 128, 128}},
      {"Signal Connector", "", EquationRole::StandardLaw, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.attributes);
    const std::string doc =
        "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">"
        "<SymbolData SymbolType=\"" + c.type + "\" SymbolID=\"1\" SymbolName=\"x\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
        "<MathematicalEquation " + c.attributes + ">1</MathematicalEquation></SymbolData>"
        "</LayerData></ListOfLayers></Zymoscope_Document>";
    TReactionScheme scheme;
    ScriptedPrompt prompt;
    ReadReactionSchemeDocument(scheme, doc, testing::Ctx(&libraries, &prompt));
    const TMathematicalEquation& eq = std::get<TMathematicalEquation>(scheme.Layers[0].Reactions[0]);
    EXPECT_EQ(eq.Role, c.role);
    EXPECT_EQ(eq.Colour, c.colour);
    // Priority is only checked for the library-backed algebraic case, whose attributes carry
    // Priority 4.
    if (c.role == EquationRole::AlgebraicEquation && c.type == "Alg") {
      EXPECT_EQ(eq.Priority, 4);
    }
  }
}

// The fixture defines Conv in the reaction-step library as k * SA, with one substrate and one
// parameter k. Document builds two Conv steps whose equation can differ from that entry, and the
// fake clock supplies the stamps used when symbols are renamed.
class DefinitionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    libraries_.ReactionSteps = ReadSymbolLibrary(
        "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"Reaction Step Library\">"
        "<SymbolData SymbolType=\"Conv\" SymbolID=\"1\" SymbolName=\"Conv\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
        "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"1\"><LocalKineticParameter Name=\"k\" Value=\"1\" AllowMinusQuantity=\"False\"/></ListOfLocalKineticParameters>"
        "<MathematicalEquation Type=\"Reaction Step\">k * SA</MathematicalEquation>"
        "<ListOfSubstrates NumberOfSubstrates=\"1\"><Substrate SymbolID=\"0\"/></ListOfSubstrates>"
        "<ListOfModifiers NumberOfModifiers=\"0\"/><ListOfProducts NumberOfProducts=\"0\"/>"
        "</SymbolData></LayerData></ListOfLayers></Zymoscope_Document>");
  }
  // A document with two "Conv" steps whose equation is `equation`.
  static std::string Document(const std::string& equation) {
    std::string symbols;
    // b is written before a, so the tests can tell whether renaming follows symbol names or file
    // order.
    for (const char* name : {"b", "a"})
      symbols += std::string("<SymbolData SymbolType=\"Conv\" SymbolID=\"1\" SymbolName=\"") + name +
                 "\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
                 "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"1\"><LocalKineticParameter Name=\"k\" Value=\"1\" AllowMinusQuantity=\"False\"/></ListOfLocalKineticParameters>"
                 "<MathematicalEquation Type=\"Reaction Step\">" + equation + "</MathematicalEquation>"
                 "<ListOfSubstrates NumberOfSubstrates=\"1\"><Substrate SymbolID=\"0\"/></ListOfSubstrates>"
                 "<ListOfModifiers NumberOfModifiers=\"0\"/><ListOfProducts NumberOfProducts=\"0\"/></SymbolData>";
    // Layer Two is left empty so a cancel on layer One can be seen to leave other layers alone.
    return "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"2\"><LayerData LayerID=\"1\" LayerName=\"One\">" +
           symbols + "</LayerData><LayerData LayerID=\"2\" LayerName=\"Two\"/></ListOfLayers></Zymoscope_Document>";
  }
  TSymbolLibraries libraries_;
  ScriptedPrompt prompt_;
  FakeClock clock_;
};

// When the stored equation equals the library one, no question is asked and the type name is kept.
TEST_F(DefinitionCheck, MatchingDefinitionsAskNothing) {
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme, Document("k * SA"), testing::Ctx(&libraries_, &prompt_, &clock_));
  EXPECT_TRUE(prompt_.questions.empty());
  EXPECT_EQ(Base(scheme.Layers[0].Reactions[0]).SymbolType, "Conv");
}

// A differing equation raises one question for the type, not one per symbol. Both symbols are then
// renamed with stamps from the fake clock.
TEST_F(DefinitionCheck, YesGivesEachSymbolItsOwnStamp) {
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme, Document("2 * k * SA"), testing::Ctx(&libraries_, &prompt_, &clock_));
  ASSERT_EQ(prompt_.questions.size(), 1u);
  EXPECT_EQ(prompt_.questions[0],
            "\r\nThe definition of symbol named [Conv] is different from the defined one in Zymoscope.\t"
            "\r\nIt is thought that it was changed after saving the Zymoscope document."
            "\r\nAre you sure Zymoscope changes the reaction-step name of these symbols [Conv time stamp] ?"
            "\r\nBy selecting [Cancel], loading the Zymoscope document can be canceled.");
  // Renamed in name order ("a" first), 1.2 s apart.
  const TReaction& b = Base(scheme.Layers[0].Reactions[0]);
  const TReaction& a = Base(scheme.Layers[0].Reactions[1]);
  EXPECT_EQ(a.SymbolType, "Conv - 2026-12-13 10:00:0.0");
  EXPECT_EQ(b.SymbolType, "Conv - 2026-12-13 10:00:1.200");
  // Two stamps advance the clock by 1200 ms each, ending at 2400; a takes the first stamp and b
  // the second.
  EXPECT_EQ(clock_.milliseconds, 2400);
  // The renamed type is in no library, so the symbol takes the fallback reaction-step colour that
  // an unknown type gets.
  EXPECT_EQ(a.Colour, (Rgb{166, 202, 240}));
  // Reading ends by marking the scheme unmodified; renaming on its own marks it.
  EXPECT_FALSE(scheme.Modified);
  // Renaming again appends a second stamp, taken at 2400 ms, to the existing type; no libraries or
  // prompt are needed for this.
  SetModifiedIniDataSymbolType(scheme, "Conv - 2026-12-13 10:00:0.0", testing::Ctx(nullptr, nullptr, &clock_));
  EXPECT_TRUE(scheme.Modified);
  EXPECT_EQ(a.SymbolType, "Conv - 2026-12-13 10:00:0.0 - 2026-12-13 10:00:2.400");
}

// Answering Cancel empties the reactions of the layer being checked. The other layer is kept, and
// the naming counters stay at their defaults.
TEST_F(DefinitionCheck, CancelEmptiesOnlyThatLayer) {
  prompt_.answers = {PromptAnswer::Cancel};
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme, Document("2 * k * SA"), testing::Ctx(&libraries_, &prompt_, &clock_));
  ASSERT_EQ(scheme.Layers.size(), 2u);
  EXPECT_TRUE(scheme.Layers[0].Reactions.empty());
  EXPECT_EQ(scheme.Layers[1].Name, "Two");
  EXPECT_EQ(scheme.Counters, TNamingCounters{});
}

// A document without a layer list still gets one default-named layer, and SymbolHint follows its
// Checked attribute.
TEST(Document, DocumentWithoutLayersGetsOneEmptyLayer) {
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme, "<Zymoscope_Document><SymbolHint Checked=\"False\"/></Zymoscope_Document>", {});
  ASSERT_EQ(scheme.Layers.size(), 1u);
  EXPECT_EQ(scheme.Layers[0].Name, "Layer 1");
  EXPECT_FALSE(scheme.SymbolHint);
}

// The stored Top of 700 is clamped by the window height. A height of 1000 gives 508, which is 1000
// - 492, while a height of 1400 leaves room and keeps 700. A lower-case true still shows the pane.
TEST(Document, CommentsSplitterIsClampedToTheWindow) {
  const std::string doc = "<Zymoscope_Document><Comments Checked=\"true\" Top=\"700\"><![CDATA[x]]></Comments></Zymoscope_Document>";
  TReactionScheme scheme;
  DocumentContext context;
  context.WindowHeight = 1000;
  ReadReactionSchemeDocument(scheme, doc, context);
  EXPECT_EQ(scheme.Comments.Top, 508);
  EXPECT_TRUE(scheme.Comments.Shown);
  context.WindowHeight = 1400;
  ReadReactionSchemeDocument(scheme, doc, context);
  EXPECT_EQ(scheme.Comments.Top, 700);
}

// Empty or unparsable attributes each fall back on their own: the method to Gear, the step and
// convergence values to 0.01, the seed flag to false and the seed to 0. The second read reuses the
// scheme, so reading must overwrite the earlier settings.
TEST(Document, NumericalSettingsDefaults) {
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme,
                             "<Zymoscope_Document><NumericalCalculation Method=\"\" MaxStepSize=\"x\" "
                             "UseRandSeed=\"maybe\" RandSeed=\"q\"/></Zymoscope_Document>",
                             {});
  EXPECT_EQ(scheme.Numerical, (TNumericalSettings{"Gear", 0.01, 0.01, false, 0}));
  ReadReactionSchemeDocument(scheme, "<Zymoscope_Document/>", {});
  EXPECT_EQ(scheme.Numerical, ClassicNumericalSettings());  // absent: the classic Gear defaults, as before
}

// The time-course grid a document was saved with reads back; documents
// without it (older ones) have none, and values out of range are not taken.
TEST(Document, TimeCourseConditionsAreKeptWithTheDocument) {
  SchemeBuilder b;
  b.Reactant("A");
  b.scheme.TimeCourse = TTimeCourseSettings{30, 300};
  const std::string bytes = WriteReactionSchemeDocument(b.scheme);
  EXPECT_NE(bytes.find("<TimeCourseConditions EndTime=\"30\" PlotPoints=\"300\""), std::string::npos) << bytes;
  TReactionScheme read;
  ReadReactionSchemeDocument(read, bytes, {});
  EXPECT_EQ(read.TimeCourse, (TTimeCourseSettings{30, 300}));
  // Reading into the same scheme must clear the grid read before, not keep it.
  b.scheme.TimeCourse.reset();
  ReadReactionSchemeDocument(read, WriteReactionSchemeDocument(b.scheme), {});
  EXPECT_FALSE(read.TimeCourse.has_value());
  // Each bad case sits just outside the accepted range: a negative or 2e7 end time, or zero or
  // 99999999 plot points.
  for (const char* bad : {"EndTime=\"-1\" PlotPoints=\"10\"", "EndTime=\"2e7\" PlotPoints=\"10\"",
                          "EndTime=\"5\" PlotPoints=\"0\"", "EndTime=\"5\" PlotPoints=\"99999999\""}) {
    ReadReactionSchemeDocument(read, std::string("<Zymoscope_Document><TimeCourseConditions ") + bad + "/></Zymoscope_Document>", {});
    EXPECT_FALSE(read.TimeCourse.has_value()) << bad;
  }
}

// Saving writes exactly WriteReactionSchemeDocument's bytes and clears Modified. A save into a
// missing directory throws UserError with the temporary-file message and leaves Modified set, so
// the scheme still counts as unsaved.
TEST(Document, SaveWritesAtomicallyAndClearsModified) {
  // The directory name includes the process id, so concurrent test runs do not share files.
  const fs::path dir = fs::temp_directory_path() / ("zymo-doc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SchemeBuilder b;
  b.Reactant("A");
  b.scheme.Modified = true;
  const std::string path = (dir / "a.zsm").string();
  SaveReactionSchemeDocument(b.scheme, path);
  EXPECT_FALSE(b.scheme.Modified);
  EXPECT_EQ(ReadFileBytes(path), WriteReactionSchemeDocument(b.scheme));
  b.scheme.Modified = true;
  try {
    SaveReactionSchemeDocument(b.scheme, (dir / "no" / "such" / "a.zsm").string());
    FAIL();
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), "\r\nFile I/O Error in SaveReactionSchemeDocument.\t\r\ncannot create a temporary "
                                     "file beside " + (dir / "no" / "such" / "a.zsm").string() + ": No such file or directory\t");
  }
  EXPECT_TRUE(b.scheme.Modified);
  // The temporary directory is removed even though only one file was created in it.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zymo
