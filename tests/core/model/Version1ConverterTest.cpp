/*
 * Tests the conversion of version-1 scheme text into the current document form. Lines are
 * scrambled with XorLegacyLine, the form ConvertVersion1Document reads, and converted to document
 * text. ReadReactionSchemeDocument then loads that text into a TReactionScheme, whose layer,
 * symbols, reactions, global parameters and comments are checked. Bad records must fail with a
 * UserError that names the line, the record kind and the reason.
 */
#include "model/Version1Converter.h"

#include <gtest/gtest.h>

#include "base/LegacyText.h"
#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo {
namespace {

// Scrambles each line and ends it with CRLF, giving the input ConvertVersion1Document expects.
std::string Scramble(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += XorLegacyLine(l) + "\r\n";
  return out;
}

TEST(Version1Converter, ConvertsEveryRecordKind) {
  // The third field of a Reactant record is its kind number. 0 stays Reactant and 1 becomes a
  // Parameter that keeps its type, Pool. 3 is a Sine Wave taking four extra values. 2 takes
  // time-value pairs, here (0,0) and (10,2). The seventh field is the coefficient, 2 for P.
  const std::string zsw = Scramble({
      "Description,\"A version-1 scheme, converted\"",
      "GlobalVariable,2,2.5",
      "Reactant,S,0,10,20,5.0,1,Variable",
      "Reactant,P,0,200,20,0.0,2,Variable",
      "Reactant,I,1,30,90,0.3,1,Pool",
      "Reactant,light,3,0,0,0,1,Variable,1.0,24,-0.5,1.0",
      "Reactant,dose,2,0,0,0,1,Variable,0,0,10,2",
      "Mass Action,k1,50,50,0.1,S;S,P",
      "Competitive Inhibition,v,100,20,V1*s1/(V2*(1+m1/V3)+S1),S,I,P,1.0;0.5;0.2",
      "My Step,u,0,0,V1*S2,;P,,,3",
  });
  const std::string converted = ConvertVersion1Document(zsw, "Old scheme");
  EXPECT_NE(converted.find("<ListOfLocalKineticVariables NumberOfLocalKineticVariables=\"2\">"), std::string::npos);

  TReactionScheme scheme;
  // Everything lands in one layer named after the second argument of the conversion.
  ReadReactionSchemeDocument(scheme, converted, {});
  ASSERT_EQ(scheme.Layers.size(), 1u);
  const TLayer& layer = scheme.Layers[0];
  EXPECT_EQ(layer.Name, "Old scheme");
  ASSERT_EQ(layer.Reactants.size(), 5u);
  EXPECT_EQ(Base(layer.Reactants[1]).StoichiometricCoefficient(), "2");
  EXPECT_EQ(Base(layer.Reactants[2]).SymbolType, "Parameter");
  EXPECT_EQ(Base(layer.Reactants[2]).ReactantType, "Pool");
  const TReactant& light = Base(layer.Reactants[3]);
  EXPECT_EQ(light.SymbolType, "Sine Wave");
  EXPECT_EQ(light.LocalValue("Phase"), "-0.5");
  EXPECT_TRUE(light.LocalAllowMinus("Phase"));
  const TReactant& dose = Base(layer.Reactants[4]);
  ASSERT_EQ(dose.PerturbationPoints.size(), 2u);
  EXPECT_EQ(dose.PerturbationPoints[1], (TPerturbationPoint{"10", "2"}));

  const TMassAction& k1 = std::get<TMassAction>(layer.Reactions[0]);
  EXPECT_EQ(k1.Substrates.size(), 2u);
  EXPECT_EQ(k1.LocalParameters[0], (TKineticVariable{"Rate Constant", "0.1", false}));
  const TMathematicalEquation& v = std::get<TMathematicalEquation>(layer.Reactions[1]);
  EXPECT_EQ(v.Role, EquationRole::StandardLaw);
  // Old names take the two-letter form: V1 becomes VA, s1 and S1 become SA, and m1 becomes MA. The
  // normalized form then replaces VA, VB and VC with local parameter markers.
  EXPECT_EQ(v.MathematicalEquation, "VA*SA/(VB*(1+MA/VC)+SA)");
  EXPECT_EQ(v.NormalizedEquation, "@\x01*SA/(@\x02*(1+MA/@\x03)+SA)");
  EXPECT_EQ(v.ModifierType, std::vector<std::string>{"Inhibitor"});
  EXPECT_EQ(FindReactant(scheme, v.Modifiers[0])->SymbolName, "I");
  const TMathematicalEquation& u = std::get<TMathematicalEquation>(layer.Reactions[2]);
  EXPECT_EQ(u.Role, EquationRole::ReactionStep);
  EXPECT_EQ(u.MathematicalEquation, "VA*SB");
  // ";P" gives an empty first substrate, held as kNoSymbol, followed by P.
  EXPECT_EQ(u.Substrates.size(), 2u);
  EXPECT_EQ(u.Substrates[0], kNoSymbol);
  // The GlobalVariable index is one-based, so index 2 lands at GlobalParameters[1].
  EXPECT_EQ(scheme.GlobalParameters[1].Value, "2.5");
  EXPECT_EQ(scheme.Comments.Lines, std::vector<std::string>{"A version-1 scheme, converted"});
}

TEST(Version1Converter, EmptyNameGivesLayerOneAndBadRecordsFail) {
  TReactionScheme scheme;
  // An empty name falls back to "Layer 1"; Version1LayerName keeps only the file's stem, without
  // folder or extension.
  ReadReactionSchemeDocument(scheme, ConvertVersion1Document(Scramble({"Reactant,A,0,0,0,1,1,Variable"}), ""), {});
  EXPECT_EQ(scheme.Layers[0].Name, "Layer 1");
  EXPECT_EQ(Version1LayerName("/home/u/My Scheme.zsw"), "My Scheme");
  // Each refusal names the line (counted from 1, blank lines included), the record kind and why.
  const struct {
    const char* Record;
    const char* Where;
  } bad[] = {
      {"Reactant,A,9,0,0,1,1,Variable", "Line 2 (Reactant): the reactant kind 9 is not in 0..7"},
      {"Reactant,A", "Line 2 (Reactant): the record has 2 fields; field 3 is missing"},
      {"GlobalVariable,27,1", "Line 2 (GlobalVariable): the global parameter index 27 is not in 1..26"},
      {"Mass Action,k,x,0,1,,", "Line 2 (Mass Action): field 3 \"x\" is not a whole number"},
      {"Reactant,s,3,0,0,0,1,Variable,1", "Line 2 (Reactant): a Sine Wave needs 4 parameters"},
      {"Parameter,Km,0,30,80,0.5,1,Variable", "Line 2 (Parameter): the record has 8 fields; field 9 is missing"},
  };
  // The limits under test are reactant kinds 0..7, global indexes 1..26, whole numbers in numeric
  // fields and four values for a Sine Wave. A Parameter record needs a ninth field, which a
  // Reactant with the same fields does without.
  for (const auto& c : bad) {
    SCOPED_TRACE(c.Record);
    try {
      ConvertVersion1Document(Scramble({"", c.Record}), "x");
      ADD_FAILURE() << "accepted";
    } catch (const UserError& e) {
      // The text is a fixed heading line followed by the specific reason, each ending in a tab.
      EXPECT_EQ(std::string(e.what()),
                std::string("\r\nFile I/O Error in LoadReactionSchemeDocument.\t\r\n") + c.Where + "\t");
    }
  }
}

}  // namespace
}  // namespace zymo
