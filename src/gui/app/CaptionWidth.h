#pragma once
// Dialogs at least as wide as their caption, so that window managers do not
// cut it ("Time C…itions").
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace zymo::gui {

inline void FitCaption(QWidget* window) {
  // The caption's text plus room for the frame's buttons.
  const int needed = QFontMetrics(window->font()).horizontalAdvance(window->windowTitle()) + 160;
  window->setMinimumWidth(std::max(window->minimumWidth(), needed));
}

}  // namespace zymo::gui
