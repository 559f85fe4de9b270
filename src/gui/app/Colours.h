#pragma once
#include <QColor>

#include "model/Symbols.h"

namespace zymo::gui {

inline QColor ToQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

}  // namespace zymo::gui
