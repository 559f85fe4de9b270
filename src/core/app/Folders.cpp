/*
 * Finds the configuration folder, the documents folder, the program folder and the standard
 * symbols file. It uses environment variables, the XDG user-dirs file and the link to the running
 * executable.
 */
#include "app/Folders.h"

#include <cstdlib>
#include <filesystem>

#include "base/FileIo.h"
#include "base/Text.h"

namespace zymo {
namespace fs = std::filesystem;

namespace {
std::string Home() {
  const char* home = std::getenv("HOME");
  // An unset HOME and an empty HOME both give "".
  return home && *home ? home : "";
}
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}
}  // namespace

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string base = xdg && *xdg ? xdg : Home() + "/.config";
  const std::string folder = WithSlash(base) + "zymoscope/";
  std::error_code ec;
  // Errors while creating the folder are ignored, and the path is returned either way.
  fs::create_directories(folder, ec);
  return folder;
}

std::optional<std::string> DocumentsFolder() {
  const std::string home = Home();
  if (home.empty()) return std::nullopt;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs = WithSlash(xdg && *xdg ? xdg : home + "/.config") + "user-dirs.dirs";
  if (FileExists(dirs)) {
    try {
      // Only the first XDG_DOCUMENTS_DIR line counts, and a quoted "$HOME/Docs" becomes the home
      // folder plus /Docs/. An unreadable file or no usable line falls back to ~/Documents.
      for (const std::string& line : SplitLines(ReadFileBytes(dirs))) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty()) return WithSlash(value);
      }
    } catch (const std::exception&) {
    }
  }
  return WithSlash(home + "/Documents");
}

std::string FindStandardSymbols(const std::string& programFolder, const std::string& sourceDataFolder) {
  // The candidates are tried in this order, and the first file that exists wins.
  for (const std::string& candidate :
       {WithSlash(programFolder) + "StandardSymbols.zsm", WithSlash(programFolder) + "../share/zymoscope/StandardSymbols.zsm",
        WithSlash(sourceDataFolder) + "StandardSymbols.zsm"})
    if (FileExists(candidate)) return candidate;
  return "";
}

std::string ProgramFolder() {
  std::error_code ec;
  // The link /proc/self/exe names the executable; when it cannot be read, the current folder "."
  // is used.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace zymo
