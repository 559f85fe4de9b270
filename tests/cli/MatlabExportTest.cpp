// The MATLAB / GNU Octave export: the written files line by line for the
// small case, and GNU Octave running the export of every exportable example
// to the same end values as our own run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "base/FileIo.h"
#include "calc/TimeCourseRun.h"
#include "interchange/MatlabExport.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"
#include "RunZymo.h"
#include "SchemeBuilder.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::RunZymo;

// The shipped example documents, under the data folder fixed at build time.
const std::string kExamples = std::string(ZYMO_DATA_DIR) + "/examples/";

class MatlabExport : public ::testing::Test {
 protected:
  // The folder name carries the process id, so concurrent test processes do not share files;
  // TearDown removes it after each test.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zymo-matlab-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(MatlabExport, TheSmallCaseLineByLine) {
  testing::SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0"), bb = b.Reactant("B", "Reactant", 0, "0.0");
  const auto k = b.MassAction("k", "0.5");
  b.MA(k).Substrates = {a};
  b.MA(k).Products = {bb};
  const std::string doc = (dir / "ab.zsm").string();
  SaveReactionSchemeDocument(b.scheme, doc);
  // The requested name contains a space, and the export writes mymodel.m and mymodel_ODE.m without
  // it, as the checks below expect.
  const auto r = RunZymo({"matlab-export", doc, (dir / "my model.m").string(), "--end", "10", "--points", "100"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "my model.m"));
  const std::string script = ReadFileBytes((dir / "mymodel.m").string());
  // The script's k vector has 31 entries: 26 ones, four zeros and the rate constant 0.5, which the
  // ODE file reads as k(31).
  std::string kLine = "k = [";
  for (int i = 0; i < 26; ++i) kLine += "1;";
  kLine += "0;0;0;0;0.5];";
  // Lines end in CR LF; --end 10 with --points 100 makes the time grid 0:0.1:10.
  EXPECT_EQ(script, "global k;\r\n" + kLine + "\r\nX0 = [1;0];\r\n[t, X] = ode23s(@mymodel_ODE, 0:0.1:10, X0);\r\nplot(t, X);\r\n");
  EXPECT_EQ(ReadFileBytes((dir / "mymodel_ODE.m").string()),
            "function f = mymodel_ODE(t, X)\r\n  global k;\r\n  a(1) = (k(31)*X(1));\r\n  dX1dt =  - a(1);\r\n"
            "  dX2dt =  + a(1);\r\n  f = [dX1dt; dX2dt];\r\nend\r\n");

  // A document with signal symbols is refused with exit 2 before any file is written.
  const auto refused = RunZymo({"matlab-export", kExamples + "signals.zsm", (dir / "s.m").string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "The signal symbols cannot use in MATLAB/Octave.\n");
  EXPECT_FALSE(fs::exists(dir / "s.m"));
}

// The end values GNU Octave computes from the exported files.
std::vector<double> OctaveEndValues(const fs::path& dir, const std::string& base) {
  // The driver replaces plot with an anonymous function that does nothing, so no window opens,
  // runs the exported script, then prints the last row of X with %.17g so every digit of each
  // double survives.
  const std::string script = (dir / "drive_export.m").string();
  WriteFileAtomically(script, "plot = @(varargin) [];\nrun('" + (dir / (base + ".m")).string() +
                                  "');\nprintf('%.17g\\n', X(end, :));\n");
  // Running from the export folder lets Octave find the _ODE function file; 2>&1 puts Octave's
  // errors in out, where the status check shows them.
  const std::string command = "cd '" + dir.string() + "' && OCTAVE_HISTFILE=/dev/null octave --no-gui --no-window-system "
                              "--quiet --norc --no-history '" + script + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
  // A failed popen counts as status -1, so the check fails and an empty list comes back.
  const int status = pipe ? ::pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << out;
  std::vector<double> values;
  std::istringstream in(out);
  // Reads the whitespace-separated numbers until the first token that is not a number.
  for (double v; in >> v;) values.push_back(v);
  return values;
}

TEST_F(MatlabExport, OctaveRunsEveryExportableExampleToOurValues) {
  ASSERT_EQ(std::system("command -v octave > /dev/null"), 0) << "GNU Octave (scripts/install-deps.sh installs it)";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".zsm") continue;
    TReactionScheme scheme;
    LoadReactionSchemeDocument(scheme, entry.path().string(), DocumentContext{});
    // Examples the export refuses are skipped.
    if (!CheckMatlabExport(scheme).empty()) continue;
    const double end = 5;
    // Unknown values cannot be simulated, so for those documents only the NaN written into k is
    // checked.
    if (CountUnknownValues(scheme) > 0) {
      // Values to be estimated have no number: NaN, not the internal marker.
      const MatlabFiles files = BuildMatlabFiles(scheme, (dir / "model.m").string(), end, 50);
      EXPECT_NE(files.Script.find(";NaN;"), std::string::npos) << entry.path();
      EXPECT_EQ(files.Script.find("E300"), std::string::npos) << entry.path();
      continue;  // nothing to compare with
    }
    const MatlabFiles files = BuildMatlabFiles(scheme, (dir / "model.m").string(), end, 50);
    SaveMatlabFiles(files);
    const std::vector<double> octave = OctaveEndValues(dir, files.BaseName);

    TimeCourseRequest request;
    request.Conditions = {end, 50};
    request.Settings.Method = "CVODE";
    request.Settings.Convergence = 1e-8;
    request.Seed = 1;
    const TimeCourseResult ours = RunTimeCourse(scheme, request);
    ASSERT_EQ(static_cast<int>(octave.size()), ours.Model.N) << entry.path();
    for (int i = 1; i <= ours.Model.N; ++i) {
      // Sheet 0, variable i at point 50, the last of the 50 intervals up to the end time of 5.
      const double v = ours.Table.ResultValue(0, i, 50);
      // ode23s keeps a relative error of 1E-3 and an absolute one of 1E-6.
      EXPECT_NEAR(octave[static_cast<size_t>(i - 1)], v, 1e-2 * std::fabs(v) + 1e-4)
          << entry.path() << " " << ours.Model.VariableNames[static_cast<size_t>(i)];
    }
    ++checked;
  }
  // At least two examples must really be compared, so skipping every one cannot pass.
  EXPECT_GE(checked, 2);
}

}  // namespace
}  // namespace zymo
