// One graphics session per top-level window. The first services object of a
// window starts the session and leaves a hidden child behind ("Static",
// titled "GDI+Safe Patch"); later services objects of the same window find it
// and use token -1. When the top window goes, the guard goes with it and the
// session is shut down 50 ms later from the event loop, so no control of that
// window can still be drawing with it.
#pragma once

#include <QWidget>

namespace controls {

class GdiPlusGuard final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "GDI+Safe Patch";
  static constexpr const char* kClassName = "Static";
  static constexpr int kShutdownDelayMs = 50;

  GdiPlusGuard(QWidget* topWindow, int token);
  ~GdiPlusGuard() override;

  int token() const { return token_; }

  // The guard of a top window, if one was left there.
  static GdiPlusGuard* findOn(QWidget* topWindow);
  // The top-most owner of a window: parents first, then owners.
  static QWidget* topOwnerOf(QWidget* window);
  // How often a guard has shut down the session of this token (tests watch
  // that it happens exactly once).
  static int shutdownsOf(int token);

 private:
  int token_;
};

}  // namespace controls
