/*
 * Builds a widget with two captioned list boxes side by side and a column of two buttons between
 * them. Pressing a button moves the selected rows of one list into the other and then calls the
 * optional callback given at construction. Both lists allow extended selection and keep their rows
 * sorted.
 */
#include "gui/results/ListPair.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zymo::gui {

ListPair::ListPair(const QString& leftCaption, const QString& rightCaption, std::function<void()> moved,
                   QWidget* parent)
    : QWidget(parent), left_(new QListWidget), right_(new QListWidget) {
  for (QListWidget* l : {left_, right_}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setSortingEnabled(true);
  }
  auto move = [moved](QListWidget* from, QListWidget* to) {
    // The row is looked up afresh for each item because every take shifts the rows below it;
    // takeItem gives the item to the caller and addItem hands it to the other list.
    for (QListWidgetItem* i : from->selectedItems()) to->addItem(from->takeItem(from->row(i)));
    // Runs once per button press, even when nothing was selected.
    if (moved) moved();
  };
  auto* toRight = new QPushButton(">>");
  auto* toLeft = new QPushButton("<<");
  connect(toRight, &QPushButton::clicked, this, [this, move] { move(left_, right_); });
  connect(toLeft, &QPushButton::clicked, this, [this, move] { move(right_, left_); });
  auto* leftBox = new QVBoxLayout;
  leftBox->addWidget(new QLabel(leftCaption));
  leftBox->addWidget(left_);
  auto* moves = new QVBoxLayout;
  moves->addStretch();
  moves->addWidget(toRight);
  moves->addWidget(toLeft);
  moves->addStretch();
  auto* rightBox = new QVBoxLayout;
  rightBox->addWidget(new QLabel(rightCaption));
  rightBox->addWidget(right_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(leftBox);
  layout->addLayout(moves);
  layout->addLayout(rightBox);
}

}  // namespace zymo::gui
