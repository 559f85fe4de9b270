#pragma once
#include <CLI/CLI.hpp>

#include <string>

#include "base/Prompt.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo::cli {

// Exit codes of the zymo command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work ran and failed
constexpr int kExitUsage = 2;    // bad input: unreadable file, bad arguments
constexpr int kExitInterrupted = 130;  // stopped by Ctrl+C

// Catches SIGINT while it lives (the default handling comes back when it goes);
// a run's progress callback asks Interrupted() and turns the answer into an abort.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  static bool Interrupted();
};

// Prints messages folded to plain lines on stderr; answers questions with a
// fixed answer and says so.
class CliPrompt final : public IPrompt {
 public:
  explicit CliPrompt(PromptAnswer answer = PromptAnswer::Yes) : answer_(answer) {}
  PromptAnswer Ask(const std::string& text, PromptButtons buttons) override;
  void Inform(const std::string& text) override;
  void Warn(const std::string& text) override;
  void Error(const std::string& text) override;
  int Errors() const { return errors_; }

 private:
  PromptAnswer answer_;
  int errors_ = 0;
};

void PrintError(const std::string& message);
// One warning line on stderr naming the symbols whose initial value is written
// NAN or INF (a time course starts them at 0); nothing when there are none.
void WarnOfInitialValuesStartingAtZero(const TReactionScheme& scheme);

// Number options: finite and within [lowest, highest] (CLI11's own range
// checks let "nan" through), or finite and above 0.
CLI::Validator FiniteWithin(double lowest, double highest);
CLI::Validator FinitePositive();

// The shortest text that reads back as the same double (CSV output).
std::string Shortest(double v);

// The standard-symbols document: beside the program, in ../share/zymoscope, or
// in the source tree's data folder. Empty libraries when none is found.
TSymbolLibraries LoadStandardLibraries();

// Reads a reaction scheme document (or a version-1 ".zsw" document) against the
// standard symbols. A document that could not be read whole, also one of
// whose layers failed, prints its messages and gives false (exit code
// kExitUsage): the command then writes nothing.
bool LoadSchemeForCli(const std::string& path, TReactionScheme& scheme, bool oldOperands = false);

}  // namespace zymo::cli
