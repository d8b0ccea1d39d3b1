// The hidden guard child that ends a top window's graphics session after the
// window is gone.
#include "controls/alphaimage/GdiPlusGuard.h"

#include "imaging/bridges/gdiplus/cGDIPlus.h"

#include <QCoreApplication>
#include <QTimer>

#include <map>

namespace controls {

namespace {
std::map<int, int>& shutdowns() {
  static std::map<int, int> counts;
  return counts;
}
}  // namespace

GdiPlusGuard::GdiPlusGuard(QWidget* topWindow, int token) : QWidget(topWindow), token_(token) {
  setObjectName(QString::fromLatin1(kTitle));
  setWindowTitle(QString::fromLatin1(kTitle));
  setProperty("windowClass", QString::fromLatin1(kClassName));
  setGeometry(0, 0, 0, 0);
  setAttribute(Qt::WA_DontShowOnScreen);
  hide();
}

GdiPlusGuard::~GdiPlusGuard() {
  // We run inside the top window's destruction; controls of that window may
  // still be unwinding a paint. The shutdown waits for the event loop.
  const int token = token_;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QTimer::singleShot(kShutdownDelayMs, app, [token] {
      imaging::gdiplus::shutdown(token);
      ++shutdowns()[token];
    });
  } else {
    imaging::gdiplus::shutdown(token);
    ++shutdowns()[token];
  }
}

GdiPlusGuard* GdiPlusGuard::findOn(QWidget* topWindow) {
  if (!topWindow) return nullptr;
  for (QObject* child : topWindow->children()) {
    auto* guard = qobject_cast<GdiPlusGuard*>(child);
    if (guard && guard->windowTitle() == QLatin1String(kTitle) &&
        guard->property("windowClass").toString() == QLatin1String(kClassName)) {
      return guard;
    }
  }
  return nullptr;
}

QWidget* GdiPlusGuard::topOwnerOf(QWidget* window) {
  if (!window) return nullptr;
  QWidget* top = window->window();
  // A window with a parent widget is owned by that parent's window.
  while (top->parentWidget()) top = top->parentWidget()->window();
  return top;
}

int GdiPlusGuard::shutdownsOf(int token) {
  const auto it = shutdowns().find(token);
  return it == shutdowns().end() ? 0 : it->second;
}

}  // namespace controls
