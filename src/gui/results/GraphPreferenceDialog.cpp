/*
 * Edits a graph preference struct in place, and only when OK is pressed. One constructor builds
 * the time-course form: two name lists, three axis rows and a line width. The other builds the
 * phase-plane form with left and bottom rows only. A null timeCourse_ marks the phase-plane form
 * for updateEnabled and accept. accept first checks every enabled manual row and writes nothing if
 * any fails. Then it writes all rows and, for time courses, the lists and the line width.
 */
#include "gui/results/GraphPreferenceDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app/QtPrompt.h"
#include "gui/results/ListPair.h"
#include "gui/app/CaptionWidth.h"

namespace zymo::gui {

GraphPreferenceDialog::GraphPreferenceDialog(TTimeCourseGraphPreference& p, QWidget* parent)
    : QDialog(parent), timeCourse_(&p) {
  setObjectName("GraphPreferenceDialog");
  setWindowTitle("Time Course Graph Preference");
  FitCaption(this);
  auto* layout = new QVBoxLayout(this);
  // Moving names between the lists re-runs updateEnabled, because an empty list disables its axis
  // row.
  auto* lists = new ListPair("Left", "Right", [this] { updateEnabled(); });
  left_ = lists->left();
  right_ = lists->right();
  for (const std::string& n : p.LeftNames) left_->addItem(QString::fromStdString(n));
  for (const std::string& n : p.RightNames) right_->addItem(QString::fromStdString(n));
  layout->addWidget(lists);
  // The order matters: rows 0 and 1 must be left and right, since updateEnabled ties them to the
  // two lists.
  addAxis("Left Axis Scale Automatic", p.Left);
  addAxis("Right Axis Scale Automatic", p.Right);
  addAxis("Bottom Axis Scale Automatic", p.Bottom);
  lineWidth_ = new QSpinBox;
  lineWidth_->setRange(1, 5);
  lineWidth_->setValue(p.LineWidth);
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(new QLabel("Line Width"));
  widthRow->addWidget(lineWidth_);
  widthRow->addStretch();
  layout->addLayout(widthRow);
  addButtons();
  updateEnabled();
}

GraphPreferenceDialog::GraphPreferenceDialog(TPhasePlaneDiagramPreference& p, QWidget* parent) : QDialog(parent) {
  setObjectName("GraphPreferenceDialog");
  setWindowTitle("Phase Plane Diagram Preference");
  FitCaption(this);
  // The layout is owned by the dialog; addAxis and addButtons reach it through layout().
  new QVBoxLayout(this);
  addAxis("Left Axis Scale Automatic", p.Left);
  addAxis("Bottom Axis Scale Automatic", p.Bottom);
  addButtons();
  updateEnabled();
}

void GraphPreferenceDialog::addAxis(const char* title, TAxisPreference& preference) {
  auto* row = new QHBoxLayout;
  // The fields show the stored minimum and maximum even while the axis is automatic.
  AxisRow r{&preference, new QCheckBox(title), new QLineEdit(QString::fromStdString(RangeText(preference.Minimum))),
            new QLineEdit(QString::fromStdString(RangeText(preference.Maximum))), new QCheckBox("Logarithmic")};
  r.Automatic->setChecked(preference.Automatic);
  r.Logarithmic->setChecked(preference.Logarithmic);
  row->addWidget(r.Automatic);
  row->addWidget(new QLabel("Minimum"));
  row->addWidget(r.Minimum);
  row->addWidget(new QLabel("Maximum"));
  row->addWidget(r.Maximum);
  row->addWidget(r.Logarithmic);
  connect(r.Automatic, &QCheckBox::toggled, this, &GraphPreferenceDialog::updateEnabled);
  // The cast holds because both constructors install a QVBoxLayout before any addAxis call.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  rows_.push_back(r);
}

void GraphPreferenceDialog::addButtons() {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &GraphPreferenceDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout()->addWidget(buttons);
}

void GraphPreferenceDialog::updateEnabled() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    // The left (right) axis controls only while its list has names.
    bool enabled = true;
    // An empty left list disables the whole of row 0, the Automatic box included; row 1 follows
    // the right list the same way.
    if (timeCourse_ && i == 0) enabled = left_->count() > 0;
    if (timeCourse_ && i == 1) enabled = right_->count() > 0;
    AxisRow& r = rows_[i];
    r.Automatic->setEnabled(enabled);
    r.Logarithmic->setEnabled(enabled);
    // Minimum and maximum are editable only on an enabled row that is not automatic.
    r.Minimum->setEnabled(enabled && !r.Automatic->isChecked());
    r.Maximum->setEnabled(enabled && !r.Automatic->isChecked());
  }
}

void GraphPreferenceDialog::MoveToRight(const QString& name) {
  const auto found = left_->findItems(name, Qt::MatchExactly);
  // Only the first exact match moves; a name not found leaves both lists unchanged.
  if (!found.isEmpty()) right_->addItem(left_->takeItem(left_->row(found.first())));
  updateEnabled();
}

void GraphPreferenceDialog::accept() {
  for (AxisRow& r : rows_) {
    // Automatic rows and disabled rows are not validated.
    if (r.Automatic->isChecked() || !r.Automatic->isEnabled()) continue;
    bool focusMinimum = false;
    std::string message = CheckAxisEntries(r.Minimum->text().toStdString(), r.Maximum->text().toStdString(), focusMinimum);
    if (message.empty() && r.Logarithmic->isChecked() && !(r.Minimum->text().toDouble() > 0)) {
      message = "The minimum of a logarithmic axis must be above 0.";
      focusMinimum = true;
    }
    if (!message.empty()) {
      QMessageBox::critical(this, "Zymoscope", MessageText(message));
      // The field at fault gets focus and selection, and returning keeps the dialog open with
      // nothing written.
      QLineEdit* edit = focusMinimum ? r.Minimum : r.Maximum;
      edit->setFocus();
      edit->selectAll();
      return;
    }
  }
  for (AxisRow& r : rows_) {
    r.Preference->Automatic = r.Automatic->isChecked();
    r.Preference->Logarithmic = r.Logarithmic->isChecked();
    // Automatic rows keep their stored minimum and maximum.
    if (!r.Preference->Automatic) {
      r.Preference->Minimum = r.Minimum->text().toDouble();
      r.Preference->Maximum = r.Maximum->text().toDouble();
    }
  }
  if (timeCourse_) {
    timeCourse_->LeftNames.clear();
    timeCourse_->RightNames.clear();
    // The names are rewritten in the order the lists show them.
    for (int i = 0; i < left_->count(); ++i) timeCourse_->LeftNames.push_back(left_->item(i)->text().toStdString());
    for (int i = 0; i < right_->count(); ++i) timeCourse_->RightNames.push_back(right_->item(i)->text().toStdString());
    timeCourse_->LineWidth = lineWidth_->value();
  }
  QDialog::accept();
}

}  // namespace zymo::gui
