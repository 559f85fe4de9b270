/*
 * Test doubles for a document's context. ScriptedPrompt records each text shown, by kind, and
 * answers questions from a queue. FakeClock advances only through Wait. Ctx bundles optional
 * libraries, prompt and clock into a DocumentContext, each null unless given.
 */
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "base/Prompt.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo::testing {

// Records every message and answers questions from a script (Yes when empty).
class ScriptedPrompt final : public IPrompt {
 public:
  PromptAnswer Ask(const std::string& text, PromptButtons) override {
    questions.push_back(text);
    // Once the script runs out, every further question gets Yes, so tests script only the answers
    // that must differ.
    if (answers.empty()) return PromptAnswer::Yes;
    const PromptAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void Inform(const std::string& text) override { informations.push_back(text); }
  void Warn(const std::string& text) override { warnings.push_back(text); }
  void Error(const std::string& text) override { errors.push_back(text); }

  std::deque<PromptAnswer> answers;
  std::vector<std::string> questions, informations, warnings, errors;
};

// A clock whose time moves only when it is told to wait.
class FakeClock final : public IClock {
 public:
  // Whole seconds and leftover milliseconds are printed unpadded: after Wait(1500) the stamp ends
  // in 1.500, and after Wait(1050) in 1.50.
  std::string Stamp() override { return "2026-12-13 10:00:" + std::to_string(milliseconds / 1000) + "." + std::to_string(milliseconds % 1000); }
  void Wait(int ms) override { milliseconds += ms; }
  int milliseconds = 0;
};

inline DocumentContext Ctx(const TSymbolLibraries* libraries = nullptr, IPrompt* prompt = nullptr,
                           IClock* clock = nullptr) {
  DocumentContext context;
  context.Libraries = libraries;
  context.Prompt = prompt;
  context.Clock = clock;
  return context;
}

}  // namespace zymo::testing
