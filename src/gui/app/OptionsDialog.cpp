/*
 * Builds the Options dialog from a TOptions value and, in Apply, copies the widget states back
 * into the options and the ini file. The constructor fills three tabs (library files, numerical
 * calculation, edit area) and seeds each widget from the options. It also wires lambdas that
 * re-enable or relabel dependent widgets when a checkbox or radio button changes. Apply reads the
 * same member widgets group by group and writes each group's keys right after that group's fields
 * are set.
 */
#include "gui/app/OptionsDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <iterator>
#include <QVBoxLayout>

#include "gui/app/QtPrompt.h"
#include "gui/app/CaptionWidth.h"

namespace zymo::gui {
namespace {

// The index order here matches the libraries_ edits and the paths arrays in both the constructor
// and Apply.
const char* const kLibraryNames[3] = {"Reaction Step", "Algebraic Equation", "Event"};
// Apply stores these exact strings as the method, and the constructor matches the stored method
// against them.
const char* const kMethods[4] = {"Gear", "Runge-Kutta", "Euler", "CVODE"};
const char* const kSbml[3] = {"Incorporate", "NonConstantParameters", "AllParameters"};

// Puts an edit and its Browse button on one row with no margins, so the row lines up with the
// other form fields.
QWidget* PathRow(QLineEdit* edit, QPushButton* browse) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit);
  layout->addWidget(browse);
  return row;
}

}  // namespace

OptionsDialog::OptionsDialog(const TOptions& o, QWidget* parent) : QDialog(parent) {
  setObjectName("OptionsDialog");
  setWindowTitle("Options");
  FitCaption(this);
  auto* tabs = new QTabWidget(this);

  // Libraries.
  auto* libraryPage = new QWidget;
  auto* libraryLayout = new QVBoxLayout(libraryPage);
  const std::string paths[3] = {o.ReactionStepLibrary, o.AlgebraicEquationLibrary, o.EventLibrary};
  const char* filters[3] = {"Reaction Step Library Documents (*.zsm)", "Algebraic Rule Library Documents (*.zsm)",
                            "Event Library Documents (*.zsm)"};
  for (int i = 0; i < 3; ++i) {
    auto* group = new QGroupBox(QString("  Definition File for %1 Library ").arg(kLibraryNames[i]));
    libraries_[i] = new QLineEdit(QString::fromStdString(paths[i]));
    auto* browse = new QPushButton("Browse...");
    // Overwrite confirmation is off because picking an existing library file is the normal case,
    // not a mistake.
    connect(browse, &QPushButton::clicked, this, [this, i, filter = filters[i]] {
      const QString path = QFileDialog::getSaveFileName(this, "Library", libraries_[i]->text(), filter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
      // A chosen name without the extension gets ".zsm" appended, so "mylib" becomes "mylib.zsm";
      // a cancelled dialog leaves the field unchanged.
      if (!path.isEmpty()) libraries_[i]->setText(path.endsWith(".zsm") ? path : path + ".zsm");
    });
    (new QVBoxLayout(group))->addWidget(PathRow(libraries_[i], browse));
    libraryLayout->addWidget(group);
  }
  libraryLayout->addStretch();
  tabs->addTab(libraryPage, " Library");

  // Numerical calculation.
  auto* numericPage = new QWidget;
  auto* numericLayout = new QVBoxLayout(numericPage);
  useCompiler_ = new QCheckBox("Use Compiler for Numerical Caluculation");
  useCompiler_->setChecked(o.UseCompiler);
  // When the stored path equals kFirst, the field starts empty.
  compiler_ = new QLineEdit(QString::fromStdString(o.BCCBinFile == kFirst ? "" : o.BCCBinFile));
  compiler_->setReadOnly(true);
  auto* browseCompiler = new QPushButton("Browse...");
  connect(browseCompiler, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "C Compiler", "/usr/bin", "C compiler (cc gcc clang)");
    if (!path.isEmpty()) compiler_->setText(path);
  });
  auto* compilerGroup = new QGroupBox("  C Compiler ");
  auto* compilerLayout = new QVBoxLayout(compilerGroup);
  compilerLayout->addWidget(useCompiler_);
  compilerLayout->addWidget(PathRow(compiler_, browseCompiler));
  auto enableCompiler = [this, browseCompiler] {
    compiler_->setEnabled(useCompiler_->isChecked());
    browseCompiler->setEnabled(useCompiler_->isChecked());
  };
  connect(useCompiler_, &QCheckBox::toggled, this, enableCompiler);
  // Called once so the enabled state matches the initial checkbox, since toggled only fires on
  // later changes.
  enableCompiler();
  numericLayout->addWidget(compilerGroup);
  auto* engine = new QGroupBox("  Numerical Calculation Engine ");
  auto* engineLayout = new QFormLayout(engine);
  auto* methodRow = new QWidget;
  auto* methodLayout = new QHBoxLayout(methodRow);
  methodLayout->setContentsMargins(0, 0, 0, 0);
  const bool known = std::any_of(std::begin(kMethods), std::end(kMethods),
                                 [&](const char* m) { return o.Numerical.Method == m; });
  for (int i = 0; i < 4; ++i) {
    methods_[i] = new QRadioButton(kMethods[i]);
    // When the stored method matches none of the four names, Euler (index 2) is checked. For
    // example, a method of "Foo" shows Euler, and Apply then stores "Euler".
    methods_[i]->setChecked(o.Numerical.Method == kMethods[i] || (i == 2 && !known));
    methodLayout->addWidget(methods_[i]);
  }
  engineLayout->addRow("Method", methodRow);
  stepSize_ = new QDoubleSpinBox;
  // The decimals are set before the range and value because the spin box rounds to its decimals;
  // with the default two, 1e-6 would round to 0.
  stepSize_->setDecimals(6);
  stepSize_->setRange(1e-6, 1);
  stepSize_->setSingleStep(0.0001);
  // A stored value outside 1e-6..1 is clamped by the spin box, so Apply can write back a different
  // number than was read.
  stepSize_->setValue(o.Numerical.MaxStepSize);
  auto* stepLabel = new QLabel("Maximam Step Size");
  engineLayout->addRow(stepLabel, stepSize_);
  convergence_ = new QDoubleSpinBox;
  convergence_->setDecimals(10);
  convergence_->setRange(1e-10, 1);
  convergence_->setSingleStep(0.0001);
  // The value is set while the minimum is still 1e-10, so a CVODE tolerance such as 1e-8 survives;
  // methodChanged then raises it to 1e-6 if the method is not CVODE.
  convergence_->setValue(o.Numerical.Convergence);
  auto* convergenceLabel = new QLabel;
  engineLayout->addRow(convergenceLabel, convergence_);
  auto methodChanged = [this, stepLabel, convergenceLabel] {
    const bool gear = methods_[0]->isChecked(), cvode = methods_[3]->isChecked();
    stepLabel->setText(gear || cvode ? "Maximam Step Size" : "Step Size");
    // CVODE takes the value as its relative tolerance, which may be tighter.
    convergenceLabel->setText(cvode ? "Relative Tolerance (Value in the range 1E-10 to 1)"
                                    : "Convergence (Value in the range 1E-6 to 1)");
    // Lowering or raising the minimum clamps the current value. For example, 1e-8 under CVODE
    // becomes 1e-6 after switching to Gear.
    convergence_->setMinimum(cvode ? 1e-10 : 1e-6);
    // Convergence is only editable for Gear and CVODE; for Runge-Kutta and Euler it is greyed out
    // but still written by Apply.
    convergence_->setEnabled(gear || cvode);
  };
  // Every radio's toggled signal is connected, so one switch runs the lambda twice (once for the
  // old button, once for the new one), which is harmless because it only reads the current state.
  for (QRadioButton* b : methods_) connect(b, &QRadioButton::toggled, this, methodChanged);
  methodChanged();
  useSeed_ = new QCheckBox("Rand Seed");
  useSeed_->setChecked(o.Numerical.UseRandSeed);
  seed_ = new QSpinBox;
  seed_->setRange(0, 1000);
  seed_->setValue(o.Numerical.RandSeed);
  // Set explicitly because the toggled connection below only covers later changes.
  seed_->setEnabled(o.Numerical.UseRandSeed);
  connect(useSeed_, &QCheckBox::toggled, seed_, &QWidget::setEnabled);
  engineLayout->addRow(useSeed_, seed_);
  numericLayout->addWidget(engine);
  completedBox_ = new QCheckBox("Show a box when a time course calculation has completed");
  completedBox_->setToolTip("Off: the time course graph opens and the status bar shows the outcome.");
  completedBox_->setChecked(o.ShowCompletedBox);
  numericLayout->addWidget(completedBox_);
  numericLayout->addWidget(new QLabel("These options for numerical calculation are saved in the reaction scheme file."));
  numericLayout->addStretch();
  tabs->addTab(numericPage, " Numerical Calculation");

  // Edit area.
  auto* editPage = new QWidget;
  auto* editLayout = new QVBoxLayout(editPage);
  auto* grid = new QGroupBox("  Grid ");
  auto* gridLayout = new QFormLayout(grid);
  gridVisible_ = new QCheckBox("Visible Grid");
  gridVisible_->setChecked(o.GridVisible);
  gridSnap_ = new QCheckBox("Snap to Grid");
  gridSnap_->setChecked(o.GridSnap);
  spacing_ = new QSpinBox;
  spacing_->setRange(5, 50);
  spacing_->setSingleStep(5);
  spacing_->setValue(o.GridSpacing);
  gridLayout->addRow(gridVisible_);
  gridLayout->addRow(gridSnap_);
  gridLayout->addRow("Grid Spacing (Value in the range 5 to 50)", spacing_);
  // The spacing only matters when the grid is drawn or snapped to, so it is enabled if either box
  // is checked.
  auto gridChanged = [this] { spacing_->setEnabled(gridVisible_->isChecked() || gridSnap_->isChecked()); };
  connect(gridVisible_, &QCheckBox::toggled, this, gridChanged);
  connect(gridSnap_, &QCheckBox::toggled, this, gridChanged);
  gridChanged();
  editLayout->addWidget(grid);
  auto* sbml = new QGroupBox("  SBML Parameters ");
  auto* sbmlLayout = new QVBoxLayout(sbml);
  const char* sbmlTexts[3] = {"The parameters are incorporated into the mathematical equation as possible.",
                              "The non-constant parameters are arranged as the parameter symbols.",
                              "All parameters are arranged as the parameter symbols."};
  for (int i = 0; i < 3; ++i) {
    sbml_[i] = new QRadioButton(sbmlTexts[i]);
    // If the stored value matches none of the three names, no button starts checked.
    sbml_[i]->setChecked(o.SbmlParameters == kSbml[i]);
    sbmlLayout->addWidget(sbml_[i]);
  }
  editLayout->addWidget(sbml);
  auto* tab = new QGroupBox("  Tab and Autosave ");
  auto* tabLayout = new QFormLayout(tab);
  tabWidth_ = new QSpinBox;
  tabWidth_->setRange(100, 300);
  tabWidth_->setSingleStep(10);
  tabWidth_->setValue(o.TabWidth);
  autosave_ = new QSpinBox;
  autosave_->setRange(1, 30);
  autosave_->setSuffix(" min");
  autosave_->setValue(o.AutoSaveInterval);
  tabLayout->addRow("Tab Width", tabWidth_);
  tabLayout->addRow("Autosave Interval", autosave_);
  editLayout->addWidget(tab);
  editLayout->addStretch();
  tabs->addTab(editPage, " Edit Area");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Focus goes to Ok so Enter accepts the dialog unchanged.
  buttons->button(QDialogButtonBox::Ok)->setFocus();
  resize(620, 460);
}

void OptionsDialog::Apply(TOptions& o, TIniFileCompo& ini) {
  QtPrompt prompt(this);
  // With the compiler enabled, the typed path and this dialog's prompt go to ApplyCompilerChoice;
  // otherwise only the flag is cleared.
  if (useCompiler_->isChecked())
    ApplyCompilerChoice(o, compiler_->text().toStdString(), "", "", &prompt);
  else
    o.UseCompiler = false;
  // Written in both branches, so turning the compiler off is stored too.
  WriteCompilerKeys(o, ini);
  std::string* paths[3] = {&o.ReactionStepLibrary, &o.AlgebraicEquationLibrary, &o.EventLibrary};
  for (int i = 0; i < 3; ++i) {
    const std::string chosen = libraries_[i]->text().toStdString();
    // Only a library path that differs from the current one triggers the message, once per changed
    // library; the message is shown before the new path is stored.
    if (chosen != *paths[i]) {
      prompt.Inform(MsgLibraryChangeAfterRestart(kLibraryNames[i]));
      *paths[i] = chosen;
    }
  }
  WriteLibraryKeys(o, ini);
  o.GridVisible = gridVisible_->isChecked();
  o.GridSnap = gridSnap_->isChecked();
  o.GridSpacing = spacing_->value();
  o.TabWidth = tabWidth_->value();
  o.AutoSaveInterval = autosave_->value();
  WriteEditAreaKeys(o, ini);
  // The method radios share one parent and are auto-exclusive, so at most one matches.
  for (int i = 0; i < 4; ++i)
    if (methods_[i]->isChecked()) o.Numerical.Method = kMethods[i];
  o.Numerical.MaxStepSize = stepSize_->value();
  o.Numerical.Convergence = convergence_->value();
  o.Numerical.UseRandSeed = useSeed_->isChecked();
  o.Numerical.RandSeed = seed_->value();
  WriteNumericalKeys(o, ini);
  // If no SBML button was ever checked, SbmlParameters keeps its old value.
  for (int i = 0; i < 3; ++i)
    if (sbml_[i]->isChecked()) o.SbmlParameters = kSbml[i];
  WriteSbmlKey(o, ini);
  o.ShowCompletedBox = completedBox_->isChecked();
  WriteResultsKey(o, ini);
}

}  // namespace zymo::gui
