#pragma once
#include <QDialog>

#include "model/ReactionScheme.h"

namespace zymo::gui {

// The width of an information window: a fixed width up to 10 slots, 40 pixels per
// slot beyond that (reaction steps count the larger of substrate and modifier slots).
int InformationWindowWidth(EquationRole role, int substrateSlots, int modifierSlots);

// Read-only view of a user-defined equation symbol (reaction step, algebraic
// equation or event): the fields of its library definition, the slots in use in
// their colours with the symbols connected to them.
class InformationDialog : public QDialog {
  Q_OBJECT
 public:
  InformationDialog(TReactionScheme& scheme, const TMathematicalEquation& symbol, QWidget* parent = nullptr);
  // The caption of the window for a role ("" for roles without one).
  static QString Caption(EquationRole role);
};

}  // namespace zymo::gui
