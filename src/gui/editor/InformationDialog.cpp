/*
 * Builds a read-only modal window for one equation symbol, with rows chosen by its role: algebraic
 * equation, event, or, in every other case, reaction step. Values appear in read-only line edits,
 * and substrate and modifier slots appear as coloured labels naming the connected symbols. The
 * window's fixed width comes from InformationWindowWidth and the slot counts, and its title comes
 * from Caption.
 */
#include "gui/editor/InformationDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "expr/SlotNames.h"
#include "gui/app/CaptionWidth.h"
#include "gui/editor/SlotColours.h"
#include "model/ConfigurationDataset.h"

namespace zymo::gui {
namespace {

QLineEdit* Field(const QString& label, const QString& text) {
  auto* edit = new QLineEdit(text);
  edit->setReadOnly(true);
  // The label only names the widget for lookup; no text is shown beside it here, since the form
  // row supplies the visible label.
  edit->setObjectName(label);
  // The cursor at 0 makes long text show from its start.
  edit->setCursorPosition(0);
  return edit;
}

QString TrueFalse(bool value) { return value ? "True" : "False"; }

// Slots in use: "SA", "SB", ..., "S[27]" in their colours, each with the connected symbol.
QWidget* Slots(TReactionScheme& scheme, const QString& objectName, QChar letter, const std::vector<SymbolKey>& keys,
               const std::function<QColor(int)>& colourOf) {
  auto* row = new QWidget;
  row->setObjectName(objectName);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (size_t i = 0; i < keys.size(); ++i) {
    // A key with no symbol in the scheme still gets its slot label, just without " = name".
    const TSymbol* connected = FindByKey(scheme, keys[i]);
    QString text = QString::fromStdString(expr::SlotName(letter.toLatin1(), i));
    if (connected) text += " = " + QString::fromStdString(connected->SymbolName);
    auto* label = new QLabel(text);
    // The colour comes from the slot index, so each label matches its slot.
    label->setStyleSheet(QString("QLabel { color: %1; font-weight: bold; }").arg(colourOf(static_cast<int>(i)).name()));
    layout->addWidget(label);
  }
  layout->addStretch();
  return row;
}

}  // namespace

int InformationWindowWidth(EquationRole role, int substrateSlots, int modifierSlots) {
  switch (role) {
    // Up to ten slots the width is fixed, and beyond ten it grows by 40 per slot; at ten the
    // formula gives the fixed value (40*10+234=634). Example: a reaction step with 3 substrates
    // and 12 modifiers counts 12, giving 40*12+279=759. Algebraic equations and events ignore
    // substrates.
    case EquationRole::AlgebraicEquation: return modifierSlots <= 10 ? 634 : 40 * modifierSlots + 234;
    case EquationRole::Event: return modifierSlots <= 10 ? 654 : 40 * modifierSlots + 254;
    default: {
      const int count = std::max(substrateSlots, modifierSlots);
      return count <= 10 ? 679 : 40 * count + 279;
    }
  }
}

QString InformationDialog::Caption(EquationRole role) {
  switch (role) {
    case EquationRole::ReactionStep: return "Reaction Step Information";
    case EquationRole::AlgebraicEquation: return "Algebraic Equation Information";
    case EquationRole::Event: return "Event Information";
    // Any other role gives an empty title.
    default: return {};
  }
}

InformationDialog::InformationDialog(TReactionScheme& scheme, const TMathematicalEquation& s, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Caption(s.Role));
  FitCaption(this);
  setModal(true);
  auto* form = new QFormLayout;
  const QString type = QString::fromStdString(s.SymbolType);
  const QString equation = QString::fromStdString(s.MathematicalEquation);
  auto addModifiers = [&] {
    const auto colour = [&s](int slot) { return ModifierSlotColour(s, slot); };
    // The Modifiers row appears only when there are modifiers, and its colours come from the
    // symbol through ModifierSlotColour.
    if (!s.Modifiers.empty()) form->addRow("Modifiers", Slots(scheme, "Modifiers", 'M', s.Modifiers, colour));
  };
  auto products = [&] {
    QStringList names;
    for (SymbolKey k : s.Products)
      if (const TSymbol* p = FindByKey(scheme, k)) names << QString::fromStdString(p->SymbolName);
    return Field("Product", names.join(", "));
  };
  switch (s.Role) {
    case EquationRole::AlgebraicEquation:
      form->addRow("Algebraic Equation Name", Field("Algebraic Equation Name", type));
      form->addRow("Mathematical Equation", Field("Mathematical Equation", equation));
      form->addRow("Priority", Field("Priority", QString::number(s.Priority)));
      addModifiers();
      form->addRow("Product", products());
      break;
    case EquationRole::Event: {
      // Execute "Always" enables Else and greys out the three flags; any other value does the
      // reverse. Disabled fields still show their values.
      const bool always = s.Execute == "Always";
      form->addRow("Event Name", Field("Event Name", type));
      form->addRow("Execute", Field("Execute", QString::fromStdString(s.Execute)));
      form->addRow("Trigger Equation", Field("Trigger Equation", QString::fromStdString(s.TriggerEquation)));
      form->addRow("Mathematical Equation", Field("Mathematical Equation", equation));
      QLineEdit* otherwise = Field("Else", QString::fromStdString(s.ElseEquation));
      otherwise->setEnabled(always);
      form->addRow("Else", otherwise);
      form->addRow("Delay", Field("Delay", QString::fromStdString(s.DelayEquation)));
      form->addRow("Priority", Field("Priority", QString::fromStdString(s.PriorityEquation)));
      for (const auto& [label, value] : {std::pair{"State Before Time 0", s.StateBeforeTime0},
                                         {"Use Values From Trigger Time", s.UseValuesFromTriggerTime},
                                         {"Persistent", s.Persistent}}) {
        QLineEdit* flag = Field(label, TrueFalse(value));
        flag->setEnabled(!always);
        form->addRow(label, flag);
      }
      addModifiers();
      form->addRow("Product", products());
      break;
    }
    default: {
      form->addRow("Reaction Step Name", Field("Reaction Step Name", type));
      form->addRow("Mathematical Equation", Field("Mathematical Equation", equation));
      if (!s.Substrates.empty())
        form->addRow("Substrates", Slots(scheme, "Substrates", 'S', s.Substrates, SlotColour));
      addModifiers();
      form->addRow("Product", products());
      // Stochasticity gets a row only when it is set.
      if (s.Stochasticity) form->addRow("Stochasticity", Field("Stochasticity", TrueFalse(true)));
      auto* biochemicalSwitch = new QCheckBox("Biochemical Switch");
      biochemicalSwitch->setObjectName("Biochemical Switch");
      biochemicalSwitch->setChecked(s.BiochemicalSwitch);
      // The checkbox is disabled, so it shows the value but cannot change it.
      biochemicalSwitch->setEnabled(false);
      form->addRow(QString(), biochemicalSwitch);
      form->addRow("Trigger Equation", Field("Trigger Equation", QString::fromStdString(s.TriggerEquation)));
      form->addRow("Else", Field("Else", QString::fromStdString(s.ElseEquation)));
      break;
    }
  }
  auto* buttons = new QDialogButtonBox;
  buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // The width is fixed rather than left to the layout, so it follows the slot count even when many
  // slot labels are shown.
  setFixedWidth(InformationWindowWidth(s.Role, static_cast<int>(s.Substrates.size()),
                                       static_cast<int>(s.Modifiers.size())));
}

}  // namespace zymo::gui
