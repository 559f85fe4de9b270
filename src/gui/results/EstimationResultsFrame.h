#pragma once
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <optional>
#include <QTableWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "analysis/EstimationConditions.h"

namespace zymo::gui {

// What the results frame shows of an estimation.
struct EstimationSummary {
  std::vector<std::string> Names;
  std::vector<double> Values, Deviations;
  double AverageError = kMissingValue;
  std::string Label;           // "Estimation has completed." ...
  std::string Advice;          // EstimationAdvice: lines beside the status
  bool Deviation = false;      // the genetic algorithm's third column
  bool Mean = false;           // several trials: "Value (Mean)"
  // Statistics of the estimate (empty when not computed).
  std::vector<double> StandardErrors, Lower, Upper;
  std::vector<std::vector<double>> Correlations;
};
EstimationSummary SummaryOf(const TOptConditions& conditions, const std::string& label);

// "Estimation results": the estimated values (8 significant digits; a
// missing value leaves the cell empty) and the average of relative error.
class EstimationResultsFrame : public QWidget {
  Q_OBJECT
 public:
  explicit EstimationResultsFrame(QWidget* parent = nullptr);
  void show(const EstimationSummary& summary);
  QTableWidget* Grid() const { return grid_; }
  QString Label() const { return label_->text(); }
  QString Advice() const { return advice_->text(); }
  QString ErrorText() const { return error_->text(); }
  QString CorrelationText() const { return correlations_->text(); }

 private:
  QLabel *label_, *advice_, *error_, *correlations_;
  QTableWidget* grid_;
};

// The estimation variants' results frame, docked below a result window's
// content (created on first use; hidden without a summary).
void ShowResultsFrame(QMainWindow* window, QDockWidget*& dock, EstimationResultsFrame*& frame,
                      const std::optional<EstimationSummary>& summary);

}  // namespace zymo::gui
