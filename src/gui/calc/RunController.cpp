/*
 * Runs a calculation on a worker thread while a modal progress window keeps the GUI responsive.
 * RunBehindProgress is the shared mechanism: the worker runs the work and sets a done flag, a 20
 * ms timer on the GUI thread refreshes the bars from atomics, and it closes the window once the
 * work is done. The time-course runner connects the run's progress callback to an atomic percent
 * and the window's abort flag. It then shows any failure or run messages and, depending on `box`,
 * a results dialog.
 */
#include "gui/calc/RunController.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "gui/app/QtPrompt.h"
#include "gui/app/CaptionWidth.h"

namespace zymo::gui {

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ProgressDialog");
  setWindowTitle("Calculating...");
  FitCaption(this);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Calculation progress:", this));
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  layout->addWidget(bar_);
  abort_ = new QPushButton("Abort", this);
  layout->addWidget(abort_, 0, Qt::AlignRight);
  // Abort only sets the flag. The window stays open until the run sees the flag through its
  // progress callback and returns.
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
  resize(360, 120);
}

ResultsDialog::ResultsDialog(const QString& label, const QString& time, QWidget* parent) : QDialog(parent) {
  setObjectName("ResultsDialog");
  setWindowTitle("Time Course Calculation Results");
  FitCaption(this);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(label, this);
  label_->setObjectName("ResultLabel");
  layout->addWidget(label_);
  auto* timeLabel = new QLabel(time, this);
  timeLabel->setObjectName("TimeLabel");
  layout->addWidget(timeLabel);
  auto* ok = new QPushButton("Ok", this);
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

std::string RunBehindProgress(QDialog& progress, const std::function<void()>& work,
                              const std::function<void()>& refresh) {
  std::atomic<bool> done{false};
  std::string failure;
  // The worker captures the locals by reference. The join after exec keeps `done` and `failure`
  // alive until the thread has finished with them.
  std::thread worker([&] {
    try {
      work();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // `done` is set last, so the timer closes the window only after `failure` has been written.
    done = true;
  });
  QTimer poll;
  // This runs on the GUI thread. `refresh` reads values that the worker stores in atomics, and
  // accept ends the exec below once the work is done.
  QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
    refresh();
    if (done) progress.accept();
  });
  // The window closes only on a tick, so it stays open until the first tick after the work ends.
  poll.start(20);
  progress.exec();
  // After the join, reading `failure` cannot race with the worker.
  worker.join();
  return failure;
}

std::optional<TimeCourseResult> RunTimeCourseWithProgress(QWidget* parent, const TReactionScheme& scheme,
                                                         TimeCourseRequest request, ResultsBox box) {
  ProgressDialog progress(parent);
  // The worker writes this from the progress callback while the GUI timer reads it, hence the
  // atomic.
  std::atomic<int> percent{0};
  std::optional<TimeCourseResult> result;
  // The run works on a copy, so the caller's scheme is not touched from the worker thread.
  TReactionScheme copy = scheme;
  std::atomic<bool>& aborted = progress.AbortFlag();
  request.Progress = [&](double p) {
    // The percent is rounded to the nearest integer, so 49.6 becomes 50. Returning false asks the
    // run to stop once the abort flag is set.
    percent = static_cast<int>(p + 0.5);
    return !aborted.load();
  };
  const std::string failure = RunBehindProgress(
      progress, [&] { result = RunTimeCourse(copy, request); },
      [&] { progress.Bar()->setValue(std::min(100, percent.load())); });
  // A thrown exception leaves `result` empty: the message is shown and nothing is returned.
  if (!failure.empty()) {
    QMessageBox::critical(parent, "Zymoscope", MessageText(failure));
    return std::nullopt;
  }
  // Without an exception, `result` has been assigned. The compile message and the outcome message
  // are each shown when they are non-empty.
  if (!result->CompileMessage.empty()) QMessageBox::critical(parent, "Zymoscope", MessageText(result->CompileMessage));
  if (!result->Outcome.Message.empty()) QMessageBox::critical(parent, "Zymoscope", MessageText(result->Outcome.Message));
  // With UnlessCompleted, a completed run shows no dialog, while an aborted or failed one does.
  // Never skips the dialog entirely.
  if (box == ResultsBox::Always ||
      (box == ResultsBox::UnlessCompleted && result->Outcome.Result != RunResult::Completed)) {
    ResultsDialog results(QString::fromStdString(ResultLabel(result->Outcome, result->Model)),
                          QString::fromStdString(CalculationTimeText(result->Seconds)), parent);
    results.exec();
  }
  return result;
}

}  // namespace zymo::gui
