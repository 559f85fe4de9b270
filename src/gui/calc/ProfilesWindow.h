#pragma once
// "Profiles": one chart per unknown of an estimate, the sum of squared
// relative residuals against the fixed value (logarithmic axis), the 95 %
// threshold as a dashed line, and the verdict in the chart's title.
#include <QDialog>
#include <vector>

#include "analysis/ProfileLikelihood.h"

class QCustomPlot;

namespace zymo::gui {

class ProfilesWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ProfilesWindow(const std::vector<TProfile>& profiles, QWidget* parent = nullptr);
  const std::vector<QCustomPlot*>& Charts() const { return charts_; }

 private:
  std::vector<QCustomPlot*> charts_;
};

}  // namespace zymo::gui
