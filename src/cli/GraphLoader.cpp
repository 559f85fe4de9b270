#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/GraphRequest.h"

namespace zymo::cli {
namespace {

// The folder of the running program (from /proc, never from the environment).
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

bool RenderGraph(const GraphRequest& request, std::string& error) {
  const std::string folder = ProgramFolder();
  // Beside the program (the build tree), or in ../lib/zymoscope (an installation).
  void* module = nullptr;
  std::string tried;
  for (const std::string& candidate : {folder + kGraphModuleFile, folder + "../lib/zymoscope/" + kGraphModuleFile}) {
    module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    if (tried.empty()) tried = ::dlerror();
  }
  if (!module) {
    error = "cannot draw graphs: the graph module did not load (" + tried + ")";
    return false;
  }
  const auto render = reinterpret_cast<RenderGraphFunction>(::dlsym(module, kGraphEntryPoint));
  if (!render) {
    error = std::string("cannot draw graphs: the graph module has no ") + kGraphEntryPoint;
    return false;
  }
  // The module stays loaded: Qt's own clean-up runs at exit.
  return render(request, error);
}

}  // namespace zymo::cli
