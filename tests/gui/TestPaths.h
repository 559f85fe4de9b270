#pragma once
// The main window's paths inside a test's own home folder: options, the
// private temporary folder and the documents there, the source tree's
// standard symbols, and no compiler (interpreter mode, no compiler message).
#include <QString>
#include <string>

#include "base/TempFolder.h"
#include "gui/app/MainWindow.h"

inline zymo::gui::AppPaths TestAppPaths(const QString& home) {
  zymo::gui::AppPaths p;
  p.IniFile = (home + "/Zymo2.ini").toStdString();
  p.TemporaryFolder = zymo::PrivateTempFolderIn(home.toStdString());
  p.StandardSymbols = std::string(ZYMO_DATA_DIR) + "/StandardSymbols.zsm";
  p.Environment.Documents = (home + "/Documents/").toStdString();
  p.Environment.CompilerOnPath = "";
  return p;
}
