// The SBML export: MathML of equation texts, the refusals, what a scheme is
// written as, libsbml's consistency check on every exportable example, and
// the round trip export -> import computing the same time course.
#include <gtest/gtest.h>
#include <sbml/SBMLTypes.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "base/FileIo.h"
#include "calc/TimeCourseRun.h"
#include "model/ConfigurationDataset.h"
#include "interchange/MathMLExport.h"
#include "interchange/SbmlExport.h"
#include "interchange/SbmlImport.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "model/SymbolRules.h"
#include "model/ReactionSchemeDocument.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::SchemeBuilder;

// EquationToMathML writes an equation text as MathML. ^ binds tighter than unary minus (-a^b
// negates the power), minus groups to the left, and time in any of three spellings becomes the
// time csymbol. Numbers keep their written form and a unary plus vanishes with its parentheses.
// MOD is rem, NOT binds tighter than AND, <> is neq, sqrt is root without a degree, log10 is log
// without a logbase, ** is power, and a name may end in a prime.
TEST(EquationToMathML, PrecedenceNestingAndTokens) {
  // The expected markup has spaces around time inside the csymbol.
  const std::string time = std::string("<csymbol encoding=\"text\" definitionURL=\"") + kSbmlTimeUri + "\"> time </csymbol>";
  // delay(x; 2) becomes the delay csymbol, with ; separating its arguments, while a bare delay in
  // the same text stays an ordinary name.
  const struct {
    const char* text;
    std::string markup;
  } cases[] = {
      {"k*s1^2", "<apply><times/><ci>k</ci><apply><power/><ci>s1</ci><cn>2</cn></apply></apply>"},
      {"-a^b", "<apply><minus/><apply><power/><ci>a</ci><ci>b</ci></apply></apply>"},
      {"a-b-c", "<apply><minus/><apply><minus/><ci>a</ci><ci>b</ci></apply><ci>c</ci></apply>"},
      {"time", time},
      {"TIME", time},
      {"Time", time},
      {"Pi", "<pi/>"},
      {"1.5E+3", "<cn>1.5E+3</cn>"},
      {"(+x)", "<ci>x</ci>"},
      {"a MOD b", "<apply><rem/><ci>a</ci><ci>b</ci></apply>"},
      {"NOT a AND b", "<apply><and/><apply><not/><ci>a</ci></apply><ci>b</ci></apply>"},
      {"sqrt(x) <> log10(y)", "<apply><neq/><apply><root/><ci>x</ci></apply><apply><log/><ci>y</ci></apply></apply>"},
      {"a ** 2", "<apply><power/><ci>a</ci><cn>2</cn></apply>"},
      {"GA*s1'", "<apply><times/><ci>GA</ci><ci>s1'</ci></apply>"},
      {"delay(x; 2) + delay*2",
       "<apply><plus/><apply><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/delay\"> delay "
       "</csymbol><ci>x</ci><cn>2</cn></apply><apply><times/><ci>delay</ci><cn>2</cn></apply></apply>"},
  };
  for (const auto& c : cases) EXPECT_EQ(EquationToMathML(c.text), c.markup) << c.text;
  // Refused texts throw std::runtime_error: the % operator, a comma, a number that starts or ends
  // with a point, a dangling &, a bracketed name, a leading underscore, a chained comparison and
  // the empty text. Import, by contrast, reads an n-ary leq as pairwise comparisons.
  for (const char* bad : {"a % b", "a , b", ".5", "1.", "a &", "[s1]", "_a", "a < b < c", ""})
    EXPECT_THROW(EquationToMathML(bad), std::runtime_error) << bad;
}

// libsbml's errors for a document (warnings are not counted).
std::vector<std::string> ConsistencyErrors(const std::string& text) {
  // readSBMLFromString also logs read errors in the document, so they are counted together with
  // what checkConsistency appends to the same log.
  std::unique_ptr<SBMLDocument> doc(readSBMLFromString(text.c_str()));
  doc->checkConsistency();
  std::vector<std::string> errors;
  for (unsigned i = 0; i < doc->getNumErrors(); ++i)
    if (doc->getError(i)->getSeverity() >= LIBSBML_SEV_ERROR) errors.push_back(doc->getError(i)->getMessage());
  return errors;
}

// Mass action k has substrates X and Z and products Y and X. X is written as s1 and Z as s3, and
// the rate constant becomes the local parameter RC_r1 = 0.5. The law multiplies that constant by
// each substrate's id, with Z's raised to 2. The text uses CRLF line ends and starts with the
// UTF-8 XML declaration.
TEST(SbmlExport, MassActionStepAsWrittenByThePart) {
  SchemeBuilder b;
  const auto x = b.Reactant("X"), y = b.Reactant("Y"), z = b.Reactant("Z", "Reactant", 0, "1.0", "2");
  const auto k = b.MassAction("k", "0.5");
  b.MA(k).Substrates = {x, z};
  b.MA(k).Products = {y, x};
  TSBMLInformation info;
  // WriteSbmlDocument returns the document text; the info lines it collects are not checked here.
  const std::string text = WriteSbmlDocument(b.scheme, "model", nullptr, info);
  EXPECT_TRUE(ConsistencyErrors(text).empty());
  std::unique_ptr<SBMLDocument> doc(readSBMLFromString(text.c_str()));
  const Model* m = doc->getModel();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getId(), "ZYM_model");
  EXPECT_EQ(m->getMetaId(), "ZYM00001");
  EXPECT_EQ(m->getCompartment(0)->getId(), "c1");
  EXPECT_EQ(m->getSpecies(0)->getId(), "s1");
  EXPECT_EQ(m->getSpecies(0)->getName(), "X");
  EXPECT_EQ(m->getSpecies(2)->getMetaId(), "ZYM00005");
  const Reaction* r = m->getReaction(0);
  EXPECT_EQ(r->getId(), "r1");
  EXPECT_EQ(r->getKineticLaw()->getParameter(0)->getId(), "RC_r1");
  EXPECT_EQ(r->getKineticLaw()->getParameter(0)->getValue(), 0.5);
  // SBML_formulaToL3String returns a malloc'd string, so the unique_ptr frees it with std::free.
  const std::unique_ptr<char, decltype(&std::free)> formula(SBML_formulaToL3String(r->getKineticLaw()->getMath()),
                                                           &std::free);
  EXPECT_EQ(std::string(formula.get()), "RC_r1 * s1 * s3^2");
  EXPECT_EQ(r->getProduct(1)->getSpecies(), "s1");
  EXPECT_EQ(r->getProduct(1)->getStoichiometry(), 2);  // also a substrate: not consumed
  EXPECT_NE(text.find("\r\n    <listOfSpecies>\r\n"), std::string::npos);
  // rfind from position 0 can only match at the start, which makes this a prefix check.
  EXPECT_NE(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), std::string::npos);
}

// Each scheme holds one construct that CheckSbmlExport refuses. The message starts with CRLF and
// ends with a tab, and an exportable scheme gives the empty string, as the later tests assert.
TEST(SbmlExport, RefusalsInTheirOrder) {
  SchemeBuilder signal;
  signal.Reactant("A");
  signal.Reactant("Wave", "Sine Wave");
  SchemeBuilder switched;
  switched.Reactant("A");
  switched.Equation("E", EquationRole::ReactionStep, 1, 0, 1);
  SchemeBuilder random;
  random.Reactant("A");
  random.Equation("E", EquationRole::ReactionStep, 1, 0, 0, "k * SA * RANDU");
  SchemeBuilder always;
  always.Reactant("A");
  always.Equation("E", EquationRole::Event, 0, 0, 0, "k");
  SchemeBuilder unknown;
  unknown.Reactant("A", "Reactant", 0, "unknown");
  const struct {
    TReactionScheme* scheme;
    const char* message;
  } cases[] = {
      {&signal.scheme, "\r\nThe signal symbols cannot use in SBML.\t"},
      {&switched.scheme, "\r\nThe biochemical switch symbols cannot use in SBML.\t"},
      {&random.scheme, "\r\nROUND, RANDU and RANDG cannot use in SBML.\t"},
      {&always.scheme, "\r\nThe event symbols that always execute cannot use in SBML.\t"},
      {&unknown.scheme, "\r\nThe Concentration of [A] is an incorrect value.\t"},  // no number for the attribute
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSbmlExport(*c.scheme), c.message);
}

// A species that an event executed at every step sets (an assignment rule in
// SBML) and that a reaction consumes is written as a boundary species, which
// SBML requires of a species both rules and reactions would change.
TEST(SbmlExport, ASpeciesSetByARuleIsABoundarySpecies) {
  // Z is consumed by Use and set by the event Set, while W is consumed only by Other. Set gives Z
  // 2 while Time < 1 and 4 otherwise, through its trigger and else equation. With both present,
  // CheckSbmlExport accepts it, unlike the event without them in the refusal test.
  SchemeBuilder b;
  const auto z = b.Reactant("Z", "Reactant", 0, "1.0"), w = b.Reactant("W", "Reactant", 0, "1.0");
  const auto use = b.Equation("Use", EquationRole::ReactionStep, 1, 0, 0, "0.1 * SA");
  b.EQ(use).Substrates = {z};
  const auto other = b.Equation("Other", EquationRole::ReactionStep, 1, 0, 0, "0.1 * SA");
  b.EQ(other).Substrates = {w};
  const auto set = b.Equation("Set", EquationRole::Event, 0, 0, 0, "2", {});
  b.EQ(set).Products = {z};
  b.EQ(set).TriggerEquation = "Time < 1";
  b.EQ(set).ElseEquation = "4";
  // Every equation goes through NormalizeEquationSymbol before the check and the export, as in the
  // round-trip test.
  for (const auto key : {use, other, set}) NormalizeEquationSymbol(b.EQ(key));
  ASSERT_EQ(CheckSbmlExport(b.scheme), "");
  TSBMLInformation info;
  const std::string text = WriteSbmlDocument(b.scheme, "model", nullptr, info);
  const std::vector<std::string> errors = ConsistencyErrors(text);
  // On failure, prints the first libsbml error and then the whole document.
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front()) << "\n" << text;
  std::unique_ptr<SBMLDocument> doc(readSBMLFromString(text.c_str()));
  EXPECT_TRUE(doc->getModel()->getSpecies("s2")->getBoundaryCondition());   // Z
  EXPECT_FALSE(doc->getModel()->getSpecies("s1")->getBoundaryCondition());  // W, only in a reaction
}

// Runs a scheme to time 3 and gives each variable's final value by name.
std::map<std::string, double> FinalValues(TReactionScheme& scheme) {
  TimeCourseRequest request;
  // ResultValue below reads index 6, the second of these conditions.
  request.Conditions = {3, 6};
  request.Settings.Method = kCvodeMethod;
  request.Settings.Convergence = 1e-9;
  request.Settings.AbsoluteTolerance = 1e-12;
  request.Settings.MaxStepSize = 0.5;
  // A fixed seed keeps both runs on the same random draws.
  request.Seed = 1;
  const TimeCourseResult r = RunTimeCourse(scheme, request);
  EXPECT_EQ(r.Outcome.Result, RunResult::Completed) << r.Outcome.Message;
  std::map<std::string, double> values;
  // Variables are numbered 1 to N, so index 0 of VariableNames is skipped.
  for (int i = 1; i <= r.Model.N; ++i) values[r.Model.VariableNames[static_cast<size_t>(i)]] = r.Table.ResultValue(0, i, 6);
  return values;
}

// Rules and events: an algebraic equation, a parameter's rate, an event with a
// delay and one that always executes with an else equation.
TEST(SbmlExport, RulesAndEventsComeBackComputingTheSame) {
  // R turns A into B at k*A*P, and the algebraic equation holds Y at 2*B. P grows at the constant
  // rate c = 0.1, so it is 0.5 + 0.1*3 = 0.8 at time 3. Refill sets A to 1 a delay of 0.25 after B
  // exceeds 0.5, and Step gives Q 2 while Time < 1 and 3 afterwards.
  SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
  const auto y = b.Reactant("Y", "Reactant", 0, "0.0"), p = b.Reactant("P", "Parameter", 0, "0.5");
  const auto q = b.Reactant("Q", "Parameter", 0, "0.0");
  const auto step = b.Equation("R", EquationRole::ReactionStep, 1, 1, 0, "k * SA * MA");
  b.EQ(step).Substrates = {a};
  b.EQ(step).Modifiers = {p};
  b.EQ(step).Products = {bb};
  const auto rule = b.Equation("Alg", EquationRole::AlgebraicEquation, 0, 1, 0, "2 * MA", {});
  b.EQ(rule).Modifiers = {bb};
  b.EQ(rule).Products = {y};
  // Ties Y to the rule Alg as the variable that rule defines.
  BindToAlgebraicEquation(b.scheme, y, rule);
  const auto rate = b.Equation("Rate", EquationRole::ReactionStep, 0, 0, 0, "c", {{"c", "0.1", false}});
  b.EQ(rate).Products = {p};
  const auto event = b.Equation("Refill", EquationRole::Event, 0, 1, 0, "1", {});
  b.EQ(event).Modifiers = {bb};
  b.EQ(event).Products = {a};
  b.EQ(event).TriggerEquation = "MA > 0.5";
  b.EQ(event).DelayEquation = "0.25";
  b.EQ(event).Execute = "State Transition";
  const auto always = b.Equation("Step", EquationRole::Event, 0, 0, 0, "2", {});
  b.EQ(always).Products = {q};
  b.EQ(always).TriggerEquation = "Time < 1";
  b.EQ(always).ElseEquation = "3";
  for (const auto key : {step, rule, rate, event, always}) NormalizeEquationSymbol(b.EQ(key));
  ASSERT_EQ(CheckSbmlExport(b.scheme), "");

  // The process id in the name keeps concurrent test processes from sharing one file.
  const std::string path = (fs::temp_directory_path() / ("zymo-rules-" + std::to_string(::getpid()) + ".xml")).string();
  // Copied before ExportSbml is handed b.scheme, so the reference run at the end uses the scheme
  // as built.
  TReactionScheme original = b.scheme;
  const SbmlExportResult exported = ExportSbml(b.scheme, path, nullptr);
  ASSERT_TRUE(exported.Ok);
  // The export reports, with a green line, that the kinetic parameter c was turned into the
  // constant 0.1.
  EXPECT_NE(std::find(exported.Info.Lines().begin(), exported.Info.Lines().end(),
                      InfoLine{InfoColour::Green,
                               "The kinetic parameter [c] of the algebraic equation [Rate] is evaluated and converted to "
                               "the constant value 0.1."}),
            exported.Info.Lines().end());
  const std::string text = ReadFileBytes(path);
  const std::vector<std::string> errors = ConsistencyErrors(text);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front()) << "\n" << text;
  TReactionScheme back;
  const SbmlImportResult imported = ImportSbml(path, back, SbmlParameterMode::AllParameters);
  // Removed before the ASSERT, which would return early and leave the file behind.
  fs::remove(path);
  ASSERT_TRUE(imported.Ok) << imported.Error;
  // Both schemes run with the same request inside FinalValues.
  const auto before = FinalValues(original), after = FinalValues(back);
  EXPECT_NEAR(before.at("P"), 0.8, 1e-9);  // 0.5 + 0.1 t
  EXPECT_EQ(before.at("Q"), 3);            // the else value once Time >= 1
  EXPECT_NEAR(before.at("Y"), 2 * before.at("B"), 1e-9);
  // Every variable of the original must come back under the same name and agree to within 1e-6.
  for (const auto& [name, value] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_NEAR(after.at(name), value, 1e-6) << name;
  }
}

// Every example that can be exported: libsbml finds no error, and the
// document imported again computes the same time course.
TEST(SbmlExport, ExamplesPassLibsbmlAndComeBackComputingTheSame) {
  // Counts only the round trips completed, one per example and level, so at least six means at
  // least three examples passed at both levels.
  int exported = 0;
  // ZYMO_DATA_DIR is a build-time macro. Only .zsm files are read, and schemes that
  // CheckSbmlExport refuses are skipped without being counted.
  for (const auto& entry : fs::directory_iterator(std::string(ZYMO_DATA_DIR) + "/examples")) {
    if (entry.path().extension() != ".zsm") continue;
    TReactionScheme scheme;
    LoadReactionSchemeDocument(scheme, entry.path().string(), DocumentContext{});
    if (!CheckSbmlExport(scheme).empty()) continue;
    // As written (level 2 version 4) and converted by libsbml to level 3 version 2.
    for (const auto& [level, version] : {std::pair{2u, 4u}, std::pair{3u, 2u}}) {
      SCOPED_TRACE(std::to_string(level) + "." + std::to_string(version));
      // Both levels reuse one path, which is removed on every branch before the next level writes
      // it.
      const std::string path = (fs::temp_directory_path() / ("zymo-export-" + std::to_string(::getpid()) + ".xml")).string();
      const SbmlExportResult result = ExportSbml(scheme, path, nullptr, level, version);
      ASSERT_TRUE(result.Ok) << entry.path();
      const std::string text = ReadFileBytes(path);
      const std::vector<std::string> errors = ConsistencyErrors(text);
      EXPECT_TRUE(errors.empty()) << entry.path() << ": " << (errors.empty() ? "" : errors.front());
      std::unique_ptr<SBMLDocument> doc(readSBMLFromString(text.c_str()));
      EXPECT_EQ(doc->getLevel(), level);
      EXPECT_EQ(doc->getVersion(), version);
      // A scheme with values to estimate is checked only for leaving the text unknown out of the
      // document. It is neither imported nor counted.
      if (CountUnknownValues(scheme) > 0) {
        // Values to be estimated are parameters without a value: nothing to compute with.
        EXPECT_EQ(text.find("value=\"unknown\""), std::string::npos);
        fs::remove(path);
        continue;
      }

      TReactionScheme back;
      // Incorporate mode may fold constants into the laws, so a variable of the original can be
      // missing from the imported scheme; the loop below skips such variables.
      const SbmlImportResult imported = ImportSbml(path, back, SbmlParameterMode::Incorporate);
      fs::remove(path);
      ASSERT_TRUE(imported.Ok) << entry.path() << ": " << imported.Error;
      TimeCourseRequest request;
      // Runs to time 5, and ResultValue reads index 10, the second condition, in both tables.
      request.Conditions = {5, 10};
      request.Settings.Method = kCvodeMethod;
      request.Settings.Convergence = 1e-9;
      request.Settings.AbsoluteTolerance = 1e-12;
      request.Seed = 1;
      const TimeCourseResult a = RunTimeCourse(scheme, request), b = RunTimeCourse(back, request);
      for (int i = 1; i <= a.Model.N; ++i) {
        const std::string& name = a.Model.VariableNames[static_cast<size_t>(i)];
        // Variables are matched by name, since the imported scheme may order them differently or
        // lack some.
        const auto j = std::find(b.Model.VariableNames.begin(), b.Model.VariableNames.end(), name);
        if (j == b.Model.VariableNames.end()) continue;  // a constant taken into the laws
        const int k = static_cast<int>(j - b.Model.VariableNames.begin());
        const double va = a.Table.ResultValue(0, i, 10), vb = b.Table.ResultValue(0, k, 10);
        // The tolerance is 1e-6 absolute for values up to 1 and relative above that; for va = 250
        // it is 2.5e-4.
        EXPECT_NEAR(va, vb, 1e-6 * std::max(1.0, std::fabs(va))) << entry.path() << " " << name;
      }
      ++exported;
    }
  }
  EXPECT_GE(exported, 6);
}

}  // namespace
}  // namespace zymo
