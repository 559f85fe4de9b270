#pragma once
// "Signal Generator": edits a signal symbol's parameters (or an arbitrary
// signal's points) with validation and a preview curve after every change.
#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Random.h"
#include "model/Symbols.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace zymo::gui {

class TExtChart;

class SignalGeneratorDialog : public QDialog {
  Q_OBJECT
 public:
  // `error` shows a message box; `seed` gives the generator of noise previews.
  SignalGeneratorDialog(const TReactant& signal, std::function<void(const std::string&)> error,
                        std::function<uint32_t()> seed, QWidget* parent = nullptr);

  // Validates and redraws the preview; false (after the message) when a value is refused.
  bool validate();
  // The edited parameters and points; valid after accept().
  const TKineticVariableList& Parameters() const { return parameters_; }
  const std::vector<TPerturbationPoint>& Points() const { return points_; }
  bool Modified() const { return modified_; }

  QTableWidget* PointGrid() const { return grid_; }
  QLineEdit* Field(const std::string& name) const;
  // Whether a point cell may be left: empty, or a number not below 0 (a time
  // also above the time of the row before).
  bool CellAcceptable(int row, int column) const;
  QComboBox* Inverse() const { return inverse_; }
  // The preview curve as drawn.
  std::vector<std::pair<double, double>> Preview() const { return preview_; }

 public slots:
  void accept() override;

 private:
  void readFields();
  bool readPoints(bool forOk);
  void drawPreview();
  void insertRow(int row);
  void deleteRow(int row);

  std::string kind_;
  TKineticVariableList parameters_;
  std::vector<TPerturbationPoint> points_;
  std::function<void(const std::string&)> error_;
  std::function<uint32_t()> seed_;
  std::map<std::string, QLineEdit*> fields_;
  QComboBox* inverse_ = nullptr;
  QTableWidget* grid_ = nullptr;
  TExtChart* chart_ = nullptr;
  std::vector<std::pair<double, double>> preview_;
  bool modified_ = false;
  bool filling_ = false;
};

}  // namespace zymo::gui
