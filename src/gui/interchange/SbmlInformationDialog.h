#pragma once
#include <QDialog>

#include "interchange/SbmlInformation.h"

class QTextEdit;

namespace zymo::gui {

// "SBML Information": the lines of the last SBML import or export, each in its
// colour (black text, blue values, red errors, green notes), read-only.
class SbmlInformationDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SbmlInformationDialog(const TSBMLInformation& info, QWidget* parent = nullptr);
  QTextEdit* text() const { return text_; }

 private:
  QTextEdit* text_;
};

}  // namespace zymo::gui
