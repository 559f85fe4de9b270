#pragma once
// "Profiles": one chart per unknown of an estimate, the sum of squared
// relative residuals against the fixed value (logarithmic axis), the 95 %
// threshold as a dashed line, and the verdict in the chart's title.
#include <QDialog>
#include <vector>

#include "analysis/ProfileLikelihood.h"

class QCustomPlot;
class QCPAxisRect;
class QString;

namespace zymo::gui {

class ProfilesWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ProfilesWindow(const std::vector<TProfile>& profiles, QWidget* parent = nullptr);
  const std::vector<QCustomPlot*>& Charts() const { return charts_; }

 private:
  std::vector<QCustomPlot*> charts_;
};

// Draws one profile into `rect` of `chart`: the points whose refit succeeded,
// the threshold, the estimate as a dotted line, and logarithmic values.
void DrawProfile(QCustomPlot& chart, QCPAxisRect& rect, const TProfile& profile);

// Every profile as one picture, a chart under the other (PNG, JPG, BMP or PDF
// by the extension); false when it could not be written.
bool RenderProfiles(const std::vector<TProfile>& profiles, const QString& path, int width, int heightEach);

}  // namespace zymo::gui
