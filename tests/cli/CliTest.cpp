/*
 * Drives the command-line program through RunZymo, which takes an argument list and hands back the
 * exit code and the text written to standard output and standard error; each test compares these
 * with expected text and, for commands that write files, reads the files back. The expected codes
 * follow one pattern: 0 on success, 2 for a command line, argument or document refused before the
 * work, and 1 for a failure during the work (a derivation error, an evaluation error, a file that
 * cannot be written). Tests that write files make a directory under the system temporary directory
 * with the process id in its name and remove it as their last step. Example documents come from
 * the examples folder under ZYMO_DATA_DIR. The Cli group covers info, convert, equations, run,
 * scan, estimate, matlab-export and expr, and the CliSbml group covers SBML import, export and
 * sbml-run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <filesystem>

#include "base/FileIo.h"
#include "base/LegacyText.h"
#include "results/Workbook.h"
#include "RunZymo.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::RunZymo;

// ZYMO_DATA_DIR comes from the build as a string literal; the trailing slash lets each test append
// a bare file name.
const std::string kExamples = std::string(ZYMO_DATA_DIR) + "/examples/";

TEST(Cli, HelpAndUsage) {
  // Help for the program and for two subcommands must succeed and print a usage text on standard
  // output.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"info", "--help"}, {"convert", "--help"}}) {
    const auto r = RunZymo(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_NE(r.out.find("Usage"), std::string::npos);
  }
  // No command, an unknown command, or info without its file are refused with exit code 2.
  EXPECT_EQ(RunZymo({}).exitCode, 2);
  EXPECT_EQ(RunZymo({"frobnicate"}).exitCode, 2);
  EXPECT_EQ(RunZymo({"info"}).exitCode, 2);
}

TEST(Cli, InfoShowsSymbolsConnectionsAndGlobals) {
  const auto r = RunZymo({"info", kExamples + "enzyme_mechanism.zsm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Layers: 1"), std::string::npos);
  // Exact substrings, with two spaces between fields, so any change to the listing's layout breaks
  // these checks.
  EXPECT_NE(r.out.find("Reactant \"ES\"  Concentration=0.0  Coefficient=1  [Variable]"), std::string::npos);
  EXPECT_NE(r.out.find("Mass Action \"k1\"  Rate Constant=10.0\n    E + S -> ES"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Global parameters in use: none"), std::string::npos);

  const auto pathway = RunZymo({"info", kExamples + "pathway.zsm"});
  EXPECT_NE(pathway.out.find("role: standard law"), std::string::npos);
  // For the pathway example the listing also names a symbol's role and its slot bindings, written
  // here as they stand.
  EXPECT_NE(pathway.out.find("slots: SA=A MA=I"), std::string::npos) << pathway.out;
}

TEST(Cli, UnreadableFileExitsTwoWithTheMessage) {
  const auto missing = RunZymo({"info", "/nonexistent/file.zsm"});
  EXPECT_EQ(missing.exitCode, 2);
  // The whole of standard error is compared, so the message must be exactly these two lines with
  // nothing else; standard output stays empty.
  EXPECT_EQ(missing.err, "File I/O Error in LoadReactionSchemeDocument.\ncannot open /nonexistent/file.zsm\n");
  EXPECT_TRUE(missing.out.empty());
}

// A document that was not read whole is refused by every command, and
// convert writes nothing; so is a document of another kind.
TEST(Cli, DocumentsThatFailedToReadAreRefused) {
  // The process id in the name keeps test processes running at the same time from sharing a
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("zymo-refuse-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string badLayer = (dir / "bad-layer.zsm").string(), foreign = (dir / "foreign.zsm").string();
  WriteFileAtomically(badLayer,
                      "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">\n"
                      "<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"abc\" "
                      "Left=\"0\" Top=\"0\"/></LayerData></ListOfLayers></Zymoscope_Document>");
  // The root element is <svg> and not the document's root, although a layer list is inside it.
  WriteFileAtomically(foreign, "<svg><ListOfLayers NumberOfLayers=\"0\"/></svg>");
  const std::string out = (dir / "out.zsm").string();
  // Both bad files go through four commands; each must refuse with exit 2.
  for (const std::string& file : {badLayer, foreign}) {
    SCOPED_TRACE(file);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"convert", file, out}, {"info", file}, {"equations", file}, {"run", file}}) {
      const auto r = RunZymo(args);
      EXPECT_EQ(r.exitCode, 2) << args[0] << ": " << r.err;
      // Checked after every command, not only convert, since all of them share the one output
      // path.
      EXPECT_FALSE(fs::exists(out));
    }
  }
  const auto layer = RunZymo({"info", badLayer});
  EXPECT_NE(layer.err.find("error: File I/O Error in LoadEditArea."), std::string::npos) << layer.err;
  EXPECT_NE(layer.err.find("At element <SymbolData>, line 2 (symbol [A]): attribute SymbolSize"), std::string::npos)
      << layer.err;
  EXPECT_NE(RunZymo({"info", foreign}).err.find("the root element is <svg>"), std::string::npos);
  fs::remove_all(dir);
}

// Hostile documents: a coefficient that is no number stops the derivation
// with its message (no crash, no success), and a very long sum neither
// overflows the stack nor fails.
TEST(Cli, CoefficientsAndLongEquationsFromDocuments) {
  const fs::path dir = fs::temp_directory_path() / ("zymo-hostile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Builds a one-layer document with a variable reactant A and a user step R that has A as its
  // only substrate; the coefficient and equation are spliced in as raw text without escaping.
  auto document = [](const std::string& coefficient, const std::string& equation) {
    return "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">"
           "<SymbolData SymbolType=\"Reactant\" SymbolID=\"1\" SymbolName=\"A\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
           "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"2\">"
           "<LocalKineticParameter Name=\"Concentration\" Value=\"1\"/>"
           "<LocalKineticParameter Name=\"Coefficient\" Value=\"" + coefficient + "\"/></ListOfLocalKineticParameters>"
           "<ReactantType>Variable</ReactantType></SymbolData>"
           "<SymbolData SymbolType=\"User Step\" SymbolID=\"2\" SymbolName=\"R\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
           "<ListOfLocalKineticParameters NumberOfLocalKineticParameters=\"0\"/>"
           "<MathematicalEquation Type=\"Reaction Step\">" + equation + "</MathematicalEquation>"
           "<ListOfSubstrates NumberOfSubstrates=\"1\"><Substrate SymbolID=\"1\"/></ListOfSubstrates>"
           "</SymbolData></LayerData></ListOfLayers></Zymoscope_Document>";
  };
  const std::string bad = (dir / "bad.zsm").string();
  // The coefficient "1)" reads as no number; the derivation stops with exit 1 and the same message
  // for both equations and run.
  WriteFileAtomically(bad, document("1)", "0.1 * SA"));
  for (const char* command : {"equations", "run"}) {
    const auto r = RunZymo({command, bad});
    EXPECT_EQ(r.exitCode, 1) << command << ": " << r.err;
    EXPECT_NE(r.err.find("The coefficient of [A] is an incorrect value: '1)'."), std::string::npos) << r.err;
  }
  // Builds 30001 terms: "SA" plus 30000 copies of a 16-character term, about 480000 characters,
  // which must parse and evaluate without exhausting the stack.
  std::string sum = "SA";
  for (int i = 0; i < 30000; ++i) sum += " + 0.000001 * SA";
  const std::string longSum = (dir / "long.zsm").string();
  WriteFileAtomically(longSum, document("1", sum));
  EXPECT_EQ(RunZymo({"equations", longSum}).exitCode, 0);
  // Euler over end 1 with 2 intervals keeps the run short while still evaluating the long rate
  // expression.
  const auto run = RunZymo({"run", longSum, "--end", "1", "--points", "2", "--method", "Euler"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  fs::remove_all(dir);
}

TEST(Cli, ConvertRewritesInTheCurrentForm) {
  const fs::path dir = fs::temp_directory_path() / ("zymo-convert-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "out.zsm").string();
  const auto r = RunZymo({"convert", kExamples + "signals.zsm", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A document already in the current form must come back byte for byte.
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(kExamples + "signals.zsm"));

  // An older document with numbered operands, read with the operand upgrade.
  const std::string old = (dir / "old.zsm").string();
  // An older document: networks instead of layers, kinetic variables instead of parameters, and
  // numbered operands in the equation.
  WriteFileAtomically(old,
                      "<Zymoscope_Document><ListOfNetworks NumberOfNetworks=\"1\"><NetworkData NetworkName=\"N\">"
                      "<SymbolData SymbolType=\"Michaelis-Menten\" SymbolID=\"1\" SymbolName=\"v\" SymbolSize=\"50\" Left=\"0\" Top=\"0\">"
                      "<ListOfLocalKineticVariables NumberOfLocalKineticVariables=\"2\">"
                      "<LocalKineticVariable Name=\"Vmax\" Value=\"1\"/><LocalKineticVariable Name=\"Km\" Value=\"2\"/>"
                      "</ListOfLocalKineticVariables><MathematicalEquation>V1*S1/(V2+S1)</MathematicalEquation>"
                      "</SymbolData></NetworkData></ListOfNetworks></Zymoscope_Document>");
  // With --old-operands, V1 became Vmax and V2 Km (the first and second listed variables) and S1
  // became SA, and the network became a layer.
  ASSERT_EQ(RunZymo({"convert", "--old-operands", old, out}).exitCode, 0);
  const std::string converted = ReadFileBytes(out);
  EXPECT_NE(converted.find("<ListOfLayers NumberOfLayers=\"1\">"), std::string::npos);
  EXPECT_NE(converted.find("<MathematicalEquation>Vmax*SA/(Km+SA)</MathematicalEquation>"), std::string::npos);
  // An output path inside a directory that does not exist fails during the work, so the code is 1,
  // not 2.
  EXPECT_EQ(RunZymo({"convert", old, (dir / "no" / "x.zsm").string()}).exitCode, 1);

  // A version-1 document becomes one layer named after the file.
  const std::string zsw = (dir / "Legacy.zsw").string();
  // Two records, each encoded with XorLegacyLine and ended with CRLF: a variable reactant S and a
  // mass-action step k1 with S as its substrate.
  WriteFileAtomically(zsw, XorLegacyLine("Reactant,S,0,10,20,5.0,1,Variable") + "\r\n" +
                               XorLegacyLine("Mass Action,k1,50,50,0.1,S,") + "\r\n");
  ASSERT_EQ(RunZymo({"convert", zsw, out}).exitCode, 0);
  const auto info = RunZymo({"info", out});
  // The single layer takes the file's stem "Legacy" as its name, and the step with no product is
  // listed as leading to (none).
  EXPECT_NE(info.out.find("Layer 1 \"Legacy\": 1 reactant-like, 1 reaction symbols"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("S -> (none)"), std::string::npos);
  fs::remove_all(dir);
}

TEST(Cli, EquationsPrintsTheMassBalanceEquations) {
  const auto compact = RunZymo({"equations", kExamples + "enzyme_mechanism.zsm"});
  ASSERT_EQ(compact.exitCode, 0) << compact.err;
  // The whole compact output is compared, including the order of the equations and the signs that
  // lead each term.
  EXPECT_EQ(compact.out,
            "d[E]/dt = - k1 * [E] * [S] + k2 * [ES] + k3 * [ES]\nd[ES]/dt = + k1 * [E] * [S] - k2 * [ES] - k3 * [ES]\n"
            "d[P]/dt = + k3 * [ES]\nd[S]/dt = - k1 * [E] * [S] + k2 * [ES]\n");
  const auto expanded = RunZymo({"equations", "--expanded", kExamples + "pathway.zsm"});
  EXPECT_NE(expanded.out.find("d[B]/dt = + ((v2:Vmax * [A]) / (v2:Km * (1 + [I] / v2:Ki) + [A]))"), std::string::npos)
      << expanded.out;
  const auto index = RunZymo({"equations", "--index", kExamples + "enzyme_mechanism.zsm"});
  // The indexed form writes each rate as t[i] and each equation from k[] and X[] entries; only two
  // lines are checked.
  EXPECT_NE(index.out.find("t[0] k1 = (k[31] * X[1] * X[4])"), std::string::npos) << index.out;
  EXPECT_NE(index.out.find("dX[3]/dt =  + t[2]"), std::string::npos);

  const fs::path dir = fs::temp_directory_path() / ("zymo-eq-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string broken = (dir / "broken.zsm").string();
  // A Shortcut symbol with no target: the derivation fails with exit 1, and the three-line message
  // is the whole of standard error.
  WriteFileAtomically(broken,
                      "<Zymoscope_Document><ListOfLayers NumberOfLayers=\"1\"><LayerData LayerID=\"1\" LayerName=\"L\">"
                      "<SymbolData SymbolType=\"Shortcut\" SymbolID=\"1\" SymbolName=\"Lost\" SymbolSize=\"50\" "
                      "Left=\"0\" Top=\"0\"/></LayerData></ListOfLayers></Zymoscope_Document>");
  const auto failed = RunZymo({"equations", broken});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "Derivation error !!\nThe shortcut symbol [Lost] cannot find the target reactant symbol.\n"
                        "Please check your reaction scheme.\n");
  fs::remove_all(dir);
}

TEST(Cli, RunWritesTheResultTable) {
  const fs::path dir = fs::temp_directory_path() / ("zymo-run-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string csv = (dir / "out.csv").string();
  // End 2 over 4 output intervals gives the time points 0, 0.5, 1, 1.5 and 2.
  const auto r = RunZymo({"run", kExamples + "enzyme_mechanism.zsm", "--end", "2", "--points", "4", "--output", csv});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Messages on stderr, the values at the end on stdout.
  EXPECT_NE(r.err.find("Calculation has completed.\nCalculation time: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wrote " + csv), std::string::npos) << r.err;
  // Only the final values go to standard output; progress and the written path go to standard
  // error.
  EXPECT_EQ(r.out.substr(0, 17), "Values at time 2:") << r.out;
  EXPECT_NE(r.out.find("  P = "), std::string::npos);
  const std::string table = ReadFileBytes(csv);
  EXPECT_EQ(table.substr(0, table.find('\n')), "Time,E,ES,P,S");
  // Four intervals give five time points plus the header line, each ended by a newline: 6 in all.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6);  // header and time points 0..4
  // The first row holds the document's starting values in header order: E 0.1, ES 0, P 0, S 10.
  EXPECT_NE(table.find("\n0,0.1,0,0,10\n"), std::string::npos) << table;

  // Without --end and --points, the grid the document was saved with.
  std::string withGrid = ReadFileBytes(kExamples + "enzyme_mechanism.zsm");
  // The conditions element is inserted before the last closing tag, so it becomes the root's last
  // child.
  const size_t close = withGrid.rfind("</");
  withGrid.insert(close, "<TimeCourseConditions EndTime=\"3\" PlotPoints=\"6\"/>");
  const std::string gridDoc = (dir / "grid.zsm").string();
  WriteFileAtomically(gridDoc, withGrid);
  const auto own = RunZymo({"run", gridDoc, "--output", csv});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.out.substr(0, 17), "Values at time 3:") << own.out;
  const std::string ownTable = ReadFileBytes(csv);
  // EndTime 3 with PlotPoints 6 gives seven time points plus the header: 8 newlines.
  EXPECT_EQ(std::count(ownTable.begin(), ownTable.end(), '\n'), 8);  // header and time points 0..6

  // Chosen columns, the display layout, CSV on standard output.
  const auto display = RunZymo({"run", kExamples + "enzyme_mechanism.zsm", "--end", "1", "--points", "1", "--vars", "S,P",
                                "--format", "display", "--method", "Runge-Kutta", "--max-step", "0.01"});
  ASSERT_EQ(display.exitCode, 0) << display.err;
  EXPECT_EQ(display.out.substr(0, display.out.find('\n')), "Time,S,P");
  // In the display layout time has three decimals and values eight significant digits in exponent
  // form: S 10 is 1.0000000E+1.
  EXPECT_NE(display.out.find("\n0.000,1.0000000E+1,0.0000000E+0\n"), std::string::npos) << display.out;
  EXPECT_NE(display.err.find("Calculation has completed."), std::string::npos);

  // The graph of the run, drawn headless.
  const std::string png = (dir / "graph.png").string();
  const auto plotted = RunZymo({"run", kExamples + "pathway.zsm", "--end", "30", "--output", csv, "--plot", png});
  ASSERT_EQ(plotted.exitCode, 0) << plotted.err;
  const std::string image = ReadFileBytes(png);
  // A loose check that a picture was drawn: more than 1000 bytes, with "PNG" in bytes 1 to 3 as
  // the PNG signature has.
  ASSERT_GT(image.size(), 1000u);
  EXPECT_EQ(image.substr(1, 3), "PNG");

  // The data window's workbook, by the extension.
  for (const char* name : {"out.xlsx", "out.xls"}) {
    const std::string book = (dir / name).string();
    const auto written = RunZymo({"run", kExamples + "enzyme_mechanism.zsm", "--end", "0.01", "--points", "4", "--output", book});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const Workbook read = ReadWorkbook(book);
    ASSERT_EQ(read.Sheets.size(), 1u);
    // Row 0 is the header; column 3 is P after Time, E and ES.
    EXPECT_EQ(read.Sheets[0].Text(0, 3), "P");
    // End 0.01 over 4 intervals puts the second time point at 0.0025, which must be stored in
    // full.
    EXPECT_EQ(read.Sheets[0].Text(2, 0), "0.0025") << name;  // the time in full, not 0.003
  }

  // An unknown variable, an unknown method and a missing file are all refused before running, with
  // exit 2.
  EXPECT_EQ(RunZymo({"run", kExamples + "enzyme_mechanism.zsm", "--vars", "Nope"}).exitCode, 2);
  EXPECT_EQ(RunZymo({"run", kExamples + "enzyme_mechanism.zsm", "--method", "Magic"}).exitCode, 2);
  EXPECT_EQ(RunZymo({"run", "/nonexistent.zsm"}).exitCode, 2);
  // The other examples must run to t = 30 and report completion.
  for (const char* f : {"algebra_event_switch.zsm", "compartment.zsm", "pathway.zsm", "signals.zsm"}) {
    const auto example = RunZymo({"run", kExamples + f, "--end", "30", "--output", csv});
    EXPECT_EQ(example.exitCode, 0) << f << example.err;
    EXPECT_NE(example.err.find("Calculation has completed."), std::string::npos) << f;
  }
  fs::remove_all(dir);
}

TEST(Cli, NumericArgumentsMustBeFiniteAndInRange) {
  // Each of these ran without bound, took gigabytes or was accepted as NaN.
  const std::string doc = kExamples + "enzyme_mechanism.zsm", fit = kExamples + "enzyme_fit.zsm",
                    data = kExamples + "enzyme_fit.csv";
  // Each case pairs a command line with a piece of the message expected on standard error.
  const struct {
    std::vector<std::string> Args;
    const char* Said;
  } cases[] = {
      {{"run", doc, "--end", "nan"}, "--end: a number from 0 to 1000000 is expected, not nan"},
      {{"run", doc, "--end", "1e300"}, "--end: a number from 0 to 1000000 is expected, not 1e300"},
      {{"run", doc, "--max-step", "inf"}, "--max-step: a finite number greater than 0 is expected, not inf"},
      {{"run", doc, "--abs-tol", "nan"}, "--abs-tol: a finite number greater than 0 is expected, not nan"},
      {{"scan", doc, "--target", "k1", "--end", "inf"}, "--end: a number from 0 to 1000000 is expected, not inf"},
      {{"scan", doc, "--target", "k1", "--points-out", "100000000"}, "--points-out"},
      {{"scan", doc, "--target", "k1", "--convergence", "nan"}, "--convergence: a finite number greater than 0"},
      {{"estimate", fit, "--data", data, "--allowance", "nan"}, "--allowance: a finite number greater than 0"},
      {{"estimate", fit, "--data", data, "--max-step", "-1"}, "--max-step: a finite number greater than 0"},
      {{"matlab-export", doc, "out.m", "--end", "nan"}, "--end: a number from 0.001 to 1000000 is expected, not nan"},
  };
  for (const auto& c : cases) {
    // The trace names the command and its last argument, the value under test.
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const auto r = RunZymo(c.Args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.Said), std::string::npos) << r.err;
  }
}

TEST(Cli, UnknownValuesAndUnusableNamesAreRefusedBeforeTheWork) {
  // A run with "unknown" values failed with "cannot be unconvergenced"; the
  // MATLAB export wrote NaN; a file name that is no identifier became code.
  const std::string fit = kExamples + "enzyme_fit.zsm";
  // Same name as the earlier refusal test's directory; that test has no ASSERT, so its remove_all
  // always runs, and the emptiness check below relies on this.
  const fs::path dir = fs::temp_directory_path() / ("zymo-refuse-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // enzyme_fit.zsm leaves k1 and k3 written "unknown", so any command that needs numbers must list
  // them and stop.
  const std::string unknown = "These values are written \"unknown\": k1, k3.";
  const struct {
    std::vector<std::string> Args;
    std::string Said;
  } cases[] = {
      {{"run", fit}, unknown},
      {{"scan", fit, "--target", "k2"}, unknown},
      {{"matlab-export", fit, (dir / "fit.m").string()}, unknown},
      {{"matlab-export", kExamples + "pathway.zsm", (dir / "x;y.m").string()},
       "The file name \"x;y\" cannot be used in MATLAB/Octave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    const auto r = RunZymo(c.Args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.Said), std::string::npos) << r.err;
  }
  // Every case above was refused before writing, so the fresh directory must still be empty.
  EXPECT_TRUE(fs::is_empty(dir));  // nothing written
  // An SBML export that cannot write says why.
  const auto failed = RunZymo({"sbml-export", kExamples + "pathway.zsm", (dir / "missing" / "p.xml").string()});
  EXPECT_EQ(failed.exitCode, 1);
  // The target's directory is missing, so the export fails with exit 1 and the message names the
  // temporary file it could not create.
  EXPECT_NE(failed.err.find("Exporting SBML is failed.\ncannot create a temporary file beside"), std::string::npos) << failed.err;
  fs::remove_all(dir);
}

TEST(Cli, ExprEvaluatesChecksAndTranslates) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;
    const char* err;
  };
  // Each case gives the exit code and the exact standard output and standard error.
  const Case cases[] = {
      {{"expr", "k[1]*X[0]", "--k", "1=2", "--X", "0=1.5"}, 0, "3\n", ""},
      {{"expr", "1/3"}, 0, "0.333333333333333\n", ""},
      {{"expr", "--X", "1=2", "--", "-X[1]"}, 0, "-2\n", ""},  // a text that starts with a minus
      {{"expr", "--to-c", "--", "-010 / 4"}, 0, "((double)-10)/4\n", ""},
      {{"expr", "X[7] + k[2]"}, 0, "0\n", ""},  // values not given are 0
      {{"expr", "1/0"}, 1, "", "Floating-point divide-by-zero errors\n"},
      {{"expr", "sqrt(-1)"}, 1, "", "Undefined floating-point operations such as 0/0\n"},
      {{"expr", "1 = 2 = 3"}, 2, "", "syntax error\n"},
      {{"expr", "1", "--X", "oops"}, 2, "", "--X expects INDEX=VALUE, got \"oops\"\n"},
      {{"expr", "--check", "(Vmax*SA)/(Km+SA)*mb"}, 0, "names: Vmax Km\nsubstrates: A\nmodifiers: B\n", ""},
      {{"expr", "--to-c", "(X[1] MOD 2)"}, 0, "(fmod(X[1],2))\n", ""},
      {{"expr", "--to-matlab", "(2 ** 3 ** 2)"}, 0, "(2^(3^2))\n", ""},
      {{"expr", "--to-c", "(TIME)"}, 2, "", "syntax error\n"},
  };
  for (const Case& c : cases) {
    // args[1] is the expression or the first option, enough to tell the cases apart.
    SCOPED_TRACE(c.args[1]);
    const auto r = RunZymo(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // The same seed gives the same random draws.
  EXPECT_EQ(RunZymo({"expr", "RANDU+RANDG", "--seed", "9"}).out, RunZymo({"expr", "RANDU+RANDG", "--seed", "9"}).out);
}

}  // namespace
}  // namespace zymo

namespace zymo {
namespace {

// SBML documents: the import writes a scheme and its report, refuses what it
// cannot read, and sbml-run writes the asked columns on the settings' grid.
TEST(CliSbml, ImportRunAndRefusal) {
  const fs::path dir = fs::temp_directory_path() / ("zymo-sbml-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string zsm = (dir / "out.zsm").string();
  // The import writes the scheme and prints its report on standard output.
  const auto imported = RunZymo({"sbml-import", kExamples + "feedback_pulse.xml", zsm});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_NE(imported.out.find("Please modify the imported reaction scheme as needs come up."), std::string::npos);
  const auto info = RunZymo({"info", zsm});
  EXPECT_NE(info.out.find("\"Substrate\""), std::string::npos) << info.out;

  const std::string level1 = (dir / "l1.xml").string(), refused = (dir / "refused.zsm").string();
  WriteFileAtomically(level1, "<sbml level=\"1\" version=\"2\"><model/></sbml>");
  const auto r = RunZymo({"sbml-import", level1, refused});
  EXPECT_EQ(r.exitCode, 2);
  // Level 1 is refused with exit 2, and no output document is created.
  EXPECT_NE(r.err.find("Error: Zymoscope supports SBML level 2 or higher."), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(refused));

  const std::string exported = (dir / "pathway.xml").string(), refusedXml = (dir / "signals.xml").string();
  const auto ok = RunZymo({"sbml-export", kExamples + "pathway.zsm", exported});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  // The exported model's metaid and id are checked as exact text.
  EXPECT_NE(ReadFileBytes(exported).find("<model metaid=\"ZYM00001\" id=\"ZYM_pathway\""), std::string::npos);
  const auto signals = RunZymo({"sbml-export", kExamples + "signals.zsm", refusedXml});
  EXPECT_EQ(signals.exitCode, 2);
  // Signal symbols cannot be expressed in SBML: refused with exit 2, the message the whole of
  // standard error, no file written.
  EXPECT_EQ(signals.err, "The signal symbols cannot use in SBML.\n");
  EXPECT_FALSE(fs::exists(refusedXml));

  const std::string settings = (dir / "settings.txt").string(), csv = (dir / "out.csv").string();
  // The settings are "key: value" lines; duration 10 over 20 steps gives 21 rows, and the
  // variables line fixes the column order.
  WriteFileAtomically(settings,
                      "start: 0\nduration: 10\nsteps: 20\nvariables: S, P, inhibition\nabsolute: 1e-7\nrelative: 1e-6\n"
                      "amount: P\nconcentration: S\n");
  const auto run = RunZymo({"sbml-run", kExamples + "feedback_pulse.xml", "--settings", settings, "--output", csv});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string table = ReadFileBytes(csv);
  EXPECT_EQ(table.substr(0, table.find('\n')), "time,S,P,inhibition");
  // 21 time points plus the header line: 22 newlines.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 22);
  EXPECT_NE(table.find("\n10,"), std::string::npos);  // the last row at exactly the end time
  fs::remove_all(dir);
}

// sbml-run meets the tolerances its results are judged by: a harmonic
// oscillator over 320 periods (its phase error grows with time at any fixed
// tolerance) within absolute + relative x |cos t| of cos t at every row.
TEST(CliSbml, RunsAsTightlyAsTheComparisonNeeds) {
  // The model x' = v, v' = -x from x = 1, v = 0 has the exact solution x = cos t, which each row
  // is tested against.
  const fs::path dir = fs::temp_directory_path() / ("zymo-sbml-tight-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string math = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
  const std::string model = (dir / "oscillator.xml").string(), settings = (dir / "settings.txt").string(),
                    csv = (dir / "out.csv").string();
  WriteFileAtomically(model,
                      "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version1/core\" level=\"3\" version=\"1\">"
                      "<model id=\"m\"><listOfParameters><parameter id=\"x\" value=\"1\" constant=\"false\"/>"
                      "<parameter id=\"v\" value=\"0\" constant=\"false\"/></listOfParameters><listOfRules>"
                      "<rateRule variable=\"x\">" + math + "<ci>v</ci></math></rateRule><rateRule variable=\"v\">" +
                          math + "<apply><minus/><ci>x</ci></apply></math></rateRule></listOfRules></model></sbml>");
  // Duration 2000 over 2000 steps gives a row at every whole time from 0 to 2000, about 318
  // periods of 2π.
  WriteFileAtomically(settings, "start: 0\nduration: 2000\nsteps: 2000\nvariables: x\nabsolute: 1e-6\nrelative: 1e-4\n"
                                "amount:\nconcentration:\n");
  const auto run = RunZymo({"sbml-run", model, "--settings", settings, "--output", csv});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream table(ReadFileBytes(csv));
  std::string line;
  std::getline(table, line);
  int rows = 0;
  while (std::getline(table, line)) {
    // Each row is split at its first comma into the time and x, the only requested variable.
    const double t = std::stod(line.substr(0, line.find(','))), x = std::stod(line.substr(line.find(',') + 1));
    // The same mixed bound the settings name: 1e-6 absolute plus 1e-4 times |cos t|.
    EXPECT_LE(std::fabs(x - std::cos(t)), 1e-6 + 1e-4 * std::fabs(std::cos(t))) << "t = " << t;
    ++rows;
  }
  // 2001 data rows, the header already read above.
  EXPECT_EQ(rows, 2001);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zymo
