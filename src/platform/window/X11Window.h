// The few X11 requests the window manager layer needs, sent on Qt's own xcb
// connection so the native window is never re-created: opacity, bounding and
// input shapes, the always-on-top state and stacking, and the pointer state.
// Every call is a no-op (returning false or nullopt) when the application
// does not run on X11, e.g. on the offscreen platform of the unit tests.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWindow>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::x11 {

bool available();

// Whether the X server is XWayland, i.e. a Wayland compositor is the window
// manager (its RandR outputs are called XWAYLAND<n>; newer servers also
// announce an XWAYLAND extension). False without X11.
bool isXWayland();

// _NET_WM_WINDOW_OPACITY as a CARDINAL (0xFFFFFFFF is opaque); nullopt
// removes the property.
bool setOpacity(WId window, std::optional<std::uint32_t> cardinal);

enum class ShapeKind { Bounding, Input };
// Sets a shape from rectangles (window coordinates); nullopt restores the
// default (unshaped) window. An empty list is an empty shape.
bool setShape(WId window, ShapeKind kind, const std::optional<std::vector<QRect>>& rects);

// _NET_WM_STATE_ABOVE: written as the property while the window is
// unmapped, requested from the window manager while it is mapped.
bool setAbove(WId window, bool above, bool mapped);
// _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER: written as the property
// before the window is mapped (what a manager reads when it takes the
// window on), requested from the window manager once it is mapped.
bool setSkipTaskbar(WId window, bool mapped);
// Asks the window manager to move window interactively with the left
// button (_NET_WM_MOVERESIZE), the pointer taken to be at rootPosition when
// the move starts. False without X11 or when the manager offers no such move.
bool startManagerMove(WId window, QPoint rootPosition);
// Where the server has the window's top-left corner, in root coordinates.
std::optional<QPoint> rootOrigin(WId window);
// Raises the window to the top of the stacking order without activating it.
bool raise(WId window);

struct PointerState {
  QPoint global;
  bool leftDown = false;
};
std::optional<PointerState> queryPointer();

// The children of the root window in stacking order (bottom first), for
// callers that need to know what lies above what.
std::vector<WId> stackingOrder();

}  // namespace platform::x11
