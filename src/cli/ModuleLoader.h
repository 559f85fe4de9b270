#pragma once
// Modules of the command line that are loaded only when a command needs them
// (graphs with Qt, MPI), so that every other start stays light.
#include <string>

namespace zymo::cli {

// The entry point `entry` of the module `file`, found beside the running
// program (the build tree) or in ../lib/zymoscope (an installation). The module
// stays loaded. Null with `error` set when it is missing or lacks the entry.
void* LoadModuleEntry(const std::string& file, const std::string& entry, std::string& error);

}  // namespace zymo::cli
