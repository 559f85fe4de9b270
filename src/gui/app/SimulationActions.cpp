// The Simulation and View menus of the main window: time courses, the virtual
// lab, scanning and estimation, and the result views they make current.
#include <QApplication>
#include <chrono>

#include "analysis/EstimationRun.h"
#include "derive/DeriveEquations.h"
#include "gui/app/MainWindow.h"
#include "gui/calc/ConditionsDialog.h"
#include "gui/calc/EstimationProgress.h"
#include "gui/calc/RunController.h"
#include "gui/calc/VirtualLabWindow.h"
#include "gui/editor/PropertySheet.h"
#include "gui/results/CalcDataWindow.h"
#include "gui/results/EquationsWindow.h"
#include "gui/results/GraphWindows.h"
#include "model/ConfigurationDataset.h"

namespace zymo::gui {

// Runs a time course: derives the equations, asks for end time and plot points, runs with a
// progress window and makes the outcome current in the views. Each refusal or cancel returns with
// the previous result untouched.
void MainWindow::timeCourseCalculation() {
  if (!properties_->checkEdits()) return;
  if (!CanRunTimeCourse(scheme_)) return;
  // The derivation reports its errors before the conditions are asked.
  if (!deriveForRun()) return;
  // The lab's own end time gives way to the conditions in force before it.
  if (beforeLab_) conditions_ = *beforeLab_, beforeLab_.reset();
  ConditionsDialog conditions(history_, conditions_, this);
  if (conditions.exec() != QDialog::Accepted) return;
  conditions_ = conditions.Conditions();
  // Only an accepted dialog reaches here, so a cancel leaves the stored conditions as they were.
  storeConditions();
  TimeCourseRequest request;
  request.Conditions = conditions_;
  request.Settings = stepSettings();
  // Fills the seed and compiled-mode fields only when the options ask for them; otherwise they
  // stay empty in the fresh request.
  runOptions(request.Seed, request.Compiled);
  std::vector<std::string> previousNames;
  if (result_) previousNames = result_->Model.VariableNames;
  // With result dialogs off the box is Never shown; with them on it is Always shown if the options
  // want a box for completed runs too, else UnlessCompleted.
  const ResultsBox box = !showResultDialogs_          ? ResultsBox::Never
                         : options_.ShowCompletedBox ? ResultsBox::Always
                                                     : ResultsBox::UnlessCompleted;
  auto outcome = RunTimeCourseWithProgress(this, scheme_, request, box);
  if (!outcome) return;
  compileFailed(outcome->CompileMessage);
  // A first result, or one whose variable names differ in content or order, counts as changed and
  // closes the result windows.
  const bool changed = !result_ || previousNames != outcome->Model.VariableNames;
  // The scan and estimation actions compare the current variant with 1 and 2; here any variant but
  // 0 counts as a switch, which closes the previous result's windows.
  const bool variantChanged = CurrentVariant() != 0;
  result_ = std::move(outcome);
  unknownsAtRun_ = 0;
  scanGraph_.reset();
  estimationGraph_.reset();
  showRunInViews(variantChanged, changed);
  if (result_->Outcome.Result == RunResult::Completed) {
    // No box to dismiss: the outcome stays in the status bar, and the results
    // come into view (the graph, unless a result window is already open).
    statusBar()->showMessage(QString::fromStdString(ResultLabel(result_->Outcome, result_->Model) + "   " +
                                                    CalculationTimeText(result_->Seconds)));
    if (!resultShown(calcData_) && !resultShown(timeCourseGraph_) && !resultShown(phasePlane_)) showTimeCourseGraphAll();
  }
}

// Hands result_ and whichever of the scan or estimation extras is set to the result windows, then
// closes or refreshes them. Closing happens on a variant switch or when the variable names
// changed; otherwise each visible window is refreshed in place.
void MainWindow::showRunInViews(bool variantChanged, bool namesChanged) {
  // The graph preferences follow the model's variables.
  const std::vector<std::string> names(result_->Model.VariableNames.begin() + 1,
                                       result_->Model.VariableNames.begin() + 1 + result_->Model.N);
  graphPreference_.ResetIfChanged(names);
  phasePreference_.ResetIfChanged(names);
  std::vector<std::string> sheetNames;
  // The scan's sheet names, or one name per estimation dataset; each action here resets the
  // other's graph before calling, so one of the two supplies the list.
  if (scanGraph_) sheetNames = scanGraph_->SheetNames;
  if (estimationGraph_)
    for (const TExperimentalDataset& d : estimationGraph_->Datasets) sheetNames.push_back(d.Name);
  calcData_->setSheetNames(sheetNames);
  calcData_->setEstimation(estimationGraph_ ? estimationSummary_ : std::nullopt);
  timeCourseGraph_->setScan(scanGraph_, scanConditions_.PerReactantView);
  timeCourseGraph_->setEstimation(estimationGraph_, estimationGraph_ ? estimationSummary_ : std::nullopt);
  phasePlane_->setScan(scanGraph_);
  phasePlane_->setEstimation(estimationGraph_, estimationGraph_ ? estimationSummary_ : std::nullopt);
  if (variantChanged) {
    // Another variant became current: the windows of the previous one close.
    calcData_->close();
    timeCourseGraph_->close();
    phasePlane_->close();
  }
  if (namesChanged) {
    calcData_->close();
    // Only a change of names closes the equations window; a variant switch alone leaves it open.
    equations_->close();
    timeCourseGraph_->close();
    phasePlane_->close();
  } else {
    if (resultShown(calcData_)) calcData_->updateData(result_->Table, result_->Model);
    if (resultShown(equations_)) equations_->refresh(result_->Model);
    if (resultShown(timeCourseGraph_)) timeCourseGraph_->updateGraph(result_->Table, result_->Model, conditions_.EndTime);
    if (resultShown(phasePlane_)) phasePlane_->updateGraph(result_->Table, result_->Model);
  }
  updateActions();
}

// Derives the equations with the method and step size from the options. Without an argument the
// derivation works on a copy, so scheme_ keeps whatever it does out; the virtual lab passes its
// own copy to keep it. A DerivationError is shown, as information or as an error by its flag, and
// nullopt returned.
std::optional<TDerivedModel> MainWindow::deriveForRun(TReactionScheme* derived) {
  AssignCompartments(scheme_);
  TReactionScheme probe = scheme_;
  TDerivedModel model;
  DeriveOptions o;
  o.Method = options_.Numerical.Method;
  o.MaxStepSize = options_.Numerical.MaxStepSize;
  try {
    DeriveEquations(derived ? *derived : probe, o, model);
  } catch (const DerivationError& e) {
    e.Information ? prompt_.Inform(e.what()) : prompt_.Error(e.what());
    return std::nullopt;
  }
  return model;
}

void MainWindow::runOptions(std::optional<uint32_t>& seed, std::optional<CompiledModeRequest>& compiled) const {
  if (options_.Numerical.UseRandSeed) seed = static_cast<uint32_t>(options_.Numerical.RandSeed);
  // Compiled mode gets the compiler binary, two empty strings, the temporary folder and the shared
  // module build queue.
  if (options_.UseCompiler) compiled = CompiledModeRequest{{options_.BCCBinFile, "", ""}, paths_.TemporaryFolder, moduleBuilds_};
}

void MainWindow::compileFailed(const std::string& message) {
  // After a failed build the compiler stays off until it is configured again.
  if (message.empty()) return;
  // All three compiler paths are cleared and written through to ini_, so the switch-off outlasts
  // this run.
  options_.UseCompiler = false;
  options_.BCCBinFile = options_.BCCIncPath = options_.BCCLibPath = "";
  WriteCompilerKeys(options_, ini_);
}

TStepSettings MainWindow::stepSettings() const {
  TStepSettings settings;
  settings.Method = options_.Numerical.Method;
  settings.MaxStepSize = options_.Numerical.MaxStepSize;
  settings.Convergence = options_.Numerical.Convergence;
  settings.InitialStep = options_.InitialStep;
  settings.MinimumStep = options_.MinimumStep;
  return settings;
}

// Opens the virtual lab on a freshly derived model and, if accepted, makes the lab's table the
// current result.
void MainWindow::virtualLab() {
  if (!properties_->checkEdits()) return;
  if (!CanRunTimeCourse(scheme_)) return;
  AssignCompartments(scheme_);
  TReactionScheme probe = scheme_;
  const std::optional<TDerivedModel> derived = deriveForRun(&probe);
  if (!derived) return;
  const TDerivedModel& model = *derived;
  // A fixed seed when the options ask for one, otherwise the clock's tick count cut to 32 bits, so
  // lab runs differ.
  const uint32_t seed = options_.Numerical.UseRandSeed
                            ? static_cast<uint32_t>(options_.Numerical.RandSeed)
                            : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  TRandom random(seed);
  std::vector<double> initial;
  try {
    initial = InitialState(probe, model, random);
  } catch (const UserError& e) {
    prompt_.Error(e.what());
    return;
  }
  const TStepSettings settings = stepSettings();
  // The lab gets graphPreference_ and may change its name lists; they are put back afterwards,
  // accepted or not, so the time-course graph keeps its earlier selection.
  const std::vector<std::string> savedSelected = graphPreference_.SelectedNames, savedAvailable = graphPreference_.AvailableNames,
                                 savedLeft = graphPreference_.LeftNames, savedRight = graphPreference_.RightNames;
  VirtualLabWindow lab(model, settings, initial, breakPoints_, breakHistory_, graphPreference_,
                       paths_.TemporaryFolder + kLabLogFile, seed, this);
  const bool ok = lab.exec() == QDialog::Accepted;
  graphPreference_.SelectedNames = savedSelected, graphPreference_.AvailableNames = savedAvailable;
  graphPreference_.LeftNames = savedLeft, graphPreference_.RightNames = savedRight;
  if (!ok) return;
  const bool changed = !result_ || result_->Model.VariableNames != model.VariableNames;
  const bool variantChanged = CurrentVariant() != 0;
  TimeCourseResult run;
  run.Model = model;
  run.Table = lab.Results();
  // A lab table is stored with an Aborted outcome and no calculation time.
  run.Outcome.Result = RunResult::Aborted;
  result_ = std::move(run);
  unknownsAtRun_ = 0;
  scanGraph_.reset();
  estimationGraph_.reset();
  // Only the first lab run after a dialog-based run saves the conditions; the next time course,
  // scan or estimation restores that copy.
  if (!beforeLab_) beforeLab_ = conditions_;
  // The lab's end time becomes the graphs' time axis, at least 0.001, the dialog's minimum: an end
  // time of 0 becomes 0.001.
  conditions_.EndTime = std::max(0.001, lab.EndTime());
  showRunInViews(variantChanged, changed);
}

void MainWindow::parameterScanning() {
  if (!properties_->checkEdits()) return;
  if (!CanRunTimeCourse(scheme_)) return;
  const std::optional<TDerivedModel> derived = deriveForRun();
  if (!derived) return;
  const TDerivedModel& model = *derived;
  const TScanTargets targets = ScanTargetsOf(model, scheme_);
  if (beforeLab_) conditions_ = *beforeLab_, beforeLab_.reset();
  ScanConditionsDialog dialog(targets, scanConditions_, conditions_, scanHistory_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Both are read before anything changes: whether the last result was a scan, and whether its
  // graph showed reactants one by one.
  const bool wasScan = CurrentVariant() == 1;
  const bool perReactant = timeCourseGraph_->PerReactant();
  scanConditions_ = dialog.Conditions();
  // The per-reactant view carries over only from scan to scan; after any other run it starts off.
  scanConditions_.PerReactantView = wasScan && perReactant;
  conditions_ = dialog.Time();
  storeConditions();
  ScanRequest request;
  request.Conditions = scanConditions_;
  request.Time = conditions_;
  request.Settings = stepSettings();
  runOptions(request.Seed, request.Compiled);
  std::vector<std::string> previousNames;
  if (result_) previousNames = result_->Model.VariableNames;
  auto outcome = RunScanWithProgress(this, scheme_, request, showResultDialogs_);
  if (!outcome) return;
  compileFailed(outcome->CompileMessage);
  const bool changed = !result_ || previousNames != outcome->Model.VariableNames;
  TimeCourseResult run;
  run.Model = std::move(outcome->Model);
  run.Table = std::move(outcome->Table);
  run.Outcome = outcome->Outcome;
  run.Seconds = outcome->Seconds;
  result_ = std::move(run);
  unknownsAtRun_ = 0;
  scanGraph_ = ScanGraph{outcome->SheetNames, scanConditions_.TargetName, outcome->Values};
  estimationGraph_.reset();
  showRunInViews(!wasScan, changed);
}

// Runs an estimation through four steps, each able to cancel: derivation, the datasets, the
// estimation conditions, and the method's guesses or bounds. Estimated values are written into the
// scheme as one undoable step.
void MainWindow::parameterEstimation() {
  if (!properties_->checkEdits()) return;
  if (!CanRunEstimation(scheme_)) return;
  AssignCompartments(scheme_);
  TReactionScheme probe = scheme_;
  TDerivedModel model;
  try {
    model = DeriveForEstimation(probe, optConditions_, stepSettings());
  } catch (const DerivationError& e) {
    e.Information ? prompt_.Inform(e.what()) : prompt_.Error(e.what());
    return;
  }
  if (beforeLab_) conditions_ = *beforeLab_, beforeLab_.reset();
  if (!datasets_) datasets_ = new DatasetWindow(this);
  // The dataset columns are VariableNames[0] to [N]: with {"Time","A","B"} and N = 2, all three.
  datasets_->activateFor(std::vector<std::string>(model.VariableNames.begin(), model.VariableNames.begin() + model.N + 1));
  if (datasets_->exec() != QDialog::Accepted) return;
  EstimationConditionsDialog conditions(optConditions_, estimationState_.Conditions, this);
  if (conditions.exec() != QDialog::Accepted) return;
  // True for every method but Modified Powell chooses the bounds grid; Powell alone asks for
  // initial guesses.
  MethodConditionsDialog method(optConditions_.Method != EstimationMethod::ModifiedPowell, optConditions_, estimationState_, this);
  if (method.exec() != QDialog::Accepted) return;
  // Levenberg-Marquardt's trials are its starts.
  if (optConditions_.Method == EstimationMethod::LevenbergMarquardt) optConditions_.Starts = optConditions_.Trials;
  optConditions_.Datasets = datasets_->Datasets();
  EstimationRequest request;
  request.Settings = stepSettings();
  runOptions(request.Seed, request.Compiled);
  // Estimation results belong to variant 2; coming from any other variant closes the open result
  // windows.
  const bool variantChanged = CurrentVariant() != 2;
  const bool changed = !result_ || result_->Model.VariableNames != model.VariableNames;
  EstimationOutcome outcome = RunEstimationWithProgress(this, model, optConditions_, request, showResultDialogs_, estimationPauses_);
  compileFailed(outcome.Result.CompileMessage);
  TimeCourseResult run;
  run.Model = model;
  run.Table = std::move(outcome.Result.Table);
  run.Seconds = outcome.Result.Seconds;
  result_ = std::move(run);
  unknownsAtRun_ = static_cast<int>(optConditions_.Unknowns.size());
  scanGraph_.reset();
  estimationGraph_ = EstimationGraph{optConditions_.Datasets};
  estimationSummary_ = SummaryOf(optConditions_, EstimationResultLabel(optConditions_));
  if (!outcome.Apply.empty()) {
    // The estimate (or the best vector of an aborted run) replaces "unknown".
    recordUndo();
    ApplyEstimatedValues(scheme_, optConditions_.Unknowns, outcome.Apply);
    // A finished estimation's table is the run at the estimate: with those
    // values applied it is still the scheme's run, so the views stay.
    if (optConditions_.Status == EstimationStatus::Completed ||
        optConditions_.Status == EstimationStatus::AllowanceNotReached)
      unknownsAtRun_ = CountUnknownValues(scheme_);
    valuesChanged();
  }
  showRunInViews(variantChanged, changed);
}

void MainWindow::showCalcData() {
  if (!result_) return;
  calcData_->updateData(result_->Table, result_->Model);
  showBesideMain(calcData_);
}

void MainWindow::showEquations() {
  if (!result_) return;
  equations_->refresh(result_->Model);
  showBesideMain(equations_);
}

void MainWindow::showTimeCourseGraphAll() {
  if (!result_) return;
  // Every variable is selected before drawing, so this view ignores any earlier selection.
  graphPreference_.SelectAll();
  timeCourseGraph_->updateGraph(result_->Table, result_->Model, conditions_.EndTime);
  showBesideMain(timeCourseGraph_);
}

void MainWindow::showTimeCourseGraphSelect() {
  if (!result_) return;
  SelectReactantsDialog dialog(graphPreference_.AllNames, graphPreference_.SelectedNames, 1, this);
  if (dialog.exec() != QDialog::Accepted) return;
  graphPreference_.ApplySelection(dialog.Selected());
  timeCourseGraph_->updateGraph(result_->Table, result_->Model, conditions_.EndTime);
  showBesideMain(timeCourseGraph_);
}

void MainWindow::showPhasePlaneDiagram() {
  if (!result_) return;
  SelectReactantsDialog dialog(phasePreference_.AllNames, phasePreference_.SelectedNames, 2, this);
  if (dialog.exec() != QDialog::Accepted) return;
  phasePreference_.ApplySelection(dialog.Selected());
  phasePlane_->updateGraph(result_->Table, result_->Model);
  showBesideMain(phasePlane_);
}

}  // namespace zymo::gui
