// zymo scan from the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/FileIo.h"
#include "model/ReactionSchemeDocument.h"
#include "results/Workbook.h"
#include "RunZymo.h"
#include "SchemeBuilder.h"

namespace fs = std::filesystem;
using zymo::testing::RunZymo;

namespace zymo {
namespace {

// zymo scan: the targets, one long table, the same bytes on any number of
// threads for a model that draws random numbers, the dialog's refusals.
TEST(CliScan, TableThreadsAndRefusals) {
  // A per-process folder holds the document and each run's output.
  const fs::path dir = fs::temp_directory_path() / ("zymo-scan-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  testing::SchemeBuilder b;
  const auto a = b.Reactant("A", "Reactant", 0, "1.0");
  // RANDU in the rate makes every run draw random numbers, so identical tables across thread
  // counts show the seed is honoured however the work is split.
  const auto step = b.Equation("noisy", EquationRole::ReactionStep, 1, 0, 0, "k * SA * (1 + RANDU)");
  b.EQ(step).Substrates = {a};
  const std::string doc = (dir / "noisy.zsm").string();
  SaveReactionSchemeDocument(b.scheme, doc);

  const auto list = RunZymo({"scan", doc, "--list"});
  // --list prints one line per scannable target: its kind, a tab, then its name.
  EXPECT_EQ(list.out, "initial\tA\nkinetic\tnoisy:k\n");
  std::string first;
  for (const char* threads : {"1", "2", "4"}) {
    const std::string out = (dir / (std::string("scan") + threads + ".csv")).string();
    const auto r = RunZymo({"scan", doc, "--target", "noisy", "--range", "value", "--min", "1", "--max", "3", "--points", "5",
                            "--end", "2", "--points-out", "20", "--method", "Euler", "--max-step", "0.01", "--seed", "3",
                            "--threads", threads, "--output", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string table = ReadFileBytes(out);
    EXPECT_EQ(table.substr(0, table.find('\n')), "noisy:k,Time,A");
    // One heading line plus five scanned values times 21 rows each, since 20 output intervals give
    // time points 0..2 inclusive.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 5 * 21);
    if (first.empty()) first = table;
    else EXPECT_EQ(table, first) << threads << " threads";
  }
  const std::string book = (dir / "scan.xls").string();
  // "1, 0.5 0.5 2" mixes commas and spaces and repeats 0.5; the workbook has three sheets, the
  // first for 0.5, so the values come out sorted as 0.5, 1, 2 with the repeat dropped.
  ASSERT_EQ(RunZymo({"scan", doc, "--target", "A", "--range", "specify", "--values", "1, 0.5 0.5 2", "--method", "Euler",
                     "--max-step", "0.01", "--seed", "3", "--output", book})
                .exitCode,
            0);
  const Workbook read = ReadWorkbook(book);
  ASSERT_EQ(read.Sheets.size(), 3u);
  EXPECT_EQ(read.Sheets[0].Name, "A = 0.5");

  // "1" and "1.0" are the same number, leaving no range to scan, which is refused with exit 2.
  const auto same = RunZymo({"scan", doc, "--target", "A", "--range", "specify", "--values", "1 1.0"});
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_EQ(same.err, "The maximum range must be set to larger than the minimum one !\n");
  // A negative minimum and a target the scheme lacks are refused with exit 2 as well.
  EXPECT_EQ(RunZymo({"scan", doc, "--target", "A", "--range", "value", "--min", "-1", "--max", "1"}).exitCode, 2);
  EXPECT_EQ(RunZymo({"scan", doc, "--target", "nothing"}).exitCode, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zymo
