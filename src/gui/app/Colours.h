#pragma once
#include <QColor>

#include "model/Symbols.h"

namespace zymo::gui {

inline QColor ToQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// A colour as a line on the white chart: the lightest of the table (yellow,
// cyan, silver) would vanish there, so they are drawn darker; the table and
// the user's choices stay as they are.
inline QColor VisibleOnWhite(const QColor& c) {
  const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
  return luminance > 0.74 ? c.darker(160) : c;
}

}  // namespace zymo::gui
