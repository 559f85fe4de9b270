// zymo: the headless command line of Zymoscope.
#include <CLI/CLI.hpp>

#include "cli/CliSupport.h"
#include "cli/Commands.h"

int main(int argc, char** argv) {
  CLI::App app{"zymo - simulate biochemical reaction networks from the command line"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "zymo 0.1.0");
  int exitCode = zymo::cli::kExitOk;
  zymo::cli::RegisterInfoCommand(app, exitCode);
  zymo::cli::RegisterConvertCommand(app, exitCode);
  zymo::cli::RegisterExprCommand(app, exitCode);
  zymo::cli::RegisterEquationsCommand(app, exitCode);
  zymo::cli::RegisterRunCommand(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? zymo::cli::kExitOk : zymo::cli::kExitUsage;
  }
  return exitCode;
}
