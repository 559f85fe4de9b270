#pragma once
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <optional>

#include "calc/TimeCourseRun.h"

namespace zymo::gui {

// The progress window "Calculating...": a bar and "Abort". Modal while the run
// goes on in a worker thread, so every other window is disabled.
class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressDialog(QWidget* parent = nullptr);
  QProgressBar* Bar() const { return bar_; }
  QPushButton* AbortButton() const { return abort_; }
  std::atomic<bool>& AbortFlag() { return aborted_; }
  // Escape or the close box abort the run; the window closes when the run ends.
  void reject() override { aborted_ = true; }

 private:
  QProgressBar* bar_;
  QPushButton* abort_;
  std::atomic<bool> aborted_{false};
};

// "Time Course Calculation Results": the outcome and the calculation time.
class ResultsDialog : public QDialog {
  Q_OBJECT
 public:
  ResultsDialog(const QString& label, const QString& time, QWidget* parent = nullptr);
  QString Label() const { return label_->text(); }

 private:
  QLabel* label_;
};

// Runs `work` on a worker thread while the modal `progress` window is shown;
// `refresh` updates its bars every 20 ms and the window closes when the work
// ends. Gives the message of an exception the work threw, or "".
std::string RunBehindProgress(QDialog& progress, const std::function<void()>& work,
                              const std::function<void()>& refresh);

// When the results dialog follows a run: always, only when the run did not
// complete, or never.
enum class ResultsBox { Always, UnlessCompleted, Never };

// Runs one time course of a copy of the scheme on a worker thread behind the
// progress window and returns its result (none when the run could not start:
// its message has been shown). The results dialog follows as `box` says.
std::optional<TimeCourseResult> RunTimeCourseWithProgress(QWidget* parent, const TReactionScheme& scheme,
                                                         TimeCourseRequest request, ResultsBox box = ResultsBox::Always);

}  // namespace zymo::gui
