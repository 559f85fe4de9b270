/*
 * Shows the core's IPrompt questions and messages as Qt message boxes parented to the given
 * widget. Each message is folded by MessageText before it is shown. Ask translates the
 * PromptButtons choice into standard buttons and maps the clicked button back to a PromptAnswer.
 */
#include "gui/app/QtPrompt.h"

#include <QMessageBox>

#include "base/Text.h"

namespace zymo::gui {

QString MessageText(const std::string& text) { return QString::fromStdString(FoldMessage(text)); }

PromptAnswer QtPrompt::Ask(const std::string& text, PromptButtons buttons) {
  // This is the default button set for any PromptButtons value not tested below.
  QMessageBox::StandardButtons b = QMessageBox::Yes | QMessageBox::Cancel;
  if (buttons == PromptButtons::YesNo) b = QMessageBox::Yes | QMessageBox::No;
  if (buttons == PromptButtons::YesNoCancel) b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  if (buttons == PromptButtons::Ok) b = QMessageBox::Ok;
  const auto answer = QMessageBox::question(parent_, "Zymoscope", MessageText(text), b);
  if (answer == QMessageBox::Yes) return PromptAnswer::Yes;
  if (answer == QMessageBox::No) return PromptAnswer::No;
  if (answer == QMessageBox::Ok) return PromptAnswer::Ok;
  // Any other result, including Cancel or a box dismissed without a listed button, is reported as
  // Cancel.
  return PromptAnswer::Cancel;
}

void QtPrompt::Inform(const std::string& text) { QMessageBox::information(parent_, "Zymoscope", MessageText(text)); }
void QtPrompt::Warn(const std::string& text) { QMessageBox::warning(parent_, "Zymoscope", MessageText(text)); }
void QtPrompt::Error(const std::string& text) { QMessageBox::critical(parent_, "Zymoscope", MessageText(text)); }

}  // namespace zymo::gui
