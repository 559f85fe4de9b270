/*
 * Shows the import or export lines read-only, each as its own HTML block in the colour of its
 * InfoColour, with an Ok button that closes the dialog.
 */
#include "gui/interchange/SbmlInformationDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zymo::gui {

namespace {

const char* ColourName(InfoColour c) {
  switch (c) {
    case InfoColour::Blue: return "#0000ff";
    case InfoColour::Red: return "#ff0000";
    case InfoColour::Green: return "#008000";
    // Any other colour is drawn black.
    default: return "#000000";
  }
}

}  // namespace

SbmlInformationDialog::SbmlInformationDialog(const TSBMLInformation& info, QWidget* parent) : QDialog(parent) {
  setWindowTitle("SBML Information");
  resize(760, 480);
  text_ = new QTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  QString html;
  for (const InfoLine& line : info.Lines()) {
    // The text is escaped before its line breaks become <br>, so it shows as written and keeps its
    // breaks; \r\n is replaced first so it gives one <br> and no stray \r.
    QString t = QString::fromStdString(line.Text).toHtmlEscaped();
    t.replace("\r\n", "<br>").replace("\n", "<br>");
    html += QString("<div style=\"color:%1\">%2</div>").arg(ColourName(line.Colour), t);
  }
  text_->setHtml(html);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
}

}  // namespace zymo::gui
