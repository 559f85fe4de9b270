#pragma once
#include <string>

namespace zymo {

enum class PromptButtons { Ok, YesNo, YesCancel, YesNoCancel };
enum class PromptAnswer { Ok, Yes, No, Cancel };

// The core never shows anything itself: where the user must be asked or told,
// it calls this interface. The GUI answers with message boxes, the CLI with
// flags and defaults, tests with scripted answers.
class IPrompt {
 public:
  virtual ~IPrompt() = default;
  virtual PromptAnswer Ask(const std::string& text, PromptButtons buttons) = 0;
  virtual void Inform(const std::string& text) = 0;
  virtual void Warn(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
};

// Answers every question with a fixed answer and drops every message.
class SilentPrompt final : public IPrompt {
 public:
  explicit SilentPrompt(PromptAnswer answer = PromptAnswer::Yes) : answer_(answer) {}
  PromptAnswer Ask(const std::string&, PromptButtons) override { return answer_; }
  void Inform(const std::string&) override {}
  void Warn(const std::string&) override {}
  void Error(const std::string&) override {}

 private:
  PromptAnswer answer_;
};

}  // namespace zymo
