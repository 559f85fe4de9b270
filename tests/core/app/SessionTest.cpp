/*
 * Tests session helpers. They cover the palette taken from the standard symbol library, the
 * creation or upgrade of library documents, the conversion of a legacy text library, writing,
 * detecting and deleting the autosave, recovery after a kill during autosave, the removal of
 * temporary files, and the window caption. Every test works inside a per-process temporary folder
 * that the fixture creates and removes. folder_ is that path with a trailing slash, because the
 * tests join it to file names by plain concatenation.
 */
#include "app/LegacyLibrary.h"
#include "app/Session.h"
#include "base/LegacyText.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "base/FileIo.h"
#include "base/UserError.h"
#include "model/ReactionSchemeDocument.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zymo-session-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    folder_ = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string folder_;
};

// The standard library yields 22 palette entries, starting with Reactant and ending with Signal
// Connector.
TEST_F(SessionTest, StandardPaletteStopsAtTheShortcut) {
  const TSymbolLibrary standard = ReadSymbolLibrary(ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/StandardSymbols.zsm"));
  const auto entries = StandardPaletteEntries(standard);
  ASSERT_EQ(entries.size(), 22u);  // 9 reactant-like kinds, mass action, 12 laws
  EXPECT_EQ(entries.front(), "Reactant");
  EXPECT_EQ(entries.back(), "Signal Connector");
  // Entries after the shortcut template are not offered.
  const TSymbolLibrary reordered = ReadSymbolLibrary(
      "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"S\">"
      "<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"a\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"/>"
      "<SymbolData SymbolType=\"\" SymbolID=\"2\" SymbolName=\"b\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"/>"
      "<SymbolData SymbolType=\"Shortcut\" SymbolID=\"3\" SymbolName=\"c\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"/>"
      "<SymbolData SymbolType=\"Parameter\" SymbolID=\"4\" SymbolName=\"d\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"/>"
      "</LayerData></ListOfLayers></Zymoscope_Document>");
  // The library holds Reactant, an entry with an empty type, Shortcut and Parameter, but only
  // Reactant is listed. Neither the empty-type entry nor anything from the shortcut onward is
  // offered.
  EXPECT_EQ(StandardPaletteEntries(reordered), std::vector<std::string>{"Reactant"});
}

// When the library file is missing, LoadLibraryDocument returns an empty library under the given
// layer name and writes that empty document to disk.
TEST_F(SessionTest, LibraryDocumentsAreCreatedAndOlderOnesRewritten) {
  const std::string path = folder_ + "EventLibrary.zsm";
  const TSymbolLibrary created = LoadLibraryDocument(path, "Event Library");
  EXPECT_TRUE(created.Entries.empty());
  EXPECT_EQ(created.LayerName, "Event Library");
  EXPECT_EQ(ReadFileBytes(path), EmptyLibraryDocument("Event Library"));
  EXPECT_NE(ReadFileBytes(path).find("<LayerData LayerID=\"1\" LayerName=\"Event Library\" />"), std::string::npos);

  // This document uses the ListOfNetworks and NetworkData element names. Loading reads its one
  // entry and rewrites the file in place with ListOfLayers, leaving no Network element name
  // behind.
  const std::string old = folder_ + "Old.zsm";
  WriteFileAtomically(old, "<Zymoscope_Document><ListOfNetworks NumberOfNetworks=\"1\"><NetworkData NetworkID=\"1\" "
                           "NetworkName=\"Reaction Step Library\"><SymbolData SymbolType=\"Conv\" SymbolID=\"1\" "
                           "SymbolName=\"Conv\" SymbolSize=\"50\" Left=\"0\" Top=\"0\"><MathematicalEquation>k</MathematicalEquation>"
                           "</SymbolData></NetworkData></ListOfNetworks></Zymoscope_Document>");
  const TSymbolLibrary rewritten = LoadLibraryDocument(old, "Reaction Step Library");
  ASSERT_EQ(rewritten.Entries.size(), 1u);
  EXPECT_EQ(rewritten.Entries[0].SymbolType(), "Conv");
  EXPECT_EQ(ReadFileBytes(old).find("Network"), std::string::npos);
  EXPECT_NE(ReadFileBytes(old).find("<ListOfLayers NumberOfLayers=\"1\">"), std::string::npos);
}

TEST_F(SessionTest, LegacyTextLibraryBecomesALibraryDocument) {
  // Fields: type, name, left, top, equation, substrate count + ids (5..), modifier count + ids (24..),
  // local count (52), names (53..), values (62..), product count + ids (71..), size.
  auto line = [](const std::string& type, const std::string& equation) {
    // Each legacy line has 80 comma-separated fields; fields the comment above does not name stay
    // empty.
    std::vector<std::string> f(80);
    f[0] = type, f[1] = type, f[2] = "10", f[3] = "20", f[4] = equation;
    f[5] = "1", f[6] = "0";
    f[24] = "1", f[25] = "0";
    f[52] = "2", f[53] = "V1", f[54] = "V2", f[62] = "1.0", f[63] = "0.5";
    f[71] = "1", f[72] = "0", f[73] = "60";
    // Every line is joined with commas, passed through XorLegacyLine and ended with CRLF, the form
    // ConvertLegacyLibrary reads.
    return XorLegacyLine(JoinCommaText(f)) + "\r\n";
  };
  // Zeta is given before Alpha, so the order checked below comes from sorting and not from the
  // input.
  const std::string converted = ConvertLegacyLibrary(line("Zeta", "VA*SA") + line("Alpha", "VB*MA"));
  const TSymbolLibrary library = ReadSymbolLibrary(converted);
  EXPECT_EQ(library.LayerName, "User Defined Symbols");
  ASSERT_EQ(library.Entries.size(), 2u);
  EXPECT_EQ(library.Entries[0].SymbolType(), "Alpha");  // ordered by type name
  const auto& alpha = std::get<TMathematicalEquation>(std::get<ReactionSymbol>(library.Entries[0].Template));
  EXPECT_EQ(alpha.MathematicalEquation, "VB*MA");
  EXPECT_EQ(alpha.Role, EquationRole::ReactionStep);
  EXPECT_EQ(alpha.SymbolSize, 60);
  // The local names V1 and V2 from fields 53 and 54 pair with the values 1.0 and 0.5 from fields
  // 62 and 63.
  EXPECT_EQ(alpha.LocalParameters, (TKineticVariableList{{"V1", "1.0", true}, {"V2", "0.5", true}}));
  EXPECT_EQ(alpha.ModifierType, std::vector<std::string>{"UserDefined"});
  EXPECT_EQ(library.Entries[1].Definition.NumberOfLocalKineticVariables, 2);
  // A line with only two fields cannot be converted, and the whole conversion throws UserError.
  EXPECT_THROW(ConvertLegacyLibrary(XorLegacyLine("too,short") + "\r\n"), UserError);
}

// An empty scheme is not written, and WriteAutosave returns false. Once the scheme holds a
// reactant, writing it returns true and clears Comments.Modified, while Modified stays true.
// Writing into a folder that does not exist throws UserError.
TEST_F(SessionTest, AutosaveSkipsEmptySchemesAndLeavesTheDocumentState) {
  testing::SchemeBuilder b;
  EXPECT_FALSE(WriteAutosave(b.scheme, folder_));
  EXPECT_FALSE(AutosaveExists(folder_));
  b.Reactant("A");
  b.scheme.Modified = true;
  b.scheme.Comments.Modified = true;
  EXPECT_TRUE(WriteAutosave(b.scheme, folder_));
  EXPECT_TRUE(AutosaveExists(folder_));
  EXPECT_TRUE(b.scheme.Modified);
  EXPECT_FALSE(b.scheme.Comments.Modified);
  TReactionScheme recovered;
  ReadReactionSchemeDocument(recovered, ReadFileBytes(folder_ + kAutosaveFile), {});
  EXPECT_EQ(Base(recovered.Layers[0].Reactants[0]).SymbolName, "A");
  DeleteAutosave(folder_);
  EXPECT_FALSE(AutosaveExists(folder_));
  EXPECT_THROW(WriteAutosave(b.scheme, folder_ + "missing/"), UserError);
}

// The program killed with SIGKILL while autosaving: the autosave left behind
// is a whole document, and recovering it gives the scheme back.
TEST_F(SessionTest, RecoveryAfterTheProgramWasKilledWhileAutosaving) {
  testing::SchemeBuilder b;
  // Twenty thousand reactants make each autosave large, so a write takes long enough to be cut off
  // partway.
  for (int i = 0; i < 20000; ++i) b.Reactant("A" + std::to_string(i));
  ASSERT_TRUE(WriteAutosave(b.scheme, folder_));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child keeps writing until it is killed and never returns into the test framework.
  if (child == 0) {
    for (int n = 0;; ++n) {
      b.Reactant("B" + std::to_string(n));  // each autosave holds one symbol more
      WriteAutosave(b.scheme, folder_);
    }
  }
  ::usleep(300 * 1000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(AutosaveExists(folder_));
  TReactionScheme recovered;
  ReadReactionSchemeDocument(recovered, ReadFileBytes(folder_ + kAutosaveFile), {});
  // The recovered document must parse and hold all the A symbols plus however many B symbols the
  // last completed write had. For example, with 20003 reactants the last one is B2, since 20003 -
  // 20001 = 2.
  ASSERT_GE(recovered.Layers[0].Reactants.size(), 20000u);
  EXPECT_EQ(Base(recovered.Layers[0].Reactants[19999]).SymbolName, "A19999");
  EXPECT_EQ(Base(recovered.Layers[0].Reactants.back()).SymbolName,
            recovered.Layers[0].Reactants.size() == 20000u
                ? "A19999"
                : "B" + std::to_string(recovered.Layers[0].Reactants.size() - 20001));
}

// CleanUpTemporaryFiles removes the scratch files it knows, such as SDE.so and Clipboard.zsm, and
// keeps Autosave.zsm and unrelated files such as keep.txt.
TEST_F(SessionTest, CleanUpAndCaption) {
  for (const char* name : {"Clipboard.zsm", "SDE.c", "SDE.so", "EVE.so", "VL.CSV", "Autosave.zsm", "keep.txt"})
    WriteFileAtomically(folder_ + name, "x");
  EXPECT_TRUE(CleanUpTemporaryFiles(folder_));
  EXPECT_FALSE(FileExists(folder_ + "SDE.so"));
  EXPECT_FALSE(FileExists(folder_ + "Clipboard.zsm"));
  EXPECT_TRUE(FileExists(folder_ + "Autosave.zsm"));  // recovery decides about that one
  EXPECT_TRUE(FileExists(folder_ + "keep.txt"));

  // An empty path or the autosave file inside the session folder gives the bare title. Any other
  // path appends its file name, and the read-only flag adds [Read Only].
  EXPECT_EQ(WindowCaption("", false, folder_), "Zymoscope");
  EXPECT_EQ(WindowCaption(folder_ + "Autosave.zsm", false, folder_), "Zymoscope");
  EXPECT_EQ(WindowCaption("/home/u/models/pathway.zsm", false, folder_), "Zymoscope - pathway.zsm");
  EXPECT_EQ(WindowCaption("/home/u/models/pathway.zsm", true, folder_), "Zymoscope - pathway.zsm [Read Only]");
  EXPECT_EQ(MsgUnhandled("boom"), "\r\nAn anticipated error: boom\t\r\nApplication will terminate.\t");
}

}  // namespace
}  // namespace zymo
