// The interactive window move a title-bar drag starts: the window follows the
// pointer until the left button is released, and only then does the call
// return, so a caller can store the final position once per drag. The window
// manager's own move is used where it offers one (_NET_WM_MOVERESIZE through
// QWindow::startSystemMove); elsewhere, and without any window manager, a
// move loop of our own moves the window.
#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

namespace platform {

// Releases any mouse grab of this application (ReleaseCapture).
void releaseCapture();

// Runs the move of window; returns when the left button is up again. Mouse
// input to the application is swallowed meanwhile, as the system's modal
// move loop does. grabbedAt is the global pointer position the drag started
// from (the mouse event that asked for it); the window keeps its offset to
// the pointer from there, however late the loop starts. Without it the
// pointer's position when the loop starts is used. Returns false when no
// move could be run (no window).
bool runSystemMove(QWidget* window, std::optional<QPoint> grabbedAt = std::nullopt);

}  // namespace platform
