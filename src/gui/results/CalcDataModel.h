#pragma once
// A result sheet for a table view: cells formatted when the view draws them
// (TCalcDataView), so that a million rows cost only their numbers.
#include <QAbstractTableModel>

#include <algorithm>
#include <string>
#include <vector>

#include "results/CalcDataSheet.h"

namespace zymo::gui {

class CalcDataModel final : public QAbstractTableModel {
 public:
  // `table` must outlive the model (the data window keeps it).
  CalcDataModel(const TResultTable& table, const TDerivedModel& model, int sheet, QObject* parent = nullptr)
      : QAbstractTableModel(parent), view_(table, model, sheet) {}
  const TCalcDataView& View() const { return view_; }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : view_.Rows(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : view_.Columns(); }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(view_.Cell(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(view_.Heading(section));
    return section + 1;
  }

 private:
  TCalcDataView view_;
};

// One variable across the runs of a scan: time, then a column per run (its
// sheet's name as heading), each cell formatted when drawn; a run that ended
// early leaves its later cells empty.
class RunsOfVariableModel final : public QAbstractTableModel {
 public:
  RunsOfVariableModel(const TResultTable& table, const TDerivedModel& model, int variable, std::vector<std::string> runs,
                      QObject* parent = nullptr)
      : QAbstractTableModel(parent), table_(table), variable_(variable), runs_(std::move(runs)) {
    for (int s = 0; s < table.Sheets(); ++s) {
      views_.emplace_back(table, model, s);
      rows_ = std::max(rows_, views_.back().Rows());
    }
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : table_.Sheets() + 1; }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (!index.isValid() || views_.empty()) return {};
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // Time from the longest run; a run's value while it lasted.
    if (index.column() == 0) {
      for (const TCalcDataView& v : views_)
        if (index.row() < v.Rows()) return QString::fromStdString(v.Cell(index.row(), 0));
      return {};
    }
    const TCalcDataView& run = views_[static_cast<size_t>(index.column() - 1)];
    return QString::fromStdString(run.Cell(index.row(), variable_));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section == 0) return QString::fromStdString(views_.empty() ? "Time" : views_[0].Heading(0));
    const size_t run = static_cast<size_t>(section - 1);
    return QString::fromStdString(run < runs_.size() ? runs_[run] : "Sheet" + std::to_string(section));
  }

 private:
  const TResultTable& table_;
  int variable_;
  std::vector<std::string> runs_;
  std::vector<TCalcDataView> views_;
  int rows_ = 1;  // the longest run's
};

}  // namespace zymo::gui
