#pragma once
#include <QWidget>

#include "base/Prompt.h"

namespace zymo::gui {

// The core's questions and messages as message boxes ("Zymoscope" caption).
class QtPrompt final : public IPrompt {
 public:
  explicit QtPrompt(QWidget* parent) : parent_(parent) {}
  PromptAnswer Ask(const std::string& text, PromptButtons buttons) override;
  void Inform(const std::string& text) override;
  void Warn(const std::string& text) override;
  void Error(const std::string& text) override;

 private:
  QWidget* parent_;
};

// A message as shown: the "\r\n" and "\t" of the texts folded to lines.
QString MessageText(const std::string& text);

}  // namespace zymo::gui
