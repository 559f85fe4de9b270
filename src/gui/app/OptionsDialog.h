#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "app/IniFile.h"
#include "app/Options.h"

namespace zymo::gui {

// "Options": libraries, numerical calculation (with the C compiler of compiled
// mode) and edit area, on three pages.
class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  OptionsDialog(const TOptions& options, QWidget* parent = nullptr);
  // Applies the dialog to the options and writes the keys (on "Ok").
  void Apply(TOptions& options, TIniFileCompo& ini);

  QCheckBox* UseCompiler() const { return useCompiler_; }
  QLineEdit* CompilerPath() const { return compiler_; }
  QRadioButton* Method(int i) const { return methods_[i]; }
  QSpinBox* GridSpacing() const { return spacing_; }

 private:
  QLineEdit* libraries_[3];
  QCheckBox* useCompiler_;
  QCheckBox* completedBox_;
  QLineEdit* compiler_;
  QRadioButton* methods_[4];
  QDoubleSpinBox* stepSize_;
  QDoubleSpinBox* convergence_;
  QCheckBox* useSeed_;
  QSpinBox* seed_;
  QCheckBox* gridVisible_;
  QCheckBox* gridSnap_;
  QSpinBox* spacing_;
  QRadioButton* sbml_[3];
  QSpinBox* tabWidth_;
  QSpinBox* autosave_;
};

}  // namespace zymo::gui
