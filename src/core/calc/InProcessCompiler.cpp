/*
 * Compiles a module's C text in memory with libtcc when the build defines ZYMO_HAVE_LIBTCC, and
 * otherwise reports that no such compiler exists. A shared static mutex lets only one compilation
 * run at a time. The compiled entry point is handed to LoadedModule::Adopt together with the
 * compiler state, which owns the relocated code.
 */
#include "calc/InProcessCompiler.h"

#include <mutex>

#ifdef ZYMO_HAVE_LIBTCC
#include <libtcc.h>
#endif

namespace zymo {

#ifdef ZYMO_HAVE_LIBTCC

bool HaveInProcessCompiler() { return true; }

std::unique_ptr<LoadedModule> CompileInProcess(ModuleKind kind, const std::string& text, std::string& why) {
  // libtcc keeps state of its own between calls: one compilation at a time.
  static std::mutex compiling;
  std::lock_guard lock(compiling);
  // The state is held by a shared pointer with tcc_delete as its deleter, so passing it to Adopt
  // keeps the relocated code alive for as long as the entry point is in use.
  std::shared_ptr<TCCState> state(tcc_new(), tcc_delete);
  if (!state) {
    why = "the in-process compiler did not start";
    return nullptr;
  }
  // Only the first error message is kept, so `why` names the earliest error even when several are
  // reported.
  tcc_set_error_func(state.get(), &why, [](void* message, const char* text) {
    std::string& m = *static_cast<std::string*>(message);
    if (m.empty()) m = text;
  });
  tcc_set_output_type(state.get(), TCC_OUTPUT_MEMORY);
  // -fwrapv as the system compiler's builds: tcc's integers wrap anyway.
  if (tcc_compile_string(state.get(), text.c_str()) != 0 || tcc_add_library(state.get(), "m") != 0 ||
      tcc_relocate(state.get(), TCC_RELOCATE_AUTO) < 0) {
    // This generic message is used only when the error callback set nothing.
    if (why.empty()) why = "the in-process compiler failed";
    return nullptr;
  }
  // The entry point is looked up as "Calc" followed by ModuleName(kind).
  void* entry = tcc_get_symbol(state.get(), (std::string("Calc") + ModuleName(kind)).c_str());
  if (!entry) {
    why = std::string("the in-process build has no Calc") + ModuleName(kind);
    return nullptr;
  }
  return LoadedModule::Adopt(entry, std::static_pointer_cast<void>(state));
}

#else

bool HaveInProcessCompiler() { return false; }

std::unique_ptr<LoadedModule> CompileInProcess(ModuleKind, const std::string&, std::string& why) {
  why = "no in-process compiler was built in";
  return nullptr;
}

#endif

}  // namespace zymo
