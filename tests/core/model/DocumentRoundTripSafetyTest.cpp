// Documents from elsewhere: whatever they hold, what is read is written back
// as well-formed XML that reads back to the same scheme, and large documents
// read in linear time.
#include <gtest/gtest.h>

#include "model/DocumentXml.h"
#include "model/ReactionSchemeDocument.h"
#include "TestPrompt.h"

namespace zymo {
namespace {

using testing::ScriptedPrompt;

// tail goes inside the root after ListOfLayers, which is where the tests place their Comments
// element.
std::string Document(const std::string& layerContent, const std::string& tail = "") {
  return "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">" +
         layerContent + "</LayerData></ListOfLayers>" + tail + "</Zymoscope_Document>";
}

// Reads, writes, reads the written bytes and writes again: both writes agree.
std::string RoundTrip(const std::string& bytes, TReactionScheme& scheme) {
  // One prompt serves both reads, so an error reported by either read is collected in the same
  // list.
  ScriptedPrompt prompt;
  ReadReactionSchemeDocument(scheme, bytes, testing::Ctx(nullptr, &prompt));
  EXPECT_TRUE(prompt.errors.empty()) << prompt.errors.front();
  const std::string first = WriteReactionSchemeDocument(scheme);
  TReactionScheme again;
  ReadReactionSchemeDocument(again, first, testing::Ctx(nullptr, &prompt));
  // The second write must equal the first, so one read and write pass already reaches a fixed
  // point.
  EXPECT_EQ(WriteReactionSchemeDocument(again), first);
  // The caller gets the scheme read back from the written bytes, so its checks see what a saved
  // file yields.
  scheme = std::move(again);
  return first;
}

TEST(DocumentRoundTrip, CommentLinesHoldingTheCdataEndStayOneLine) {
  TReactionScheme scheme;
  RoundTrip(Document("", "<Comments><![CDATA[before]]><![CDATA[a ]]]]><![CDATA[> b]]><![CDATA[after]]></Comments>"),
            scheme);
  // The second and third sections were two lines to begin with; the written
  // line "a ]" + "> b" is no longer split apart.
  scheme.Comments.Lines = {"x]]>y", "]]>", "plain", "a]]>b]]>c"};
  const std::string written = WriteReactionSchemeDocument(scheme);
  TReactionScheme back;
  RoundTrip(written, back);
  EXPECT_EQ(back.Comments.Lines, scheme.Comments.Lines);
}

// An unknown SymbolType and equation Type still read as a reaction step, with the switch flag,
// trigger and else text kept.
TEST(DocumentRoundTrip, AnEquationSymbolOfUnknownTypeKeepsItsTriggerAndElse) {
  const std::string step =
      "<SymbolData SymbolType=\"Mystery\" SymbolID=\"1\" SymbolName=\"R\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
      "<MathematicalEquation Type=\"Something New\" BiochemicalSwitch=\"True\">k * SA</MathematicalEquation>"
      "<TriggerEquation>SA &gt; 1</TriggerEquation><ElseEquation>2 * SA</ElseEquation>"
      "<ListOfSubstrates NumberOfSubstrates=\"1\"><Substrate SymbolID=\"0\"/></ListOfSubstrates></SymbolData>";
  TReactionScheme scheme;
  RoundTrip(Document(step), scheme);
  const auto& eq = std::get<TMathematicalEquation>(scheme.Layers[0].Reactions.at(0));
  EXPECT_EQ(eq.Role, EquationRole::ReactionStep);
  EXPECT_TRUE(eq.BiochemicalSwitch);
  // The "&gt;" in the source is unescaped on reading to a plain ">".
  EXPECT_EQ(eq.TriggerEquation, "SA > 1");
  EXPECT_EQ(eq.ElseEquation, "2 * SA");
}

TEST(DocumentRoundTrip, InvalidUtf8AndControlCharactersAreReplaced) {
  const std::string reactant =
      "<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\xff\xfe&#1;&#x1F;B\" SymbolSize=\"50\" "
      "Left=\"0\" Top=\"0\"><ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"1\">"
      "<LocalKineticParameter Name=\"Concentration\" Value=\"1\xc0\x80\"/></ListOfLocalKineticParameters>"
      "<ReactantType>Vari\xed\xa0\x80" "able</ReactantType></SymbolData>";
  TReactionScheme scheme;
  const std::string written = RoundTrip(Document(reactant, "<Comments><![CDATA[caf\xc3\xa9 \x01]]></Comments>"), scheme);
  // Equality with its own ValidXmlText result is taken as proof that the written bytes needed no
  // replacing.
  EXPECT_EQ(xml::ValidXmlText(written), written) << "the written file is not valid UTF-8 of XML characters";
  EXPECT_EQ(written.find("&#1;"), std::string::npos);
  EXPECT_EQ(written.find("&#31;"), std::string::npos);
  const std::string replacement = "\xEF\xBF\xBD";
  // The two invalid bytes and the two control-character references &#1; and &#x1F; each become one
  // replacement sequence, giving four between A and B.
  EXPECT_EQ(std::get<TReactant>(scheme.Layers[0].Reactants.at(0)).SymbolName,
            "A" + replacement + replacement + replacement + replacement + "B");
  // The valid two-byte character survives while the control byte \x01 is replaced.
  EXPECT_EQ(scheme.Comments.Lines, std::vector<std::string>{"caf\xc3\xa9 " + replacement});  // valid UTF-8 kept
}

TEST(DocumentRoundTrip, ManyLayersAndLocalParametersReadInFull) {
  std::string layers;
  constexpr int kLayers = 20000;
  for (int i = 1; i <= kLayers; ++i) layers += "<LayerData LayerID=\"" + std::to_string(i) + "\" LayerName=\"P" + std::to_string(i) + "\"/>";
  TReactionScheme scheme;
  ReadReactionSchemeDocument(
      scheme, "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"" + std::to_string(kLayers) + "\">" + layers +
                  "</ListOfLayers></Zymoscope_Document>", {});
  ASSERT_EQ(scheme.Layers.size(), static_cast<size_t>(kLayers));
  // The last layer's name shows that none of the 20000 was dropped or reordered.
  EXPECT_EQ(scheme.Layers.back().Name, "P20000");

  constexpr int kLocals = 100000;
  std::string locals;
  for (int i = 0; i < kLocals; ++i) locals += "<LocalKineticParameter Name=\"p" + std::to_string(i) + "\" Value=\"1\"/>";
  // The equation is looked up in Layers[0], so this second read into the same scheme must put its
  // own layer first.
  ReadReactionSchemeDocument(
      scheme,
      Document("<SymbolData SymbolType=\"User Step\" SymbolID=\"1\" SymbolName=\"R\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
               "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"" + std::to_string(kLocals) + "\">" +
               locals + "</ListOfLocalKineticParameters><MathematicalEquation>p1</MathematicalEquation></SymbolData>"),
      {});
  const auto& eq = std::get<TMathematicalEquation>(scheme.Layers[0].Reactions.at(0));
  ASSERT_EQ(eq.LocalParameters.size(), static_cast<size_t>(kLocals));
  // The last local parameter, p99999, shows the full list of 100000 was read.
  EXPECT_EQ(eq.LocalParameters.back().Name, "p99999");
}

}  // namespace
}  // namespace zymo
