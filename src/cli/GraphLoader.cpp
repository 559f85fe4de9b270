#include "cli/GraphRequest.h"
#include "cli/ModuleLoader.h"

namespace zymo::cli {

bool RenderGraph(const GraphRequest& request, std::string& error) {
  std::string why;
  const auto render = reinterpret_cast<RenderGraphFunction>(LoadModuleEntry(kGraphModuleFile, kGraphEntryPoint, why));
  if (!render) {
    error = "cannot draw graphs: " + why;
    return false;
  }
  // The module stays loaded: Qt's own clean-up runs at exit.
  return render(request, error);
}

}  // namespace zymo::cli
