#pragma once
#include <QColor>

#include "model/Symbols.h"

namespace zymo::gui {

// One colour per slot for substrate buttons and user-defined modifiers, shared by
// the edit area and the information windows so a slot looks the same in both.
inline QColor SlotColour(int slot) {
  static const QColor colours[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(0, 0, 255),
                                   QColor(255, 128, 0), QColor(128, 0, 128), QColor(0, 128, 128)};
  return colours[slot % 6];
}

// A modifier slot: inhibitors and activators in their own colours, user-defined
// modifiers in the slot colours after the substrates'.
inline QColor ModifierSlotColour(const TMathematicalEquation& step, int slot) {
  const size_t i = static_cast<size_t>(slot);
  const std::string type = i < step.ModifierType.size() ? step.ModifierType[i] : "UserDefined";
  if (type == "Inhibitor") return QColor(0, 78, 152);
  if (type == "Activator") return QColor(128, 0, 0);
  return SlotColour(slot + 3);
}

}  // namespace zymo::gui
