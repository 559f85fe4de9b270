// Imported models against analytic solutions: events at the moment their
// trigger changes, assignment rules that rates read, species in compartments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "base/FileIo.h"
#include "calc/TimeCourseRun.h"
#include "interchange/SbmlImport.h"
#include "model/ConfigurationDataset.h"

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

Simulation Simulate(const std::string& body, double end, int points) {
  const std::string path = (fs::temp_directory_path() / ("zymo-sim-" + std::to_string(::getpid()) + ".xml")).string();
  WriteFileAtomically(path,
                      "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version1/core\" level=\"3\" version=\"1\">"
                      "<model id=\"m\">" + body + "</model></sbml>");
  Simulation s;
  s.imported = ImportSbml(path, s.scheme, SbmlParameterMode::AllParameters);
  fs::remove(path);
  EXPECT_TRUE(s.imported.Ok) << s.imported.Error;
  TimeCourseRequest request;
  request.Conditions = {end, points};
  request.Settings.Method = kCvodeMethod;
  request.Settings.Convergence = 1e-9;
  request.Settings.AbsoluteTolerance = 1e-12;
  request.Settings.MaxStepSize = end / points;
  request.Seed = 1;
  s.result = RunTimeCourse(s.scheme, request);
  EXPECT_EQ(s.result.Outcome.Result, RunResult::Completed) << s.result.Outcome.Message;
  return s;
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

}  // namespace
}  // namespace zymo
