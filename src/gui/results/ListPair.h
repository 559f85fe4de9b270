#pragma once
#include <QListWidget>
#include <QWidget>
#include <functional>

namespace zymo::gui {

// Two captioned, sorted lists with ">>" and "<<" buttons that move the selected
// names across (the graph selection and preference dialogs).
class ListPair : public QWidget {
 public:
  // `moved` runs after every move.
  ListPair(const QString& leftCaption, const QString& rightCaption, std::function<void()> moved = {},
           QWidget* parent = nullptr);
  QListWidget* left() const { return left_; }
  QListWidget* right() const { return right_; }

 private:
  QListWidget* left_;
  QListWidget* right_;
};

}  // namespace zymo::gui
