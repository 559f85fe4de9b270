// Malformed documents: each fails with the message of the operation that met the
// fault and leaves the stated state; none crashes or hangs.
#include <gtest/gtest.h>

#include "base/FileIo.h"
#include "base/UserError.h"
#include "model/ReactionSchemeDocument.h"
#include "TestPrompt.h"

namespace zymo {
namespace {

using testing::ScriptedPrompt;

// count is written into NumberOfLayers as given, so a test can claim a layer count unrelated to
// the one layer present.
std::string Wrap(const std::string& layerContent, const std::string& count = "1") {
  return "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"" + count +
         "\"><LayerData LayerID=\"1\" LayerName=\"L\">" + layerContent +
         "</LayerData></ListOfLayers></Zymoscope_Document>";
}

const std::string kGoodReactant =
    "<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
    "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"1\"><LocalKineticParameter Name=\"Concentration\" Value=\"1\"/></ListOfLocalKineticParameters>"
    "<ReactantType>Variable</ReactantType></SymbolData>";

// Each table entry sets exactly one of thrown or reported. Because find("") is 0, the default
// where matches any message.
struct BadDocument {
  const char* name;
  std::string bytes;
  const char* thrown;      // message of a failed load, or nullptr
  const char* reported;    // message reported for a layer, or nullptr
  const char* where = "";  // what the message's last line says about where
};

// rfind starting at position 0 can only match at the start, so this tests for a prefix without
// scanning the whole text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Document-level faults (not XML, empty, unclosed, foreign root, missing or oversized layer count)
// must throw from LoadReactionSchemeDocument. Faults inside one symbol are reported through the
// prompt from LoadEditArea instead.
std::vector<BadDocument> BadDocuments() {
  return {
      {"NotXml", "this is not xml", "\r\nFile I/O Error in LoadReactionSchemeDocument.\t", nullptr, "line 1"},
      {"Empty", "", "\r\nFile I/O Error in LoadReactionSchemeDocument.\t", nullptr},
      {"Unclosed", "<Zymoscope_Document>\r\n<ListOfLayers>", "\r\nFile I/O Error in LoadReactionSchemeDocument.\t",
       nullptr, "line 2"},
      {"ForeignRoot", "<html><ListOfLayers NumberOfLayers=\"0\"/></html>",
       "\r\nFile I/O Error in LoadReactionSchemeDocument.\t", nullptr, "the root element is <html>"},
      {"MissingLayerCount", "<Zymoscope_Document><ListOfLayers/></Zymoscope_Document>",
       "\r\nFile I/O Error in LoadReactionSchemeDocument.\t", nullptr},
      {"HugeLayerCount", Wrap("", "2000000000"), "\r\nFile I/O Error in LoadReactionSchemeDocument.\t", nullptr},
      {"MissingSymbolId",
       Wrap("<SymbolData SymbolType=\"Reactant\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"/>"), nullptr,
       "\r\nFile I/O Error in LoadEditArea.", "At element <SymbolData>, line 1 (symbol [A]): attribute SymbolID"},
      {"TextLeft",
       Wrap(kGoodReactant + "\n<SymbolData SymbolType=\"Reactant\" SymbolID=\"2\" SymbolName=\"B\" SymbolSize=\"50\" Left=\"x\" Top=\"0\"/>"),
       nullptr, "\r\nFile I/O Error in LoadEditArea.", "At element <SymbolData>, line 2 (symbol [B]): attribute Left"},
      {"HugeLocalCount",
       Wrap("<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
            "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"2147483647\"/></SymbolData>"),
       nullptr, "\r\nFile I/O Error in LoadEditArea."},
      {"SlotWithoutId",
       Wrap(kGoodReactant +
            "<SymbolData SymbolType=\"Mass Action\" SymbolID=\"2\" SymbolName=\"k\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
            "<ListOfSubstrates NumberOfSubstrates=\"1\"><Substrate/></ListOfSubstrates></SymbolData>"),
       nullptr, "\r\nFile I/O Error in LoadEditArea."},
      {"TwoSwitchers",
       Wrap("<SymbolData SymbolType=\"Step\" SymbolID=\"2\" SymbolName=\"k\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
            "<MathematicalEquation/><ListOfSwitchers NumberOfSwitchers=\"2\"><Switcher SymbolID=\"0\"/>"
            "<Switcher SymbolID=\"0\"/></ListOfSwitchers></SymbolData>"),
       nullptr, "\r\nFile I/O Error in LoadEditArea."},
      {"MissingPointCount",
       Wrap("<SymbolData SymbolType=\"Arbitrary Signal\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
            "<ListOfPerturbationPoints/></SymbolData>"),
       nullptr, "\r\nFile I/O Error in LoadEditArea."},
  };
}

TEST(DocumentErrors, MalformedDocumentsFailWithTheirMessage) {
  for (const BadDocument& bad : BadDocuments()) {
    SCOPED_TRACE(bad.name);
    TReactionScheme scheme;
    ScriptedPrompt prompt;
    // The prompt records reported errors in prompt.errors, which the reported branch below
    // inspects.
    const DocumentContext context = testing::Ctx(nullptr, &prompt);
    try {
      ReadReactionSchemeDocument(scheme, bad.bytes, context);
      // A load that does not throw is correct only for an entry with no thrown message.
      EXPECT_EQ(bad.thrown, nullptr) << "loaded without error";
    } catch (const UserError& e) {
      ASSERT_NE(bad.thrown, nullptr) << e.what();
      EXPECT_TRUE(StartsWith(e.what(), bad.thrown)) << e.what();
      EXPECT_NE(std::string(e.what()).find(bad.where), std::string::npos) << e.what();
      // The message must be longer than the prefix plus a few characters, so it carries some
      // detail about where the fault is.
      EXPECT_GT(std::string(e.what()).size(), std::string(bad.thrown).size() + 4) << "says nothing about where";
    }
    // Whatever happened, the editor has one or more layers to work on.
    ASSERT_FALSE(scheme.Layers.empty());
    if (bad.reported) {
      ASSERT_EQ(prompt.errors.size(), 1u);
      EXPECT_TRUE(StartsWith(prompt.errors[0], bad.reported)) << prompt.errors[0];
      EXPECT_NE(prompt.errors[0].find(bad.where), std::string::npos) << prompt.errors[0];
      EXPECT_NE(prompt.errors[0].find("<SymbolData>"), std::string::npos) << prompt.errors[0];
      // A symbol fault empties only that layer, which still keeps its own name "L".
      EXPECT_TRUE(scheme.Layers[0].Reactants.empty());  // that layer emptied
      EXPECT_TRUE(scheme.Layers[0].Reactions.empty());
      EXPECT_EQ(scheme.Layers[0].Name, "L");
    } else {
      // After a thrown load the scheme is reset to one empty layer named "Layer 1".
      ASSERT_EQ(scheme.Layers.size(), 1u);  // cleared to one empty layer
      EXPECT_EQ(scheme.Layers[0].Name, "Layer 1");
    }
  }
}

TEST(DocumentErrors, MissingFileFailsLikeAnUnreadableOne) {
  TReactionScheme scheme;
  // The {} context gives no prompt; a missing path throws the same UserError type and still leaves
  // one layer.
  EXPECT_THROW(LoadReactionSchemeDocument(scheme, "/nonexistent/zymo.zsm", {}), UserError);
  ASSERT_EQ(scheme.Layers.size(), 1u);
}

TEST(DocumentErrors, EveryTruncatedPrefixOfAnExampleIsHandled) {
  const std::string bytes = ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/examples/algebra_event_switch.zsm");
  // Cuts at lengths 0, 7, 14 and so on; each prefix either loads or throws the document-level
  // message followed by "\r\n".
  for (size_t n = 0; n < bytes.size(); n += 7) {
    TReactionScheme scheme;
    ScriptedPrompt prompt;
    try {
      ReadReactionSchemeDocument(scheme, bytes.substr(0, n), testing::Ctx(nullptr, &prompt));
    } catch (const UserError& e) {
      EXPECT_TRUE(StartsWith(e.what(), "\r\nFile I/O Error in LoadReactionSchemeDocument.\t\r\n")) << e.what();
    }
    // n is printed on failure to identify the cut that left no layer.
    ASSERT_FALSE(scheme.Layers.empty()) << n;
  }
}

}  // namespace
}  // namespace zymo
