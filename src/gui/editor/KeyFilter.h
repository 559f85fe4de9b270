#pragma once
// The cell editors of the sheets and grids: a validator that keeps only the
// characters a filter accepts, in the form the filter gives them ("e" typed
// becomes "E", capitals of "unknown" lower case), and a delegate that edits a
// cell with a drop-down list of choices or a line edit with such a filter.
#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zymo::gui {

class KeyFilter : public QValidator {
 public:
  // `filter` answers for ASCII characters; others pass only when `passOthers`.
  KeyFilter(std::function<std::optional<char>(char)> filter, bool passOthers, QObject* parent)
      : QValidator(parent), filter_(std::move(filter)), passOthers_(passOthers) {}

  State validate(QString& input, int& position) const override {
    QString kept;
    int removedBefore = 0;
    for (int i = 0; i < input.size(); ++i) {
      const QChar c = input.at(i);
      if (c.unicode() >= 0x80) {
        if (passOthers_) kept += c;
        else if (i < position) ++removedBefore;
        continue;
      }
      if (const std::optional<char> stored = filter_(static_cast<char>(c.unicode()))) {
        kept += QChar(*stored);
      } else if (i < position) {
        ++removedBefore;
      }
    }
    input = kept;
    position -= removedBefore;
    return Acceptable;
  }

 private:
  std::function<std::optional<char>(char)> filter_;
  bool passOthers_;
};

using CharacterFilter = std::function<std::optional<char>(char)>;

// The keys of number cells: digits, "+", "-", ".", "E" ("e" typed becomes "E").
inline std::optional<char> NumberKey(char c) {
  if (c == 'e') c = 'E';
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E') return c;
  return std::nullopt;
}

// How one cell is edited.
struct CellEditor {
  bool Editable = true;
  std::vector<std::string> Choices;  // a drop-down list when not empty
  CharacterFilter Filter;            // the keys of a line edit (all when unset)
  bool PassOthers = false;           // non-ASCII characters pass the filter
};

class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(std::function<CellEditor(const QModelIndex&)> editorFor, QObject* parent)
      : QStyledItemDelegate(parent), editorFor_(std::move(editorFor)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const CellEditor how = editorFor_(index);
    if (!how.Editable) return nullptr;
    if (!how.Choices.empty()) {
      auto* box = new QComboBox(parent);
      for (const std::string& choice : how.Choices) box->addItem(QString::fromStdString(choice));
      return box;
    }
    auto* edit = new QLineEdit(parent);
    if (how.Filter) edit->setValidator(new KeyFilter(how.Filter, how.PassOthers, edit));
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      box->setCurrentText(index.data().toString());
      return;
    }
    auto* edit = static_cast<QLineEdit*>(editor);
    edit->setText(index.data().toString());
    edit->selectAll();
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor))
      model->setData(index, box->currentText());
    else
      model->setData(index, static_cast<QLineEdit*>(editor)->text());
  }

 private:
  std::function<CellEditor(const QModelIndex&)> editorFor_;
};

}  // namespace zymo::gui
