#pragma once
// A module compiled in memory by libtcc in milliseconds (the system compiler
// takes about a second for a model of 1,000 steps). Its code runs at about
// half the speed of the optimised build, still 20 to 50 times the speed of the
// interpreter, so a first run in compiled mode need not wait for the system
// compiler. The programs link it (zymo_tcc) and hand CompileInProcess to
// their ModuleBuildQueue.
#include <memory>
#include <string>

#include "calc/CompiledModel.h"

namespace zymo {

// Whether the in-process compiler was built in.
bool HaveInProcessCompiler();

// The module compiled from `text`; nullptr with `why` set when it could not be
// compiled or linked.
std::unique_ptr<LoadedModule> CompileInProcess(ModuleKind kind, const std::string& text, std::string& why);

}  // namespace zymo
