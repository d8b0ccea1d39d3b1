// velmora-design FORM.json CONTROL: opens the image-source page for an alpha
// image control in a form's design data; Apply writes the chosen picture
// back into that control's property set.
#include "DesignSession.h"

#include "dialogs/qt/QtDialogRunner.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: velmora-design FORM.json CONTROL\n");
    return 2;
  }
  QString whyNot;
  auto session = designtool::DesignSession::open(args.at(1), args.at(2), std::make_shared<dialogs::QtDialogRunner>(),
                                                 &whyNot);
  if (!session) {
    std::fprintf(stderr, "velmora-design: %s\n", qPrintable(whyNot));
    return 1;
  }
  QWidget window;
  window.setWindowTitle(QStringLiteral("%1 - %2").arg(session->page().caption(), args.at(2)));
  auto* layout = new QVBoxLayout(&window);
  session->page().setParent(&window);
  session->page().setMinimumSize(session->page().size());
  layout->addWidget(&session->page());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, &window);
  layout->addWidget(buttons);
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
