#include "cli/CliSupport.h"

#include <iostream>

#include "app/Folders.h"
#include "base/FileIo.h"
#include "base/Text.h"
#include "base/UserError.h"

namespace zymo::cli {

void PrintError(const std::string& message) { std::cerr << FoldMessage(message) << "\n"; }

PromptAnswer CliPrompt::Ask(const std::string& text, PromptButtons) {
  std::cerr << FoldMessage(text) << "\n(answered " << (answer_ == PromptAnswer::Yes ? "Yes" : "Cancel") << ")\n";
  return answer_;
}
void CliPrompt::Inform(const std::string& text) { std::cerr << FoldMessage(text) << "\n"; }
void CliPrompt::Warn(const std::string& text) { std::cerr << "warning: " << FoldMessage(text) << "\n"; }
void CliPrompt::Error(const std::string& text) { std::cerr << "error: " << FoldMessage(text) << "\n"; }

TSymbolLibraries LoadStandardLibraries() {
  TSymbolLibraries libraries;
  const std::string path = FindStandardSymbols(ProgramFolder(), ZYMO_SOURCE_DATA_DIR);
  if (path.empty()) return libraries;
  try {
    libraries.Standard = ReadSymbolLibrary(ReadFileBytes(path));
  } catch (const std::exception& e) {
    std::cerr << "warning: cannot read " << path << ": " << e.what() << "\n";
  }
  return libraries;
}

bool LoadSchemeForCli(const std::string& path, TReactionScheme& scheme) {
  TSymbolLibraries libraries = LoadStandardLibraries();
  CliPrompt prompt;
  DocumentContext context;
  context.Libraries = &libraries;
  context.Prompt = &prompt;
  try {
    LoadReactionSchemeDocument(scheme, path, context);
    return true;
  } catch (const UserError& e) {
    PrintError(e.what());
    return false;
  }
}

}  // namespace zymo::cli
