// SBML documents into reaction schemes: what each construct becomes, the
// parameter modes with their retries, the refusals and the report lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/FileIo.h"
#include "interchange/SbmlImport.h"
#include "model/ConfigurationDataset.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;

// The opening math element with the MathML namespace, which starts every helper's mathematics.
const char* const kMath = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";

// Small builders of MathML text: an identifier, an operator applied to already built arguments,
// and a complete math element.
std::string Ci(const std::string& id) { return "<ci>" + id + "</ci>"; }
std::string Apply(const std::string& op, const std::string& args) { return "<apply><" + op + "/>" + args + "</apply>"; }
std::string MathOf(const std::string& body) { return std::string(kMath) + body + "</math>"; }

std::string Compartment(const std::string& id, const std::string& size) {
  return "<compartment id=\"" + id + "\" size=\"" + size + "\"/>";
}

// The default compartment C is the one Model writes unless compartments is replaced; attributes
// are inserted verbatim.
std::string Species(const std::string& id, const std::string& attributes, const std::string& compartment = "C") {
  return "<species id=\"" + id + "\" compartment=\"" + compartment + "\" " + attributes + "/>";
}

// Builds an irreversible reaction. The reactant and product lists are left out when empty, and
// local parameters follow the law inside kineticLaw.
std::string Reaction(const std::string& id, const std::string& reactants, const std::string& products,
                     const std::string& law, const std::string& locals = "") {
  std::string r = "<reaction id=\"" + id + "\" reversible=\"false\">";
  if (!reactants.empty()) r += "<listOfReactants>" + reactants + "</listOfReactants>";
  if (!products.empty()) r += "<listOfProducts>" + products + "</listOfProducts>";
  r += "<kineticLaw>" + MathOf(law);
  if (!locals.empty()) r += "<listOfParameters>" + locals + "</listOfParameters>";
  return r + "</kineticLaw></reaction>";
}

std::string Ref(const std::string& species, const std::string& stoichiometry = "1") {
  return "<speciesReference species=\"" + species + "\" stoichiometry=\"" + stoichiometry + "\"/>";
}

// An empty value leaves the value attribute out, giving a parameter without a value, which the
// tests then define by rules or initial assignments.
std::string Parameter(const std::string& id, const std::string& value, bool constant = true) {
  return "<parameter id=\"" + id + "\"" + (value.empty() ? "" : " value=\"" + value + "\"") +
         " constant=\"" + (constant ? "true" : "false") + "\"/>";
}

// The fields are concatenated XML fragments of one model, and compartments defaults to C of size
// 1. extra goes first inside the model element; the tests put function definitions, initial
// assignments and package elements there.
struct Model {
  std::string compartments = Compartment("C", "1"), species, parameters, rules, reactions, events, extra;
  // Writes level 2 version 4 for level 2 and level 1 version 2 for any other value. Compartments
  // are always written, and each other list only when it has content.
  std::string Text(int level = 2) const {
    std::string doc = level == 2 ? "<sbml xmlns=\"http://www.sbml.org/sbml/level2/version4\" level=\"2\" version=\"4\">"
                                 : "<sbml xmlns=\"http://www.sbml.org/sbml/level1\" level=\"1\" version=\"2\">";
    doc += "<model id=\"m\" name=\"Test model\">" + extra;
    doc += "<listOfCompartments>" + compartments + "</listOfCompartments>";
    if (!species.empty()) doc += "<listOfSpecies>" + species + "</listOfSpecies>";
    if (!parameters.empty()) doc += "<listOfParameters>" + parameters + "</listOfParameters>";
    if (!rules.empty()) doc += "<listOfRules>" + rules + "</listOfRules>";
    if (!reactions.empty()) doc += "<listOfReactions>" + reactions + "</listOfReactions>";
    if (!events.empty()) doc += "<listOfEvents>" + events + "</listOfEvents>";
    return doc + "</model></sbml>";
  }
};

// Every import writes the text to a file named by the process id, imports it into the fixture's
// scheme and removes the file. The lookups below then search layer 0 of that scheme.
class SbmlImport : public ::testing::Test {
 protected:
  // The default mode is Incorporate, and r.Mode reports which mode finally worked.
  SbmlImportResult Import(const std::string& text, SbmlParameterMode mode = SbmlParameterMode::Incorporate) {
    const std::string path = (fs::temp_directory_path() / ("zymo-sbml-" + std::to_string(::getpid()) + ".xml")).string();
    WriteFileAtomically(path, text);
    SbmlImportResult r = ImportSbml(path, scheme, mode);
    fs::remove(path);
    return r;
  }
  // True when some report line has exactly this colour and this text.
  bool HasLine(const SbmlImportResult& r, InfoColour colour, const std::string& text) {
    return std::any_of(r.Info.Lines().begin(), r.Info.Lines().end(),
                       [&](const InfoLine& l) { return l.Colour == colour && l.Text == text; });
  }
  // Gives the names in the order the import placed the reactant symbols.
  std::vector<std::string> ReactantNames() {
    std::vector<std::string> names;
    for (const auto& s : scheme.Layers[0].Reactants) names.push_back(Base(s).SymbolName);
    return names;
  }
  // Null when no reaction symbol of layer 0 has the name; otherwise whatever AsEquation gives.
  TMathematicalEquation* Equation(const std::string& name) {
    for (auto& s : scheme.Layers[0].Reactions)
      if (Base(s).SymbolName == name) return AsEquation(&Base(s));
    return nullptr;
  }
  TReactant* Reactant(const std::string& name) {
    for (auto& s : scheme.Layers[0].Reactants)
      if (Base(s).SymbolName == name) return &Base(s);
    return nullptr;
  }
  TReactionScheme scheme;
};

// S -> P at k*S, with k = 0.3 as a global parameter. The compartment size decides between a mass
// action reading (size 1) and a general equation (size 2).
Model MassActionModel(const std::string& size) {
  Model m;
  m.compartments = Compartment("C", size);
  m.species = Species("S", "initialConcentration=\"1\"") + Species("P", "initialConcentration=\"0\"");
  m.parameters = Parameter("k", "0.3");
  m.reactions = Reaction("R1", Ref("S"), Ref("P"), Apply("times", Ci("k") + Ci("S")));
  return m;
}

// In a unit compartment the compartment gets no symbol. The global k is renamed G_k and then
// recognized as the mass action's rate constant, 0.3.
TEST_F(SbmlImport, MassActionInAUnitCompartment) {
  const SbmlImportResult r = Import(MassActionModel("1").Text());
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(ReactantNames(), (std::vector<std::string>{"S", "P"}));  // no compartment symbol
  ASSERT_EQ(scheme.Layers[0].Reactions.size(), 1u);
  const TMassAction* ma = AsMassAction(&Base(scheme.Layers[0].Reactions[0]));
  ASSERT_NE(ma, nullptr);
  // The mass action's first local parameter is its rate constant, holding G_k's value.
  EXPECT_EQ(ma->LocalParameters[0].Name, "Rate Constant");
  EXPECT_EQ(ma->LocalParameters[0].Value, "0.3");
  EXPECT_TRUE(HasLine(r, InfoColour::Blue,
                      "The global kinetic parameter [k] is replaced to the kinetic parameter [G_k] of the reaction [R1]."));
  EXPECT_TRUE(HasLine(r, InfoColour::Blue,
                      "Zymoscope receives sufficient recognition that the reaction [R1] is Mass Action. The kinetic "
                      "parameter [G_k] is replaced to the rate constant."));
  // The caption ends with the model's name in parentheses, and the first three report lines are
  // the fixed preamble, compared entry by entry.
  EXPECT_EQ(r.Caption.substr(r.Caption.size() - 13), " (Test model)");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Info.Lines()[static_cast<size_t>(i)].Text, kSbmlImportPreamble[i]);
}

// A reaction that consumes a species at a rate that does not read it (a rate
// written with another species, a constant flux) is said: the species can go below 0.
TEST_F(SbmlImport, ARateThatDoesNotReadWhatItConsumesIsSaid) {
  // k*P reads another species and k is a constant flux, so the line is said for both; k*S reads S,
  // so it is not.
  const std::string said =
      "The reaction [R1] consumes [S] at a rate that does not read it: as written, [S] can go below 0.";
  for (const auto& [law, expected] : std::vector<std::pair<std::string, bool>>{
           {Apply("times", Ci("k") + Ci("P")), true}, {Ci("k"), true}, {Apply("times", Ci("k") + Ci("S")), false}}) {
    // Size 2 keeps the reaction a general equation. The scheme is reset so that each law imports
    // into an empty scheme.
    Model m = MassActionModel("2");
    m.reactions = Reaction("R1", Ref("S"), Ref("P"), law);
    scheme = TReactionScheme();
    const SbmlImportResult r = Import(m.Text());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(HasLine(r, InfoColour::Green, said), expected) << law;
  }
}

// With size 2, the compartment C becomes a symbol after the species, and R1 becomes an equation
// symbol whose type is its own id. The law reads G_k for k and SA for the consumed S.
TEST_F(SbmlImport, ANonUnitCompartmentGivesACompartmentAndAnEquationSymbol) {
  const SbmlImportResult r = Import(MassActionModel("2").Text());
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(ReactantNames(), (std::vector<std::string>{"S", "P", "C"}));
  TMathematicalEquation* eq = Equation("R1");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->SymbolType, "R1");
  EXPECT_EQ(eq->MathematicalEquation, "(G_k*SA)");
  EXPECT_EQ(Reactant("S")->Compartment, "C");
}

// Vmax and Km are local parameters. C*Vmax*S/(Km + S) in the unit compartment C is taken as
// Michaelis-Menten with Vmax = 2 and Km = 0.5. The same law without the factor C stays a general
// equation typed R1.
TEST_F(SbmlImport, MichaelisMentenIsRecognizedOnlyWithTheCompartmentFactor) {
  Model m;
  m.species = Species("S", "initialConcentration=\"1\"") + Species("P", "initialConcentration=\"0\"");
  const std::string locals = Parameter("Vmax", "2") + Parameter("Km", "0.5");
  const std::string mm = Apply("divide", Apply("times", Ci("Vmax") + Ci("S")) + Apply("plus", Ci("Km") + Ci("S")));
  m.reactions = Reaction("R1", Ref("S"), Ref("P"),
                         Apply("divide", Apply("times", Ci("C") + Ci("Vmax") + Ci("S")) + Apply("plus", Ci("Km") + Ci("S"))),
                         locals);
  // The fixture scheme is imported into twice, and the last check reads the R1 of the second
  // import.
  ASSERT_TRUE(Import(m.Text()).Ok);
  TMathematicalEquation* eq = Equation("R1");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->SymbolType, "Michaelis-Menten");
  EXPECT_EQ(eq->LocalParameters[0].Name, "Vmax");
  EXPECT_EQ(eq->LocalParameters[0].Value, "2");
  EXPECT_EQ(eq->LocalParameters[1].Value, "0.5");

  m.reactions = Reaction("R1", Ref("S"), Ref("P"), mm, locals);  // four operands: no factor
  ASSERT_TRUE(Import(m.Text()).Ok);
  EXPECT_EQ(Equation("R1")->SymbolType, "R1");
}

// Stoichiometry 2 on A adds a reactant symbol of type Shortcut named A.
TEST_F(SbmlImport, NonUnitStoichiometryPlacesAShortcutWithTheCoefficient) {
  Model m;
  m.species = Species("A", "initialConcentration=\"1\"") + Species("B", "initialConcentration=\"0\"");
  m.reactions = Reaction("R1", Ref("A", "2"), Ref("B"), Apply("times", "<cn>0.1</cn>" + Ci("A") + Ci("A")));
  ASSERT_TRUE(Import(m.Text()).Ok);
  const auto& reactants = scheme.Layers[0].Reactants;
  const auto shortcut = std::find_if(reactants.begin(), reactants.end(),
                                     [](const ReactantSymbol& s) { return Base(s).SymbolType == "Shortcut"; });
  ASSERT_NE(shortcut, reactants.end());
  EXPECT_EQ(Base(*shortcut).SymbolName, "A");
  // The coefficient is held in the second local parameter, not the first.
  EXPECT_EQ(Base(*shortcut).LocalParameters[1].Value, "2");
}

TEST_F(SbmlImport, ModesAreTriedInTurnUntilOneSucceeds) {
  // An assignment rule for S reads the non-constant p: "Incorporate" has no
  // symbol for p, "NonConstantParameters" places one.
  Model m;
  m.species = Species("S", "initialConcentration=\"1\"");
  m.parameters = Parameter("p", "2", false);
  m.rules = "<assignmentRule variable=\"S\">" + MathOf(Apply("times", "<cn>3</cn>" + Ci("p"))) + "</assignmentRule>";
  const SbmlImportResult r = Import(m.Text());
  ASSERT_TRUE(r.Ok) << r.Error;
  // Mode reports the mode the import succeeded with after the retries.
  EXPECT_EQ(r.Mode, SbmlParameterMode::NonConstantParameters);
  // The rule symbol is named AR_ plus its variable, and p is read in it as MA.
  TMathematicalEquation* rule = Equation("AR_S");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->Role, EquationRole::AlgebraicEquation);
  EXPECT_EQ(rule->MathematicalEquation, "(3*MA)");
  EXPECT_TRUE(Reactant("S")->DefinedByAlgebraicEquation);
}

// k has no value and is set by an assignment rule to 2*0.25, while r starts at 0.5 and rises at
// the constant rate 0.1. Both are substituted into R1's law, k as (2*0.25) and r as
// (0.5+0.1*Time). No local parameter is left, and the first mode, Incorporate, succeeds.
TEST_F(SbmlImport, RuleDefinedParametersAreIncorporatedIntoRates) {
  Model m = MassActionModel("2");
  m.parameters = Parameter("k", "", false) + Parameter("r", "0.5", false);
  m.rules = "<assignmentRule variable=\"k\">" + MathOf(Apply("times", "<cn>2</cn><cn>0.25</cn>")) + "</assignmentRule>" +
            "<rateRule variable=\"r\">" + MathOf("<cn>0.1</cn>") + "</rateRule>";
  m.reactions = Reaction("R1", Ref("S"), Ref("P"), Apply("times", Ci("k") + Ci("r") + Ci("S")));
  const SbmlImportResult r = Import(m.Text());
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Mode, SbmlParameterMode::Incorporate);
  EXPECT_EQ(Equation("R1")->MathematicalEquation, "((((2*0.25))*((0.5+0.1*Time)))*SA)");
  EXPECT_TRUE(Equation("R1")->LocalParameters.empty());
}

// Without units, the size line ends at the value; with the units litre it gets Unit: litre. The
// count of 1 shows that a constant read twice in f = Ki/(Ki + P) is reported once.
TEST_F(SbmlImport, ReportLinesNameAUnitOnlyWhenGivenAndAConstantOnce) {
  // A level-3 compartment without units, and a rule that reads the constant Ki twice.
  const std::string text =
      "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version1/core\" level=\"3\" version=\"1\"><model id=\"m\">"
      "<listOfCompartments><compartment id=\"cell\" size=\"2\" spatialDimensions=\"3\" constant=\"true\"/>"
      "<compartment id=\"v\" size=\"3\" units=\"litre\" spatialDimensions=\"3\" constant=\"true\"/></listOfCompartments>"
      "<listOfSpecies><species id=\"P\" compartment=\"cell\" initialAmount=\"0\" hasOnlySubstanceUnits=\"false\" "
      "boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
      "<listOfParameters><parameter id=\"Ki\" value=\"2\" constant=\"true\"/>"
      "<parameter id=\"f\" value=\"1\" constant=\"false\"/></listOfParameters>"
      "<listOfRules><assignmentRule variable=\"f\">" +
      MathOf(Apply("divide", Ci("Ki") + Apply("plus", Ci("Ki") + Ci("P")))) + "</assignmentRule></listOfRules></model></sbml>";
  const SbmlImportResult r = Import(text);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_TRUE(HasLine(r, InfoColour::Black, "The size of the compartment [cell] is 2."));
  EXPECT_TRUE(HasLine(r, InfoColour::Black, "The size of the compartment [v] is 3. Unit: litre"));
  const std::string ki = "The global kinetic parameter [Ki] in the rule definition [f] is evaluated and converted to the constant value 2.";
  EXPECT_EQ(std::count_if(r.Info.Lines().begin(), r.Info.Lines().end(), [&](const InfoLine& l) { return l.Text == ki; }), 1);
}

// The rate rule dk/dt = S reads a species, so k cannot be folded into a law. The import ends in
// NonConstantParameters, which places a rate equation RR_k and a reactant symbol k.
TEST_F(SbmlImport, ARateRuleThatIsNotConstantIsNotIncorporated) {
  Model m = MassActionModel("1");
  m.parameters = Parameter("k", "1", false);
  m.rules = "<rateRule variable=\"k\">" + MathOf(Ci("S")) + "</rateRule>";
  const SbmlImportResult r = Import(m.Text());
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Mode, SbmlParameterMode::NonConstantParameters);
  EXPECT_NE(Equation("RR_k"), nullptr);
  EXPECT_NE(Reactant("k"), nullptr);
}

// Refuses level 1, a SED-ML root, a Flux Balance Constraints element and a model without species.
// The last gives no red line, so its red is null.
TEST_F(SbmlImport, RefusedDocuments) {
  Model packages = MassActionModel("1");
  packages.extra = "<fbc:listOfObjectives xmlns:fbc=\"http://www.sbml.org/sbml/level3/version1/fbc/version2\"/>";
  Model noSpecies;
  const struct {
    std::string text;
    const char* red;
    const char* error;
  } cases[] = {
      {MassActionModel("1").Text(1), "Error: Zymoscope supports SBML level 2 or higher.", "Unsupported Version."},
      {"<sedML level=\"1\" version=\"1\"/>",
       "Error: Zymoscope does not support SED-ML, we will support SED-ML in the next version.", "Unsupported function."},
      {packages.Text(), "Error: Zymoscope does not support Flux Balance Constraints.", "Unsupported function."},
      {noSpecies.Text(), nullptr, "No Species."},
  };
  for (const auto& c : cases) {
    const SbmlImportResult r = Import(c.text);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.error);
    // Only cases with a red text check for one.
    if (c.red) {
      EXPECT_TRUE(HasLine(r, InfoColour::Red, c.red)) << c.red;
    }
    // After every refusal, the scheme has one layer with no reactants.
    ASSERT_EQ(scheme.Layers.size(), 1u);
    EXPECT_TRUE(scheme.Layers[0].Reactants.empty());
  }
}

// 100000 nested applies of minus exceed the depth bound of 1000 and are refused with that message.
TEST_F(SbmlImport, HostileNestingIsRefusedBeforeLibsbmlReadsIt) {
  Model m = MassActionModel("1");
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<apply><minus/>";
  deep += Ci("S");
  for (int i = 0; i < 100000; ++i) deep += "</apply>";
  m.reactions = Reaction("R1", Ref("S"), Ref("P"), deep);
  const SbmlImportResult r = Import(m.Text());
  EXPECT_FALSE(r.Ok);
  // find checks only that the error contains the phrase.
  EXPECT_NE(r.Error.find("nested more than 1000 deep"), std::string::npos) << r.Error;

  // A sum of 200,000 terms: libsbml chains the arguments and frees the chain by recursion.
  std::string terms;
  for (int i = 0; i < 200000; ++i) terms += Ci("S");
  m.reactions = Reaction("R1", Ref("S"), Ref("P"), Apply("plus", terms));
  // 200000 arguments exceed the bound of 1000 on one operator, and the error names the count.
  const SbmlImportResult wide = Import(m.Text());
  EXPECT_FALSE(wide.Ok);
  EXPECT_NE(wide.Error.find("an operator of the mathematics has 200000 arguments, more than 1000."), std::string::npos)
      << wide.Error;
  // A wide sum within the bound imports.
  terms.clear();
  // 900 terms, below the bound, import.
  for (int i = 0; i < 900; ++i) terms += Ci("S");
  m.reactions = Reaction("R1", Ref("S"), Ref("P"), Apply("times", Ci("k") + Apply("plus", terms)));
  EXPECT_TRUE(Import(m.Text()).Ok);
}

// A document type declaration is refused, here with an entity that the model element refers to. A
// root element other than sbml is refused and named. Either way the error carries the reason and
// no report line is written.
TEST_F(SbmlImport, WhatIsNotPlainSbmlIsRefusedWithTheReasonAlone) {
  // The level 2 text up to <model supplies the sbml opening element for the first case.
  const std::string model = MassActionModel("1").Text();
  const struct {
    std::string Text;
    const char* Why;
  } cases[] = {
      {"<?xml version=\"1.0\"?><!DOCTYPE sbml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + model.substr(0, model.find("<model")) +
           "<model id=\"m\">&e;</model></sbml>",
       "the document has a document type declaration (<!DOCTYPE ...>), which SBML does not use; its entities are not read."},
      {"<html><body>not a model</body></html>", "it is not an SBML document (its root element is <html>)."},
  };
  for (const auto& c : cases) {
    const SbmlImportResult r = Import(c.Text);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find(c.Why), std::string::npos) << r.Error;
    // Nothing about a modified scheme: the refusal is all there is to say.
    EXPECT_TRUE(r.Info.Lines().empty());
  }
}

// p1 = p2 + 1 and p2 = p1 + 1 form a circle, and the refusal names it from p1 around to p1 again.
TEST_F(SbmlImport, AssignmentsInACircleAreRefusedWithTheirIds) {
  Model m = MassActionModel("1");
  m.parameters = Parameter("k", "0.3") + Parameter("p1", "", false) + Parameter("p2", "", false) + Parameter("q", "");
  const std::string p1 = "<assignmentRule variable=\"p1\">" + MathOf(Apply("plus", Ci("p2") + "<cn>1</cn>")) + "</assignmentRule>";
  const std::string p2 = "<assignmentRule variable=\"p2\">" + MathOf(Apply("plus", Ci("p1") + "<cn>1</cn>")) + "</assignmentRule>";
  m.rules = p1 + p2;
  SbmlImportResult r = Import(m.Text());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Incorrect value.");
  EXPECT_TRUE(HasLine(r, InfoColour::Red, "Error: The assignments of [p1] depend on each other in a circle: p1 -> p2 -> p1."));

  // An initial assignment in the circle with a rule.
  m.rules = p1;
  // With the rule p1 = p2 + 1 and the initial assignment p2 = p1*k, the circle runs through both
  // kinds of assignment.
  m.extra = "<listOfInitialAssignments><initialAssignment symbol=\"p2\">" + MathOf(Apply("times", Ci("p1") + Ci("k"))) +
            "</initialAssignment></listOfInitialAssignments>";
  r = Import(m.Text());
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(HasLine(r, InfoColour::Red, "Error: The assignments of [p1] depend on each other in a circle: p1 -> p2 -> p1."));

  // A chain without a circle imports.
  m.extra = "<listOfInitialAssignments><initialAssignment symbol=\"p2\">" + MathOf(Apply("times", Ci("q") + Ci("k"))) +
            "</initialAssignment></listOfInitialAssignments>";
  // p2 = q*k with q = 2 ends the chain at a constant. Here p2 is constant, and AllParameters mode
  // is asked for.
  m.parameters = Parameter("k", "0.3") + Parameter("p1", "", false) + Parameter("p2", "") + Parameter("q", "2");
  EXPECT_TRUE(Import(m.Text(), SbmlParameterMode::AllParameters).Ok);
}

TEST_F(SbmlImport, FunctionDefinitionsThatDoubleAtEachLevelAreRefused) {
  // f1(x) = x + x, f(i)(x) = f(i-1)(x) + f(i-1)(x): 40 levels would expand to 2^40 copies of x.
  std::string functions = "<listOfFunctionDefinitions>";
  for (int i = 1; i <= 40; ++i) {
    const std::string inner = i == 1 ? Ci("x") : "<apply>" + Ci("f" + std::to_string(i - 1)) + Ci("x") + "</apply>";
    functions += "<functionDefinition id=\"f" + std::to_string(i) + "\">" +
                 MathOf("<lambda><bvar>" + Ci("x") + "</bvar>" + Apply("plus", inner + inner) + "</lambda>") +
                 "</functionDefinition>";
  }
  Model m = MassActionModel("1");
  m.extra = functions + "</listOfFunctionDefinitions>";
  m.reactions = Reaction("R1", Ref("S"), Ref("P"), "<apply>" + Ci("f40") + Ci("S") + "</apply>");
  const SbmlImportResult r = Import(m.Text());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Unspported functions.");
  // Looks for a red line naming the expansion bound of 1000000 characters and a definition whose
  // id starts with f.
  bool told = false;
  for (const InfoLine& l : r.Info.Lines())
    told |= l.Colour == InfoColour::Red && l.Text.find("expands to more than 1000000 characters through the function "
                                                         "definition [f") != std::string::npos;
  EXPECT_TRUE(told);
}

// Two species share the name X in different compartments. The first keeps X, the second gets X:C2,
// and both compartments follow as symbols.
TEST_F(SbmlImport, SameNamesInTwoCompartmentsAreTold) {
  Model m;
  m.compartments = Compartment("C1", "1") + Compartment("C2", "2");
  m.species = "<species id=\"a\" name=\"X\" compartment=\"C1\" initialConcentration=\"1\"/>"
              "<species id=\"b\" name=\"X\" compartment=\"C2\" initialConcentration=\"1\"/>";
  ASSERT_TRUE(Import(m.Text()).Ok);
  EXPECT_EQ(ReactantNames(), (std::vector<std::string>{"X", "X:C2", "C1", "C2"}));
}

// One event with two assignments gives two event symbols, ev_S and ev_T. Each has the event's
// trigger (S read as MA), its delay 0.5, execution State Transition and the group key ev. name[3]
// picks S or T from the symbol name for the type E_ev_S or E_ev_T.
TEST_F(SbmlImport, EachEventAssignmentBecomesAnEventSymbol) {
  Model m;
  m.species = Species("S", "initialConcentration=\"1\"") + Species("T", "initialConcentration=\"0\"");
  m.events = "<event id=\"ev\"><trigger>" + MathOf(Apply("gt", Ci("S") + "<cn>2</cn>")) + "</trigger>" +
             "<delay>" + MathOf("<cn>0.5</cn>") + "</delay><listOfEventAssignments>" +
             "<eventAssignment variable=\"S\">" + MathOf("<cn>1</cn>") + "</eventAssignment>" +
             "<eventAssignment variable=\"T\">" + MathOf(Ci("S")) + "</eventAssignment>" +
             "</listOfEventAssignments></event>";
  ASSERT_TRUE(Import(m.Text()).Ok);
  for (const char* name : {"ev_S", "ev_T"}) {
    TMathematicalEquation* e = Equation(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->Role, EquationRole::Event);
    EXPECT_EQ(e->SymbolType, std::string("E_ev_") + name[3]);
    EXPECT_EQ(e->TriggerEquation, "(MA>2)");
    EXPECT_EQ(e->DelayEquation, "0.5");
    EXPECT_EQ(e->Execute, "State Transition");
    EXPECT_EQ(e->EventGroupKey, "ev");
  }
  // T's assignment reads S, written as MA.
  EXPECT_EQ(Equation("ev_T")->MathematicalEquation, "MA");
}

// A piecewise of time becomes IF((Time<5);2;3) in the equation itself, with no trigger.
TEST_F(SbmlImport, APiecewiseAssignmentRuleIsAConditionalAlgebraicEquation) {
  Model m;
  m.species = Species("S", "initialConcentration=\"1\"");
  const std::string time = "<csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol>";
  m.rules = "<assignmentRule variable=\"S\">" +
            MathOf("<piecewise><piece><cn>2</cn>" + Apply("lt", time + "<cn>5</cn>") +
                   "</piece><otherwise><cn>3</cn></otherwise></piecewise>") +
            "</assignmentRule>";
  ASSERT_TRUE(Import(m.Text()).Ok);
  TMathematicalEquation* e = Equation("AR_S");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Role, EquationRole::AlgebraicEquation);
  EXPECT_EQ(e->MathematicalEquation, "IF((Time<5);2;3)");
  EXPECT_EQ(e->TriggerEquation, "");
}

TEST_F(SbmlImport, InitialValuesOfSpecies) {
  // Species held as concentrations get amount / size; species whose
  // mathematics means amounts (hasOnlySubstanceUnits) keep the amount.
  Model m;
  // With size 4, A's amount 2 becomes the concentration 2/4 = 0.5, B keeps Amount 2, and D's
  // concentration 3 is taken as given.
  m.compartments = Compartment("C", "4");
  m.species = Species("A", "initialAmount=\"2\"") + Species("B", "initialAmount=\"2\" hasOnlySubstanceUnits=\"true\"") +
              Species("D", "initialConcentration=\"3\"");
  const SbmlImportResult r = Import(m.Text());
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(Reactant("A")->LocalParameters[0].Name, "Concentration");
  EXPECT_EQ(Reactant("A")->LocalParameters[0].Value, "0.5");
  EXPECT_EQ(Reactant("B")->LocalParameters[0].Name, "Amount");
  EXPECT_EQ(Reactant("B")->LocalParameters[0].Value, "2");
  EXPECT_EQ(Reactant("D")->LocalParameters[0].Value, "3");
  EXPECT_TRUE(HasLine(r, InfoColour::Black, "The initial amount of the species [A] is 2. Unit: substance"));
  EXPECT_TRUE(HasLine(r, InfoColour::Black,
                      "The initial concentration of the species [A] is calculated by the initial amount and the size of "
                      "the compartment [C]. The value is set to 0.5."));
}

// k = 1 + 2 = 3 and S = k*2 = 6; S is computed with k's assigned value, since k has no value of
// its own.
TEST_F(SbmlImport, InitialAssignments) {
  Model m = MassActionModel("1");
  m.parameters = Parameter("k", "") + Parameter("q", "");
  m.extra = "<listOfInitialAssignments><initialAssignment symbol=\"k\">" + MathOf(Apply("plus", "<cn>1</cn><cn>2</cn>")) +
            "</initialAssignment><initialAssignment symbol=\"S\">" + MathOf(Apply("times", Ci("k") + "<cn>2</cn>")) +
            "</initialAssignment></listOfInitialAssignments>";
  SbmlImportResult r = Import(m.Text(), SbmlParameterMode::AllParameters);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(Reactant("k")->LocalParameters[0].Value, "3");
  EXPECT_EQ(Reactant("S")->LocalParameters[0].Value, "6");  // uses k's assigned value
  EXPECT_TRUE(HasLine(r, InfoColour::Black,
                      "The global kinetic parameter [k] is calculated by the initial assignment. The value is set to 3."));

  // k = q*2, where q has neither a value nor an assignment, so k cannot be computed and the import
  // is refused.
  m.extra = "<listOfInitialAssignments><initialAssignment symbol=\"k\">" + MathOf(Apply("times", Ci("q") + "<cn>2</cn>")) +
            "</initialAssignment></listOfInitialAssignments>";
  r = Import(m.Text(), SbmlParameterMode::AllParameters);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Incorrect value.");
  EXPECT_TRUE(HasLine(r, InfoColour::Red,
                      "Error: The global kinetic parameter [k] is calculated by the initial assignment. However, the "
                      "value is an incorrect value."));
}

}  // namespace
}  // namespace zymo
