// N short time courses of one document through the core's API, as a C++
// program would call it: the baseline of bench/python_overhead.py.
//   zymo_bench_core_runs DOCUMENT RUNS END POINTS METHOD
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Folders.h"
#include "base/FileIo.h"
#include "base/Prompt.h"
#include "calc/TimeCourseRun.h"
#include "model/ReactionSchemeDocument.h"
#include "model/SymbolLibraries.h"

int main(int argc, char** argv) {
  using namespace zymo;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DOCUMENT RUNS END POINTS METHOD\n", argv[0]);
    return 2;
  }
  TSymbolLibraries libraries;
  libraries.Standard = ReadSymbolLibrary(ReadFileBytes(FindStandardSymbols(ProgramFolder(), ZYMO_SOURCE_DATA_DIR)));
  SilentPrompt prompt;
  DocumentContext context;
  context.Libraries = &libraries;
  context.Prompt = &prompt;
  TReactionScheme scheme;
  LoadReactionSchemeDocument(scheme, argv[1], context);
  const int runs = std::atoi(argv[2]);
  TimeCourseRequest request;
  request.Conditions.EndTime = std::atof(argv[3]);
  request.Conditions.PlotPoints = std::atoi(argv[4]);
  request.Settings.Method = argv[5];
  request.Settings.MaxStepSize = scheme.Numerical.MaxStepSize;
  request.Settings.Convergence = scheme.Numerical.Convergence;
  double checksum = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    TReactionScheme copy = scheme;  // a run settles compartments in the scheme it is given
    const TimeCourseResult result = RunTimeCourse(copy, request);
    checksum += result.Table.ResultValue(0, 1, request.Conditions.PlotPoints);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.6f %.17g\n", seconds, checksum);
  return 0;
}
