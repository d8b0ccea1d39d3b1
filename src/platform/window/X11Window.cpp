/*
 * Sends window-manager requests on Qt's own xcb connection, reached through Qt's X11 native
 * interface. Each public call fetches that connection first and returns false, nullopt or empty
 * when it is missing or the window id is zero. Atoms are interned by name on every call, each a
 * blocking round trip. Changes are flushed at once so the server has them before the caller goes
 * on, and queries wait for their replies. EWMH states are written straight into the window's
 * property while it is unmapped and sent as client messages to the root once it is mapped.
 */
#include "platform/window/X11Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::x11 {
namespace {

// Null without a QGuiApplication or on a non-X11 platform such as offscreen.
xcb_connection_t* connection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The first screen's root from the setup data; XCB_WINDOW_NONE when the setup lists no screens.
xcb_window_t rootWindow(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.data ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// only_if_exists is 0, so a missing atom is created; XCB_ATOM_NONE comes back only when the reply
// fails. xcb allocates replies with malloc, hence free.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Reads an ATOM-list property of a window.
std::vector<xcb_atom_t> atomList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  // Reads up to 1024 32-bit units from offset 0 and leaves the property in place.
  xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, property, XCB_ATOM_ATOM, 0, 1024);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, cookie, nullptr), &std::free);
  std::vector<xcb_atom_t> atoms;
  // A missing property or any value that is not 32-bit ATOM data gives an empty list.
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so 12 bytes become 3 atoms.
    atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }
  return atoms;
}

}  // namespace

bool available() { return connection() != nullptr; }

bool isXWayland() {
  xcb_connection_t* c = connection();
  if (!c) return false;
  // Computed on the first call that has a connection and kept for the life of the process; calls
  // without a connection still return false.
  static const bool xwayland = [c] {
    constexpr std::string_view name = "XWAYLAND";
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()),
                                  nullptr),
        &std::free);
    // The extension query comes first; screen names are the fallback.
    if (reply && reply->present) return true;
    for (const QScreen* screen : QGuiApplication::screens())
      if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
    return false;
  }();
  return xwayland;
}

bool setOpacity(WId window, std::optional<std::uint32_t> cardinal) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  // Replaces the property with one 32-bit CARDINAL.
  const xcb_atom_t opacity = atom(c, "_NET_WM_WINDOW_OPACITY");
  if (cardinal) {
    const std::uint32_t value = *cardinal;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), opacity,
                        XCB_ATOM_CARDINAL, 32, 1, &value);
  } else {
    xcb_delete_property(c, static_cast<xcb_window_t>(window), opacity);
  }
  xcb_flush(c);
  return true;
}

bool setShape(WId window, ShapeKind kind, const std::optional<std::vector<QRect>>& rects) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  const xcb_shape_kind_t shapeKind = kind == ShapeKind::Bounding ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT;
  const auto w = static_cast<xcb_window_t>(window);
  // SO_SET with no pixmap clears that kind of shape, leaving the window unshaped.
  if (!rects) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, shapeKind, w, 0, 0, XCB_PIXMAP_NONE);
  } else {
    std::vector<xcb_rectangle_t> xr;
    xr.reserve(rects->size());
    for (const QRect& r : *rects) {
      // X rectangles hold signed 16-bit positions and unsigned 16-bit sizes, so each value is
      // narrowed to that.
      xr.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                    static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
    }
    // UNSORTED accepts the rectangles in any order; an empty list sets an empty shape.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, shapeKind, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                         static_cast<std::uint32_t>(xr.size()), xr.data());
  }
  xcb_flush(c);
  return true;
}

namespace {

// Before mapping, _NET_WM_STATE is the client's to write (EWMH).
void setUnmappedState(xcb_connection_t* c, xcb_window_t w, xcb_atom_t stateAtom, bool on) {
  // Every copy of the atom is removed and then at most one is appended, so repeated calls never
  // duplicate it and other states are kept.
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  std::vector<xcb_atom_t> atoms = atomList(c, w, state);
  std::erase(atoms, stateAtom);
  if (on) atoms.push_back(stateAtom);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

}  // namespace

// Both atoms are only ever added, never removed. When mapped they share one client message as its
// two property slots.
bool setSkipTaskbar(WId window, bool mapped) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  const auto w = static_cast<xcb_window_t>(window);
  const xcb_atom_t taskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t pager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
  if (!mapped) {
    setUnmappedState(c, w, taskbar, true);
    setUnmappedState(c, w, pager, true);
  } else {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = 1;  // _NET_WM_STATE_ADD
    event.data.data32[1] = taskbar;
    event.data.data32[2] = pager;
    event.data.data32[3] = 1;  // source: a normal application
    // Sent to the root with the substructure masks, the route that reaches a manager holding the
    // redirect.
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
  return true;
}

// The same unmapped/mapped split as setSkipTaskbar, for one atom, and able to remove it.
bool setAbove(WId window, bool above, bool mapped) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  const auto w = static_cast<xcb_window_t>(window);
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t aboveAtom = atom(c, "_NET_WM_STATE_ABOVE");
  if (!mapped) {
    setUnmappedState(c, w, aboveAtom, above);
  } else {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = state;
    event.data.data32[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = aboveAtom;
    // data32[2] stays zero because only one property changes.
    event.data.data32[3] = 1;  // source: a normal application
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
  return true;
}

bool startManagerMove(WId window, QPoint rootPosition) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  const xcb_window_t root = rootWindow(c);
  const xcb_atom_t moveResize = atom(c, "_NET_WM_MOVERESIZE");
  const std::vector<xcb_atom_t> supported = atomList(c, root, atom(c, "_NET_SUPPORTED"));
  // Returns before releasing the pointer grab when the manager does not list _NET_WM_MOVERESIZE,
  // so the caller can still run its own move.
  if (std::find(supported.begin(), supported.end(), moveResize) == supported.end()) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = moveResize;
  // Root coordinates are carried as unsigned 32-bit values.
  event.data.data32[0] = static_cast<std::uint32_t>(rootPosition.x());
  event.data.data32[1] = static_cast<std::uint32_t>(rootPosition.y());
  event.data.data32[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  event.data.data32[3] = XCB_BUTTON_INDEX_1;
  event.data.data32[4] = 1;  // source: a normal application
  // The press gave us the pointer; the manager needs it for its own grab.
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  return true;
}

// Translates the window's 0,0 to root coordinates in the server's pixels; the move code compares
// it with Qt's position scaled by devicePixelRatio.
std::optional<QPoint> rootOrigin(WId window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return std::nullopt;
  xcb_translate_coordinates_cookie_t cookie =
      xcb_translate_coordinates(c, static_cast<xcb_window_t>(window), rootWindow(c), 0, 0);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
      xcb_translate_coordinates_reply(c, cookie, nullptr), &std::free);
  if (!reply) return std::nullopt;
  return QPoint(reply->dst_x, reply->dst_y);
}

// Only the stack mode is set, with no sibling, so the window goes above all its siblings; a
// manager holding the redirect receives the request instead.
bool raise(WId window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  const std::uint32_t stackMode = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_STACK_MODE, &stackMode);
  xcb_flush(c);
  return true;
}

// Queried against the root, so global is in root coordinates; leftDown is the button-1 bit of the
// mask at that moment.
std::optional<PointerState> queryPointer() {
  xcb_connection_t* c = connection();
  if (!c) return std::nullopt;
  xcb_query_pointer_cookie_t cookie = xcb_query_pointer(c, rootWindow(c));
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
      xcb_query_pointer_reply(c, cookie, nullptr), &std::free);
  if (!reply) return std::nullopt;
  return PointerState{{reply->root_x, reply->root_y}, (reply->mask & XCB_BUTTON_MASK_1) != 0};
}

// Lists only direct children of the root; empty without X11 or when the reply fails.
std::vector<WId> stackingOrder() {
  std::vector<WId> order;
  xcb_connection_t* c = connection();
  if (!c) return order;
  xcb_query_tree_cookie_t cookie = xcb_query_tree(c, rootWindow(c));
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> reply(
      xcb_query_tree_reply(c, cookie, nullptr), &std::free);
  if (!reply) return order;
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  order.assign(children, children + xcb_query_tree_children_length(reply.get()));
  return order;
}

}  // namespace platform::x11
