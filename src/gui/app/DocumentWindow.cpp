#include "gui/app/DocumentWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zymo::gui {

DocumentWindow::DocumentWindow(const QString& path, const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  setObjectName("DocumentWindow");
  resize(720, 560);
  auto* layout = new QVBoxLayout(this);
  browser_ = new QTextBrowser;
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_);
  // Pictures linked beside the page (images/...) are found from its folder.
  browser_->setSearchPaths({QFileInfo(path).absolutePath()});
  QFile file(path);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text))
    browser_->setMarkdown(QString::fromUtf8(file.readAll()));
  else
    browser_->setPlainText("The page " + path + " cannot be opened: " + file.errorString());
}

bool DocumentWindow::showHeading(const QString& heading) {
  for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next())
    if (block.blockFormat().headingLevel() > 0 && block.text().trimmed().compare(heading, Qt::CaseInsensitive) == 0) {
      QTextCursor cursor(block);
      browser_->setTextCursor(cursor);
      // The heading at the top of the view: scroll to the end first, then back to it.
      browser_->moveCursor(QTextCursor::End);
      browser_->setTextCursor(cursor);
      browser_->ensureCursorVisible();
      return true;
    }
  return false;
}

}  // namespace zymo::gui
