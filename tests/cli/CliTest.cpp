#include <gtest/gtest.h>

#include <filesystem>

#include "base/FileIo.h"
#include "base/LegacyText.h"
#include "RunZymo.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::RunZymo;

const std::string kExamples = std::string(ZYMO_DATA_DIR) + "/examples/";

TEST(Cli, HelpAndUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"info", "--help"}, {"convert", "--help"}}) {
    const auto r = RunZymo(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_NE(r.out.find("Usage"), std::string::npos);
  }
  EXPECT_EQ(RunZymo({}).exitCode, 2);
  EXPECT_EQ(RunZymo({"frobnicate"}).exitCode, 2);
  EXPECT_EQ(RunZymo({"info"}).exitCode, 2);
}

TEST(Cli, InfoShowsSymbolsConnectionsAndGlobals) {
  const auto r = RunZymo({"info", kExamples + "enzyme_mechanism.zsm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Layers: 1"), std::string::npos);
  EXPECT_NE(r.out.find("Reactant \"ES\"  Concentration=0.0  Coefficient=1  [Variable]"), std::string::npos);
  EXPECT_NE(r.out.find("Mass Action \"k1\"  Rate Constant=10.0\n    E + S -> ES"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Global parameters in use: none"), std::string::npos);

  const auto pathway = RunZymo({"info", kExamples + "pathway.zsm"});
  EXPECT_NE(pathway.out.find("role: standard law"), std::string::npos);
  EXPECT_NE(pathway.out.find("slots: SA=A MA=I"), std::string::npos) << pathway.out;
}

TEST(Cli, UnreadableFileExitsTwoWithTheMessage) {
  const auto missing = RunZymo({"info", "/nonexistent/file.zsm"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "File I/O Error in LoadReactionSchemeDocument.\n");
  EXPECT_TRUE(missing.out.empty());
}

TEST(Cli, ConvertRewritesInTheCurrentForm) {
  const fs::path dir = fs::temp_directory_path() / ("zymo-convert-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "out.zsm").string();
  const auto r = RunZymo({"convert", kExamples + "signals.zsm", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(kExamples + "signals.zsm"));

  // An older document with numbered operands, read with the operand upgrade.
  const std::string old = (dir / "old.zsm").string();
  WriteFileAtomically(old,
                      "<Zymoscope_Document><ListOfNetworks NumberOfNetworks=\"1\"><NetworkData NetworkName=\"N\">"
                      "<SymbolData SymbolType=\"Michaelis-Menten\" SymbolID=\"1\" SymbolName=\"v\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
                      "<ListOfLocalKineticVariables NumberOfLocalKineticVariables=\"2\">"
                      "<LocalKineticVariable Name=\"Vmax\" Value=\"1\"/><LocalKineticVariable Name=\"Km\" Value=\"2\"/>"
                      "</ListOfLocalKineticVariables><MathematicalEquation>V1*S1/(V2+S1)</MathematicalEquation>"
                      "</SymbolData></NetworkData></ListOfNetworks></Zymoscope_Document>");
  ASSERT_EQ(RunZymo({"convert", "--old-operands", old, out}).exitCode, 0);
  const std::string converted = ReadFileBytes(out);
  EXPECT_NE(converted.find("<ListOfLayers NumberOfLayers=\"1\">"), std::string::npos);
  EXPECT_NE(converted.find("<MathematicalEquation>Vmax*SA/(Km+SA)</MathematicalEquation>"), std::string::npos);
  EXPECT_EQ(RunZymo({"convert", old, (dir / "no" / "x.zsm").string()}).exitCode, 1);

  // A version-1 document becomes one layer named after the file.
  const std::string zsw = (dir / "Legacy.zsw").string();
  WriteFileAtomically(zsw, XorLegacyLine("Reactant,S,0,10,20,5.0,1,Variable") + "\r\n" +
                               XorLegacyLine("Mass Action,k1,50,50,0.1,S,") + "\r\n");
  ASSERT_EQ(RunZymo({"convert", zsw, out}).exitCode, 0);
  const auto info = RunZymo({"info", out});
  EXPECT_NE(info.out.find("Layer 1 \"Legacy\": 1 reactant-like, 1 reaction symbols"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("S -> (none)"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zymo
