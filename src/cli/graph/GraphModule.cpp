// The graph module of the command line (zymo_graph.so): a QApplication on the
// offscreen platform when there is no display, and the GUI's graph renderer.
#include <QApplication>

#include <cstdlib>

#include "base/TempFolder.h"
#include "cli/GraphRequest.h"
#include "gui/calc/ProfilesWindow.h"
#include "gui/results/GraphWindows.h"

namespace {

bool Render(const zymo::cli::GraphRequest& r) {
  using namespace zymo;
  if (r.Profiles) return gui::RenderProfiles(*r.Profiles, QString::fromStdString(r.Path), r.Width, r.Height);
  if (r.ScanValues) {
    const gui::ScanGraph scan{r.ScanSheetNames ? *r.ScanSheetNames : std::vector<std::string>{}, r.ScanTarget, *r.ScanValues};
    return gui::RenderTimeCourseGraph(*r.Table, *r.Model, r.EndTime, r.Names, QString::fromStdString(r.Path), r.Width,
                                      r.Height, &scan);
  }
  if (r.Datasets) {
    const gui::EstimationGraph estimation{*r.Datasets};
    return gui::RenderTimeCourseGraph(*r.Table, *r.Model, r.EndTime, r.Names, QString::fromStdString(r.Path), r.Width,
                                      r.Height, nullptr, &estimation);
  }
  return gui::RenderTimeCourseGraph(*r.Table, *r.Model, r.EndTime, r.Names, QString::fromStdString(r.Path), r.Width, r.Height);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool ZymoRenderGraph(const zymo::cli::GraphRequest& request,
                                                                       std::string& error) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Without a login session Qt warns about a missing runtime folder: the
  // private temporary folder (0700, ours) serves as one, and the CLI stays quiet.
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    try {
      std::string folder = zymo::PrivateTempFolder();
      folder.pop_back();
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    } catch (const std::runtime_error&) {
    }
  }
  int argc = 1;
  char name[] = "zymo";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  try {
    if (Render(request)) return true;
    error = "cannot write the graph " + request.Path;
  } catch (const std::exception& e) {
    error = "cannot write the graph " + request.Path + ": " + e.what();
  }
  return false;
}
