/*
 * Supports the zymo command. It catches SIGINT into a static flag that runs poll, and checks
 * number options so that "nan" or "inf" text is refused. It provides a prompt that writes to
 * stderr and counts errors, and it loads documents. LoadSchemeForCli puts these together: it loads
 * the standard symbols, sends ".zsw" files through the version-1 converter, and prints a UserError
 * instead of passing it on. It also refuses a document whenever the prompt counted an error, even
 * if nothing was thrown.
 */
#include "cli/CliSupport.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <optional>
#include <csignal>
#include <iostream>

#include "app/Folders.h"
#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/Messages.h"
#include "model/Version1Converter.h"

namespace zymo::cli {
namespace {
// A signal handler can only reach a lock-free flag with static storage.
std::atomic<bool> interruptRequested{false};
// The handler only stores to the atomic flag; anything else would not be allowed inside a signal
// handler.
extern "C" void OnInterrupt(int) { interruptRequested = true; }
}  // namespace

InterruptCatcher::InterruptCatcher() {
  // Cleared so that a Ctrl+C seen while an earlier catcher lived does not abort the new run.
  interruptRequested = false;
  std::signal(SIGINT, OnInterrupt);
}
// Puts back the default handling, not whatever handler was there before.
InterruptCatcher::~InterruptCatcher() { std::signal(SIGINT, SIG_DFL); }
bool InterruptCatcher::Interrupted() { return interruptRequested.load(); }

std::string Shortest(double v) {
  char buf[64];
  // to_chars without a format gives the shortest text that reads back exactly, so 0.1 becomes
  // "0.1"; 64 characters hold any double.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

// The option's text as a finite number, or nothing.
std::optional<double> FiniteNumber(const std::string& text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must parse, so "1.5x" fails. "nan" and "inf" parse but fail the isfinite check.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

CLI::Validator FiniteWithin(double lowest, double highest) {
  const std::string range = FormatGeneral(lowest) + " to " + FormatGeneral(highest);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const auto v = FiniteNumber(text);
        // Both bounds are included: FiniteWithin(0, 1) accepts "1" and refuses "1.01". An empty
        // string tells CLI11 the value is valid.
        if (!v || *v < lowest || *v > highest) return "a number from " + range + " is expected, not " + text;
        return "";
      },
      "NUMBER in " + range);
}

CLI::Validator FinitePositive() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const auto v = FiniteNumber(text);
        // The negated test also refuses 0 and negative numbers.
        if (!v || !(*v > 0)) return "a finite number greater than 0 is expected, not " + text;
        return "";
      },
      "NUMBER > 0");
}

void PrintError(const std::string& message) { std::cerr << FoldMessage(message) << "\n"; }

PromptAnswer CliPrompt::Ask(const std::string& text, PromptButtons) {
  // The buttons are ignored, and any answer other than Yes is shown as "Cancel".
  std::cerr << FoldMessage(text) << "\n(answered " << (answer_ == PromptAnswer::Yes ? "Yes" : "Cancel") << ")\n";
  return answer_;
}
void CliPrompt::Inform(const std::string& text) { std::cerr << FoldMessage(text) << "\n"; }
void CliPrompt::Warn(const std::string& text) { std::cerr << "warning: " << FoldMessage(text) << "\n"; }
void CliPrompt::Error(const std::string& text) {
  // Counted so that LoadSchemeForCli can refuse a document whose errors came only through the
  // prompt.
  ++errors_;
  std::cerr << "error: " << FoldMessage(text) << "\n";
}

TSymbolLibraries LoadStandardLibraries() {
  TSymbolLibraries libraries;
  const std::string path = FindStandardSymbols(ProgramFolder(), ZYMO_SOURCE_DATA_DIR);
  // With no standard-symbols document found, the libraries stay empty and no warning is given.
  if (path.empty()) return libraries;
  try {
    libraries.Standard = ReadSymbolLibrary(ReadFileBytes(path));
  } catch (const std::exception& e) {
    std::cerr << "warning: cannot read " << path << ": " << e.what() << "\n";
  }
  return libraries;
}

void WarnOfInitialValuesStartingAtZero(const TReactionScheme& scheme) {
  const std::vector<std::string> names = InitialValuesStartingAtZero(scheme);
  if (names.empty()) return;
  std::string list;
  // Names a and b become "[a], [b]".
  for (const std::string& n : names) list += (list.empty() ? "[" : ", [") + n + "]";
  std::cerr << "Warning: the initial " << (names.size() == 1 ? "value of " : "values of ") << list
            << (names.size() == 1 ? " is" : " are") << " NAN or INF; the calculation starts "
            << (names.size() == 1 ? "it" : "them") << " at 0.\n";
}

bool LoadSchemeForCli(const std::string& path, TReactionScheme& scheme, bool oldOperands) {
  TSymbolLibraries libraries = LoadStandardLibraries();
  CliPrompt prompt;
  DocumentContext context;
  context.Libraries = &libraries;
  context.Prompt = &prompt;
  context.OldOperands = oldOperands;
  // The suffix test is case-sensitive, and the path needs more than four characters.
  const bool version1 = path.size() > 4 && path.substr(path.size() - 4) == ".zsw";
  try {
    if (version1) {
      std::string bytes;
      try {
        bytes = ReadFileBytes(path);
      } catch (const std::exception& e) {
        // A read failure is wrapped in a UserError, so the handler below reports it like any other
        // document error.
        throw UserError(std::string(kMsgLoadDocumentError) + "\r\n" + e.what() + "\t");
      }
      ReadReactionSchemeDocument(scheme, ConvertVersion1Document(bytes, Version1LayerName(path)), context);
    } else {
      LoadReactionSchemeDocument(scheme, path, context);
    }
  } catch (const UserError& e) {
    PrintError(e.what());
    return false;
  }
  // Errors can be counted by the prompt without any exception being thrown; these still fail the
  // load.
  if (prompt.Errors() > 0) {
    std::cerr << "error: " << path << " was not read whole; nothing was done\n";
    return false;
  }
  return true;
}

}  // namespace zymo::cli
