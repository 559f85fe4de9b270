// zymo: the headless command line of Zymoscope.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ProcessGroup.h"

namespace {

// CLI11 2.1 reads a dash-led argument after "--" as an option once an option
// came before the "--" ("zymo expr --X 1=2 -- -X[1]"). An expression may start
// with a blank, so such expression texts get one and stay positional.
std::vector<std::string> ProtectExpressionText(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const bool expr = argc > 1 && args[1] == "expr";
  bool afterMark = false;
  for (size_t i = 2; expr && i < args.size(); ++i) {
    if (afterMark && !args[i].empty() && args[i][0] == '-') args[i].insert(0, " ");
    if (args[i] == "--") afterMark = true;
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  zymo::ReportFileSizeLimitAsError();
  // Under mpirun: rank 0 parses the command line; the others run what it shares.
  std::optional<zymo::cli::ProcessGroup> group;
  try {
    group.emplace(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zymo: %s\n", e.what());
    return zymo::cli::kExitFailure;
  }
  CLI::App app{"zymo - simulate biochemical reaction networks from the command line"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "zymo 0.1.0");
  int exitCode = zymo::cli::kExitOk;
  zymo::cli::RegisterInfoCommand(app, exitCode);
  zymo::cli::RegisterConvertCommand(app, exitCode);
  zymo::cli::RegisterExprCommand(app, exitCode);
  zymo::cli::RegisterEquationsCommand(app, exitCode);
  zymo::cli::RegisterRunCommand(app, exitCode);
  zymo::cli::RegisterSbmlCommands(app, exitCode);
  zymo::cli::RegisterMatlabCommand(app, exitCode);
  zymo::cli::RegisterScanCommand(app, exitCode, *group);
  zymo::cli::RegisterEstimateCommand(app, exitCode, *group);
  std::vector<std::string> args = ProtectExpressionText(argc, argv);
  if (group->Worker()) {
    auto work = group->ReceiveWork();
    if (!work) return zymo::cli::kExitOk;
    args = std::move(*work);
  }
  group->SetArguments(args);
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? zymo::cli::kExitOk : zymo::cli::kExitUsage;
  }
  return exitCode;
}
