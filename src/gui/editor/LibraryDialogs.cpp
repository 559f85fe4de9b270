/*
 * Builds the dialog that defines a reaction-step, algebraic-equation or event library entry, and
 * the list dialog that manages a library through hooks supplied by the caller. DefinitionDialog
 * creates only the widgets its kind needs and leaves the others null. Read starts from the opened
 * definition and overwrites only the fields that have a widget. Field maps a validation error to a
 * widget, falling back to the equation edit when the kind has none for it. LibraryManagerDialog
 * rebuilds its list from Entries after New, after Modify and after each Delete the hook reports as
 * done.
 */
#include "gui/editor/LibraryDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "base/Text.h"
#include "expr/SlotNames.h"

namespace zymo::gui {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Folded(const std::string& s) { return QString::fromStdString(FoldMessage(s)); }

QString Caption(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::AlgebraicEquation: return "Define Algebraic Equation";
    case LibraryKind::Event: return "Define Event";
    default: return "Define Reaction Step";
  }
}

const char* KindText(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::AlgebraicEquation: return "algebraic equation";
    case LibraryKind::Event: return "event";
    default: return "reaction-step";
  }
}

// The slot names an equation may use for these counts: "SA, SB", "MA to MD", "none".
QString SlotNames(char prefix, int count) {
  if (count <= 0) return "none";
  const auto name = [prefix](int i) { return QString::fromStdString(expr::SlotName(prefix, static_cast<size_t>(i))); };
  if (count == 1) return name(0);
  // Two slots are joined with a comma, more with " to " between the first and last. For example, 3
  // names slots 0 and 2, skipping the middle one.
  return name(0) + (count == 2 ? ", " : " to ") + name(count - 1);
}

// Count spin boxes run from 0 up to `maximum`. That is 26 unless given, while kinetic parameters
// pass 1000.
QSpinBox* Count(int value, int maximum = 26) {
  auto* s = new QSpinBox;
  s->setRange(0, maximum);
  s->setValue(value);
  return s;
}
}  // namespace

QString ManagerCaption(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::AlgebraicEquation: return "Algebraic Equation Library Manager";
    case LibraryKind::Event: return "Event Library Manager";
    default: return "Reaction Step Library Manager";
  }
}

DefinitionDialog::DefinitionDialog(const TLibraryDefinition& initial, DefineMode mode, const TSymbolLibraries& libraries,
                                   std::function<bool(const std::string&)> placedOfType, QWidget* parent)
    : QDialog(parent), definition_(initial), opened_(initial), mode_(mode), libraries_(libraries),
      placedOfType_(std::move(placedOfType)) {
  setWindowTitle(Caption(initial.Kind));
  auto* form = new QFormLayout;
  const LibraryKind kind = initial.Kind;
  const QString what = kind == LibraryKind::ReactionStep ? "Reaction Step" : kind == LibraryKind::Event ? "Event" : "Algebraic Equation";
  name_ = new QLineEdit(Q(initial.Name));
  defaultName_ = new QLineEdit(Q(initial.DefaultName));
  defaultName_->setMaxLength(5);
  // In Modify mode the name and default name cannot be edited. Read still copies their texts,
  // which are the opened ones.
  name_->setEnabled(mode != DefineMode::Modify);
  defaultName_->setEnabled(mode != DefineMode::Modify);
  form->addRow(what + " Name", name_);
  form->addRow("Default Symbol Name (Up to 5 characters)", defaultName_);
  if (kind == LibraryKind::ReactionStep) {
    substrates_ = Count(initial.Substrates);
    form->addRow("Number of Substrates", substrates_);
  }
  modifiers_ = Count(initial.Modifiers);
  parameters_ = Count(initial.Parameters, 1000);
  form->addRow("Number of Modifiers", modifiers_);
  form->addRow("Number of Kinetic Parameters", parameters_);
  if (kind == LibraryKind::Event) {
    trigger_ = new QLineEdit(Q(initial.Trigger));
    form->addRow("Trigger Equation", trigger_);
  }
  equation_ = new QLineEdit(Q(initial.Equation));
  form->addRow("Mathematical Equation", equation_);
  // The letters the equation may use, following the counts.
  slotLetters_ = new QLabel;
  slotLetters_->setObjectName("SlotLetters");
  form->addRow(QString(), slotLetters_);
  // substrates_ is null except for reaction steps, so the substrate part appears only there. The
  // lambda runs again on each count change, and once now so the hint starts filled.
  const auto showLetters = [this] {
    QString text;
    if (substrates_) text = "Substrates: " + SlotNames('S', substrates_->value()) + "; ";
    text += "modifiers: " + SlotNames('M', modifiers_->value()) + "; kinetic parameters by their names";
    slotLetters_->setText(text);
  };
  if (substrates_) connect(substrates_, &QSpinBox::valueChanged, this, showLetters);
  connect(modifiers_, &QSpinBox::valueChanged, this, showLetters);
  showLetters();
  if (kind == LibraryKind::ReactionStep) {
    stochasticity_ = new QComboBox;
    stochasticity_->addItems({"False", "True"});
    stochasticity_->setCurrentIndex(initial.Stochasticity ? 1 : 0);
    form->addRow("Stochasticity", stochasticity_);
    switch_ = new QCheckBox("Biochemical Switch");
    switch_->setChecked(initial.Switch);
    // Reaction steps create their trigger edit here, and events create theirs above. Algebraic
    // equations have none, which is why Field and Read check for null.
    trigger_ = new QLineEdit(Q(initial.Trigger));
    else_ = new QLineEdit(Q(initial.Else));
    form->addRow(switch_);
    form->addRow("Trigger Equation", trigger_);
    form->addRow("Else", else_);
    const auto follow = [this] {
      trigger_->setEnabled(switch_->isChecked());
      else_->setEnabled(switch_->isChecked());
    };
    connect(switch_, &QCheckBox::toggled, this, follow);
    // Called once so the enabled state of trigger and else follows the initial switch value before
    // any toggle.
    follow();
  } else if (kind == LibraryKind::AlgebraicEquation) {
    priority_ = new QSpinBox;
    priority_->setRange(-1000, 1000);
    priority_->setValue(initial.Priority);
    form->addRow("Priority", priority_);
  } else {
    else_ = new QLineEdit(Q(initial.Else));
    form->addRow("Else", else_);
    execute_ = new QComboBox;
    execute_->addItems({"State Transition", "Always"});
    execute_->setCurrentText(Q(initial.Execute));
    form->addRow("Execute", execute_);
    stateBefore_ = new QCheckBox("State Before Time 0");
    stateBefore_->setChecked(initial.StateBeforeTime0);
    useValues_ = new QCheckBox("Use Values From Trigger Time");
    useValues_->setChecked(initial.UseValuesFromTriggerTime);
    persistent_ = new QCheckBox("Persistent");
    persistent_->setChecked(initial.Persistent);
    for (QCheckBox* b : {stateBefore_, useValues_, persistent_}) form->addRow(b);
    delay_ = new QLineEdit(Q(initial.Delay));
    priorityText_ = new QLineEdit(Q(initial.PriorityText));
    form->addRow("Delay", delay_);
    form->addRow("Priority", priorityText_);
    connect(execute_, &QComboBox::currentTextChanged, this, [this] { executeChanged(); });
    // Called after all event widgets exist, since executeChanged touches else_ and the three state
    // check boxes.
    executeChanged();
  }
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("Ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(560, sizeHint().height());
}

// "Always" uses the else equation; "State Transition" the three state options.
void DefinitionDialog::executeChanged() {
  const bool always = execute_->currentText() == "Always";
  else_->setEnabled(always);
  for (QCheckBox* b : {stateBefore_, useValues_, persistent_}) b->setEnabled(!always);
}

// Starting from opened_ keeps every field that has no widget in this kind, such as Kind or another
// kind's options, at its opened value.
TLibraryDefinition DefinitionDialog::Read() const {
  TLibraryDefinition d = opened_;
  d.Name = name_->text().toStdString();
  d.DefaultName = defaultName_->text().toStdString();
  if (substrates_) d.Substrates = substrates_->value();
  d.Modifiers = modifiers_->value();
  d.Parameters = parameters_->value();
  d.Equation = equation_->text().toStdString();
  if (trigger_) d.Trigger = trigger_->text().toStdString();
  if (else_) d.Else = else_->text().toStdString();
  if (stochasticity_) d.Stochasticity = stochasticity_->currentIndex() == 1;
  if (switch_) d.Switch = switch_->isChecked();
  if (priority_) d.Priority = priority_->value();
  // execute_ exists only for events, so it also guards the other event-only widgets read in this
  // block.
  if (execute_) {
    d.Execute = execute_->currentText().toStdString();
    d.StateBeforeTime0 = stateBefore_->isChecked();
    d.UseValuesFromTriggerTime = useValues_->isChecked();
    d.Persistent = persistent_->isChecked();
    d.Delay = delay_->text().toStdString();
    d.PriorityText = priorityText_->text().toStdString();
  }
  return d;
}

// Maps a validation error to the widget to focus. When the kind lacks that widget, the equation
// edit takes the focus instead.
QWidget* DefinitionDialog::Field(DefinitionField f) const {
  switch (f) {
    case DefinitionField::Name: return name_;
    case DefinitionField::DefaultName: return defaultName_;
    case DefinitionField::Trigger: return trigger_ ? static_cast<QWidget*>(trigger_) : equation_;
    case DefinitionField::Else: return else_ ? static_cast<QWidget*>(else_) : equation_;
    case DefinitionField::Delay: return delay_ ? static_cast<QWidget*>(delay_) : equation_;
    case DefinitionField::Priority: return priorityText_ ? static_cast<QWidget*>(priorityText_) : equation_;
    case DefinitionField::Substrates: return substrates_ ? static_cast<QWidget*>(substrates_) : equation_;
    case DefinitionField::Modifiers: return modifiers_;
    case DefinitionField::Parameters: return parameters_;
    default: return equation_;
  }
}

// On a failed check the dialog stays open, shows the folded message, and focuses the field named
// by the error with its text selected. Nothing is stored.
void DefinitionDialog::accept() {
  const TLibraryDefinition d = Read();
  std::vector<std::string> names;
  // The parameter names filled in by the check are kept only once the definition is accepted.
  if (const auto error = ValidateDefinition(d, mode_, libraries_, names)) {
    QMessageBox::critical(this, "Zymoscope", Folded(error->Message));
    QWidget* field = Field(error->Field);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    return;
  }
  // Compares every field the dialog can edit with the opened definition. An unchanged Ok never
  // asks the rename question.
  const bool changed = d.Name != opened_.Name || d.DefaultName != opened_.DefaultName || d.Equation != opened_.Equation ||
                       d.Substrates != opened_.Substrates || d.Modifiers != opened_.Modifiers ||
                       d.Parameters != opened_.Parameters || d.Trigger != opened_.Trigger || d.Else != opened_.Else ||
                       d.Switch != opened_.Switch || d.Stochasticity != opened_.Stochasticity || d.Priority != opened_.Priority ||
                       d.Execute != opened_.Execute || d.Delay != opened_.Delay || d.PriorityText != opened_.PriorityText ||
                       d.StateBeforeTime0 != opened_.StateBeforeTime0 ||
                       d.UseValuesFromTriggerTime != opened_.UseValuesFromTriggerTime || d.Persistent != opened_.Persistent;
  // Reset on each Ok, so a previous Yes does not carry over to a later accept.
  renamePlaced_ = false;
  // Asked only when something changed, a callback was given, and it reports placed symbols for the
  // new name d.Name.
  if (changed && placedOfType_ && placedOfType_(d.Name)) {
    const std::string kind = KindText(d.Kind);
    const std::string text = "\r\nThe symbols which have " + kind + " name [" + d.Name +
                             "] have already arranged in the Edit Area.\t\r\nAre you sure Zymoscope changes the " + kind +
                             " name of these symbols to [" + d.Name + " time stamp] ?\t\r\n\t\r\nThe undo action for this operation cannot be used.";
    if (QMessageBox::question(this, "Zymoscope", Folded(text), QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes) {
      // Any answer but Yes rejects the whole dialog rather than returning to editing. Definition
      // and names then keep their earlier values.
      QDialog::reject();
      return;
    }
    renamePlaced_ = true;
  }
  // The definition and names are stored only here, after the checks and the question, just before
  // the dialog closes as accepted.
  definition_ = d;
  names_ = names;
  QDialog::accept();
}

LibraryManagerDialog::LibraryManagerDialog(LibraryKind kind, Hooks hooks, QWidget* parent)
    : QDialog(parent), kind_(kind), hooks_(std::move(hooks)) {
  setWindowTitle(ManagerCaption(kind));
  list_ = new QListWidget;
  auto* add = new QPushButton("New");
  modify_ = new QPushButton("Modify");
  delete_ = new QPushButton("Delete");
  auto* ok = new QPushButton("Ok");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {add, modify_, delete_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  const auto follow = [this] {
    // Modify and Delete need an item that is both current and selected. A current item alone can
    // remain after its selection is cleared.
    const bool selected = list_->currentItem() && list_->currentItem()->isSelected();
    modify_->setEnabled(selected);
    delete_->setEnabled(selected);
  };
  connect(list_, &QListWidget::itemSelectionChanged, this, follow);
  connect(add, &QPushButton::clicked, this, [this] {
    hooks_.Define(DefineMode::New, "");
    refresh();
  });
  connect(modify_, &QPushButton::clicked, this, [this] {
    // With no current item nothing is defined, but the list is still rebuilt.
    if (QListWidgetItem* item = list_->currentItem()) hooks_.Define(DefineMode::Modify, item->text().toStdString());
    refresh();
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    const std::string type = item->text().toStdString();
    // The same answer as the Yes check also cancels when the user closes the question box.
    const char* what = kind_ == LibraryKind::AlgebraicEquation ? "algebraic rule" : kind_ == LibraryKind::Event ? "event" : "reaction step";
    if (QMessageBox::question(this, "Zymoscope",
                              QString("Are you sure you want to delete the %1 named [%2] ?").arg(what, Q(type)),
                              QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
      return;
    // The list is rebuilt only when the hook reports the deletion done, so a refused delete leaves
    // the list and selection as they were.
    if (hooks_.Delete(type)) refresh();
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  refresh();
  // refresh already disables both buttons, and follow repeats this from the empty selection.
  follow();
  resize(420, 320);
}

// Clearing the list drops the selection, so both buttons stay disabled until a new selection fires
// follow.
void LibraryManagerDialog::refresh() {
  list_->clear();
  for (const std::string& type : hooks_.Entries()) list_->addItem(Q(type));
  modify_->setEnabled(false);
  delete_->setEnabled(false);
}

}  // namespace zymo::gui
