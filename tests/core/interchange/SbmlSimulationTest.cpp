// Imported models against analytic solutions: events at the moment their
// trigger changes, assignment rules that rates read, species in compartments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "calc/SparseJacobian.h"
#include "calc/TimeCourseRun.h"
#include "interchange/SbmlImport.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;

struct Simulation {
  TReactionScheme scheme;
  SbmlImportResult imported;
  TimeCourseResult result;

  // The value of an SBML id's symbol at output point p.
  double At(const std::string& id, int p) {
    const int i = FindReactant(scheme, imported.SymbolOf.at(id))->SymbolID;
    return result.Table.ResultValue(0, i, p);
  }
};

// A whole document, with other files beside it (name, text) for the ones it names.
// The tight settings of these tests: CVODE at 1E-9, absolute 1E-12.
TStepSettings TightCvode() {
  TStepSettings settings;
  settings.Method = kCvodeMethod;
  settings.Convergence = 1e-9;
  settings.AbsoluteTolerance = 1e-12;
  return settings;
}

Simulation SimulateDocument(const std::string& text, double end, int points,
                            const std::vector<std::pair<std::string, std::string>>& beside = {},
                            TStepSettings settings = TightCvode()) {
  const fs::path folder = fs::temp_directory_path() / ("zymo-sim-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "model.xml").string();
  WriteFileAtomically(path, text);
  for (const auto& [name, bytes] : beside) WriteFileAtomically((folder / name).string(), bytes);
  Simulation s;
  s.imported = ImportSbml(path, s.scheme, SbmlParameterMode::AllParameters);
  fs::remove_all(folder);
  EXPECT_TRUE(s.imported.Ok) << s.imported.Error;
  if (!s.imported.Ok) return s;
  TimeCourseRequest request;
  request.Conditions = {end, points};
  request.Settings = settings;
  request.Settings.MaxStepSize = end / points;
  request.Seed = 1;
  s.result = RunTimeCourse(s.scheme, request);
  EXPECT_EQ(s.result.Outcome.Result, RunResult::Completed) << s.result.Outcome.Message;
  return s;
}

const char* const kLevel3 = "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version1/core\" level=\"3\" version=\"1\"";

Simulation Simulate(const std::string& body, double end, int points) {
  return SimulateDocument(std::string(kLevel3) + "><model id=\"m\">" + body + "</model></sbml>", end, points);
}

const char* const kMath = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";

std::string Decay(const std::string& rate) {
  return std::string("<listOfCompartments><compartment id=\"C\" size=\"1\" constant=\"true\" spatialDimensions=\"3\"/>") +
         "</listOfCompartments><listOfSpecies><species id=\"S\" compartment=\"C\" initialConcentration=\"1\" "
         "hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
         "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S\" "
         "stoichiometry=\"1\" constant=\"true\"/></listOfReactants><kineticLaw>" +
         kMath + rate + "</math></kineticLaw></reaction></listOfReactions>";
}

TEST(SbmlSimulation, AnEventFiresWhenItsTriggerBecomesTrue) {
  // dS/dt = -S from 1; when S < 0.5 (at t = ln 2), S is set to 1 again.
  const std::string event =
      std::string("<listOfEvents><event id=\"E\" useValuesFromTriggerTime=\"true\"><trigger initialValue=\"false\" "
                  "persistent=\"true\">") +
      kMath + "<apply><lt/><ci>S</ci><cn>0.5</cn></apply></math></trigger><listOfEventAssignments>"
              "<eventAssignment variable=\"S\">" + kMath + "<cn>1</cn></math></eventAssignment>"
              "</listOfEventAssignments></event></listOfEvents>";
  Simulation s = Simulate(Decay("<ci>S</ci>") + event, 1, 10);
  EXPECT_NEAR(s.At("S", 5), std::exp(-0.5), 1e-7);
  EXPECT_NEAR(s.At("S", 10), std::exp(-(1 - std::log(2.0))), 1e-7);
}

TEST(SbmlSimulation, RatesReadAssignmentRulesAtEveryTime) {
  // y = 2 S, dS/dt = -y: S = exp(-2t).
  const std::string rule = std::string("<listOfParameters><parameter id=\"y\" value=\"2\" constant=\"false\"/>") +
                           "</listOfParameters><listOfRules><assignmentRule variable=\"y\">" + kMath +
                           "<apply><times/><cn>2</cn><ci>S</ci></apply></math></assignmentRule></listOfRules>";
  Simulation s = Simulate(rule + Decay("<ci>y</ci>"), 1, 10);
  for (int p : {1, 5, 10}) EXPECT_NEAR(s.At("S", p), std::exp(-2 * p / 10.0), 1e-7) << p;
  EXPECT_NEAR(s.At("y", 10), 2 * std::exp(-2.0), 1e-7);
}

std::string AssignmentRule(const std::string& variable, const std::string& math) {
  return "<assignmentRule variable=\"" + variable + "\">" + kMath + math + "</math></assignmentRule>";
}

// Assignment rules have no order in SBML: listed with the readers first, the
// values at time 0 are still those of the chain a = t, b = a, c = b.
TEST(SbmlSimulation, AssignmentRulesAreEvaluatedInTheOrderTheyReadEachOther) {
  const std::string time = "<csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol>";
  const std::string body = "<listOfParameters><parameter id=\"a\" constant=\"false\"/><parameter id=\"b\" constant=\"false\"/>"
                           "<parameter id=\"c\" constant=\"false\"/></listOfParameters><listOfRules>" +
                           AssignmentRule("c", "<ci>b</ci>") + AssignmentRule("b", "<ci>a</ci>") + AssignmentRule("a", time) +
                           "</listOfRules>";
  Simulation s = Simulate(body + Decay("<ci>S</ci>"), 1, 2);
  for (const char* id : {"a", "b", "c"}) {
    EXPECT_EQ(s.At(id, 0), 0.0) << id;
    EXPECT_NEAR(s.At(id, 2), 1.0, 1e-9) << id;
  }
}

// Initial assignments read a reaction's id as its flux at time 0 and a species
// reference's id as its stoichiometry, rules read them at every time; a rule, initial assignment or event
// assignment without mathematics has no effect, an event without a trigger
// condition never executes.
TEST(SbmlSimulation, FluxesStoichiometriesAndMissingMathematics) {
  const std::string body =
      std::string("<listOfCompartments><compartment id=\"C\" size=\"1\" constant=\"true\" spatialDimensions=\"3\"/>") +
      "</listOfCompartments><listOfSpecies><species id=\"S\" compartment=\"C\" initialConcentration=\"1\" "
      "hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
      "<listOfParameters><parameter id=\"p\" constant=\"true\"/><parameter id=\"q\" constant=\"true\"/>"
      "<parameter id=\"u\" value=\"7\" constant=\"false\"/><parameter id=\"w\" value=\"3\" constant=\"false\"/>"
      "<parameter id=\"f\" constant=\"false\"/><parameter id=\"g\" constant=\"false\"/></listOfParameters><listOfInitialAssignments><initialAssignment symbol=\"p\">" + kMath + "<ci>R</ci></math>"
      "</initialAssignment><initialAssignment symbol=\"q\">" + kMath +
      "<apply><times/><ci>refS</ci><cn>3</cn></apply></math></initialAssignment><initialAssignment symbol=\"w\"/>"
      "</listOfInitialAssignments><listOfRules><assignmentRule variable=\"u\"/>" + AssignmentRule("f", "<ci>R</ci>") +
      AssignmentRule("g", "<ci>refS</ci>") + "</listOfRules>"
      "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference id=\"refS\" "
      "species=\"S\" stoichiometry=\"2\" constant=\"true\"/></listOfReactants><kineticLaw>" + kMath +
      "<apply><times/><ci>k</ci><ci>S</ci></apply></math><listOfLocalParameters><localParameter id=\"k\" value=\"2\"/>"
      "</listOfLocalParameters></kineticLaw></reaction></listOfReactions>"
      "<listOfEvents><event id=\"never\" useValuesFromTriggerTime=\"true\"><listOfEventAssignments>"
      "<eventAssignment variable=\"u\">" + kMath + "<cn>1</cn></math></eventAssignment></listOfEventAssignments></event>"
      "<event id=\"E\" useValuesFromTriggerTime=\"true\"><trigger initialValue=\"false\" persistent=\"true\">" + kMath +
      "<apply><gt/><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol>"
      "<cn>0.5</cn></apply></math></trigger><listOfEventAssignments><eventAssignment variable=\"w\"/>"
      "</listOfEventAssignments></event></listOfEvents>";
  Simulation s = SimulateDocument(std::string(kLevel3) + "><model id=\"m\">" + body + "</model></sbml>", 1, 10);
  EXPECT_DOUBLE_EQ(s.At("p", 0), 2);  // k S at time 0
  EXPECT_DOUBLE_EQ(s.At("q", 0), 6);  // the stoichiometry 2, times 3
  EXPECT_DOUBLE_EQ(s.At("u", 10), 7);
  EXPECT_DOUBLE_EQ(s.At("w", 10), 3);
  EXPECT_NEAR(s.At("S", 10), std::exp(-4.0), 1e-7);  // dS/dt = -2 (2 S)
  // Rules read the flux (k S at every time) and the stoichiometry.
  EXPECT_NEAR(s.At("f", 10), 2 * std::exp(-4.0), 1e-7);
  EXPECT_DOUBLE_EQ(s.At("g", 10), 2);
}

// Initial assignments and assignment rules reading each other in a chain:
// each value at time 0 comes from the one before (b = 2a, c = b + 1, d = c,
// e = 10 d: e starts at 30).
TEST(SbmlSimulation, InitialAssignmentsReadRulesThatReadInitialAssignments) {
  const std::string body =
      std::string("<listOfParameters><parameter id=\"a\" value=\"1\" constant=\"true\"/>") +
      "<parameter id=\"b\" constant=\"false\"/><parameter id=\"c\" constant=\"false\"/>"
      "<parameter id=\"d\" constant=\"false\"/><parameter id=\"e\" constant=\"false\"/></listOfParameters>"
      "<listOfInitialAssignments><initialAssignment symbol=\"c\">" + kMath +
      "<apply><plus/><ci>b</ci><cn>1</cn></apply></math></initialAssignment><initialAssignment symbol=\"e\">" + kMath +
      "<apply><times/><cn>10</cn><ci>d</ci></apply></math></initialAssignment></listOfInitialAssignments><listOfRules>" +
      AssignmentRule("b", "<apply><times/><cn>2</cn><ci>a</ci></apply>") + AssignmentRule("d", "<ci>c</ci>") + "</listOfRules>";
  Simulation s = Simulate(body + Decay("<ci>S</ci>"), 1, 2);
  EXPECT_DOUBLE_EQ(s.At("e", 0), 30);
  EXPECT_DOUBLE_EQ(s.At("d", 2), 3);
}

// A chain of 40 rules, each reading the one before twice (p_i = p_{i-1} +
// p_{i-1}), read by an initial assignment: each rule is evaluated once, so
// the value 2^40 p_0 comes at once (evaluating the chain as a tree took 2^40
// evaluations and never finished).
TEST(SbmlSimulation, AnInitialAssignmentReadsALongChainOfRulesOnce) {
  std::string parameters = "<listOfParameters><parameter id=\"p0\" value=\"1E-12\" constant=\"true\"/>";
  std::string rules;
  for (int i = 1; i <= 40; ++i) {
    const std::string before = "<ci>p" + std::to_string(i - 1) + "</ci>";
    parameters += "<parameter id=\"p" + std::to_string(i) + "\" constant=\"false\"/>";
    rules += AssignmentRule("p" + std::to_string(i), "<apply><plus/>" + before + before + "</apply>");
  }
  const std::string body = parameters + "<parameter id=\"q\" constant=\"true\"/></listOfParameters>"
                           "<listOfInitialAssignments><initialAssignment symbol=\"q\">" + kMath +
                           "<ci>p40</ci></math></initialAssignment></listOfInitialAssignments><listOfRules>" + rules +
                           "</listOfRules>";
  Simulation s = Simulate(body + Decay("<ci>S</ci>"), 1, 2);
  EXPECT_NEAR(s.At("q", 0), std::ldexp(1e-12, 40), 1e-9);
}

// Hierarchical models are flattened: the submodel's decay runs under the
// flattened names, from the document itself or from an external model beside
// it; an external model elsewhere (a folder, another scheme) is refused
// before anything is read.
TEST(SbmlSimulation, HierarchicalModelsAreFlattened) {
  const std::string comp = "http://www.sbml.org/sbml/level3/version1/comp/version1";
  const std::string definition = "<model id=\"decay\">" + Decay("<ci>S</ci>") + "</model>";
  const std::string top = "<model id=\"top\"><comp:listOfSubmodels><comp:submodel comp:id=\"A\" comp:modelRef=\"decay\"/>"
                          "</comp:listOfSubmodels></model>";
  const std::string head = std::string(kLevel3) + " xmlns:comp=\"" + comp + "\" comp:required=\"true\">";
  auto within = [&](const std::string& defs) { return head + top + defs + "</sbml>"; };
  const std::string inside = "<comp:listOfModelDefinitions><comp:modelDefinition id=\"decay\">" + Decay("<ci>S</ci>") +
                             "</comp:modelDefinition></comp:listOfModelDefinitions>";
  auto external = [&](const std::string& source) {
    return within("<comp:listOfExternalModelDefinitions><comp:externalModelDefinition comp:id=\"decay\" comp:source=\"" +
                  source + "\" comp:modelRef=\"decay\"/></comp:listOfExternalModelDefinitions>");
  };
  const std::string other = std::string(kLevel3) + ">" + definition + "</sbml>";
  for (const Simulation& s : {SimulateDocument(within(inside), 1, 10), SimulateDocument(external("decay.xml"), 1, 10, {{"decay.xml", other}})}) {
    ASSERT_TRUE(s.imported.Ok) << s.imported.Error;
    const int i = FindReactant(s.scheme, s.imported.SymbolOf.at("A__S"))->SymbolID;
    EXPECT_NEAR(s.result.Table.ResultValue(0, i, 10), std::exp(-1.0), 1e-7);
  }
  for (const std::string source : {"../decay.xml", "/etc/hostname", "http://example.org/decay.xml"}) {
    const fs::path folder = fs::temp_directory_path() / ("zymo-comp-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    WriteFileAtomically((folder / "model.xml").string(), external(source));
    TReactionScheme scheme;
    const SbmlImportResult r = ImportSbml((folder / "model.xml").string(), scheme, SbmlParameterMode::AllParameters);
    fs::remove_all(folder);
    EXPECT_FALSE(r.Ok) << source;
    EXPECT_NE(r.Error.find("is not a file beside the document"), std::string::npos) << r.Error;
  }
}

TEST(SbmlSimulation, ASwitchedRateChangesBranchAtItsMoment) {
  // dr/dt = 1 while t < 2, then 0: r(t) = 1 + min(t, 2), also at the output
  // time where the condition turns.
  const std::string time =
      "<csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol>";
  const std::string body =
      std::string("<listOfCompartments><compartment id=\"C\" size=\"1\" constant=\"true\"/></listOfCompartments>") +
      "<listOfSpecies><species id=\"S\" compartment=\"C\" initialConcentration=\"1\" hasOnlySubstanceUnits=\"false\" "
      "boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
      "<listOfParameters><parameter id=\"r\" value=\"1\" constant=\"false\"/></listOfParameters>"
      "<listOfRules><rateRule variable=\"r\">" + kMath + "<piecewise><piece><cn>1</cn><apply><lt/>" + time +
      "<cn>2</cn></apply></piece><otherwise><cn>0</cn></otherwise></piecewise></math></rateRule></listOfRules>";
  for (const int points : {5, 7}) {
    Simulation s = Simulate(body, 5, points);
    for (int p = 0; p <= points; ++p) {
      const double t = 5.0 * p / points;
      EXPECT_NEAR(s.At("r", p), 1 + std::min(t, 2.0), 1e-9) << "t = " << t;
    }
  }
}

TEST(SbmlSimulation, SpeciesInACompartmentAreConcentrations) {
  // Amount 2 in volume 4; the law C * k * S (amount per time) with k = 1
  // gives the concentration exp(-t) * 0.5.
  const std::string body =
      std::string("<listOfCompartments><compartment id=\"C\" size=\"4\" constant=\"true\" spatialDimensions=\"3\"/>") +
      "</listOfCompartments><listOfSpecies><species id=\"S\" compartment=\"C\" initialAmount=\"2\" "
      "hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
      "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S\" "
      "stoichiometry=\"1\" constant=\"true\"/></listOfReactants><kineticLaw>" +
      kMath + "<apply><times/><ci>C</ci><ci>S</ci></apply></math></kineticLaw></reaction></listOfReactions>";
  Simulation s = Simulate(body, 1, 10);
  EXPECT_NEAR(s.At("S", 0), 0.5, 1e-12);
  EXPECT_NEAR(s.At("S", 10), 0.5 * std::exp(-1.0), 1e-8);
}

// Local parameters whose ids are words of the equation language (a slot name,
// a function, a keyword) or begin like the import's own names are imported
// under names of their own, and the law still means what it says.
TEST(SbmlSimulation, LocalParametersWithAnyValidIdKeepTheirMeaning) {
  for (const char* id : {"mu", "SA", "Ma", "gz", "exp", "pi", "time", "mod", "G_k", "L_mu", "randu"}) {
    // S decays by id * S; a second local L_mu (taken already when id is mu) must stay apart.
    const std::string body =
        std::string("<listOfCompartments><compartment id=\"C\" size=\"1\" constant=\"true\" spatialDimensions=\"3\"/>") +
        "</listOfCompartments><listOfSpecies><species id=\"S\" compartment=\"C\" initialConcentration=\"1\" "
        "hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
        "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S\" "
        "stoichiometry=\"1\" constant=\"true\"/></listOfReactants><kineticLaw>" +
        kMath + "<apply><times/><ci>" + id + "</ci><ci>S</ci>" + (std::string(id) == "L_mu" ? "" : "<ci>L_mu</ci>") +
        "</apply></math><listOfLocalParameters><localParameter id=\"" + id + "\" value=\"0.5\"/>" +
        (std::string(id) == "L_mu" ? "" : "<localParameter id=\"L_mu\" value=\"2\"/>") +
        "</listOfLocalParameters></kineticLaw></reaction></listOfReactions>";
    Simulation s = Simulate(body, 1, 10);
    const double rate = std::string(id) == "L_mu" ? 0.5 : 1.0;
    EXPECT_NEAR(s.At("S", 10), std::exp(-rate), 1e-7) << id;
  }
}

// A model with an event in a compartment whose size does not divide exactly
// (0.3, 1E-16) costs CVODE what the same model costs in a size that does (2):
// an amount taken to its concentration and back may differ in its last bit,
// which had counted as a change of the state and restarted CVODE after every step.
TEST(SbmlSimulation, AnEventInAnyCompartmentCostsNoRestartPerStep) {
  const auto model = [](const char* size) {
    return std::string(kLevel3) + "><model id=\"m\"><listOfCompartments><compartment id=\"C\" size=\"" + size +
           "\" constant=\"true\" spatialDimensions=\"3\"/></listOfCompartments><listOfSpecies><species id=\"S\" "
           "compartment=\"C\" initialConcentration=\"1\" hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" "
           "constant=\"false\"/></listOfSpecies><listOfParameters><parameter id=\"k\" value=\"1\" constant=\"false\"/>"
           "</listOfParameters><listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants>"
           "<speciesReference species=\"S\" stoichiometry=\"1\" constant=\"true\"/></listOfReactants><kineticLaw>" +
           kMath + "<apply><times/><ci>C</ci><ci>k</ci><ci>S</ci></apply></math></kineticLaw></reaction></listOfReactions>"
           "<listOfEvents><event id=\"E\" useValuesFromTriggerTime=\"true\"><trigger initialValue=\"false\" "
           "persistent=\"true\">" + kMath + "<apply><gt/><csymbol encoding=\"text\" "
           "definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol><cn>5</cn></apply></math></trigger>"
           "<listOfEventAssignments><eventAssignment variable=\"k\">" + kMath + "<cn>0.5</cn></math></eventAssignment>"
           "</listOfEventAssignments></event></listOfEvents></model></sbml>";
  };
  TStepSettings settings;
  settings.Method = kCvodeMethod;
  settings.Convergence = 1e-8;
  const Simulation exact = SimulateDocument(model("2"), 10, 20, {}, settings);
  for (const char* size : {"0.3", "1e-16"}) {
    Simulation s = SimulateDocument(model(size), 10, 20, {}, settings);
    EXPECT_LT(s.result.Outcome.DerivativeEvaluations, 2 * exact.result.Outcome.DerivativeEvaluations) << size;
    EXPECT_NEAR(s.At("S", 20), std::exp(-5.0) * std::exp(-2.5), 1e-7) << size;
  }
}

// A rate that reads an assignment rule's target depends on what the rule
// reads: the sparse Jacobian's pattern holds those columns (it had only the
// target's, whose column is 0 where the rule is computed in the right-hand
// side, and CVODE's Newton iterations on 111 variables then went astray).
TEST(SbmlSimulation, TheSparsePatternFollowsAssignmentRules) {
  // A -> 0 (k A); P is made at rate r, r = 2 A (a rule), and 110 bystanders.
  std::string species = "<species id=\"A\" compartment=\"C\" initialConcentration=\"1\" hasOnlySubstanceUnits=\"false\" "
                        "boundaryCondition=\"false\" constant=\"false\"/><species id=\"P\" compartment=\"C\" "
                        "initialConcentration=\"0\" hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/>";
  for (int i = 0; i < 110; ++i)
    species += "<species id=\"B" + std::to_string(i) + "\" compartment=\"C\" initialConcentration=\"1\" "
               "hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/>";
  const auto reaction = [](const std::string& id, const std::string& reactant, const std::string& product,
                           const std::string& law) {
    return "<reaction id=\"" + id + "\" reversible=\"false\">" +
           (reactant.empty() ? "" : "<listOfReactants><speciesReference species=\"" + reactant +
                                        "\" stoichiometry=\"1\" constant=\"true\"/></listOfReactants>") +
           (product.empty() ? "" : "<listOfProducts><speciesReference species=\"" + product +
                                       "\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts>") +
           "<kineticLaw>" + kMath + law + "</math></kineticLaw></reaction>";
  };
  std::string reactions = reaction("R", "A", "", "<apply><times/><cn>1.5</cn><ci>A</ci><ci>C</ci></apply>") +
                          reaction("M", "", "P", "<apply><times/><ci>r</ci><ci>C</ci></apply>");
  for (int i = 0; i < 110; ++i)
    reactions += reaction("D" + std::to_string(i), "B" + std::to_string(i), "",
                          "<apply><times/><ci>B" + std::to_string(i) + "</ci><ci>C</ci></apply>");
  const std::string body =
      "<listOfCompartments><compartment id=\"C\" size=\"2\" constant=\"true\" spatialDimensions=\"3\"/>"
      "</listOfCompartments><listOfSpecies>" + species + "</listOfSpecies><listOfParameters><parameter id=\"r\" "
      "constant=\"false\"/></listOfParameters><listOfRules><assignmentRule variable=\"r\">" + kMath +
      "<apply><times/><cn>2</cn><ci>A</ci></apply></math></assignmentRule></listOfRules><listOfReactions>" + reactions +
      "</listOfReactions>";
  Simulation s = Simulate(body, 2, 4);
  const TDerivedModel& m = s.result.Model;
  const int a = FindReactant(s.scheme, s.imported.SymbolOf.at("A"))->SymbolID;
  const int p = FindReactant(s.scheme, s.imported.SymbolOf.at("P"))->SymbolID;
  const std::vector<std::vector<int>> rows = JacobianPattern(m, 1, 1.0);
  const std::vector<int>& row = rows[static_cast<size_t>(p - 1)];
  EXPECT_NE(std::find(row.begin(), row.end(), a - 1), row.end()) << "d[P]/dt reads A through r";
  // P = 2 (1 - exp(-1.5 t)) / 1.5
  EXPECT_NEAR(s.At("P", 4), 2 * (1 - std::exp(-3.0)) / 1.5, 1e-7);
}

// A rate that reads an assignment rule holding a piecewise reads it at every
// time CVODE asks (the rule is a conditional in the right-hand side), not as
// an event's value of the last step: dA/dt = -A while A > 5, then -0.1 A.
TEST(SbmlSimulation, ARateReadsAPiecewiseRuleAtEveryTime) {
  const std::string body =
      "<listOfCompartments><compartment id=\"cell\" size=\"1\" constant=\"true\" spatialDimensions=\"3\"/>"
      "</listOfCompartments><listOfSpecies><species id=\"A\" compartment=\"cell\" initialConcentration=\"10\" "
      "hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
      "<listOfParameters><parameter id=\"r\" constant=\"false\"/></listOfParameters><listOfRules>"
      "<assignmentRule variable=\"r\">" + std::string(kMath) +
      "<piecewise><piece><ci>A</ci><apply><gt/><ci>A</ci><cn>5</cn></apply></piece><otherwise><apply><times/>"
      "<cn>0.1</cn><ci>A</ci></apply></otherwise></piecewise></math></assignmentRule></listOfRules><listOfReactions>"
      "<reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"A\" stoichiometry=\"1\" "
      "constant=\"true\"/></listOfReactants><kineticLaw>" + kMath +
      "<apply><times/><ci>cell</ci><ci>r</ci></apply></math></kineticLaw></reaction></listOfReactions>";
  Simulation s = Simulate(body, 10, 10);
  // A reaches 5 at ln 2, then decays at 0.1: A(10) = 5 exp(-0.1 (10 - ln 2)).
  EXPECT_NEAR(s.At("A", 10), 5 * std::exp(-0.1 * (10 - std::log(2.0))), 1e-7);
  EXPECT_LT(s.result.Outcome.DerivativeEvaluations, 20000);
}

// One reaction with 30 substrates and 30 modifiers (slots past SZ and MZ): the
// rate reads the last of each; the reaction survives a document round trip.
TEST(SbmlSimulation, AReactionHasAsManySlotsAsItsSpecies) {
  constexpr int kMany = 30;
  std::string species, reactants, modifiers;
  auto one = [](const std::string& id, const std::string& concentration) {
    return "<species id=\"" + id + "\" compartment=\"cell\" initialConcentration=\"" + concentration +
           "\" hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/>";
  };
  for (int i = 1; i <= kMany; ++i) {
    const std::string n = std::to_string(i);
    species += one("S" + n, "1") + one("M" + n, i == kMany ? "2" : "1");
    reactants += "<speciesReference species=\"S" + n + "\" stoichiometry=\"1\" constant=\"true\"/>";
    modifiers += "<modifierSpeciesReference species=\"M" + n + "\"/>";
  }
  // d[S_i]/dt = -k [S30] [M30] with [M30] = 2, k = 0.5: every [S_i] = exp(-t), [P] = 1 - exp(-t).
  const std::string body =
      "<listOfCompartments><compartment id=\"cell\" size=\"2\" constant=\"true\" spatialDimensions=\"3\"/>"
      "</listOfCompartments><listOfSpecies>" + species + one("P", "0") +
      "</listOfSpecies><listOfParameters><parameter id=\"k\" value=\"0.5\" constant=\"true\"/></listOfParameters>"
      "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants>" + reactants +
      "</listOfReactants><listOfProducts><speciesReference species=\"P\" stoichiometry=\"1\" constant=\"true\"/>"
      "</listOfProducts><listOfModifiers>" + modifiers + "</listOfModifiers><kineticLaw>" + kMath +
      "<apply><times/><ci>cell</ci><ci>k</ci><ci>S30</ci><ci>M30</ci></apply></math></kineticLaw></reaction>"
      "</listOfReactions>";
  Simulation s = Simulate(body, 2, 4);
  for (int p : {1, 4}) {
    EXPECT_NEAR(s.At("S1", p), std::exp(-p / 2.0), 1e-7) << p;
    EXPECT_NEAR(s.At("S30", p), std::exp(-p / 2.0), 1e-7) << p;
    EXPECT_NEAR(s.At("P", p), 1 - std::exp(-p / 2.0), 1e-7) << p;
  }
  const TMathematicalEquation* eq = nullptr;
  for (auto& r : s.scheme.Layers[0].Reactions)
    if (Base(r).SymbolName == "R") eq = AsEquation(&Base(r));
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->Substrates.size(), static_cast<size_t>(kMany));
  EXPECT_NE(eq->MathematicalEquation.find("S[30]"), std::string::npos) << eq->MathematicalEquation;
  EXPECT_NE(eq->MathematicalEquation.find("M[30]"), std::string::npos) << eq->MathematicalEquation;

  TReactionScheme reread;
  ReadReactionSchemeDocument(reread, WriteReactionSchemeDocument(s.scheme), {});
  TimeCourseRequest request;
  request.Conditions = {2, 4};
  request.Settings = TightCvode();
  request.Settings.MaxStepSize = 0.5;
  const TimeCourseResult again = RunTimeCourse(reread, request);
  ASSERT_EQ(again.Outcome.Result, RunResult::Completed) << again.Outcome.Message;
  const int p = FindReactant(reread, s.imported.SymbolOf.at("P"))->SymbolID;
  EXPECT_NEAR(again.Table.ResultValue(0, p, 4), 1 - std::exp(-2.0), 1e-7);
}

// An observable nothing reads may be undefined at a moment (0/0 while the
// amounts it compares are still 0): it is NaN there and the run goes on.
TEST(SbmlSimulation, AnUndefinedValueNothingReadsDoesNotStopTheRun) {
  // B -> A at rate B from B = 1, A = 0; share = A / (A + 0 * B) is 0/0 at t = 0, then 1;
  // inverse = 2 / share reads it.
  const std::string body =
      "<listOfCompartments><compartment id=\"C\" size=\"1\" constant=\"true\" spatialDimensions=\"3\"/>"
      "</listOfCompartments><listOfSpecies>"
      "<species id=\"A\" compartment=\"C\" initialConcentration=\"0\" hasOnlySubstanceUnits=\"false\" "
      "boundaryCondition=\"false\" constant=\"false\"/>"
      "<species id=\"B\" compartment=\"C\" initialConcentration=\"1\" hasOnlySubstanceUnits=\"false\" "
      "boundaryCondition=\"false\" constant=\"false\"/></listOfSpecies>"
      "<listOfParameters><parameter id=\"share\" value=\"0\" constant=\"false\"/>"
      "<parameter id=\"inverse\" value=\"0\" constant=\"false\"/></listOfParameters><listOfRules>" +
      AssignmentRule("share", "<apply><divide/><ci>A</ci><apply><plus/><ci>A</ci><apply><times/><cn>0</cn><ci>B</ci>"
                              "</apply></apply></apply>") +
      AssignmentRule("inverse", "<apply><divide/><cn>2</cn><ci>share</ci></apply>") +
      "</listOfRules><listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference "
      "species=\"B\" stoichiometry=\"1\" constant=\"true\"/></listOfReactants><listOfProducts><speciesReference "
      "species=\"A\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts><kineticLaw>" + kMath +
      "<apply><times/><ci>C</ci><ci>B</ci></apply></math></kineticLaw></reaction></listOfReactions>";
  Simulation s = Simulate(body, 1, 4);
  EXPECT_NEAR(s.At("A", 4), 1 - std::exp(-1.0), 1e-7);
  for (int p : {1, 4}) EXPECT_DOUBLE_EQ(s.At("share", p), 1.0) << p;
  for (int p : {1, 4}) EXPECT_DOUBLE_EQ(s.At("inverse", p), 2.0) << p;  // read only by nothing read
}

// Non-persistent events of one moment: the first to execute (higher priority)
// makes the other's trigger false, so the other does not execute.
TEST(SbmlSimulation, AnExecutionCancelsANonPersistentEventItsChangeMakesFalse) {
  auto event = [](const std::string& id, const std::string& guard, const std::string& target, const std::string& priority) {
    return "<event id=\"" + id + "\" useValuesFromTriggerTime=\"true\"><trigger initialValue=\"false\" "
           "persistent=\"false\">" + std::string(kMath) + "<apply><and/><apply><gt/><csymbol encoding=\"text\" "
           "definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol><cn>0.5</cn></apply><apply><lt/><ci>" +
           guard + "</ci><cn>1</cn></apply></apply></math></trigger><priority>" + kMath + "<cn>" + priority +
           "</cn></math></priority><listOfEventAssignments><eventAssignment variable=\"" + target + "\">" + kMath +
           "<cn>2</cn></math></eventAssignment></listOfEventAssignments></event>";
  };
  const std::string body =
      "<listOfParameters><parameter id=\"a\" value=\"0\" constant=\"false\"/>"
      "<parameter id=\"b\" value=\"0\" constant=\"false\"/></listOfParameters><listOfEvents>" +
      event("first", "b", "a", "2") + event("second", "a", "b", "1") + "</listOfEvents>";
  Simulation s = Simulate(body, 1, 4);
  EXPECT_EQ(s.At("a", 4), 2);
  EXPECT_EQ(s.At("b", 4), 0);
}

// A species that decays to nothing stays at 0 or above in the output at
// CVODE's default settings: the integrator's noise around 0 is within its
// absolute tolerance and is written as 0, never as a negative amount.
TEST(SbmlSimulation, ASpeciesThatDecaysToNothingIsNeverWrittenNegative) {
  TStepSettings defaults;
  defaults.Method = kCvodeMethod;
  Simulation s = SimulateDocument(std::string(kLevel3) + "><model id=\"m\">" +
                                      Decay("<apply><times/><cn>50</cn><ci>S</ci></apply>") + "</model></sbml>",
                                  200, 200, {}, defaults);
  for (int p = 0; p <= 200; ++p) EXPECT_GE(s.At("S", p), 0.0) << p;
}

// A -> B -> D fast (1000 A, 1000 B), D drained at sqrt(D): D runs to 0 at
// t = 2 as (1 - t/2)^2. Near 0 the integrator's trial states put D a little
// below it, where sqrt is undefined; the rates are then taken at 0 (within
// the tolerance) and the run goes on.
TEST(SbmlSimulation, ARootOfASpeciesNearZeroDoesNotStopTheRun) {
  auto species = [](const std::string& id, const char* concentration) {
    return "<species id=\"" + id + "\" compartment=\"C\" initialConcentration=\"" + concentration +
           "\" hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/>";
  };
  auto reaction = [](const std::string& id, const std::string& from, const std::string& to, const std::string& law) {
    std::string r = "<reaction id=\"" + id + "\" reversible=\"false\"><listOfReactants><speciesReference species=\"" +
                    from + "\" stoichiometry=\"1\" constant=\"true\"/></listOfReactants>";
    if (!to.empty())
      r += "<listOfProducts><speciesReference species=\"" + to + "\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts>";
    return r + "<kineticLaw>" + kMath + law + "</math></kineticLaw></reaction>";
  };
  const std::string body =
      "<listOfCompartments><compartment id=\"C\" size=\"1\" constant=\"true\" spatialDimensions=\"3\"/>"
      "</listOfCompartments><listOfSpecies>" + species("A", "1") + species("B", "0") + species("D", "0") +
      "</listOfSpecies><listOfReactions>" +
      reaction("R1", "A", "B", "<apply><times/><cn>1000</cn><ci>A</ci></apply>") +
      reaction("R2", "B", "D", "<apply><times/><cn>1000</cn><ci>B</ci></apply>") +
      reaction("R3", "D", "", "<apply><power/><ci>D</ci><cn>0.5</cn></apply>") + "</listOfReactions>";
  TStepSettings settings = TightCvode();
  settings.Convergence = 1e-6;
  Simulation s = SimulateDocument(std::string(kLevel3) + "><model id=\"m\">" + body + "</model></sbml>", 10, 10, {},
                                  settings);
  EXPECT_NEAR(s.At("D", 1), 0.25, 2e-3);
  for (int p = 3; p <= 10; ++p) EXPECT_NEAR(s.At("D", p), 0.0, 1e-9) << p;
}

// The same model in compartments from 1E-20 to 1E+20 (every size and amount
// scaled alike) has the same concentrations at the default settings of CVODE
// and of Gear: tolerances follow the units integrated, not the number 1.
TEST(SbmlSimulation, ConcentrationsDoNotDependOnTheScaleOfSizesAndAmounts) {
  // A -> B (k1 A), A + B -> P (k2 A B), B -> 0 (k3 B), laws in amounts per time.
  const auto model = [](int exponent) {
    const std::string e = "e" + std::to_string(exponent);
    const auto species = [&](const char* id, const char* amount) {
      return std::string("<species id=\"") + id + "\" compartment=\"C\" initialAmount=\"" + amount + e +
             "\" hasOnlySubstanceUnits=\"false\" boundaryCondition=\"false\" constant=\"false\"/>";
    };
    const auto reaction = [](const char* id, const std::string& reactants, const std::string& products,
                             const std::string& law) {
      return std::string("<reaction id=\"") + id + "\" reversible=\"false\"><listOfReactants>" + reactants +
             "</listOfReactants>" + (products.empty() ? "" : "<listOfProducts>" + products + "</listOfProducts>") +
             "<kineticLaw>" + kMath + "<apply><times/><ci>C</ci>" + law + "</apply></math></kineticLaw></reaction>";
    };
    const auto ref = [](const char* id) {
      return std::string("<speciesReference species=\"") + id + "\" stoichiometry=\"1\" constant=\"true\"/>";
    };
    const auto k = [](const char* id, const char* v) {
      return std::string("<parameter id=\"") + id + "\" value=\"" + v + "\" constant=\"true\"/>";
    };
    return std::string("<listOfCompartments><compartment id=\"C\" size=\"1") + e +
           "\" constant=\"true\" spatialDimensions=\"3\"/></listOfCompartments><listOfSpecies>" + species("A", "2") +
           species("B", "0") + species("P", "0.001") + "</listOfSpecies><listOfParameters>" + k("k1", "0.7") +
           k("k2", "3") + k("k3", "0.2") + "</listOfParameters><listOfReactions>" +
           reaction("R1", ref("A"), ref("B"), "<ci>k1</ci><ci>A</ci>") +
           reaction("R2", ref("A") + ref("B"), ref("P"), "<ci>k2</ci><ci>A</ci><ci>B</ci>") +
           reaction("R3", ref("B"), "", "<ci>k3</ci><ci>B</ci>") + "</listOfReactions>";
  };
  TStepSettings cvode;  // a new document's: CVODE at 1E-6, the default absolute tolerance
  cvode.Method = kCvodeMethod;
  cvode.Convergence = 1e-6;
  TStepSettings gear;  // Gear at the same convergence
  gear.Convergence = 1e-6;
  for (const TStepSettings& settings : {cvode, gear}) {
    // Size 10 as the yardstick: a model whose compartments all have size 1
    // is imported as mass-action steps without them (another model, which
    // CVODE steps otherwise).
    Simulation unit =
        SimulateDocument(std::string(kLevel3) + "><model id=\"m\">" + model(1) + "</model></sbml>", 20, 20, {}, settings);
    std::vector<double> expected;
    for (const char* id : {"A", "B", "P"})
      for (int p = 0; p <= 20; ++p) expected.push_back(unit.At(id, p));
    for (int exponent = -20; exponent <= 20; exponent += 5) {
      if (exponent == 0) continue;  // size 1: the other model (above)
      Simulation scaled = SimulateDocument(std::string(kLevel3) + "><model id=\"m\">" + model(exponent) + "</model></sbml>",
                                           20, 20, {}, settings);
      size_t n = 0;
      for (const char* id : {"A", "B", "P"})
        for (int p = 0; p <= 20; ++p, ++n)
          EXPECT_NEAR(scaled.At(id, p), expected[n], 1e-6 * std::max(std::fabs(expected[n]), 1e-3))
              << settings.Method << " size 1e" << exponent << " " << id << " at point " << p;
    }
  }
}

namespace rewrites {

const char* const kLevel3v2 = "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version2/core\" level=\"3\" version=\"2\"";

std::string RateOf(const std::string& id) {
  return "<apply><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/rateOf\">rateOf</csymbol>"
         "<ci>" + id + "</ci></apply>";
}

std::string Rule(const std::string& kind, const std::string& variable, const std::string& math) {
  return "<" + kind + (variable.empty() ? "" : " variable=\"" + variable + "\"") + ">" + kMath + math + "</math></" +
         kind + ">";
}

// A list of one compartment of that size (three dimensions).
std::string OneCompartment(const std::string& size, bool constant = true, const std::string& id = "C") {
  return "<listOfCompartments><compartment id=\"" + id + "\" size=\"" + size + "\" constant=\"" +
         (constant ? "true" : "false") + "\" spatialDimensions=\"3\"/></listOfCompartments>";
}

// A species that is not constant; initial: its initial value's attribute.
std::string SpeciesOf(const std::string& id, const std::string& initial, bool amounts, bool boundary = false,
                      const std::string& compartment = "C") {
  return "<species id=\"" + id + "\" compartment=\"" + compartment + "\" " + initial + " hasOnlySubstanceUnits=\"" +
         (amounts ? "true" : "false") + "\" boundaryCondition=\"" + (boundary ? "true" : "false") +
         "\" constant=\"false\"/>";
}

std::string Level3v2(const std::string& body) { return std::string(kLevel3v2) + "><model id=\"m\">" + body + "</model></sbml>"; }

// The import of a document that is expected to be refused.
SbmlImportResult ImportDocument(const std::string& text) {
  const fs::path path = fs::temp_directory_path() / ("zymo-refused-" + std::to_string(::getpid()) + ".xml");
  WriteFileAtomically(path.string(), text);
  TReactionScheme scheme;
  SbmlImportResult imported = ImportSbml(path.string(), scheme, SbmlParameterMode::AllParameters);
  fs::remove(path);
  return imported;
}

// S decays by k S in a compartment of size 2 (the law in amounts: k S C);
// p grows by the rate rule dp/dt = 3. rateOf reads each as SBML means it.
TEST(SbmlRewrites, RateOfIsTheRateOfChangeOfEachKindOfSymbol) {
  const std::string body =
      OneCompartment("2") + "<listOfSpecies>" + SpeciesOf("S", "initialConcentration=\"1\"", false) +
      SpeciesOf("N", "initialAmount=\"4\"", true) + "</listOfSpecies><listOfParameters>"
      "<parameter id=\"k\" value=\"0.5\" constant=\"true\"/><parameter id=\"p\" value=\"1\" constant=\"false\"/>"
      "<parameter id=\"dS\" constant=\"false\"/><parameter id=\"dN\" constant=\"false\"/>"
      "<parameter id=\"dp\" constant=\"false\"/><parameter id=\"dk\" constant=\"false\"/>"
      "<parameter id=\"local\" value=\"0\" constant=\"false\"/></listOfParameters><listOfRules>" +
      Rule("rateRule", "p", "<cn>3</cn>") + Rule("assignmentRule", "dS", RateOf("S")) +
      Rule("assignmentRule", "dN", RateOf("N")) + Rule("assignmentRule", "dp", RateOf("p")) +
      Rule("assignmentRule", "dk", RateOf("k")) + "</listOfRules><listOfReactions>"
      "<reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S\" stoichiometry=\"1\" "
      "constant=\"true\"/></listOfReactants><listOfProducts><speciesReference species=\"N\" stoichiometry=\"2\" "
      "constant=\"true\"/></listOfProducts><kineticLaw>" + kMath +
      "<apply><times/><ci>k</ci><ci>S</ci><ci>C</ci></apply></math></kineticLaw></reaction>"
      // A local parameter p shadows the global one: its rateOf is 0, so the
      // reaction W never runs.
      "<reaction id=\"W\" reversible=\"false\"><listOfProducts><speciesReference species=\"N\" stoichiometry=\"1\" "
      "constant=\"true\"/></listOfProducts><kineticLaw>" + kMath + RateOf("p") +
      "</math><listOfLocalParameters><localParameter id=\"p\" value=\"9\"/></listOfLocalParameters></kineticLaw>"
      "</reaction></listOfReactions>";
  Simulation s = SimulateDocument(Level3v2(body), 2, 4);
  for (int p : {0, 2, 4}) {
    const double S = std::exp(-0.5 * p / 2.0);
    EXPECT_NEAR(s.At("S", p), S, 1e-7) << p;
    EXPECT_NEAR(s.At("dS", p), -0.5 * S, 1e-7) << p;
    EXPECT_NEAR(s.At("dN", p), 2 * 0.5 * S * 2, 1e-7) << p;  // amounts: twice the flux k S C
    EXPECT_NEAR(s.At("N", p), 4 + 2 * 2 * (1 - S), 1e-6) << p;
    EXPECT_DOUBLE_EQ(s.At("dp", p), 3);
    EXPECT_DOUBLE_EQ(s.At("dk", p), 0);
  }
}

// Rates that read the rates of two others each (S_i made at the rate of
// S_(i-1) plus that of S_(i-2)) double in length at every level: beyond a
// bound the import stops writing them and refuses the model instead of
// filling the memory.
TEST(SbmlRewrites, RatesOfRatesThatGrowWithoutBoundAreRefused) {
  std::string species, reactions;
  for (int i = 0; i < 60; ++i) {
    const std::string id = "S" + std::to_string(i);
    species += SpeciesOf(id, "initialAmount=\"0\"", true);
    const std::string law = i < 2 ? "<cn>1</cn>"
                                  : "<apply><plus/>" + RateOf("S" + std::to_string(i - 1)) +
                                        RateOf("S" + std::to_string(i - 2)) + "</apply>";
    reactions += "<reaction id=\"R" + std::to_string(i) + "\" reversible=\"false\"><listOfProducts><speciesReference "
                 "species=\"" + id + "\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts><kineticLaw>" +
                 std::string(kMath) + law + "</math></kineticLaw></reaction>";
  }
  const std::string body =
      OneCompartment("1") + "<listOfSpecies>" + species + "</listOfSpecies><listOfReactions>" + reactions + "</listOfReactions>";
  const SbmlImportResult imported = ImportDocument(Level3v2(body));
  EXPECT_FALSE(imported.Ok);
  EXPECT_NE(imported.Error.find("Unspported"), std::string::npos) << imported.Error;
}

// A rateOf the import cannot write (of a symbol an assignment rule sets) is
// refused, not run with another meaning.
TEST(SbmlRewrites, ARateOfAnAssignedSymbolIsRefused) {
  const std::string body = std::string("<listOfParameters><parameter id=\"a\" constant=\"false\"/>") +
                           "<parameter id=\"b\" constant=\"false\"/></listOfParameters><listOfRules>" +
                           Rule("assignmentRule", "a", "<cn>2</cn>") + Rule("assignmentRule", "b", RateOf("a")) +
                           "</listOfRules>";
  const SbmlImportResult imported = ImportDocument(Level3v2(body));
  EXPECT_FALSE(imported.Ok);
  EXPECT_NE(imported.Error.find("Unspported"), std::string::npos) << imported.Error;
}

// 0 = S1 + S2 - k with S1 decaying: S2 = k - S1 at every time, its initial
// value included; the rule may be written in any linear form (the second
// says 2 S2 + S1 = k: S2 = (k - S1) / 2).
TEST(SbmlRewrites, ALinearAlgebraicRuleIsSolvedForTheVariableItDetermines) {
  const std::vector<std::string> forms = {
      "<apply><minus/><apply><plus/><ci>S1</ci><ci>S2</ci></apply><ci>k</ci></apply>",
      "<apply><divide/><apply><minus/><ci>k</ci><apply><plus/><apply><times/><cn>2</cn><ci>S2</ci></apply><apply><minus/>"
      "<ci>S1</ci></apply><ci>S1</ci><ci>S1</ci></apply></apply><cn>4</cn></apply>",  // (k - (2 S2 - S1 + S1 + S1)) / 4
  };
  for (const std::string& form : forms) {
    const std::string body =
        OneCompartment("1") + "<listOfSpecies>" + SpeciesOf("S1", "initialConcentration=\"1\"", false) +
        SpeciesOf("S2", "initialConcentration=\"0\"", false) + "</listOfSpecies><listOfParameters><parameter id=\"k\" value=\"3\" constant=\"true\"/>"
        "</listOfParameters><listOfRules>" + Rule("algebraicRule", "", form) + "</listOfRules><listOfReactions>"
        "<reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S1\" stoichiometry=\"1\" "
        "constant=\"true\"/></listOfReactants><listOfModifiers><modifierSpeciesReference species=\"S2\"/>"
        "</listOfModifiers><kineticLaw>" + kMath + "<ci>S1</ci></math></kineticLaw></reaction></listOfReactions>";
    Simulation s = SimulateDocument(Level3v2(body), 1, 2);
    const double share = &form == &forms[0] ? 1 : 0.5;
    for (int p : {0, 1, 2}) EXPECT_NEAR(s.At("S2", p), (3 - std::exp(-p / 2.0)) * share, 1e-7) << form << " at " << p;
  }
}

// A level 2 document declares rateOf as a function whose annotation names the
// derivative: its calls are rates of change. y' = rateOf(S), S' = -S: y = S - 1.
TEST(SbmlRewrites, ADeclaredDerivativeFunctionIsRateOf) {
  const std::string math = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
  const std::string doc =
      "<sbml xmlns=\"http://www.sbml.org/sbml/level2/version4\" level=\"2\" version=\"4\"><model id=\"m\">"
      "<listOfFunctionDefinitions><functionDefinition id=\"rateOf\"><annotation><symbols "
      "xmlns=\"http://sbml.org/annotations/symbols\" definition=\"http://en.wikipedia.org/wiki/Derivative\"/>"
      "</annotation>" + math + "<lambda><bvar><ci>a</ci></bvar><notanumber/></lambda></math></functionDefinition>"
      "</listOfFunctionDefinitions><listOfCompartments><compartment id=\"C\" size=\"1\"/></listOfCompartments>"
      "<listOfSpecies><species id=\"S\" compartment=\"C\" initialConcentration=\"1\"/></listOfSpecies>"
      "<listOfParameters><parameter id=\"y\" value=\"0\" constant=\"false\"/></listOfParameters><listOfRules>"
      "<rateRule variable=\"y\">" + math + "<apply><ci>rateOf</ci><ci>S</ci></apply></math></rateRule></listOfRules>"
      "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S\"/>"
      "</listOfReactants><kineticLaw>" + math + "<apply><times/><ci>C</ci><ci>S</ci></apply></math></kineticLaw>"
      "</reaction></listOfReactions></model></sbml>";
  Simulation s = SimulateDocument(doc, 1, 2);
  EXPECT_NEAR(s.At("y", 2), std::exp(-1.0) - 1, 1e-7);
}

// 0 = V x - N with a tiny V beside a large N: x = N / V to the last digits
// (g(1) - g(0) would cancel V against N, or be 0).
TEST(SbmlRewrites, ALinearRuleTakesItsCoefficientExactly) {
  const struct {
    const char* V;
    const char* N;
  } cases[] = {{"1e-9", "1000.1"}, {"1e-15", "1000.1"}, {"1", "1e16"}, {"2.5", "-7"}};
  for (const auto& c : cases) {
    const std::string body =
        "<listOfParameters><parameter id=\"V\" value=\"" + std::string(c.V) + "\" constant=\"true\"/>"
        "<parameter id=\"N\" value=\"" + c.N + "\" constant=\"true\"/><parameter id=\"x\" value=\"1\" "
        "constant=\"false\"/></listOfParameters><listOfRules>" +
        Rule("algebraicRule", "", "<apply><minus/><apply><times/><ci>V</ci><ci>x</ci></apply><ci>N</ci></apply>") +
        "</listOfRules>";
    Simulation s = SimulateDocument(Level3v2(body), 1, 1);
    const double expected = std::stod(c.N) / std::stod(c.V);
    EXPECT_NEAR(s.At("x", 1), expected, std::fabs(expected) * 1e-14) << c.V << " " << c.N;
  }
}

// -> X at rate 1 with the stoichiometry Xref, which an event raises from 1
// to 3 when X reaches 5: X = t until t = 5, then 5 + 3 (t - 5).
TEST(SbmlRewrites, AStoichiometryAnEventChangesTakesEffectAtTheEvent) {
  const std::string body =
      OneCompartment("1") + "<listOfSpecies>" + SpeciesOf("X", "initialAmount=\"0\"", true) + "</listOfSpecies>"
      "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfProducts><speciesReference id=\"Xref\" "
      "species=\"X\" stoichiometry=\"1\" constant=\"false\"/></listOfProducts><kineticLaw>" + kMath +
      "<cn>1</cn></math></kineticLaw></reaction></listOfReactions><listOfEvents><event id=\"E\" "
      "useValuesFromTriggerTime=\"true\"><trigger initialValue=\"false\" persistent=\"true\">" + kMath +
      "<apply><geq/><ci>X</ci><cn>5</cn></apply></math></trigger><listOfEventAssignments><eventAssignment "
      "variable=\"Xref\">" + kMath + "<cn>3</cn></math></eventAssignment></listOfEventAssignments></event></listOfEvents>";
  Simulation s = SimulateDocument(Level3v2(body), 10, 10);
  for (int p : {2, 5, 7, 10}) EXPECT_NEAR(s.At("X", p), p <= 5 ? p : 5 + 3.0 * (p - 5), 1e-6) << p;
  EXPECT_DOUBLE_EQ(s.At("Xref", 10), 3);
}

// Constant stoichiometries computed by initial assignments are taken as
// written, zero and negative ones too; an initial assignment without
// mathematics leaves the attribute's value. -> P1, P2, P3 at rate 1.
TEST(SbmlRewrites, ComputedStoichiometriesAreTakenAsWritten) {
  std::string species, refs, assignments;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"P1", "<apply><minus/><cn>0.5</cn></apply>"}, {"P2", "<apply><sin/><cn>0</cn></apply>"}, {"P3", ""}};
  for (const auto& [id, math] : cases) {
    species += SpeciesOf(id, "initialAmount=\"0\"", true);
    refs += "<speciesReference id=\"" + id + "_sr\" species=\"" + id + "\" stoichiometry=\"2\" constant=\"true\"/>";
    assignments += math.empty() ? "<initialAssignment symbol=\"" + id + "_sr\"/>"
                                : "<initialAssignment symbol=\"" + id + "_sr\">" + std::string(kMath) + math +
                                      "</math></initialAssignment>";
  }
  const std::string body =
      OneCompartment("1") + "<listOfSpecies>" + species + "</listOfSpecies><listOfInitialAssignments>" + assignments +
      "</listOfInitialAssignments><listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfProducts>" + refs +
      "</listOfProducts><kineticLaw>" + kMath + "<cn>1</cn></math></kineticLaw></reaction></listOfReactions>";
  Simulation s = SimulateDocument(Level3v2(body), 2, 2);
  EXPECT_NEAR(s.At("P1", 2), -1.0, 1e-9);
  EXPECT_NEAR(s.At("P2", 2), 0.0, 1e-12);
  EXPECT_NEAR(s.At("P3", 2), 4.0, 1e-9);
}

// A compartment whose size an assignment rule sets from a rate rule's
// parameter: C = 1 + p, dp/dt = 1 (the declared size 7 never holds). S starts
// at the concentration 2 in the size at time 0, and its amount n decays by
// the law S (amount per time): dn/dt = -n / (1 + t), n = 2 / (1 + t), S = 2 / (1 + t)^2.
TEST(SbmlSimulation, ACompartmentSizedByARuleHoldsFromTimeZeroAndInEveryRate) {
  const std::string body =
      OneCompartment("7", false) + "<listOfSpecies>" + SpeciesOf("S", "initialConcentration=\"2\"", false) +
      "</listOfSpecies><listOfParameters><parameter id=\"p\" value=\"0\" constant=\"false\"/></listOfParameters><listOfRules>"
      "<rateRule variable=\"p\">" + std::string(kMath) + "<cn>1</cn></math></rateRule>" +
      AssignmentRule("C", "<apply><plus/><cn>1</cn><ci>p</ci></apply>") + "</listOfRules>"
      "<listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfReactants><speciesReference species=\"S\" "
      "stoichiometry=\"1\" constant=\"true\"/></listOfReactants><kineticLaw>" + kMath +
      "<ci>S</ci></math></kineticLaw></reaction></listOfReactions>";
  Simulation s = Simulate(body, 2, 4);
  for (int p : {0, 1, 2, 4}) {
    const double t = p / 2.0;
    EXPECT_NEAR(s.At("C", p), 1 + t, 1e-9) << t;
    EXPECT_NEAR(s.At("S", p), 2 / ((1 + t) * (1 + t)), 1e-6) << t;
  }
}

// A <-> B fast (2 A - B: equilibrium at B = 2 A), B -> C slow (B): the pool
// A + B = 3 starts at 3 and decays by B = 2/3 of itself, so A + B = 3 e^(-2t/3),
// A = e^(-2t/3), B = 2 e^(-2t/3), C = 3 - 3 e^(-2t/3). A fast rate that is
// not linear in any of its species stays refused.
TEST(SbmlRewrites, AFastReactionHoldsItsEquilibrium) {
  auto model = [](const std::string& fastLaw) {
    return OneCompartment("1", true, "C1") + "<listOfSpecies>" + SpeciesOf("A", "initialAmount=\"2\"", true, false, "C1") +
           SpeciesOf("B", "initialAmount=\"1\"", true, false, "C1") + SpeciesOf("C", "initialAmount=\"0\"", true, false, "C1") +
           "</listOfSpecies><listOfReactions><reaction id=\"F\" reversible=\"true\" fast=\"true\"><listOfReactants>"
           "<speciesReference species=\"A\" stoichiometry=\"1\" constant=\"true\"/></listOfReactants><listOfProducts>"
           "<speciesReference species=\"B\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts><kineticLaw>" +
           kMath + fastLaw + "</math></kineticLaw></reaction><reaction id=\"S\" reversible=\"false\" fast=\"false\">"
           "<listOfReactants><speciesReference species=\"B\" stoichiometry=\"1\" constant=\"true\"/></listOfReactants>"
           "<listOfProducts><speciesReference species=\"C\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts>"
           "<kineticLaw>" + kMath + "<ci>B</ci></math></kineticLaw></reaction></listOfReactions>";
  };
  const std::string level3v1 = "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version1/core\" level=\"3\" version=\"1\">";
  Simulation s = SimulateDocument(level3v1 + "<model id=\"m\">" +
                                      model("<apply><minus/><apply><times/><cn>2</cn><ci>A</ci></apply><ci>B</ci></apply>") +
                                      "</model></sbml>",
                                  3, 6);
  for (int p : {0, 2, 6}) {
    const double t = p / 2.0, e = std::exp(-2 * t / 3);
    EXPECT_NEAR(s.At("A", p), e, 1e-6) << t;
    EXPECT_NEAR(s.At("B", p), 2 * e, 1e-6) << t;
    EXPECT_NEAR(s.At("C", p), 3 - 3 * e, 1e-6) << t;
  }
  const SbmlImportResult nonlinear =
      ImportDocument(level3v1 + "<model id=\"m\">" + model("<apply><times/><ci>A</ci><ci>B</ci></apply>") + "</model></sbml>");
  EXPECT_FALSE(nonlinear.Ok);
  EXPECT_NE(nonlinear.Error.find("Unsupported"), std::string::npos) << nonlinear.Error;
}

// A boundary species that a rate rule drives takes part in a reaction, which
// only reads it: S1 = 2 + t/2 by its rule, S2 = 3 + t from S1 -> S2 at rate 1.
TEST(SbmlRewrites, ARuleSetBoundarySpeciesIsOnlyReadByItsReactions) {
  const std::string body =
      OneCompartment("1") + "<listOfSpecies>" + SpeciesOf("S1", "initialAmount=\"2\"", false, true) +
      SpeciesOf("S2", "initialAmount=\"3\"", false) + "</listOfSpecies><listOfRules>" + Rule("rateRule", "S1", "<cn>0.5</cn>") + "</listOfRules><listOfReactions>"
      "<reaction id=\"J0\" reversible=\"false\"><listOfReactants><speciesReference species=\"S1\" stoichiometry=\"1\" "
      "constant=\"true\"/></listOfReactants><listOfProducts><speciesReference species=\"S2\" stoichiometry=\"1\" "
      "constant=\"true\"/></listOfProducts><kineticLaw>" + kMath + "<cn>1</cn></math></kineticLaw></reaction></listOfReactions>";
  Simulation s = SimulateDocument(Level3v2(body), 2, 2);
  for (int p : {0, 1, 2}) {
    EXPECT_NEAR(s.At("S1", p), 2 + 0.5 * p, 1e-9) << p;
    EXPECT_NEAR(s.At("S2", p), 3.0 + p, 1e-9) << p;
  }
}

// X grows at rate r until an event at X >= c triples the rate; the crossing
// falls on an output time (c/r), where the integrated X may lie an ulp short
// of c and the event is located just after the step's start.
TEST(SbmlEvents, ATriggerCrossedAtAnOutputTimeFiresThere) {
  for (const auto& [rate, threshold] : std::vector<std::pair<double, double>>{{1, 5}, {0.1, 0.3}, {3, 6.6}, {0.7, 2.1}, {1.3, 3.9}}) {
    const std::string r = FormatGeneral(rate), c = FormatGeneral(threshold);
    const std::string body =
        OneCompartment("1") + "<listOfSpecies>" + SpeciesOf("X", "initialAmount=\"0\"", true) +
        "</listOfSpecies><listOfParameters><parameter id=\"r\" value=\"" + r + "\" constant=\"false\"/>"
        "</listOfParameters><listOfReactions><reaction id=\"R\" reversible=\"false\"><listOfProducts>"
        "<speciesReference species=\"X\" stoichiometry=\"1\" constant=\"true\"/></listOfProducts><kineticLaw>" + kMath +
        "<ci>r</ci></math></kineticLaw></reaction></listOfReactions><listOfEvents><event id=\"E\" "
        "useValuesFromTriggerTime=\"true\"><trigger initialValue=\"false\" persistent=\"true\">" + kMath +
        "<apply><geq/><ci>X</ci><cn>" + c + "</cn></apply></math></trigger><listOfEventAssignments><eventAssignment "
        "variable=\"r\">" + kMath + "<apply><times/><cn>3</cn><cn>" + r + "</cn></apply></math></eventAssignment>"
        "</listOfEventAssignments></event></listOfEvents>";
    const double crossing = threshold / rate, end = 2 * crossing;
    Simulation s = SimulateDocument(Level3v2(body), end, 10);
    EXPECT_NEAR(s.At("X", 10), threshold + 3 * rate * (end - crossing), 1e-6) << r << " " << c;
  }
}

// A trigger true for half a time unit, shorter than a step (the maximum step
// is 1) and late in the run, where the steps are long: k = 1 + t, the event
// (50.5 < k < 51 from t = 49.5 to 50, delay 1.1) sets it back to 1 at 50.6.
TEST(SbmlEvents, ATriggerTrueForLessThanAStepFires) {
  const std::string body =
      "<listOfParameters><parameter id=\"k\" value=\"1\" constant=\"false\"/></listOfParameters><listOfRules>" +
      Rule("rateRule", "k", "<cn>1</cn>") + "</listOfRules><listOfEvents><event id=\"E\" useValuesFromTriggerTime=\"true\">"
      "<trigger initialValue=\"false\" persistent=\"true\">" + kMath +
      "<apply><and/><apply><gt/><ci>k</ci><cn>50.5</cn></apply><apply><lt/><ci>k</ci><cn>51</cn></apply></apply></math>"
      "</trigger><delay>" + kMath + "<cn>1.1</cn></math></delay><listOfEventAssignments><eventAssignment variable=\"k\">" +
      kMath + "<cn>1</cn></math></eventAssignment></listOfEventAssignments></event></listOfEvents>";
  Simulation s = SimulateDocument(Level3v2(body), 60, 60);
  EXPECT_NEAR(s.At("k", 50), 51, 1e-6);
  EXPECT_NEAR(s.At("k", 52), 2.4, 1e-6);
  EXPECT_NEAR(s.At("k", 60), 10.4, 1e-6);
}

std::string Delay(const std::string& value, const std::string& delay) {
  return "<apply><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/delay\">delay</csymbol>" +
         value + delay + "</apply>";
}

// dx/dt = -x(t - 1) with x = 1 before the start: x = 1 - t on [0, 1] and
// 1 - t + (t - 1)^2 / 2 on [1, 2] (polynomials the run's history holds
// exactly). y = delay(t1, 3) with t1 = time reads the rule before the start:
// y = time - 3 from time 0 on.
TEST(SbmlDelays, DelayedValuesReadTheRunsPast) {
  const std::string body =
      std::string("<listOfParameters><parameter id=\"x\" value=\"1\" constant=\"false\"/>") +
      "<parameter id=\"t1\" constant=\"false\"/><parameter id=\"y\" constant=\"false\"/></listOfParameters>"
      "<listOfRules>" + Rule("rateRule", "x", "<apply><minus/>" + Delay("<ci>x</ci>", "<cn>1</cn>") + "</apply>") +
      Rule("assignmentRule", "t1", "<csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol>") +
      Rule("assignmentRule", "y", Delay("<ci>t1</ci>", "<cn>3</cn>")) + "</listOfRules>";
  Simulation s = SimulateDocument(Level3v2(body), 2, 4);  // rows at 0, 0.5, 1, 1.5, 2
  EXPECT_NEAR(s.At("x", 1), 0.5, 1e-7);
  EXPECT_NEAR(s.At("x", 3), 1 - 1.5 + 0.125, 1e-6);
  EXPECT_NEAR(s.At("x", 4), -0.5, 1e-6);
  EXPECT_NEAR(s.At("y", 0), -3, 1e-12);
  EXPECT_NEAR(s.At("y", 4), -1, 1e-9);
}

// Delays whose past the run cannot know are refused, naming the reason.
TEST(SbmlDelays, DelaysWithoutAKnownPastAreRefused) {
  const std::string time = "<csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol>";
  const std::string species = OneCompartment("1") + "<listOfSpecies>" +
                              SpeciesOf("S", "initialConcentration=\"1\"", false) + "</listOfSpecies>";
  const std::string parameters = "<listOfParameters><parameter id=\"y\" constant=\"false\"/></listOfParameters>";
  const std::pair<std::string, std::string> cases[] = {
      {species + parameters + "<listOfInitialAssignments><initialAssignment symbol=\"S\">" + kMath + "<apply><sin/>" +
           time + "</apply></math></initialAssignment></listOfInitialAssignments><listOfRules>" +
           Rule("assignmentRule", "y", Delay("<ci>S</ci>", "<cn>1</cn>")) + "</listOfRules>",
       "whose initial value is computed from the time"},
      {species + parameters + "<listOfRules>" +
           Rule("assignmentRule", "y", Delay("<apply><plus/><ci>S</ci><cn>1</cn></apply>", "<cn>1</cn>")) +
           "</listOfRules>",
       "time delays of an expression"},
  };
  for (const auto& [body, words] : cases) {
    const SbmlImportResult imported = ImportDocument(Level3v2(body));
    EXPECT_FALSE(imported.Ok);
    std::string lines;
    for (const InfoLine& line : imported.Info.Lines()) lines += line.Text;
    EXPECT_NE(lines.find(words), std::string::npos) << lines;
  }
}

}  // namespace rewrites

}  // namespace
}  // namespace zymo
