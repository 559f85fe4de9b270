#pragma once
// A validator that keeps only the characters a filter accepts, in the form
// the filter gives them ("e" typed becomes "E", capitals of "unknown" lower
// case): the key rules of the sheets and grids.
#include <QValidator>
#include <functional>
#include <optional>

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

}  // namespace zymo::gui
