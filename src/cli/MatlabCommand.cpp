// zymo matlab-export: a scheme as a MATLAB / GNU Octave script and function file.
#include <iostream>
#include <optional>

#include "base/UserError.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "interchange/MatlabExport.h"

namespace zymo::cli {
namespace {

// end and points stay empty unless given on the command line, so that the document's time-course
// grid can fill them in later.
struct MatlabArgs {
  std::string input, output;
  std::optional<double> end;
  std::optional<int> points;
};

// Both refusals, the scheme's and the output name's, are checked before anything is built, so a
// refused export writes nothing and returns kExitUsage. An exception thrown while building or
// saving the files returns kExitFailure instead.
int Export(const MatlabArgs& args) {
  TReactionScheme scheme;
  if (!LoadSchemeForCli(args.input, scheme)) return kExitUsage;
  if (const std::string refusal = CheckMatlabExport(scheme); !refusal.empty()) {
    PrintError(refusal);
    return kExitUsage;
  }
  if (const std::string refusal = CheckMatlabFileName(args.output); !refusal.empty()) {
    PrintError(refusal);
    return kExitUsage;
  }
  try {
    // The document's own grid unless the command gives one.
    const TTimeCourseSettings grid = scheme.TimeCourse.value_or(TTimeCourseSettings{});
    // A value given on the command line wins, otherwise the document's grid applies, otherwise a
    // default-constructed TTimeCourseSettings.
    const MatlabFiles files =
        BuildMatlabFiles(scheme, args.output, args.end.value_or(grid.EndTime), args.points.value_or(grid.PlotPoints));
    SaveMatlabFiles(files);
    std::cerr << "wrote " << files.ScriptPath << " and " << files.FunctionPath << "\n";
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

// The arguments live in a shared_ptr held by the callback, so the option bindings stay valid after
// this function returns.
void RegisterMatlabCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("matlab-export", "Write a scheme as a MATLAB / GNU Octave script and ODE function file");
  auto args = std::make_shared<MatlabArgs>();
  cmd->add_option("FILE", args->input, "reaction scheme document (.zsm)")->required();
  cmd->add_option("OUT", args->output,
                  "script to write (.m); blanks are dropped from its name, and NAME_ODE.m is written beside it")
      ->required();
  cmd->add_option("--end", args->end, "end time of the ode23s call (default: the document's, else 1)")->check(FiniteWithin(0.001, 1000000));
  cmd->add_option("--points", args->points, "plot points of the ode23s call (default: the document's, else 100)")->check(CLI::Range(1, 1000000));
  cmd->footer("Exit codes: 0 written, 1 the export failed, 2 the scheme cannot be exported (nothing is written).");
  cmd->callback([args, &exitCode] { exitCode = Export(*args); });
}

}  // namespace zymo::cli
