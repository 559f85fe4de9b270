#include "cli/CliSupport.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "base/FileIo.h"
#include "base/Text.h"

namespace zymo::cli {

namespace fs = std::filesystem;

void PrintError(const std::string& message) { std::cerr << FoldMessage(message) << "\n"; }

PromptAnswer CliPrompt::Ask(const std::string& text, PromptButtons) {
  std::cerr << FoldMessage(text) << "\n(answered " << (answer_ == PromptAnswer::Yes ? "Yes" : "Cancel") << ")\n";
  return answer_;
}
void CliPrompt::Inform(const std::string& text) { std::cerr << FoldMessage(text) << "\n"; }
void CliPrompt::Warn(const std::string& text) { std::cerr << "warning: " << FoldMessage(text) << "\n"; }
void CliPrompt::Error(const std::string& text) { std::cerr << "error: " << FoldMessage(text) << "\n"; }

namespace {
fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : exe.parent_path();
}
}  // namespace

TSymbolLibraries LoadStandardLibraries() {
  TSymbolLibraries libraries;
  const fs::path folder = ExecutableFolder();
  for (const fs::path& candidate : {folder / "StandardSymbols.zsm", folder / "../share/zymoscope/StandardSymbols.zsm",
                                    fs::path(ZYMO_SOURCE_DATA_DIR) / "StandardSymbols.zsm"}) {
    if (!FileExists(candidate.string())) continue;
    try {
      libraries.Standard = ReadSymbolLibrary(ReadFileBytes(candidate.string()));
      break;
    } catch (const std::exception& e) {
      std::cerr << "warning: cannot read " << candidate.string() << ": " << e.what() << "\n";
    }
  }
  return libraries;
}

}  // namespace zymo::cli
