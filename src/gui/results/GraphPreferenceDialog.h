/*
 * Declares the dialog for time-course or phase-plane graph preferences. Each AxisRow ties one
 * row's widgets to the preference fields it writes on accept. Rows, LeftList, RightList and
 * MoveToRight give outside access to those controls.
 */
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <vector>

#include "results/GraphPreference.h"

namespace zymo::gui {

// "Time Course Graph Preference" (axis lists Left/Right, three axes, line width)
// and "Phase Plane Diagram Preference" (left and bottom axes only).
class GraphPreferenceDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GraphPreferenceDialog(TTimeCourseGraphPreference& preference, QWidget* parent = nullptr);
  explicit GraphPreferenceDialog(TPhasePlaneDiagramPreference& preference, QWidget* parent = nullptr);
  void accept() override;

  struct AxisRow {
    // Points into the caller's preference, which must outlive the dialog.
    TAxisPreference* Preference;
    QCheckBox* Automatic;
    QLineEdit* Minimum;
    QLineEdit* Maximum;
    QCheckBox* Logarithmic;
  };
  std::vector<AxisRow>& Rows() { return rows_; }
  QListWidget* LeftList() const { return left_; }
  QListWidget* RightList() const { return right_; }
  void MoveToRight(const QString& name);

 private:
  void addAxis(const char* title, TAxisPreference& preference);
  void addButtons();
  void updateEnabled();
  std::vector<AxisRow> rows_;
  // Null in the phase-plane form; the list and spin box pointers then stay null as well.
  TTimeCourseGraphPreference* timeCourse_ = nullptr;
  QListWidget* left_ = nullptr;
  QListWidget* right_ = nullptr;
  QSpinBox* lineWidth_ = nullptr;
};

}  // namespace zymo::gui
