#pragma once
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <string>
#include <vector>

#include "analysis/EstimationConditions.h"

namespace zymo::gui {

// What the estimation dialogs keep for the program run: the grids' texts and
// the histories of accepted entries.
struct TEstimationDialogState {
  std::vector<std::vector<std::string>> BoundRows;  // name, minimum, maximum
  std::vector<std::vector<std::string>> GuessRows;  // name, value
  TEntryHistory Conditions, GeneticAlgorithm, Powell;
  void Clear() { *this = TEstimationDialogState{}; }
};

// "Time Course Data": the experimental datasets, one data sheet per dataset,
// kept for the program run. Files: .xlsx/.xls workbooks, CSV per sheet.
class DatasetWindow : public QDialog {
  Q_OBJECT
 public:
  explicit DatasetWindow(QWidget* parent = nullptr);
  // Before each estimation: a new workbook when there is no sheet or the
  // active sheet's headings are not the model's columns.
  void activateFor(const std::vector<std::string>& columns);
  // "Next": the checks of every sheet; the datasets then hold them.
  void accept() override;
  const std::vector<TExperimentalDataset>& Datasets() const { return datasets_; }

  QTabWidget* Sheets() const { return tabs_; }
  // The warning line under the sheets (an import that read columns from the left).
  QLabel* Notice() const { return notice_; }
  QTableWidget* Grid(int sheet) const;
  std::vector<TDataSheetTexts> Texts() const;
  bool Modified() const { return modified_; }
  QString FileName() const { return fileName_; }

  // The commands, with the file chosen (the menu asks for it).
  void newWorkbook();
  bool openFile(const QString& path);
  bool saveFile(const QString& path);
  bool importCsv(const QString& path);
  bool exportCsv(const QString& path);
  void createSheet();
  void renameSheet(const QString& name);
  void deleteSheet();
  // The discard check before New, Open and a drop: false when cancelled.
  bool maybeDiscard();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QTableWidget* addSheet(const QString& caption, int rows);
  void setModified(bool modified);
  void updateCaption();
  bool save();
  bool saveAs();
  void error(const std::string& message);
  std::vector<std::string> columns_;
  QTabWidget* tabs_;
  QLabel* notice_ = nullptr;
  QAction* saveAction_;
  QString fileName_;
  bool readOnly_ = false, modified_ = false, filling_ = false;
  int counter_ = 0;
  std::vector<TExperimentalDataset> datasets_;
};

// "Input Sheet Name": up to 30 characters, some of which cannot be typed.
class SheetNameDialog : public QDialog {
  Q_OBJECT
 public:
  SheetNameDialog(const QString& name, QWidget* parent = nullptr);
  QString Name() const { return edit_->text(); }
  QLineEdit* Edit() const { return edit_; }
  void accept() override;

 private:
  QLineEdit* edit_;
};

// "Estimation Conditions": method, allowance and plot points.
class EstimationConditionsDialog : public QDialog {
  Q_OBJECT
 public:
  EstimationConditionsDialog(TOptConditions& conditions, TEntryHistory& history, QWidget* parent = nullptr);
  void accept() override;
  QComboBox* Method() const { return method_; }
  QDoubleSpinBox* Allowance() const { return allowance_; }
  QSpinBox* PlotPoints() const { return plotPoints_; }

 private:
  void showEntry(const std::vector<std::string>& entry);
  TOptConditions& conditions_;
  TEntryHistory& history_;
  QComboBox* method_;
  QDoubleSpinBox* allowance_;
  QSpinBox* plotPoints_;
};

// The two methods' dialogs: the genetic algorithm's search space and sizes, or
// the modified Powell method's initial guesses.
class MethodConditionsDialog : public QDialog {
  Q_OBJECT
 public:
  MethodConditionsDialog(bool geneticAlgorithm, TOptConditions& conditions, TEstimationDialogState& state,
                         QWidget* parent = nullptr);
  void accept() override;
  QTableWidget* Grid() const { return grid_; }
  QSpinBox* Trials() const { return trials_; }
  QSpinBox* Generations() const { return generations_; }
  QSpinBox* Population() const { return population_; }
  QSpinBox* Offsprings() const { return offsprings_; }

 private:
  std::vector<std::string> Entry() const;
  void showEntry(const std::vector<std::string>& entry);
  bool ga_;
  TOptConditions& conditions_;
  TEstimationDialogState& state_;
  QTableWidget* grid_;
  QSpinBox *trials_ = nullptr, *generations_ = nullptr, *population_ = nullptr, *offsprings_ = nullptr;
};

}  // namespace zymo::gui
