/*
 * Edits a time course's end time and plot points and, on Calculate, records their texts as a pair
 * in the shared history. F5 and F6 step through that history and load an entry into the boxes;
 * Conditions() is read after exec and passes the values through NormalizeConditions.
 */
#include "gui/calc/ConditionsDialog.h"
#include "gui/app/CaptionWidth.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace zymo::gui {

ConditionsDialog::ConditionsDialog(TConditionsHistory& history, TimeCourseConditions current, QWidget* parent)
    : QDialog(parent), history_(history) {
  setWindowTitle("Time Course Calculation Conditions");
  FitCaption(this);
  auto* form = new QFormLayout(this);
  endTime_ = new QDoubleSpinBox(this);
  // The end time never goes below 0.001, the same floor the virtual lab keeps.
  endTime_->setRange(0.001, 1000000);
  endTime_->setDecimals(3);
  endTime_->setValue(current.EndTime);
  plotPoints_ = new QSpinBox(this);
  plotPoints_->setRange(50, 1000000);
  plotPoints_->setSingleStep(100);
  plotPoints_->setValue(current.PlotPoints);
  form->addRow("End Time", endTime_);
  form->addRow("Plot Points", plotPoints_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("Calculate", QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &ConditionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ConditionsDialog::reject);
  form->addRow(buttons);
  auto* forward = new QAction(this);
  forward->setShortcut(Qt::Key_F5);
  connect(forward, &QAction::triggered, this, [this] { showEntry(history_.Earlier()); });
  auto* backward = new QAction(this);
  backward->setShortcut(Qt::Key_F6);
  connect(backward, &QAction::triggered, this, [this] { showEntry(history_.Later()); });
  addAction(forward);
  addAction(backward);
}

void ConditionsDialog::showEntry(const std::pair<std::string, std::string>* entry) {
  if (!entry) return;
  // Text that does not parse gives 0, which the spin box raises to its minimum.
  endTime_->setValue(QString::fromStdString(entry->first).toDouble());
  plotPoints_->setValue(QString::fromStdString(entry->second).toInt());
}

TimeCourseConditions ConditionsDialog::Conditions() const {
  return NormalizeConditions({endTime_->value(), plotPoints_->value()});
}

void ConditionsDialog::accept() {
  // The displayed texts join the history before closing, so a later F5 can bring this pair back.
  history_.Accept(endTime_->text().toStdString(), plotPoints_->text().toStdString());
  QDialog::accept();
}

}  // namespace zymo::gui
