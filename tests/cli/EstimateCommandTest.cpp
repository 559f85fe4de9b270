// zymo estimate from the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "model/ReactionSchemeDocument.h"
#include "results/Workbook.h"
#include "RunZymo.h"
#include "SchemeBuilder.h"

namespace fs = std::filesystem;
using zymo::testing::RunZymo;

namespace zymo {
namespace {

// Builds the chain document and its measurements in a temporary folder named by the process id;
// the destructor removes the folder, so each test starts from freshly written files.
struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("zymo-estimate-" + std::to_string(::getpid()));
  std::string doc, data;
  Fixture() {
    fs::create_directories(dir);
    // A -k1-> B -k2-> C with both constants "unknown"; measured A and B of k1 = 2, k2 = 0.5.
    testing::SchemeBuilder b;
    // Initial concentrations are A = 1, B = 0, C = 0, which the generated CSV below assumes.
    const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0"),
               c = b.Reactant("C", "Reactant", 0, "0.0");
    const auto k1 = b.MassAction("k1", "unknown"), k2 = b.MassAction("k2", "unknown");
    b.MA(k1).Substrates = {a};
    b.MA(k1).Products = {bb};
    b.MA(k2).Substrates = {bb};
    b.MA(k2).Products = {c};
    doc = (dir / "chain.zsm").string();
    SaveReactionSchemeDocument(b.scheme, doc);
    // The heading lists B before A, so recovering k1 = 2 depends on the columns being matched by
    // heading name, not by position.
    std::string csv = "Time,B,A\n";
    for (int r = 0; r <= 10; ++r) {
      const double t = 0.5 * r;
      // B follows k1 / (k2 - k1) (e^-k1 t - e^-k2 t); at t = 0.5 that is -1.333 (0.368 - 0.779) ≈
      // 0.548. Rows r = 0..10 cover t = 0..5, and row 3 (t = 1.5) leaves A's cell empty so one
      // missing value is read.
      csv += FormatGeneral(t) + "," + FormatGeneral(2 / (0.5 - 2) * (std::exp(-2 * t) - std::exp(-0.5 * t))) + "," +
             (r == 3 ? "" : FormatGeneral(std::exp(-2 * t))) + "\n";
    }
    data = (dir / "chain.csv").string();
    WriteFileAtomically(data, csv);
  }
  ~Fixture() { fs::remove_all(dir); }
  // The unknowns are given as guess:minimum:maximum, so each starts at 1 within 0.01..100. Options
  // in more come after the shared ones.
  std::vector<std::string> Args(std::vector<std::string> more) const {
    std::vector<std::string> args{"estimate", doc, "--data", data, "--integrator", "CVODE", "--convergence", "1e-9",
                                  "--unknown", "k1=1:0.01:100", "--unknown", "k2=1:0.01:100"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// Parses the number after the first "name = " in the output, e.g. "k1 = 2.0003" gives 2.0003. An
// absent name yields NaN, which fails any EXPECT_NEAR instead of throwing.
double ValueOf(const std::string& out, const std::string& name) {
  const size_t at = out.find(name + " = ");
  return at == std::string::npos ? NAN : std::stod(out.substr(at + name.size() + 3));
}

TEST(CliEstimate, RecoversTheParametersAndWritesTheResults) {
  Fixture f;
  // --list prints the unknowns' names, one per line, in the scheme's order.
  EXPECT_EQ(RunZymo({"estimate", f.doc, "--list"}).out, "k1\nk2\n");
  const std::string book = (f.dir / "fit.xlsx").string();
  const auto r = RunZymo(f.Args({"--method", "hybrid", "--allowance", "0.5", "--seed", "4", "--population", "50", "--output", book}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NEAR(ValueOf(r.out, "k1"), 2, 0.02);
  EXPECT_NEAR(ValueOf(r.out, "k2"), 0.5, 0.005);
  EXPECT_NE(r.out.find("Average of relative error: "), std::string::npos);
  EXPECT_NE(r.err.find("Estimation has completed."), std::string::npos);
  const Workbook w = ReadWorkbook(book);
  ASSERT_EQ(w.Sheets.size(), 2u);
  EXPECT_EQ(w.Sheets[0].Name, "chain.csv");
  EXPECT_EQ(w.Sheets[1].Name, "Optimization Results");

  // Levenberg-Marquardt from the guesses and two more starts: the estimate
  // with its standard errors, confidence intervals and correlation, also in
  // the results sheet.
  const auto lm = RunZymo(f.Args({"--method", "lm", "--starts", "3", "--allowance", "0.5", "--output", book}));
  ASSERT_EQ(lm.exitCode, 0) << lm.out << lm.err;
  EXPECT_NEAR(ValueOf(lm.out, "k1"), 2, 1e-4);
  EXPECT_NEAR(ValueOf(lm.out, "k2"), 0.5, 1e-5);
  EXPECT_NE(lm.out.find("Standard error and 95 % confidence interval"), std::string::npos) << lm.out;
  EXPECT_NE(lm.out.find("  k1: "), std::string::npos) << lm.out;
  EXPECT_NE(lm.out.find("Correlations:\n  k1, k2: "), std::string::npos) << lm.out;
  const Workbook lmBook = ReadWorkbook(book);
  // Row 0 holds the results sheet's headings; a non-empty cell in row 1, column 3 shows the
  // numbers were filled in as well.
  EXPECT_EQ(lmBook.Sheets[1].Text(0, 2), "Standard Error");
  EXPECT_NE(lmBook.Sheets[1].Text(1, 3), "");

  // Several trials: the mean with its standard deviation.
  const auto trials = RunZymo(f.Args({"--method", "ga", "--seed", "4", "--trials", "2", "--generations", "40"}));
  EXPECT_NE(trials.out.find("k1 = "), std::string::npos);
  EXPECT_NE(trials.out.find(" ± "), std::string::npos) << trials.out;

  // The allowance not reached: the estimation completed, exit 0 with the estimate and the note.
  const auto missed = RunZymo(f.Args({"--method", "ga", "--seed", "4", "--generations", "2", "--allowance", "1e-6"}));
  EXPECT_EQ(missed.exitCode, 0);
  EXPECT_NE(missed.out.find("k1 = "), std::string::npos);
  EXPECT_NE(missed.err.find("was not reached"), std::string::npos);
}

// zymo profile: the estimate, then each unknown's profile and its verdict, as CSV and a picture too.
TEST(CliEstimate, ProfilesTellWhatTheDataDetermine) {
  Fixture f;
  const std::string csv = (f.dir / "profile.csv").string(), png = (f.dir / "profile.png").string();
  // The profile command takes the same arguments as estimate, so only the subcommand in args[0] is
  // swapped; --points 5 gives five CSV rows per unknown.
  std::vector<std::string> args = f.Args({"--points", "5", "--span", "2", "--output", csv, "--plot", png});
  args[0] = "profile";
  const auto r = RunZymo(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NEAR(ValueOf(r.out, "k1"), 2, 1e-4);
  EXPECT_NE(r.out.find("k1: identifiable\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("k2: identifiable\n"), std::string::npos) << r.out;
  const std::vector<std::string> lines = SplitLines(ReadFileBytes(csv));
  EXPECT_EQ(lines[0], "Unknown,Value,SumOfSquares,Threshold");
  // rfind with position 0 tests whether a line starts with "k1,".
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("k1,", 0) == 0; }), 5);
  // A chart per unknown, one under the other: 800 wide, 320 high each.
  const std::string image = ReadFileBytes(png);
  // A PNG header is the signature followed by the IHDR chunk; "PNG" sits at bytes 1..3, width at
  // 16 and height at 20, each as a 4-byte big-endian number.
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  auto bigEndian = [&](size_t at) {
    return (static_cast<unsigned char>(image[at]) << 24) | (static_cast<unsigned char>(image[at + 1]) << 16) |
           (static_cast<unsigned char>(image[at + 2]) << 8) | static_cast<unsigned char>(image[at + 3]);
  };
  EXPECT_EQ(bigEndian(16), 800);
  // Two unknowns stacked at 320 pixels each give 640.
  EXPECT_EQ(bigEndian(20), 640);
}

TEST(CliEstimate, CellsTreatedAsMissingAndInitialValuesStartingAtZeroAreTold) {
  Fixture f;
  Workbook book;
  Sheet sheet;
  sheet.Name = "Run";
  sheet.PutText(0, 0, "Time"), sheet.PutText(0, 1, "A"), sheet.PutText(0, 2, "B"), sheet.PutText(0, 3, "C");
  // Rows 1..5 hold times 0..4 and A = e^-2t; column B gets only the two bad cells, "n/a" and -0.1,
  // which make up the count of 2 in the warning.
  for (int r = 1; r <= 5; ++r) sheet.PutNumber(r, 0, r - 1), sheet.PutNumber(r, 1, std::exp(-2.0 * (r - 1)));
  sheet.PutText(2, 2, "n/a"), sheet.PutNumber(3, 2, -0.1);
  book.Sheets = {sheet};
  const std::string data = (f.dir / "run.xlsx").string();
  WriteWorkbook(book, data);
  std::vector<std::string> args = f.Args({"--method", "ga", "--seed", "1", "--generations", "2"});
  // args[3] is the value after --data, so this run reads the workbook in place of the CSV.
  args[3] = data;
  const auto r = RunZymo(args);
  EXPECT_NE(r.err.find("Warning: " + data + ": 2 cells holding text, a negative number, NAN or INF treated as missing.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("initial value"), std::string::npos) << r.err;

  // The same document with A's initial value written NAN: the run says it starts at 0.
  std::string text = ReadFileBytes(f.doc);
  const std::string initial = "\"Concentration\" Value=\"1.0\"";
  const size_t at = text.find(initial);
  ASSERT_NE(at, std::string::npos);
  // The pattern ends in 1.0 followed by the closing quote, so at + size - 4 points at the "1" and
  // the three characters "1.0" become "NAN".
  WriteFileAtomically(f.doc, text.replace(at + initial.size() - 4, 3, "NAN"));
  const auto nan = RunZymo(args);
  EXPECT_NE(nan.err.find("Warning: the initial value of [A] is NAN or INF; the calculation starts it at 0.\n"),
            std::string::npos)
      << nan.err;
}

TEST(CliEstimate, TheSameSeedGivesTheSameEstimateOnAnyNumberOfThreads) {
  Fixture f;
  std::string first;
  for (const char* threads : {"1", "2"}) {
    const auto r = RunZymo(f.Args({"--method", "ga", "--seed", "9", "--generations", "30", "--threads", threads}));
    // Only a refusal (exit 2) stops the test; whether the allowance was reached does not matter,
    // as long as both thread counts print the same.
    ASSERT_NE(r.exitCode, 2) << r.err;
    if (first.empty()) first = r.out;
    else EXPECT_EQ(r.out, first);
  }
}

TEST(CliEstimate, BadInputIsRefused) {
  Fixture f;
  const std::string bad = (f.dir / "bad.csv").string();
  // X names no reactant of the scheme; late.csv and backwards.csv break the time rules checked in
  // the cases below.
  WriteFileAtomically(bad, "Time,X\n0,1\n1,2\n");
  const std::string late = (f.dir / "late.csv").string(), backwards = (f.dir / "backwards.csv").string();
  WriteFileAtomically(late, "Time,A\n0,1\n1e300,2\n");
  WriteFileAtomically(backwards, "Time,A\n0,1\n4,2\n2,3\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"estimate", f.doc}, "--data is required"},
      {{"estimate", f.doc, "--data", bad}, "Reactant name X does not exist in the reaction scheme !!"},
      {{"estimate", f.doc, "--data", (f.dir / "none.csv").string()}, "none.csv"},
      {{"estimate", f.doc, "--data", f.data, "--unknown", "k9=1"}, "no unknown value \"k9\""},
      {{"estimate", f.doc, "--data", f.data, "--unknown", "k1=0"}, "Initial Guess can not set 0 !!"},
      {{"estimate", f.doc, "--data", f.data, "--method", "ga", "--unknown", "k1=1:5:5"},
       "k1 of maximum range must be larger than minimum one !!"},
      {{"estimate", f.doc, "--data", f.data, "--method", "ga", "--offspring", "2"}, "Number of Offsprings must be at least 3"},
      // A time of 1e300 ran for minutes, times out of order for a minute, /dev/zero until memory ran out.
      {{"estimate", f.doc, "--data", late}, "Row 3: The time 1E300 is beyond the largest end time, 1000000."},
      {{"estimate", f.doc, "--data", backwards}, "Row 4: The times must increase from row to row: 2 follows 4."},
      {{"estimate", f.doc, "--data", "/dev/zero"}, "/dev/zero is not a regular file"},
  };
  for (const Case& c : cases) {
    const auto r = RunZymo(c.args);
    // Every refusal exits with 2 and names its cause on stderr; the expected message is printed
    // when the exit code differs.
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zymo
