#include "platform/window/SystemMove.h"

#include "platform/window/FloatingWindow.h"
#include "platform/window/X11Window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace platform {
namespace {

// Polling interval of the move: fine enough to follow a hand, coarse enough
// to leave the event loop (and an echo tick) time to run.
constexpr int kPollMilliseconds = 10;

bool leftButtonDown() {
  if (const auto pointer = x11::queryPointer()) return pointer->leftDown;
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

QPoint pointerPosition() {
  if (const auto pointer = x11::queryPointer()) return pointer->global;
  return QCursor::pos();
}

// Eats mouse input while a move runs, so the controls under the pointer see
// neither the drag's moves nor its release.
class MouseSwallower : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;
      default:
        return false;
    }
  }
};

// The window manager's move. On X11 the request is ours, with the pointer
// where the server has it now: positions Qt maps for a window the manager
// has just reparented can still be window-relative, and a manager given one
// moves the window away by the window's own position.
bool startManagerMove(QWidget* window) {
  QWindow* handle = window->windowHandle();
  if (!handle) return false;
  if (x11::available()) {
    const auto pointer = x11::queryPointer();
    return pointer && x11::startManagerMove(window->winId(), pointer->global);
  }
  return handle->startSystemMove();
}

// The manager tells the window where it moved it with a synthetic
// ConfigureNotify, which can arrive after the button is up; until it has,
// the window's position is the one before the move. Callers store the
// position right after the move, so wait (briefly) until it is the
// server's.
void waitUntilPlaceKnown(QWidget* window) {
  constexpr int kLongestWaitMilliseconds = 500;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < kLongestWaitMilliseconds) {
    const auto server = x11::rootOrigin(window->winId());
    if (!server || window->mapToGlobal(QPoint(0, 0)) * window->devicePixelRatio() == *server) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMilliseconds);
  }
}

}  // namespace

void releaseCapture() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

bool runSystemMove(QWidget* window, std::optional<QPoint> grabbedAt) {
  if (!window) return false;
  QPointer<QWidget> guard(window);
  MouseSwallower swallower;
  qApp->installEventFilter(&swallower);

  const QPoint startPointer = grabbedAt.value_or(pointerPosition());
  // A window no manager handles would wait for a move nobody runs (XWayland
  // compositors announce _NET_WM_MOVERESIZE for their managed windows only).
  const bool managerMoves = !bypassesWindowManager(window) && startManagerMove(window);
  const QPoint startWindow = window->pos();

  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMilliseconds);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!guard) {
      loop.quit();
      return;
    }
    // Follow the pointer first, so the release position is the final one.
    if (!managerMoves) {
      const QPoint target = startWindow + (pointerPosition() - startPointer);
      if (guard->pos() != target) guard->move(target);
    }
    if (!leftButtonDown()) loop.quit();
  });
  poll.start();
  if (leftButtonDown()) loop.exec();
  poll.stop();
  if (managerMoves && guard) waitUntilPlaceKnown(guard);
  qApp->removeEventFilter(&swallower);
  return true;
}

}  // namespace platform
