/*
 * Edits a signal symbol in a dialog: an arbitrary signal gets a two-column grid of time and value
 * points, and any other kind gets one numeric field per parameter, plus an Inverse list for a
 * square wave. The constructor copies the symbol's parameters and points, builds the editors and
 * connects their changes to the modified flag and to validate(). validate() reads the editors into
 * parameters_ or points_, checks them, redraws the preview and reports a refused value through the
 * error callback. accept() closes only after validate() and a final read succeed, so Parameters()
 * and Points() then hold the edited values.
 */
#include "gui/editor/SignalGeneratorDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/NumberFormat.h"
#include "derive/Signals.h"
#include "gui/editor/GridClipboard.h"
#include "gui/editor/KeyFilter.h"
#include "gui/results/ExtChart.h"

namespace zymo::gui {
namespace {

// The fewest rows the point grid shows; insertRow and deleteRow keep the row count unchanged
// afterwards.
constexpr int kDataRows = 100;

// Gives the parameter fields of a kind in form order; an unknown kind gets none, which leaves an
// empty form.
std::vector<std::string> FieldOrder(const std::string& kind) {
  if (kind == "Sine Wave") return {"Amplitude", "Offset", "Cycle", "Phase"};
  if (kind == "Square Wave") return {"Amplitude", "Offset", "Cycle"};
  if (kind == "Ramp Signal") return {"Slope", "Offset"};
  if (kind == "Uniform Noise") return {"Base", "Bound"};
  if (kind == "Gaussian Noise") return {"Mean", "Variance"};
  return {};
}

}  // namespace

SignalGeneratorDialog::SignalGeneratorDialog(const TReactant& signal, std::function<void(const std::string&)> error,
                                             std::function<uint32_t()> seed, QWidget* parent)
    : QDialog(parent),
      kind_(signal.SymbolType),
      parameters_(signal.LocalParameters),
      points_(signal.PerturbationPoints),
      error_(std::move(error)),
      seed_(std::move(seed)) {
  setWindowTitle("Signal Generator");
  setObjectName("SignalGenerator");
  const bool arbitrary = kind_ == "Arbitrary Signal";
  resize(arbitrary ? 800 : 740, 460);
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  layout->addLayout(body);
  if (arbitrary) {
    // Makes room for every stored point, with ten spare rows once there are more than 100: 40
    // points give 100 rows, and 120 points give 130.
    const int rows = std::max<int>(kDataRows, static_cast<int>(points_.size()) + 10 * (points_.size() > kDataRows));
    grid_ = new QTableWidget(rows, 2);
    grid_->setObjectName("Points");
    grid_->setHorizontalHeaderLabels({"Time", "Value"});
    grid_->setCornerButtonEnabled(false);
    grid_->setMinimumWidth(260);
    MakeNumberGrid(
        grid_, [](const QTableWidgetItem*) { return true; },
        [this] {
          modified_ = true;
          validate();
        },
        false);
    // Every cell gets an item up front, because CellAcceptable, readPoints and validate call
    // item() without a null check.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 2; ++c) grid_->setItem(r, c, new QTableWidgetItem);
    for (size_t i = 0; i < points_.size() && static_cast<int>(i) < rows; ++i) {
      grid_->item(static_cast<int>(i), 0)->setText(QString::fromStdString(points_[i].Time));
      grid_->item(static_cast<int>(i), 1)->setText(QString::fromStdString(points_[i].Value));
    }
    // Qt passes the new cell first and the previous cell last, so row and column here name the
    // cell being left.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int, int, int row, int column) {
      if (filling_ || row < 0 || column < 0 || CellAcceptable(row, column)) return;
      // The cell cannot be left: back to it, with its editor open.
      QTimer::singleShot(0, this, [this, row, column] {
        // filling_ makes the handler above ignore this programmatic move.
        filling_ = true;
        grid_->setCurrentCell(row, column);
        filling_ = false;
        grid_->editItem(grid_->item(row, column));
      });
    });
    // Texts written while filling_ is set, such as the forced first time and the row shifts, do
    // not count as edits; the initial texts are set before this connection exists.
    connect(grid_, &QTableWidget::cellChanged, this, [this] {
      if (filling_) return;
      modified_ = true;
      validate();
    });
    grid_->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_->verticalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
      // logicalIndexAt gives -1 below the last row, and no menu opens there.
      const int row = grid_->verticalHeader()->logicalIndexAt(at);
      if (row < 0) return;
      QMenu menu;
      menu.addAction("Insert Row", this, [this, row] { insertRow(row); });
      menu.addAction("Delete Row", this, [this, row] { deleteRow(row); });
      menu.exec(grid_->verticalHeader()->mapToGlobal(at));
    });
    body->addWidget(grid_);
  } else {
    auto* form = new QFormLayout;
    for (const std::string& name : FieldOrder(kind_)) {
      auto* field = new QLineEdit;
      field->setObjectName(QString::fromStdString(name));
      field->setValidator(new KeyFilter(NumberKey, false, field));
      for (const TKineticVariable& p : parameters_)
        if (p.Name == name) field->setText(QString::fromStdString(p.Value));
      // Typing only marks the dialog modified; the check and the preview wait for Return or for
      // Ok.
      connect(field, &QLineEdit::returnPressed, this, [this] { validate(); });
      connect(field, &QLineEdit::textEdited, this, [this] { modified_ = true; });
      form->addRow(QString::fromStdString(name), field);
      fields_[name] = field;
    }
    if (kind_ == "Square Wave") {
      inverse_ = new QComboBox;
      inverse_->setObjectName("Inverse");
      inverse_->addItems({"True", "False"});
      std::string inverse = "True";
      for (const TKineticVariable& p : parameters_)
        if (p.Name == "Inverse") inverse = p.Value == "False" ? "False" : "True";
      inverse_->setCurrentText(QString::fromStdString(inverse));
      connect(inverse_, &QComboBox::currentTextChanged, this, [this] {
        modified_ = true;
        validate();
      });
      form->addRow("Inverse", inverse_);
    }
    auto* fields = new QWidget;
    fields->setLayout(form);
    fields->setMinimumWidth(220);
    body->addWidget(fields);
  }
  chart_ = new TExtChart;
  chart_->setObjectName("Preview");
  chart_->xAxis->setLabel("Time");
  chart_->yAxis->setLabel("Concentration");
  chart_->legend->setVisible(false);
  chart_->setMinimumSize(380, 300);
  body->addWidget(chart_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &SignalGeneratorDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The first check and preview run on the stored values, so a refused stored value is reported as
  // soon as the dialog is built.
  validate();
  buttons->button(QDialogButtonBox::Ok)->setFocus();
}

bool SignalGeneratorDialog::CellAcceptable(int row, int column) const {
  // Checks the trimmed text. For example, with 2 in the time cell above, a time of 2 is refused
  // and 2.5 is accepted; when the cell above is empty or not a number, the order is not checked.
  const QString text = grid_->item(row, column)->text().trimmed();
  if (text.isEmpty()) return true;
  const auto value = ParseFloat(text.toStdString());
  if (!value || *value < 0) return false;
  if (column == 0 && row > 0) {
    // A time must lie after the time of the row above it.
    const auto above = ParseFloat(grid_->item(row - 1, 0)->text().trimmed().toStdString());
    if (above && !(*value > *above)) return false;
  }
  return true;
}

QLineEdit* SignalGeneratorDialog::Field(const std::string& name) const {
  const auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : it->second;
}

void SignalGeneratorDialog::readFields() {
  // fields_ is a std::map, so parameters missing from the list are appended in name order rather
  // than form order; every parameter with a matching name is updated.
  for (auto& [name, field] : fields_) {
    bool found = false;
    for (TKineticVariable& p : parameters_)
      if (p.Name == name) {
        p.Value = field->text().toStdString();
        found = true;
      }
    if (!found) parameters_.push_back({name, field->text().toStdString(), name == "Phase" || name == "Offset"});
  }
  if (inverse_) {
    bool found = false;
    for (TKineticVariable& p : parameters_)
      if (p.Name == "Inverse") p.Value = inverse_->currentText().toStdString(), found = true;
    if (!found) parameters_.push_back({"Inverse", inverse_->currentText().toStdString(), false});
  }
}

// The points from row 1 down to the first row without a time. For "Ok" a row
// with a time but no value stops it, with the focus on that value.
bool SignalGeneratorDialog::readPoints(bool forOk) {
  points_.clear();
  for (int r = 0; r < grid_->rowCount(); ++r) {
    const QString time = grid_->item(r, 0)->text().trimmed(), value = grid_->item(r, 1)->text().trimmed();
    if (time.isEmpty()) break;
    // For example, rows (0, 1) and (2, empty) yield one point for a check, but for Ok they refuse
    // the value and put the focus on the empty cell.
    if (value.isEmpty()) {
      if (forOk) {
        grid_->setCurrentCell(r, 1);
        grid_->setFocus();
        return false;
      }
      break;
    }
    points_.push_back({time.toStdString(), value.toStdString()});
  }
  return true;
}

bool SignalGeneratorDialog::validate() {
  SignalValidation v;
  if (grid_) {
    readPoints(false);
    // The first time cell must hold 0 (an empty one counts as not 0).
    std::vector<TPerturbationPoint> first = points_;
    // With no complete point, the first time cell is checked on its own, so an empty or non-zero
    // start is still caught.
    if (first.empty()) first.push_back({grid_->item(0, 0)->text().toStdString(), ""});
    v = ValidatePerturbationPoints(first);
    if (!v.Ok()) {
      // When the start is refused, the first time is set to 0 and the points are read again for
      // the preview. v stays refused, so the message is still shown and false is returned.
      // filling_ keeps this write from calling validate again through cellChanged.
      filling_ = true;
      grid_->item(0, 0)->setText("0");
      filling_ = false;
      readPoints(false);
    }
  } else {
    readFields();
    v = ValidateSignalParameters(kind_, parameters_);
  }
  drawPreview();
  if (v.Ok()) return true;
  if (error_) error_(v.Message);
  // Only a parameter field named by the result can take the focus; in grid mode fields_ is empty.
  if (QLineEdit* field = Field(v.Field)) {
    field->setFocus();
    field->selectAll();
  }
  return false;
}

void SignalGeneratorDialog::drawPreview() {
  // Without a seed callback, noise previews start from seed 0; with one, each redraw asks it for a
  // seed again.
  TRandom random(seed_ ? seed_() : 0);
  preview_ = SignalPreview(kind_, parameters_, points_, random);
  chart_->clearGraphs();
  QCPGraph* curve = chart_->addGraph();
  curve->setPen(QPen(QColor(0, 128, 0), 2));
  double top = 0, right = 0;
  for (const auto& [t, v] : preview_) {
    curve->addData(t, v);
    top = std::max(top, v);
    right = std::max(right, t);
  }
  // The vertical axis runs from 0 to twice the largest value.
  chart_->yAxis->setRange(0, top > 0 ? 2 * top : 1);
  // With no positive time, the horizontal range falls back to 0..1.
  chart_->xAxis->setRange(0, right > 0 ? right : 1);
  chart_->replot();
}

// Inserts an empty row and drops the last row so the row count stays fixed; whatever the last row
// held is lost.
void SignalGeneratorDialog::insertRow(int row) {
  filling_ = true;
  grid_->insertRow(row);
  for (int c = 0; c < 2; ++c) grid_->setItem(row, c, new QTableWidgetItem);
  grid_->removeRow(grid_->rowCount() - 1);
  filling_ = false;
  modified_ = true;
  validate();
}

// Removes the row and appends an empty one at the end, so the row count stays fixed.
void SignalGeneratorDialog::deleteRow(int row) {
  filling_ = true;
  grid_->removeRow(row);
  grid_->insertRow(grid_->rowCount());
  for (int c = 0; c < 2; ++c) grid_->setItem(grid_->rowCount() - 1, c, new QTableWidgetItem);
  filling_ = false;
  modified_ = true;
  validate();
}

void SignalGeneratorDialog::accept() {
  if (!validate()) return;
  // For the grid, a time without a value also keeps the dialog open, with the focus on that value.
  if (grid_ && !readPoints(true)) return;
  // The fields are read once more so that Parameters() matches the form at closing.
  if (!grid_) readFields();
  QDialog::accept();
}

}  // namespace zymo::gui
