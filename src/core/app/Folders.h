#pragma once
// The folders the application relies on, in their Linux forms.
#include <optional>
#include <string>

namespace zymo {

// ${XDG_CONFIG_HOME:-~/.config}/zymoscope/ (holds Zymo2.ini); created when missing.
std::string ConfigFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR from ~/.config/user-dirs.dirs,
// else ~/Documents; none without a home folder.
std::optional<std::string> DocumentsFolder();
// StandardSymbols.zsm: beside the program, in ../share/zymoscope/, or in the
// source tree's data folder given at build time. "" when none exists.
std::string FindStandardSymbols(const std::string& programFolder, const std::string& sourceDataFolder);
// The folder of the running program.
std::string ProgramFolder();

}  // namespace zymo
