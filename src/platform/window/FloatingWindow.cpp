/*
 * Picks the creation flags for the floating overlay window, adding the manager-bypass hint only
 * under XWayland, and tells whether a window carries that hint.
 */
#include "platform/window/FloatingWindow.h"

#include "platform/window/X11Window.h"

namespace platform {

Qt::WindowFlags floatingWindowFlags() {
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
  if (x11::isXWayland()) flags |= Qt::X11BypassWindowManagerHint;
  return flags;
}

bool bypassesWindowManager(const QWidget* window) {
  return window && window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

}  // namespace platform
