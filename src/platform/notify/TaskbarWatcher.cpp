/*
 * Watches for a tray host appearing and answers with the shell's "TaskbarCreated" broadcast.
 * startTaskbarWatcher runs once per application object and starts two independent watches: a
 * native event filter on Qt's own xcb connection that looks for MANAGER client messages naming one
 * of the screens' tray selections, and a D-Bus service watcher on the StatusNotifierWatcher name.
 * Both end in broadcastTaskbarCreated, the X11 route only after the event loop comes round. Either
 * watch stays off when its connection is missing.
 */
#include "platform/notify/TaskbarWatcher.h"

#include "platform/notify/MessageWindows.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Blocks for the server's reply and gives XCB_ATOM_NONE when there is none; the reply is freed
// either way.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Announcements come in through Qt's own connection, so they are seen in
// order with the destruction of an old tray that Qt itself tracks.
class ManagerMessageFilter final : public QAbstractNativeEventFilter {
 public:
  // Interns one selection per screen in setup order, so the second screen is watched through
  // _NET_SYSTEM_TRAY_S1.
  explicit ManagerMessageFilter(xcb_connection_t* connection) {
    manager_ = internAtom(connection, "MANAGER");
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), ++screen) {
      selections_.push_back(internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)));
      // MANAGER goes to the root window with the structure-notify mask;
      // add it to whatever this client already selects there.
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, it.data->root), nullptr);
      // OR-ing the current mask keeps every event this connection already selects on the root;
      // writing only structure-notify would replace them.
      const std::uint32_t mask =
          (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      std::free(attributes);
      xcb_change_window_attributes(connection, it.data->root, XCB_CW_EVENT_MASK, &mask);
    }
    // Pushes the queued mask changes to the server now rather than at Qt's next flush.
    xcb_flush(connection);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent with SendEvent, which is how a MANAGER announcement arrives;
    // masking it lets such events match.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // The selection is read from data32[1], so only 32-bit-format messages of the MANAGER type are
    // looked at.
    if (client->type != manager_ || client->format != 32) return false;
    for (xcb_atom_t selection : selections_) {
      // A selection that failed to intern is skipped so it cannot match a zero in the message.
      if (selection != XCB_ATOM_NONE && client->data.data32[1] == selection) {
        // Not from inside the filter: receivers create windows and icons,
        // and Qt should first see the new tray itself.
        QTimer::singleShot(0, qApp, [] { broadcastTaskbarCreated(); });
        break;
      }
    }
    // Always false: the event goes on to Qt, which tracks the tray itself.
    return false;
  }

 private:
  xcb_atom_t manager_ = XCB_ATOM_NONE;
  std::vector<xcb_atom_t> selections_;
};

void startX11Watch() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  // Static so the capture-free lambdas below can reach it; a start for a new application replaces
  // the old filter.
  static std::unique_ptr<ManagerMessageFilter> filter;
  filter = std::make_unique<ManagerMessageFilter>(x11->connection());
  qApp->installNativeEventFilter(filter.get());
  // The filter must not outlive the application that calls it.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
    if (qApp) qApp->removeNativeEventFilter(filter.get());
  });
  QObject::connect(qApp, &QObject::destroyed, [] { filter.reset(); });
}

void startDBusWatch() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, qApp);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                   [](const QString&, const QString&, const QString& newOwner) {
                     // An empty new owner means the name was released; only gaining an owner
                     // broadcasts.
                     if (!newOwner.isEmpty()) broadcastTaskbarCreated();
                   });
}

}  // namespace

void startTaskbarWatcher() {
  // Compared with the current qApp, so a later application object starts the watches again while
  // repeat calls for the same one return.
  static QCoreApplication* startedFor = nullptr;
  if (!qGuiApp || startedFor == qApp) return;
  startedFor = qApp;
  startX11Watch();
  startDBusWatch();
}

void broadcastTaskbarCreated() { broadcastMessage(registerWindowMessage("TaskbarCreated"), 0, 0); }

}  // namespace platform
