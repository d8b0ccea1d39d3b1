/*
 * Serves one tray icon as a StatusNotifierItem object on its own session-bus connection:
 * registerItem claims a unique service name, registers the object and any menu, then announces the
 * name to the watcher. Hosts then call handleMessage, which answers property reads from property()
 * and turns Activate, SecondaryActivate and ContextMenu into the request callback. setIcon and
 * setToolTip change state and emit the matching New* signal once registered. showMessage drives
 * desktop notifications through the freedesktop Notifications service and keeps the returned id so
 * it can replace or close the notification. The destructor closes any notification and drops the
 * connection.
 */
#include "platform/notify/StatusNotifierItem.h"

#include "platform/notify/DBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QRegularExpression>
#include <QVariantMap>
#include <QtEndian>

#include <unistd.h>

namespace platform {
namespace {

// The watcher's well-known name also serves as the interface name of the
// RegisterStatusNotifierItem call.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The protocol's picture: width, height and ARGB32 pixels in network byte order.
struct ItemPixmap {
  int width = 0;
  int height = 0;
  // Width × height × 4 bytes, one 32-bit ARGB word per pixel; a 16×16 picture takes 1024 bytes.
  QByteArray pixels;
};
using ItemPixmaps = QList<ItemPixmap>;
struct ItemToolTip {
  QString iconName;
  ItemPixmaps pixmaps;
  QString title;
  QString text;
};

}  // namespace
}  // namespace platform

// Lets QVariant carry these structs, which qDBusRegisterMetaType in registerTypes() needs before
// it can marshal them.
Q_DECLARE_METATYPE(platform::ItemPixmap)
Q_DECLARE_METATYPE(platform::ItemToolTip)

namespace platform {
namespace {

// The field order fixes the D-Bus signature (iiay); it must match operator>> and the IconPixmap
// type in introspect().
QDBusArgument& operator<<(QDBusArgument& out, const ItemPixmap& pixmap) {
  out.beginStructure();
  out << pixmap.width << pixmap.height << pixmap.pixels;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ItemPixmap& pixmap) {
  in.beginStructure();
  in >> pixmap.width >> pixmap.height >> pixmap.pixels;
  in.endStructure();
  return in;
}

// Marshals as (sa(iiay)ss): icon name, pictures, title, text, the ToolTip type given in
// introspect().
QDBusArgument& operator<<(QDBusArgument& out, const ItemToolTip& tip) {
  out.beginStructure();
  out << tip.iconName << tip.pixmaps << tip.title << tip.text;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ItemToolTip& tip) {
  in.beginStructure();
  in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
  in.endStructure();
  return in;
}

// The static initialiser runs the registrations once per process, however many items are made; the
// constructor calls it so the types are known before the first property reply.
void registerTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<ItemPixmap>();
    qDBusRegisterMetaType<ItemPixmaps>();
    qDBusRegisterMetaType<ItemToolTip>();
    return true;
  }();
  (void)done;
}

// The sizes panels draw items at (waybar 21 px and up, xfce4-panel and
// lxqt-panel 16 to 24, large panels 48 or 64). A host scales the nearest
// one, and scaling a 16-pixel picture to 21 blurs it.
constexpr int kItemSizes[] = {16, 22, 24, 32, 48, 64};

// An icon may return a different size than asked for. Example: a 16-pixel-only icon asked for side
// 32 gives 32 % 16 == 0, so it is scaled with FastTransformation; asked for side 22, 22 % 16 != 0,
// so SmoothTransformation is used.
QImage pictureAt(const QIcon& icon, int side) {
  const QSize size(side, side);
  QImage image = icon.pixmap(size).toImage();
  if (image.isNull() || image.size() == size) return image;
  // A picture made at one size only: whole multiples stay crisp, the
  // sizes between are smoothed.
  const bool whole = side % image.width() == 0 && side % image.height() == 0;
  return image.scaled(size, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation);
}

// One protocol picture per entry of kItemSizes, skipping sizes that yield a null image; a null
// icon gives an empty list.
ItemPixmaps pixmapsOf(const QIcon& icon) {
  ItemPixmaps list;
  if (icon.isNull()) return list;
  for (int side : kItemSizes) {
    const QImage image = pictureAt(icon, side).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    ItemPixmap pixmap{image.width(), image.height(), QByteArray()};
    // A Format_ARGB32 pixel is one 32-bit word in host order; qToBigEndian writes it in the
    // network byte order the protocol expects.
    pixmap.pixels.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(row[x]);
    }
    list.append(pixmap);
  }
  return list;
}

// Served as the Id property: the lowercased application name, or a fixed fallback when the name is
// empty.
QString applicationId() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("velmora") : name.toLower();
}

}  // namespace

// Any failed step means no host: an unconnected bus, no watcher name, an error or empty reply, or
// a property that reads false. The Get blocks this thread for up to 1000 ms.
bool statusNotifierHostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(kWatcherService).value()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties, QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Asks the bus daemon who owns the watcher name; an invalid reply, as when nobody owns it, gives
// an empty string.
QString statusNotifierWatcherOwner() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return {};
  const QDBusReply<QString> owner = bus.interface()->serviceOwner(kWatcherService);
  return owner.isValid() ? owner.value() : QString();
}

StatusNotifierItem::StatusNotifierItem(RequestHandler onRequest) : onRequest_(std::move(onRequest)) {
  registerTypes();
}

StatusNotifierItem::~StatusNotifierItem() {
  // Closes a notification still shown while connection_, which showMessage uses once registered,
  // is still open.
  if (notificationId_ != 0) showMessage(QString(), QString(), 0, 0);
  menu_.reset();
  if (connectionName_.isEmpty()) return;
  // Leaving the bus is what tells the watcher and hosts the item is gone.
  connection_.unregisterObject(kItemPath);
  if (!serviceName_.isEmpty()) connection_.unregisterService(serviceName_);
  // Drops this object's reference first: disconnectFromBus closes a connection only once no
  // QDBusConnection refers to it.
  connection_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(connectionName_);
}

bool StatusNotifierItem::registerItem() {
  // A registered item is left as it is.
  if (registered_) return true;
  static int made = 0;
  ++made;
  // The counter makes connection and service names unique within the process, since every add
  // builds a new item; the third item gets connection suffix -3 and a service name ending
  // -<pid>-3.
  connectionName_ = QStringLiteral("velmora-status-notifier-item-%1").arg(made);
  connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
  // A false return here or below leaves connectionName_ set, so the destructor still disconnects
  // and releases whatever was registered.
  if (!connection_.isConnected()) return false;
  serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(made);
  if (!connection_.registerService(serviceName_) || !connection_.registerVirtualObject(kItemPath, this)) return false;
  // Before the watcher hears of the item: hosts read the menu at once. An
  // export that fails leaves the item with ContextMenu alone.
  if (menu_) menu_->exportOn(connection_, kMenuPath);
  QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << serviceName_;
  // Not waited for: a watcher may first read the item's properties, which
  // this thread answers.
  // Read before the call: a watcher that takes over after it differs and
  // is registered with again.
  watcherOwner_ = statusNotifierWatcherOwner();
  // registered_ turns true only after the send is queued; until then emitSignal does nothing and
  // showMessage uses the shared session bus.
  if (!connection_.send(call)) return false;
  registered_ = true;
  return true;
}

// The earlier exporter is dropped first. A new one is exported at once only on a registered item;
// otherwise registerItem exports it before announcing the item.
void StatusNotifierItem::setMenu(QMenu* menu) {
  menu_.reset();
  if (!menu) return;
  menu_ = std::make_unique<DBusMenuExporter>(menu);
  if (registered_) menu_->exportOn(connection_, kMenuPath);
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
  icon_ = icon;
  // The signal carries no data: hosts read IconPixmap again, which property() builds from icon_ at
  // that moment.
  emitSignal("NewIcon");
}

void StatusNotifierItem::setToolTip(const QString& tip) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = tip.split(lineBreak);
  // A tooltip names the program on its first line and says what is new on
  // the second. Some hosts (lxqt-panel) show only the title, so the news
  // goes there and the name below it, with any further lines.
  if (lines.size() >= 2) {
    // Example: "Prog\nNews\nMore" gives title "News" and text "Prog\nMore"; "Prog" alone gives
    // title "Prog" and empty text; an empty tip gives an empty title.
    tipTitle_ = lines.takeAt(1);
  } else {
    tipTitle_ = lines.value(0);
    lines.clear();
  }
  tipText_ = lines.join(QLatin1Char('\n'));
  emitSignal("NewToolTip");
}

void StatusNotifierItem::showMessage(const QString& title, const QString& text, int iconKind, int milliseconds) {
  // The item's own connection once registered, otherwise the shared session bus; with no connected
  // bus nothing is sent.
  QDBusConnection bus = registered_ ? connection_ : QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString service = QStringLiteral("org.freedesktop.Notifications");
  const QString path = QStringLiteral("/org/freedesktop/Notifications");
  // An empty text means close: with no remembered id there is nothing to close, and the id is
  // cleared without waiting for the reply.
  if (text.isEmpty()) {
    if (notificationId_ == 0) return;
    QDBusMessage close = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("CloseNotification"));
    close << notificationId_;
    bus.send(close);
    notificationId_ = 0;
    return;
  }
  // iconKind indexes these names: 1 information, 2 warning, 3 error; 0 or any value outside 0..3
  // sends an empty icon name.
  static const char* const iconNames[] = {"", "dialog-information", "dialog-warning", "dialog-error"};
  QDBusMessage notify = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
  // Arguments follow Notify's order: app name, replaces_id, icon, summary, body, no actions, no
  // hints, timeout. A non-zero notificationId_ makes the server replace the notification it shows
  // rather than open a second one.
  notify << QCoreApplication::applicationName() << notificationId_
         << QString::fromLatin1(iconKind >= 0 && iconKind <= 3 ? iconNames[iconKind] : "") << title << text
         << QStringList() << QVariantMap() << milliseconds;
  // Not waited for; the finished handler stores the id from the reply for the next replace or
  // close.
  auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(notify));
  QObject::connect(watch, &QDBusPendingCallWatcher::finished, watch, [this, watch] {
    const QDBusMessage reply = watch->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      notificationId_ = reply.arguments().constFirst().toUInt();
    watch->deleteLater();
  });
  // The watcher is the lambda's context object, so deleting it along with the item disconnects the
  // lambda, and a reply that arrives later never reaches a destroyed item.
  QObject::connect(this, &QObject::destroyed, watch, &QObject::deleteLater);
}

// An unknown name yields an invalid QVariant, which handleMessage answers with UnknownProperty.
// The icon names stay empty, so hosts rely on the pixel data.
QVariant StatusNotifierItem::property(const QString& name) const {
  if (name == QLatin1String("Category")) return QStringLiteral("ApplicationStatus");
  if (name == QLatin1String("Id")) return applicationId();
  if (name == QLatin1String("Title")) return QCoreApplication::applicationName();
  if (name == QLatin1String("Status")) return QStringLiteral("Active");
  if (name == QLatin1String("WindowId")) return 0;
  if (name == QLatin1String("IconName") || name == QLatin1String("OverlayIconName") ||
      name == QLatin1String("AttentionIconName") || name == QLatin1String("AttentionMovieName") ||
      name == QLatin1String("IconThemePath"))
    return QString();
  if (name == QLatin1String("IconPixmap")) return QVariant::fromValue(pixmapsOf(icon_));
  if (name == QLatin1String("OverlayIconPixmap") || name == QLatin1String("AttentionIconPixmap"))
    return QVariant::fromValue(ItemPixmaps());
  if (name == QLatin1String("ToolTip")) return QVariant::fromValue(ItemToolTip{QString(), ItemPixmaps(), tipTitle_, tipText_});
  // A click still activates (opens the settings window); the menu is for
  // the context gesture, exported for hosts that draw it and popped up by
  // the program on ContextMenu for the others.
  if (name == QLatin1String("ItemIsMenu")) return false;
  // Points at the menu only when an exporter exists and its export succeeded; otherwise it gives
  // /NO_DBUSMENU.
  if (name == QLatin1String("Menu"))
    return QVariant::fromValue(QDBusObjectPath(menu_ && menu_->exported() ? kMenuPath : QStringLiteral("/NO_DBUSMENU")));
  return {};
}

void StatusNotifierItem::emitSignal(const char* name) {
  // Before registration there is nothing to emit on; hosts read the current values when they first
  // fetch the properties.
  if (!registered_) return;
  connection_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, QString::fromLatin1(name)));
}

// Each message gets a reply and true is returned; members not handled below get UnknownMethod.
bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  if (member == QLatin1String("Introspect")) {
    connection.send(message.createReply(
        QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\"><node>") +
        introspect(message.path()) + QStringLiteral("</node>")));
    return true;
  }
  if (message.interface() == kProperties) {
    // args[0], the interface name, is not checked; args[1] names the property. Set and any other
    // member fall through to PropertyReadOnly.
    if (member == QLatin1String("Get") && args.size() == 2) {
      const QVariant value = property(args[1].toString());
      if (!value.isValid()) {
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
      } else {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      }
      return true;
    }
    if (member == QLatin1String("GetAll")) {
      QVariantMap all;
      // The fifteen properties also listed in introspect(); the interface argument is not checked.
      for (const char* name : {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
                               "OverlayIconName", "OverlayIconPixmap", "AttentionIconName", "AttentionIconPixmap",
                               "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"})
        all.insert(QLatin1String(name), property(QLatin1String(name)));
      connection.send(message.createReply(QVariant::fromValue(all)));
      return true;
    }
    connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, member));
    return true;
  }
  // Methods are accepted with or without an interface name in the message.
  if (message.interface() == kItemInterface || message.interface().isEmpty()) {
    Request request{};
    bool known = true;
    if (member == QLatin1String("Activate")) {
      request = Request::Activate;
    } else if (member == QLatin1String("SecondaryActivate")) {
      request = Request::SecondaryActivate;
    } else if (member == QLatin1String("ContextMenu")) {
      request = Request::ContextMenu;
    } else if (member == QLatin1String("Scroll")) {
      connection.send(message.createReply());  // nothing scrolls here
      return true;
    } else {
      known = false;
    }
    // The reply goes out before the handler runs, so the host's call does not wait on it. A
    // missing x or y argument reads as 0.
    if (known) {
      connection.send(message.createReply());
      const QPoint at(args.value(0).toInt(), args.value(1).toInt());
      if (onRequest_) onRequest_(request, at);
      return true;
    }
  }
  connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
  return true;
}

// The same XML for any path; the object is registered only at kItemPath.
QString StatusNotifierItem::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.freedesktop.DBus.Introspectable\">"
      "<method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method></interface>"
      "<interface name=\"org.freedesktop.DBus.Properties\">"
      "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"v\" direction=\"out\"/></method>"
      "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
      "</interface>"
      "<interface name=\"org.kde.StatusNotifierItem\">"
      "<property name=\"Category\" type=\"s\" access=\"read\"/>"
      "<property name=\"Id\" type=\"s\" access=\"read\"/>"
      "<property name=\"Title\" type=\"s\" access=\"read\"/>"
      "<property name=\"Status\" type=\"s\" access=\"read\"/>"
      "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
      "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
      "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
      "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
      "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
      "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
      "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
      "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
      "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
      "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
      "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
      "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
      "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
      "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
      "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
      "</interface>");
}

}  // namespace platform
