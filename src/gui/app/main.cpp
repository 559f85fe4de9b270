// zymoscope: the desktop program.
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSessionManager>
#include <cstdio>
#include <cstring>

#include "gui/app/MainWindow.h"
#include "gui/app/QtPrompt.h"
#include "app/Session.h"
#include "base/FileIo.h"
#include "base/UserError.h"
#include "calc/InProcessCompiler.h"
#include "calc/ModuleBuildQueue.h"

namespace {

// The last-resort handler: an exception nobody handled ends the program with a message.
class ZymoApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  // A std::exception that escapes an event handler is shown in a critical box and ends the program
  // with status 1.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(nullptr, "Zymoscope", zymo::gui::MessageText(zymo::MsgUnhandled(e.what())));
      std::exit(1);
    }
  }
};

// Symbol hints (tooltips of the edit area) come up 500 ms after the pointer rests.
class ZymoStyle final : public QProxyStyle {
 public:
  // Only the tooltip wake-up delay changes; every other hint goes to the base style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 500;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

const char* const kUsage =
    "Usage: zymoscope [FILE.zsm]\n"
    "Zymoscope - draw, simulate and analyse biochemical reaction networks.\n\n"
    "  FILE.zsm     a reaction scheme document to open\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

}  // namespace

int main(int argc, char** argv) {
  zymo::ReportFileSizeLimitAsError();
  // The options are checked before the QApplication exists, so --help and --version print to
  // stdout and exit with 0 without a window.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("zymoscope 0.1.0");
      return 0;
    }
  }
  ZymoApplication app(argc, argv);
  QApplication::setApplicationName("Zymoscope");
  QApplication::setStyle(new ZymoStyle);
  zymo::gui::AppPaths paths;
  try {
    paths = zymo::gui::DefaultAppPaths();
  } catch (const std::exception&) {
    QMessageBox::critical(nullptr, "Zymoscope", zymo::gui::MessageText(zymo::kMsgNoTemporaryFolder));
    return 1;
  }
  // Compiled mode's optimised builds behind the runs; waited for at the end.
  zymo::ModuleBuildQueue moduleBuilds(&zymo::CompileInProcess);
  std::unique_ptr<zymo::gui::MainWindow> window;
  try {
    const QStringList args = QApplication::arguments();
    // Only the first argument left after Qt's own options is passed as the document; without one
    // an empty string is passed.
    window = std::make_unique<zymo::gui::MainWindow>(paths, args.size() > 1 ? args[1] : QString());
    window->SetModuleBuildQueue(&moduleBuilds);
  } catch (const zymo::UserError& e) {
    QMessageBox::critical(nullptr, "Zymoscope", zymo::gui::MessageText(e.what()));
    return 1;
  }
  // Log-off: the following close keeps the autosave document for recovery.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(),
                   [w = window.get()](QSessionManager&) { w->sessionEnding(); });
  window->show();
  return app.exec();
}
