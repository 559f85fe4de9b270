/*
 * Loads a shared module at run time with dlopen and returns one of its symbols as a raw pointer,
 * which the caller casts to the entry point's type. It tries the executable's folder, then
 * ../lib/zymoscope beside it, and never closes the handle.
 */
#include "cli/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace zymo::cli {
namespace {

// The folder of the running program (from /proc, never from the environment).
std::string ProgramFolder() {
  // readlink does not write a terminating null, so the string is cut to the n bytes returned; on
  // failure the folder is empty and both candidates become relative paths.
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

void* LoadModuleEntry(const std::string& file, const std::string& entry, std::string& error) {
  const std::string folder = ProgramFolder();
  void* module = nullptr;
  std::string tried;
  for (const std::string& candidate : {folder + file, folder + "../lib/zymoscope/" + file}) {
    module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    if (tried.empty()) tried = ::dlerror();
  }
  if (!module) {
    error = "the module " + file + " did not load (" + tried + ")";
    return nullptr;
  }
  void* function = ::dlsym(module, entry.c_str());
  if (!function) error = "the module " + file + " has no " + entry;
  return function;
}

}  // namespace zymo::cli
