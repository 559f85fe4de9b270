// A QApplication for drawing graphs from the command line.
#include <QApplication>

#include <cstdlib>

#include "base/TempFolder.h"
#include "cli/CliSupport.h"

namespace zymo::cli {

bool WithOffscreenApplication(const std::function<bool()>& draw) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Without a login session Qt warns about a missing runtime folder: the
  // private temporary folder (0700, ours) serves as one, and the CLI stays quiet.
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    try {
      std::string folder = PrivateTempFolder();
      folder.pop_back();
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    } catch (const std::runtime_error&) {
    }
  }
  int argc = 1;
  char name[] = "zymo";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  return draw();
}

}  // namespace zymo::cli
