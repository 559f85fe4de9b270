#pragma once
// The cell editors of the sheets and grids: a validator that takes the
// characters a filter accepts, in the form the filter gives them ("e" typed
// becomes "E", capitals of "unknown" lower case), and a delegate that edits a
// cell with a drop-down list of choices or a line edit with such a filter.
// An edit with a character the filter refuses is refused whole, with a message
// at the field naming the character (a typed key, or a pasted text of which
// no character is dropped); where the user's locale writes a decimal comma, a
// comma in a number is its decimal point.
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QToolTip>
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

  State validate(QString& input, int&) const override {
    QString kept;
    for (const QChar c : input) {
      if (c.unicode() >= 0x80) {
        if (!passOthers_) return Refuse(c);
        kept += c;
        continue;
      }
      const char ascii = static_cast<char>(c.unicode());
      if (const std::optional<char> stored = filter_(ascii)) {
        kept += QChar(*stored);
      } else if (ascii == ',' && DecimalComma() && filter_('.') == '.') {
        kept += QChar('.');
      } else {
        return Refuse(c);
      }
    }
    input = kept;
    return Acceptable;
  }

  // The message of the last refused edit ("" when none was refused).
  const QString& Refusal() const { return refusal_; }

 private:
  std::function<std::optional<char>(char)> filter_;
  bool passOthers_;
  mutable QString refusal_;

  static bool DecimalComma() { return QLocale().decimalPoint() == QString(","); }

  State Refuse(QChar c) const {
    refusal_ = c == ','   ? QString("\u201C,\u201D cannot be typed here: the decimal point is \u201C.\u201D.")
               : c == ' ' ? QString("A blank cannot be typed here.")
                          : QString("\u201C%1\u201D cannot be typed here.").arg(c);
    if (auto* field = qobject_cast<QWidget*>(parent()))
      QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), refusal_, field);
    return Invalid;
  }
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
