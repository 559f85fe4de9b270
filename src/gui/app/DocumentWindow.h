#pragma once
// A local Markdown page (the README, the standard laws) shown in a window of the
// program, so that help works without a web browser.
#include <QDialog>

class QTextBrowser;

namespace zymo::gui {

class DocumentWindow : public QDialog {
  Q_OBJECT
 public:
  DocumentWindow(const QString& path, const QString& caption, QWidget* parent = nullptr);
  // Scrolls to the first heading line that reads `heading`; false when there is none.
  bool showHeading(const QString& heading);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace zymo::gui
