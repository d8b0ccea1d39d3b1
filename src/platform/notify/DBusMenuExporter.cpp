/*
 * Serves a QMenu on D-Bus as a com.canonical.dbusmenu object, answering each incoming call by hand
 * in handleMessage. Menus are watched through an event filter: any added, removed or changed
 * action raises the revision and restarts a zero-interval timer, so a burst of changes yields one
 * LayoutUpdated signal. Hosts then call GetLayout, which walks the menu tree, hands out ids
 * through idOf and fills properties through propertiesOf; two hashes kept in step map ids back to
 * actions. Clicks arrive as Event or EventGroup, are answered first, and trigger their action
 * later from the event loop.
 */
#include "platform/notify/DBusMenuExporter.h"

#include <QAction>
#include <QActionGroup>
#include <QActionEvent>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>

#include <functional>

namespace platform {
namespace {

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// One node of the layout as the protocol sends it: (ia{sv}av), each child a
// variant holding a node.
struct MenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<MenuLayoutItem> children;
};
// One entry of GetGroupProperties' answer: (ia{sv}).
struct MenuItemProperties {
  int id = 0;
  QVariantMap properties;
};

}  // namespace
}  // namespace platform

// Declared at global scope, as the macro requires, so QVariant::fromValue and qdbus_cast accept
// both structs.
Q_DECLARE_METATYPE(platform::MenuLayoutItem)
Q_DECLARE_METATYPE(platform::MenuItemProperties)

namespace platform {
namespace {

// Writes (ia{sv}av): each child is wrapped in a QDBusVariant, which marshals through this same
// operator once registerTypes has run, so a tree of any depth is written recursively.
QDBusArgument& operator<<(QDBusArgument& out, const MenuLayoutItem& item) {
  out.beginStructure();
  out << item.id << item.properties;
  out.beginArray(qMetaTypeId<QDBusVariant>());
  for (const MenuLayoutItem& child : item.children) out << QDBusVariant(QVariant::fromValue(child));
  out.endArray();
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MenuLayoutItem& item) {
  in.beginStructure();
  in >> item.id >> item.properties;
  // Reads the av part: each variant is unwrapped with qdbus_cast, which comes back into this
  // operator for nested nodes; the children are cleared first so a reused item keeps no old
  // entries.
  in.beginArray();
  item.children.clear();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    item.children.append(qdbus_cast<MenuLayoutItem>(child.variant()));
  }
  in.endArray();
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const MenuItemProperties& item) {
  out.beginStructure();
  out << item.id << item.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemProperties& item) {
  in.beginStructure();
  in >> item.id >> item.properties;
  in.endStructure();
  return in;
}

// Registers the marshallers once per process, because the static local is initialised only on the
// first call; the constructor calls it, so the types exist before any message is handled.
void registerTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<MenuLayoutItem>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<QList<MenuItemProperties>>();
    qDBusRegisterMetaType<QList<int>>();
    return true;
  }();
  (void)done;
}

// Qt marks the mnemonic with '&' ("&&" for the character itself), the
// protocol with '_' ("__" for the character itself).
QString protocolLabel(const QString& text) {
  QString label;
  label.reserve(text.size());
  // Example: "Save && &Quit" becomes "Save & _Quit", and "a_b" becomes "a__b" so the host does not
  // take the underscore for a mnemonic.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        label += QLatin1Char('&');
        ++i;
      } else {
        label += QLatin1Char('_');
      }
    } else if (c == QLatin1Char('_')) {
      label += QStringLiteral("__");
    } else {
      label += c;
    }
  }
  return label;
}

// An empty names list means every property, as the protocol asks. Example: names {"label"} on a
// checkable entry keeps label and drops toggle-type and toggle-state. The map is taken by value,
// so the caller's copy is untouched.
QVariantMap only(QVariantMap properties, const QStringList& names) {
  if (names.isEmpty()) return properties;
  for (auto it = properties.begin(); it != properties.end();) {
    if (names.contains(it.key())) {
      ++it;
    } else {
      it = properties.erase(it);
    }
  }
  return properties;
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QMenu* menu) : menu_(menu) {
  registerTypes();
  // changed() restarts this timer on every event, so however many changes happen before control
  // returns to the event loop, one LayoutUpdated goes out carrying the latest revision.
  layoutSignal_.setSingleShot(true);
  layoutSignal_.setInterval(0);
  QObject::connect(&layoutSignal_, &QTimer::timeout, this, [this] { sendLayoutUpdated(); });
  // Only the top menu is watched here; each submenu is watched when propertiesOf first meets it
  // during a layout walk.
  if (menu_) watch(menu_);
}

DBusMenuExporter::~DBusMenuExporter() {
  if (!path_.isEmpty()) connection_.unregisterObject(path_);
}

bool DBusMenuExporter::exportOn(QDBusConnection connection, const QString& path) {
  // The old path is dropped first, and path_ stays empty if the new registration fails, so
  // exported() then reports false and the destructor unregisters nothing.
  if (!path_.isEmpty()) connection_.unregisterObject(path_);
  path_.clear();
  connection_ = connection;
  if (!connection_.registerVirtualObject(path, this)) return false;
  path_ = path;
  return true;
}

void DBusMenuExporter::watch(QMenu* menu) {
  // Installing twice keeps one filter.
  menu->installEventFilter(this);
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only these three action events matter; every other event passes straight on.
  if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged) {
    if (type == QEvent::ActionRemoved) {
      // The action may be on its way out (its destructor removes it): only
      // its address is used.
      QAction* gone = static_cast<QActionEvent*>(event)->action();
      const auto it = ids_.constFind(gone);
      // Both hashes lose the entry, so later requests for that id get UnknownId; nextId_ only
      // grows, so the id is never given to another action.
      if (it != ids_.constEnd()) {
        actions_.remove(it.value());
        ids_.erase(it);
      }
    }
    changed();
  }
  return QDBusVirtualObject::eventFilter(watched, event);
}

void DBusMenuExporter::changed() {
  // The revision rises even while nothing is exported, so a later GetLayout reply still carries
  // the current number.
  ++revision_;
  layoutSignal_.start();
}

void DBusMenuExporter::sendLayoutUpdated() {
  // Nothing is sent before exportOn succeeds or after the bus drops.
  if (path_.isEmpty() || !connection_.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(path_, kInterface, QStringLiteral("LayoutUpdated"));
  // Parent 0 tells hosts that the tree from the root may have changed.
  signal << revision_ << 0;
  connection_.send(signal);
}

// Ids are handed out on first sight, in the order GetLayout walks the menu: for a fresh exporter
// the root's entries get 1, 2, 3 and so on, since 0 is the root.
int DBusMenuExporter::idOf(QAction* action) {
  const auto it = ids_.constFind(action);
  if (it != ids_.constEnd()) return it.value();
  const int id = nextId_++;
  ids_.insert(action, id);
  actions_.insert(id, action);
  return id;
}

QAction* DBusMenuExporter::actionOf(int id, bool* known) const {
  if (id == 0) {
    *known = true;
    return nullptr;
  }
  QAction* action = actions_.value(id, nullptr);
  *known = action != nullptr;
  return action;
}

// For a null action (the root) only children-display is sent. Building an entry's properties also
// starts watching its submenu, which is how nested menus come to signal their changes.
QVariantMap DBusMenuExporter::propertiesOf(QAction* action, const QStringList& names) {
  QVariantMap properties;
  if (!action) {
    properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return only(properties, names);
  }
  if (action->isSeparator()) {
    properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
  } else {
    properties.insert(QStringLiteral("label"), protocolLabel(action->text()));
    if (action->isCheckable()) {
      // Checkable entries in an exclusive group are radio items and all others checkmarks;
      // toggle-state is sent as 1 or 0.
      const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
      properties.insert(QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
      properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (QMenu* submenu = action->menu()) {
      watch(submenu);
      properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
  }
  // Defaults (enabled, visible) are left out, as the protocol asks.
  if (!action->isEnabled()) properties.insert(QStringLiteral("enabled"), false);
  if (!action->isVisible()) properties.insert(QStringLiteral("visible"), false);
  return only(properties, names);
}

// Dispatches on the member name and returns true in every case, so each message to the path is
// answered here, with UnknownMethod for any member not matched or sent with another argument
// count.
bool DBusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  // Sends the UnknownId error and returns true, so each handler can return its result directly.
  auto unknownId = [&](int id) {
    connection.send(message.createErrorReply(QStringLiteral("com.canonical.dbusmenu.UnknownId"),
                                             QStringLiteral("no menu entry %1").arg(id)));
    return true;
  };

  if (member == QLatin1String("Introspect")) {
    connection.send(message.createReply(
        QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\"><node>") +
        introspect(message.path()) + QStringLiteral("</node>")));
    return true;
  }
  if (message.interface() == kProperties) {
    // Built on every call, so TextDirection follows the application's current layout direction.
    const QVariantMap all{
        {QStringLiteral("Version"), QVariant::fromValue(3u)},
        {QStringLiteral("TextDirection"),
         QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")},
        {QStringLiteral("Status"), QStringLiteral("normal")},
        {QStringLiteral("IconThemePath"), QStringList()}};
    // Looks the property up by its name in args[1] alone; the interface name in args[0] is not
    // compared.
    if (member == QLatin1String("Get") && args.size() == 2) {
      const QVariant value = all.value(args[1].toString());
      if (!value.isValid()) {
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
      } else {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      }
      return true;
    }
    if (member == QLatin1String("GetAll")) {
      connection.send(message.createReply(all));
      return true;
    }
    // Set and every other Properties member are refused as read-only.
    connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, member));
    return true;
  }

  // Depth 0 returns only the parent node, a positive depth that many levels, and a negative depth
  // the whole subtree, since levels > 0 ? levels - 1 : -1 keeps -1 at every level. Example:
  // GetLayout(0, 1, []) gives the root and its direct entries, each without children.
  if (member == QLatin1String("GetLayout") && args.size() == 3) {
    const int parent = args[0].toInt();
    const int depth = args[1].toInt();
    const QStringList names = args[2].toStringList();
    bool known = false;
    QAction* action = actionOf(parent, &known);
    if (!known) return unknownId(parent);
    // Built recursively below; ids are handed out as entries are first seen.
    std::function<MenuLayoutItem(QAction*, int, int)> build = [&](QAction* entry, int id, int levels) {
      MenuLayoutItem item{id, propertiesOf(entry, names), {}};
      // For the root this is menu_; if that menu is gone the QPointer gives null and the root
      // comes back without children.
      QMenu* menu = entry ? entry->menu() : menu_.data();
      if (menu && levels != 0) {
        for (QAction* child : menu->actions()) item.children.append(build(child, idOf(child), levels > 0 ? levels - 1 : -1));
      }
      return item;
    };
    const MenuLayoutItem layout = build(action, parent, depth);
    QDBusMessage reply = message.createReply();
    // The revision goes with the layout so a host can match it against later LayoutUpdated
    // signals.
    reply << revision_ << QVariant::fromValue(layout);
    connection.send(reply);
    return true;
  }
  // Unknown ids are left out of the answer rather than failing the whole call.
  if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
    const QList<int> ids = qdbus_cast<QList<int>>(args[0]);
    const QStringList names = args[1].toStringList();
    QList<MenuItemProperties> found;
    for (int id : ids) {
      bool known = false;
      QAction* action = actionOf(id, &known);
      if (known) found.append({id, propertiesOf(action, names)});
    }
    connection.send(message.createReply(QVariant::fromValue(found)));
    return true;
  }
  if (member == QLatin1String("GetProperty") && args.size() == 2) {
    const int id = args[0].toInt();
    bool known = false;
    QAction* action = actionOf(id, &known);
    if (!known) return unknownId(id);
    // The full map is built and then searched, so a property left at its default (enabled,
    // visible) or not applicable to the entry yields InvalidArgs rather than a value.
    const QVariant value = propertiesOf(action, {}).value(args[1].toString());
    if (!value.isValid()) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, args[1].toString()));
    } else {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    }
    return true;
  }
  // Only "clicked" triggers anything; other event kinds for a known id are acknowledged and
  // dropped.
  if (member == QLatin1String("Event") && args.size() == 4) {
    const int id = args[0].toInt();
    bool known = false;
    actionOf(id, &known);
    if (!known) return unknownId(id);
    // Answered first: the entry may open a modal question, and the host
    // must not wait for that.
    connection.send(message.createReply());
    if (args[1].toString() == QLatin1String("clicked")) trigger(id);
    return true;
  }
  if (member == QLatin1String("EventGroup") && args.size() == 1) {
    QList<int> errors;
    QList<int> clicked;
    // The a(isvu) events are demarshalled by hand, one structure each; data and timestamp are read
    // only to step past them.
    const QDBusArgument events = args[0].value<QDBusArgument>();
    events.beginArray();
    while (!events.atEnd()) {
      int id = 0;
      QString kind;
      QDBusVariant data;
      uint timestamp = 0;
      events.beginStructure();
      events >> id >> kind >> data >> timestamp;
      events.endStructure();
      bool known = false;
      actionOf(id, &known);
      if (!known) {
        errors.append(id);
      } else if (kind == QLatin1String("clicked")) {
        clicked.append(id);
      }
    }
    events.endArray();
    // Unknown ids come back as idErrors; the clicks are triggered only after the reply, for the
    // same reason as in Event.
    connection.send(message.createReply(QVariant::fromValue(errors)));
    for (int id : clicked) trigger(id);
    return true;
  }
  if (member == QLatin1String("AboutToShow") && args.size() == 1) {
    const int id = args[0].toInt();
    bool known = false;
    actionOf(id, &known);
    if (!known) return unknownId(id);
    // The layout a host holds is current: every change was signalled.
    connection.send(message.createReply(false));
    return true;
  }
  if (member == QLatin1String("AboutToShowGroup") && args.size() == 1) {
    QList<int> errors;
    for (int id : qdbus_cast<QList<int>>(args[0])) {
      bool known = false;
      actionOf(id, &known);
      if (!known) errors.append(id);
    }
    QDBusMessage reply = message.createReply();
    // No id ever needs an update, so updatesNeeded is always empty; unknown ids go to idErrors.
    reply << QVariant::fromValue(QList<int>()) << QVariant::fromValue(errors);
    connection.send(reply);
    return true;
  }
  connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
  return true;
}

void DBusMenuExporter::trigger(int id) {
  // From the event loop, never inside the bus handler: an entry may run a
  // nested loop (the exit question) or remove the icon and this exporter.
  QTimer::singleShot(0, this, [this, id] {
    // The id is looked up again when the deferred call runs, so an entry removed in between is no
    // longer known and nothing happens. Disabled, hidden, separator and submenu entries are
    // skipped too, and with this as context the call is dropped if the exporter is destroyed
    // first.
    bool known = false;
    QAction* action = actionOf(id, &known);
    if (action && action->isEnabled() && action->isVisible() && !action->isSeparator() && !action->menu())
      action->trigger();
  });
}

// Returns the same XML for every path.
QString DBusMenuExporter::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.freedesktop.DBus.Introspectable\">"
      "<method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method></interface>"
      "<interface name=\"org.freedesktop.DBus.Properties\">"
      "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"v\" direction=\"out\"/></method>"
      "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
      "</interface>"
      "<interface name=\"com.canonical.dbusmenu\">"
      "<property name=\"Version\" type=\"u\" access=\"read\"/>"
      "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
      "<property name=\"Status\" type=\"s\" access=\"read\"/>"
      "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
      "<method name=\"GetLayout\"><arg name=\"parentId\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"recursionDepth\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
      "<arg name=\"revision\" type=\"u\" direction=\"out\"/>"
      "<arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/></method>"
      "<method name=\"GetGroupProperties\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
      "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
      "<arg name=\"properties\" type=\"a(ia{sv})\" direction=\"out\"/></method>"
      "<method name=\"GetProperty\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>"
      "<method name=\"Event\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"eventId\" type=\"s\" direction=\"in\"/><arg name=\"data\" type=\"v\" direction=\"in\"/>"
      "<arg name=\"timestamp\" type=\"u\" direction=\"in\"/></method>"
      "<method name=\"EventGroup\"><arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>"
      "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>"
      "<method name=\"AboutToShow\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"needUpdate\" type=\"b\" direction=\"out\"/></method>"
      "<method name=\"AboutToShowGroup\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
      "<arg name=\"updatesNeeded\" type=\"ai\" direction=\"out\"/>"
      "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>"
      "<signal name=\"ItemsPropertiesUpdated\"><arg name=\"updatedProps\" type=\"a(ia{sv})\"/>"
      "<arg name=\"removedProps\" type=\"a(ias)\"/></signal>"
      "<signal name=\"LayoutUpdated\"><arg name=\"revision\" type=\"u\"/><arg name=\"parent\" type=\"i\"/></signal>"
      "<signal name=\"ItemActivationRequested\"><arg name=\"id\" type=\"i\"/>"
      "<arg name=\"timestamp\" type=\"u\"/></signal>"
      "</interface>");
}

}  // namespace platform
