// The kind of top-level window the overlay is: borderless, without a taskbar
// entry, at the place the program gives it. Under an X window manager it
// stays a managed window, so the manager keeps it above others
// (_NET_WM_STATE_ABOVE) and moves it for a drag. A Wayland compositor that
// runs XWayland is the window manager there too, and tiles or centres every
// window it manages whatever position the window asks for (sway does), so
// there the window bypasses the manager (override-redirect): it appears
// where it is put, above normal windows, and our own move loop drags it.
#pragma once

#include <QWidget>

namespace platform {

// The flags to create such a window with (they cannot change later without
// re-creating the native window).
Qt::WindowFlags floatingWindowFlags();

// Whether window is one no window manager handles (its moves are ours).
bool bypassesWindowManager(const QWidget* window);

}  // namespace platform
