#pragma once
// The C source of the compiled modules: SDE (rate terms and derivatives), ARE
// (algebraic equations) and EVE (event triggers and values).
#include <string>

#include "derive/DerivedModel.h"

namespace zymo {

enum class ModuleKind { SDE, ARE, EVE };

const char* ModuleName(ModuleKind kind);  // "SDE", "ARE", "EVE"

// The module's text, lines ended by CR LF. The platform lines take their Linux
// forms: a monotonic-clock GetTickCount, exported functions with default
// visibility, and mathematical errors read from the floating-point flags.
std::string WriteModuleSource(ModuleKind kind, const TDerivedModel& model);

}  // namespace zymo
