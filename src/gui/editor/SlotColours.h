#pragma once
#include <QColor>

namespace zymo::gui {

// One colour per slot for substrate buttons and user-defined modifiers, shared by
// the edit area and the information windows so a slot looks the same in both.
inline QColor SlotColour(int slot) {
  static const QColor colours[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(0, 0, 255),
                                   QColor(255, 128, 0), QColor(128, 0, 128), QColor(0, 128, 128)};
  return colours[slot % 6];
}

}  // namespace zymo::gui
