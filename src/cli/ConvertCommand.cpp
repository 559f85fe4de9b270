// zymo convert IN OUT.zsm: rewrites a document in the current format.
#include <iostream>

#include "base/UserError.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "base/FileIo.h"
#include "model/ReactionSchemeDocument.h"
#include "model/Version1Converter.h"

namespace zymo::cli {

// Registers "convert". The callback loads IN, passing --old-operands through to the loader, and
// saves the scheme to OUT. It sets exitCode to kExitUsage when IN cannot be loaded, to
// kExitFailure when saving throws a UserError, and to kExitOk otherwise.
void RegisterConvertCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("convert", "Read a current or older .zsm document, or a version-1 .zsw document, and write it in the current format");
  struct Args {
    std::string in, out;
    bool oldOperands = false;
  };
  // The arguments sit behind a shared_ptr that the callback captures. CLI11 writes the parsed
  // values into them after this function has returned, and the callback runs only then.
  auto args = std::make_shared<Args>();
  cmd->add_option("IN", args->in, "document to read (.zsm, or .zsw for version 1)")->required();
  cmd->add_option("OUT", args->out, "document to write (.zsm)")->required();
  cmd->add_flag("--old-operands", args->oldOperands, "read S1..S9, M1..M9, G1..G9 and V1.. operands of older documents");
  cmd->callback([args, &exitCode] {
    TReactionScheme scheme;
    if (!LoadSchemeForCli(args->in, scheme, args->oldOperands)) {
      exitCode = kExitUsage;
      return;
    }
    try {
      SaveReactionSchemeDocument(scheme, args->out);
    } catch (const UserError& e) {
      PrintError(e.what());
      exitCode = kExitFailure;
      return;
    }
    // The confirmation goes to stderr and leaves stdout empty.
    std::cerr << "wrote " << args->out << "\n";
    exitCode = kExitOk;
  });
}

}  // namespace zymo::cli
