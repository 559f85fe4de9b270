#pragma once
// A result sheet for a table view: cells formatted when the view draws them
// (TCalcDataView), so that a million rows cost only their numbers.
#include <QAbstractTableModel>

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

}  // namespace zymo::gui
