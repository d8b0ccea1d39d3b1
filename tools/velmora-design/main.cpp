// velmora-design FORM.json CONTROL: opens the image-source page for an alpha
// image control in a form's design data; Apply writes the chosen picture
// back into that control's property set.
#include "DesignSession.h"

#include "app/program/PlatformChoice.h"
#include "app/program/PlatformStartGuard.h"
#include "app/program/ProgramCommandLine.h"
#include "dialogs/qt/QtDialogRunner.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

const char* const kUsage =
    "Usage: velmora-design FORM.json CONTROL\n"
    "  or:  velmora-design --help | --version\n"
    "Opens the image-source page for the alpha image control CONTROL in the form\n"
    "design data FORM.json; Apply writes the chosen picture back into that\n"
    "control's property set, Close ends without writing. It opens a window, so it\n"
    "needs an X11 or Wayland session.\n"
    "Exit status: 0 when the window was closed, 1 when FORM.json or CONTROL cannot\n"
    "be used, 2 for a wrong command line.\n";

}  // namespace

// Help and version are answered before any display check, so they work without a graphical session
// and need no form file.
int main(int argc, char** argv) {
  switch (app::informationalOption(argc, argv)) {
    case app::InformationalOption::Help: std::fputs(kUsage, stdout); return 0;
    case app::InformationalOption::Version: std::printf("%s\n", app::versionLine("velmora-design").c_str()); return 0;
    case app::InformationalOption::None: break;
  }
  // With no display in the environment and none named on the command line, this fails with status
  // 1 and a plain message before QApplication is ever constructed.
  if (!app::offersAnyDisplay(app::sessionEnvironmentOfThisProcess()) && !app::namesDisplayOrPlatform(argc, argv)) {
    std::fprintf(stderr, "%s\n",
                 app::noDisplayLine("velmora-design", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)").c_str());
    return 1;
  }
  // The guard exists only while QApplication is constructed: it holds the line for a display that
  // cannot be opened, and it is reset as soon as construction returns.
  std::optional<app::PlatformStartGuard> platformStart(std::in_place,
                                                       app::noDisplayLine("velmora-design", "cannot open the display"));
  QApplication app(argc, argv);
  platformStart.reset();
  // The arguments are read from QApplication, which has already removed the Qt options it
  // recognises (such as -platform or -display), so exactly the program name, FORM and CONTROL must
  // remain.
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  QString whyNot;
  auto session = designtool::DesignSession::open(args.at(1), args.at(2), std::make_shared<dialogs::QtDialogRunner>(),
                                                 &whyNot);
  // The reason set by open, for an unreadable file or a missing control, goes to stderr with
  // status 1, matching the usage text.
  if (!session) {
    std::fprintf(stderr, "velmora-design: %s\n", qPrintable(whyNot));
    return 1;
  }
  QWidget window;
  window.setWindowTitle(QStringLiteral("%1 - %2").arg(session->page().caption(), args.at(2)));
  auto* layout = new QVBoxLayout(&window);
  session->page().setParent(&window);
  // The page's current size becomes its minimum, so the layout cannot squeeze the page below its
  // designed size.
  session->page().setMinimumSize(session->page().size());
  layout->addWidget(&session->page());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, &window);
  layout->addWidget(buttons);
  // An Apply that fails only shows a warning; the window stays open, so the user can try again.
  // The lambda captures session and window by reference, and both live until main returns.
  QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, [&] {
    QString error;
    if (!session->apply(&error)) QMessageBox::warning(&window, QStringLiteral("velmora-design"), error);
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QWidget::close);
  window.show();
  const int result = QApplication::exec();
  // The page belongs to the session; take it back from the window first.
  session->page().setParent(nullptr);
  return result;
}
