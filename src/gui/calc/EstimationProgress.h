#pragma once
#include <functional>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <atomic>
#include <optional>

#include "gui/calc/ProfilesWindow.h"
#include "analysis/EstimationRun.h"
#include "gui/results/EstimationResultsFrame.h"

namespace zymo::gui {

class TExtChart;

// "Estimating..." of the genetic algorithm: trial and generation, the elite's
// fitness and values, the status text and the elite fitness over the
// generations (optionally on a logarithmic axis).
class GAProgressWindow : public QDialog {
  Q_OBJECT
 public:
  GAProgressWindow(const TOptConditions& conditions, QWidget* parent = nullptr);
  std::atomic<bool>& AbortFlag() { return aborted_; }
  void reject() override { aborted_ = true; }

  // The display operations (on the window's thread).
  void showTrial(int trial);
  void resetDisplay();
  void report(int generation, const std::vector<double>& values, double fitness);
  void newStatus(const QString& line);
  void appendStatus(const QString& text);
  void clearStatus();
  void initialPopulation(bool active) { initial_ = active; }
  void finish(bool aborted, double seconds);

  QLabel* TrialLabel() const { return trial_; }
  QLabel* GenerationLabel() const { return generation_; }
  QLabel* FitnessLabel() const { return fitness_; }
  QTableWidget* Values() const { return values_; }
  QPlainTextEdit* Status() const { return status_; }
  TExtChart* Chart() const { return chart_; }
  QCheckBox* LogScale() const { return log_; }
  QPushButton* AbortButton() const { return abort_; }

 private:
  void applyScale();
  const TOptConditions& conditions_;
  QLabel *trial_, *trials_, *generation_, *generations_, *fitness_;
  QTableWidget* values_;
  QPlainTextEdit* status_;
  TExtChart* chart_;
  QCheckBox* log_;
  QPushButton *abort_, *ok_;
  int threshold_ = 100;
  bool initial_ = false;
  std::atomic<bool> aborted_{false};
};

// "Estimating..." of the modified Powell method: the calculation bar and the search bar.
class PowellProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit PowellProgressWindow(QWidget* parent = nullptr);
  QProgressBar* CalculationBar() const { return calculation_; }
  QProgressBar* SearchBar() const { return search_; }
  QPushButton* AbortButton() const { return abort_; }
  std::atomic<bool>& AbortFlag() { return aborted_; }
  void reject() override { aborted_ = true; }

 private:
  QProgressBar *calculation_, *search_;
  QPushButton* abort_;
  std::atomic<bool> aborted_{false};
};

// "Estimation Results": the frame, and the offer to write the estimate (or,
// after an abort, the best vector found) into the values written "unknown".
class EstimationResultsDialog : public QDialog {
  Q_OBJECT
 public:
  // `profiles` computes the estimate's profiles ("Profiles..."; none: no button).
  EstimationResultsDialog(const EstimationSummary& summary, const QString& applyText, QWidget* parent = nullptr,
                          std::function<std::vector<TProfile>()> profiles = {});
  EstimationResultsFrame* Frame() const { return frame_; }
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* ProfilesButton() const { return profilesButton_; }
  // The profiles window after "Profiles..." (null before).
  ProfilesWindow* Profiles() const { return profilesWindow_; }
  bool ApplyChosen() const { return applyChosen_; }

 private:
  EstimationResultsFrame* frame_;
  QPushButton* apply_;
  QPushButton* profilesButton_ = nullptr;
  ProfilesWindow* profilesWindow_ = nullptr;
  bool applyChosen_ = false;
};

struct EstimationOutcome {
  EstimationResult Result;
  std::vector<double> Apply;  // the values the user chose to apply (empty: none)
};

// Runs the estimation on a worker thread behind its progress window, then the
// results dialog (unless disabled). `pauses` keeps the reading pauses of the
// genetic algorithm's window.
EstimationOutcome RunEstimationWithProgress(QWidget* parent, const TDerivedModel& model, TOptConditions& conditions,
                                            EstimationRequest request, bool showResults = true, bool pauses = true);

}  // namespace zymo::gui
