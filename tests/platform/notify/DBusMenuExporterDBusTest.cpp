// The tray menu as com.canonical.dbusmenu on a private session bus, read
// and clicked from a second connection the way a panel that draws the menu
// itself does: the layout mirrors the QMenu, a "clicked" event triggers the
// entry's action after the answer, and every change of the menu raises the
// revision with a LayoutUpdated signal.
#include "PrivateSessionBus.h"
#include "Process.h"

#include "platform/notify/DBusMenuExporter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace {

// One event of EventGroup, a(isvu), as libdbusmenu sends it.
struct GroupEvent {
  // The field order matches the (isvu) structure, and the streaming operators below rely on that
  // order.
  int id = 0;
  QString kind;
  QDBusVariant data;
  uint timestamp = 0;
};

}  // namespace

// GroupEvent has to be known to QMetaType before QVariant::fromValue and qDBusRegisterMetaType can
// use it. The macro must sit outside any namespace, which is why the anonymous namespace is closed
// around it.
Q_DECLARE_METATYPE(GroupEvent)

namespace {

// Writes the four fields as one structure in declaration order. The matching read below must use
// the same order.
QDBusArgument& operator<<(QDBusArgument& out, const GroupEvent& event) {
  out.beginStructure();
  out << event.id << event.kind << event.data << event.timestamp;
  out.endStructure();
  return out;
}

// Reads back the same layout that operator<< writes.
const QDBusArgument& operator>>(const QDBusArgument& in, GroupEvent& event) {
  in.beginStructure();
  in >> event.id >> event.kind >> event.data >> event.timestamp;
  in.endStructure();
  return in;
}

using namespace std::chrono_literals;

// A global gtest environment. SetUp starts a private bus, then a QApplication, then two named
// connections: "program", where the exporter is exported, and "host", which plays the panel. If
// any step fails, app stays null and whyNot holds the reason, so REQUIRE_BUS skips each test
// instead of failing it.
struct BusWorld : ::testing::Environment {
  void SetUp() override {
    bus = testsupport::PrivateSessionBus::start(whyNot);
    // Without a bus no QApplication is created, so every test skips.
    if (!bus) return;
    address = bus->address();
    app = std::make_unique<QApplication>(argc, argv);
    program = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("program"));
    host = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("host"));
    if (!program.isConnected() || !host.isConnected()) {
      whyNot = "cannot reach the private bus";
      // Dropping app is what makes the tests skip.
      app.reset();
    }
  }
  void TearDown() override {
    // The members are replaced with unnamed connections before the named ones are disconnected,
    // and the application and bus are then released in reverse order of creation.
    program = host = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
    app.reset();
    bus.reset();
  }
  // QApplication keeps references to argc and argv, so they must live as long as app does.
  int argc = 1;
  char name[24] = "dbus_menu_tests";
  char* argv[2] = {name, nullptr};
  std::string whyNot, address;
  std::unique_ptr<testsupport::PrivateSessionBus> bus;
  std::unique_ptr<QApplication> app;
  QDBusConnection program{QString()};
  QDBusConnection host{QString()};
};

// The environment is registered during static initialisation. gtest owns it, and the pointer lets
// tests reach the connections.
BusWorld* world = static_cast<BusWorld*>(::testing::AddGlobalTestEnvironment(new BusWorld));

// Skips the test, with the reason from SetUp, whenever the application was not created.
#define REQUIRE_BUS() \
  if (!world->app) GTEST_SKIP() << world->whyNot

// One pass of the event loop, which lets the program connection's exporter answer calls on this
// thread.
void pump() { QCoreApplication::processEvents(); }

const QString kPath = QStringLiteral("/MenuBar");
const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// A call from the host; the exporter answers from this same thread, so the
// wait keeps the event loop going.
QDBusMessage call(const QString& method, const QVariantList& args, const QString& interface = kInterface) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(world->program.baseService(), kPath, interface, method);
  message.setArguments(args);
  QDBusPendingCall pending = world->host.asyncCall(message, 5000);
  // The pending call times out after 5 s on the bus. The wait allows 10 s, so either the reply or
  // the timeout error arrives before reply() is read.
  testsupport::waitFor([&] { return pending.isFinished(); }, 10s, pump);
  return pending.reply();
}

// One entry of a GetLayout reply, (ia{sv}av): id, properties and child entries.
struct Node {
  int id = -1;
  QVariantMap properties;
  std::vector<Node> children;
  QString label() const { return properties.value(QStringLiteral("label")).toString(); }
  bool separator() const { return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"); }
};

// Each child comes wrapped in a variant holding another (ia{sv}av) structure, so readNode recurses
// until it reaches entries with no children.
Node readNode(const QDBusArgument& in) {
  Node node;
  in.beginStructure();
  in >> node.id >> node.properties;
  in.beginArray();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
  }
  in.endArray();
  in.endStructure();
  return node;
}

// ok stays false unless the reply passes every check in getLayout. Tests assert ok before reading
// root.
struct Layout {
  bool ok = false;
  uint revision = 0;
  Node root;
};

// Parent 0 is the root, depth -1 means all levels and an empty names list means all properties. A
// reply that is an error, has other than two arguments or has another signature returns ok false.
Layout getLayout(int parent = 0, int depth = -1, const QStringList& names = {}) {
  const QDBusMessage reply = call(QStringLiteral("GetLayout"), {parent, depth, names});
  Layout layout;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return layout;
  if (reply.signature() != QLatin1String("u(ia{sv}av)")) return layout;
  layout.revision = reply.arguments()[0].toUInt();
  layout.root = readNode(reply.arguments()[1].value<QDBusArgument>());
  layout.ok = true;
  return layout;
}

// Records each LayoutUpdated revision with its parent. Because the slot is connected with SLOT(),
// the class needs Q_OBJECT and the moc include at the end of the file.
class LayoutSignals : public QObject {
  Q_OBJECT
 public:
  std::vector<uint> revisions;
  std::vector<int> parents;
 public slots:
  void layoutUpdated(uint revision, int parent) {
    revisions.push_back(revision);
    parents.push_back(parent);
  }
};

std::vector<QString> labels(const Node& node) {
  std::vector<QString> found;
  // Separators become "-" so an expected list can show where they are.
  for (const Node& child : node.children) found.push_back(child.separator() ? QStringLiteral("-") : child.label());
  return found;
}

// The program's tray menu, as the settings window builds it.
struct TrayMenu {
  // Four entries in this order: Settings, History, a separator, then Exit as the default action.
  // The tests index children 0, 1, 2 and 3 by this order.
  TrayMenu() {
    settings = menu.addAction(QStringLiteral("Settings"));
    history = menu.addAction(QStringLiteral("History"));
    menu.addSeparator();
    exit = menu.addAction(QStringLiteral("Exit"));
    menu.setDefaultAction(exit);
  }
  QMenu menu;
  QAction* settings;
  QAction* history;
  QAction* exit;
};

TEST(DBusMenuExporter, TheLayoutMirrorsTheMenuWithStableIds) {
  REQUIRE_BUS();
  TrayMenu tray;
  // "&&" is a literal ampersand and a single "&" marks a mnemonic. The layout is expected to show
  // the mnemonic as "_" and a literal underscore doubled, which gives "Save & _Quit__now".
  QAction* odd = new QAction(QStringLiteral("Save && &Quit_now"), &tray.menu);
  tray.menu.insertAction(tray.exit, odd);
  odd->setEnabled(false);
  QAction* check = new QAction(QStringLiteral("Graph"), &tray.menu);
  tray.menu.insertAction(tray.exit, check);
  check->setCheckable(true);
  check->setChecked(true);
  QAction* hidden = new QAction(QStringLiteral("Hidden"), &tray.menu);
  tray.menu.insertAction(tray.exit, hidden);
  hidden->setVisible(false);
  // The exporter is created after every change to the menu, so this test sees no LayoutUpdated.
  platform::DBusMenuExporter exporter(&tray.menu);
  ASSERT_TRUE(exporter.exportOn(world->program, kPath));

  const Layout layout = getLayout();
  ASSERT_TRUE(layout.ok);
  EXPECT_EQ(layout.root.id, 0);
  EXPECT_EQ(layout.root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
  EXPECT_EQ(labels(layout.root), (std::vector<QString>{QStringLiteral("Settings"), QStringLiteral("History"),
                                                       QStringLiteral("-"), QStringLiteral("Save & _Quit__now"),
                                                       QStringLiteral("Graph"), QStringLiteral("Hidden"),
                                                       QStringLiteral("Exit")}));
  // Ids must be positive, since 0 is the root, and no two entries may share one.
  std::set<int> ids;
  for (const Node& child : layout.root.children) {
    EXPECT_GT(child.id, 0);
    ids.insert(child.id);
  }
  EXPECT_EQ(ids.size(), layout.root.children.size()) << "two entries share an id";
  // Defaults are left out; what differs from them is said.
  const Node& settings = layout.root.children[0];
  EXPECT_FALSE(settings.properties.contains(QStringLiteral("enabled")));
  EXPECT_FALSE(settings.properties.contains(QStringLiteral("visible")));
  // Index 3 is the disabled entry, 4 the checked one and 5 the hidden one. The hidden entry is
  // still listed, with visible false.
  EXPECT_EQ(layout.root.children[3].properties.value(QStringLiteral("enabled")), QVariant(false));
  EXPECT_EQ(layout.root.children[4].properties.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"));
  EXPECT_EQ(layout.root.children[4].properties.value(QStringLiteral("toggle-state")).toInt(), 1);
  EXPECT_EQ(layout.root.children[5].properties.value(QStringLiteral("visible")), QVariant(false));

  // Asked again: the same ids and revision.
  const Layout again = getLayout();
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.revision, layout.revision);
  for (std::size_t i = 0; i < layout.root.children.size(); ++i)
    EXPECT_EQ(again.root.children[i].id, layout.root.children[i].id);

  // Depth 0 is the node alone; a property filter keeps only what is named.
  const Layout shallow = getLayout(0, 0);
  ASSERT_TRUE(shallow.ok);
  EXPECT_TRUE(shallow.root.children.empty());
  const Layout onlyLabels = getLayout(0, -1, {QStringLiteral("label")});
  ASSERT_TRUE(onlyLabels.ok);
  EXPECT_EQ(onlyLabels.root.children[3].properties.keys(), QStringList{QStringLiteral("label")});
  EXPECT_TRUE(onlyLabels.root.children[2].properties.isEmpty()) << "a separator has no label";

  // One entry alone, by id; an unknown id is an error, not an empty entry.
  const QDBusMessage one = call(QStringLiteral("GetProperty"), {layout.root.children[1].id, QStringLiteral("label")});
  ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(one.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("History"));
  EXPECT_EQ(call(QStringLiteral("GetLayout"), {9999, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(call(QStringLiteral("AboutToShow"), {9999}).type(), QDBusMessage::ErrorMessage);
  // AboutToShow on the root is answered with false.
  const QDBusMessage about = call(QStringLiteral("AboutToShow"), {0});
  ASSERT_EQ(about.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(about.arguments().value(0), QVariant(false));

  // The Version property is read through the standard Properties interface on the same path.
  const QDBusMessage version =
      call(QStringLiteral("Get"), {kInterface, QStringLiteral("Version")}, QStringLiteral("org.freedesktop.DBus.Properties"));
  ASSERT_EQ(version.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(version.arguments().value(0).value<QDBusVariant>().variant().toUInt(), 3u);
}

TEST(DBusMenuExporter, ClickedTriggersTheEntryAfterTheAnswer) {
  REQUIRE_BUS();
  TrayMenu tray;
  platform::DBusMenuExporter exporter(&tray.menu);
  ASSERT_TRUE(exporter.exportOn(world->program, kPath));
  const Layout layout = getLayout();
  ASSERT_TRUE(layout.ok);
  ASSERT_EQ(layout.root.children.size(), 4u);

  // Each handler waits in a loop of its own, as the exit question does:
  // the host must have its answer all the same.
  std::unique_ptr<QDBusPendingCall> pending;
  std::vector<QString> triggered;
  std::vector<bool> answeredMeanwhile;
  for (QAction* action : {tray.settings, tray.history, tray.exit}) {
    // action is captured by value because the loop variable changes after each connection.
    QObject::connect(action, &QAction::triggered, [&, action] {
      triggered.push_back(action->text());
      answeredMeanwhile.push_back(testsupport::waitFor([&] { return pending->isFinished(); }, 5s, pump));
    });
  }
  // Index 2 is the separator and is skipped.
  for (int index : {0, 1, 3}) {
    QDBusMessage message = QDBusMessage::createMethodCall(world->program.baseService(), kPath, kInterface,
                                                          QStringLiteral("Event"));
    message << layout.root.children[static_cast<std::size_t>(index)].id << QStringLiteral("clicked")
            << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    pending = std::make_unique<QDBusPendingCall>(world->host.asyncCall(message, 5000));
    // Computed before the wait, so the wait looks for exactly one more trigger.
    const std::size_t expected = triggered.size() + 1;
    ASSERT_TRUE(testsupport::waitFor([&] { return triggered.size() == expected; }, 10s, pump)) << "entry " << index;
    // When the action has run, the Event call must already have its reply: the answer goes out
    // before the action is triggered.
    ASSERT_TRUE(pending->isFinished());
    EXPECT_FALSE(pending->isError()) << pending->error().message().toStdString();
  }
  EXPECT_EQ(answeredMeanwhile, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(triggered, (std::vector<QString>{QStringLiteral("Settings"), QStringLiteral("History"), QStringLiteral("Exit")}));

  // Other events, a separator and a disabled entry trigger nothing; an
  // unknown id is an error.
  tray.history->setEnabled(false);
  const Layout now = getLayout();
  triggered.clear();
  auto event = [&](int id, const QString& kind) {
    return call(QStringLiteral("Event"), {id, kind, QVariant::fromValue(QDBusVariant(0)), 0u});
  };
  EXPECT_EQ(event(now.root.children[0].id, QStringLiteral("hovered")).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(event(0, QStringLiteral("opened")).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(event(now.root.children[2].id, QStringLiteral("clicked")).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(event(now.root.children[1].id, QStringLiteral("clicked")).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(event(9999, QStringLiteral("clicked")).type(), QDBusMessage::ErrorMessage);
  // Twenty passes give any queued trigger the chance to run before the test checks that none did.
  for (int i = 0; i < 20; ++i) pump();
  EXPECT_TRUE(triggered.empty()) << triggered.front().toStdString();
}

// What libdbusmenu (waybar, xfce4-panel) uses beside the single calls.
TEST(DBusMenuExporter, GroupCallsAnswerForSeveralEntriesAndReportUnknownIds) {
  REQUIRE_BUS();
  // Both types are registered before a QList<GroupEvent> is put into a message.
  qDBusRegisterMetaType<GroupEvent>();
  qDBusRegisterMetaType<QList<GroupEvent>>();
  TrayMenu tray;
  platform::DBusMenuExporter exporter(&tray.menu);
  ASSERT_TRUE(exporter.exportOn(world->program, kPath));
  const Layout layout = getLayout();
  ASSERT_TRUE(layout.ok);
  const int settingsId = layout.root.children[0].id;
  const int exitId = layout.root.children[3].id;

  // An empty names list asks for all properties. The unknown 9999 is expected to be left out of
  // the reply, not returned as an empty entry.
  const QDBusMessage group = call(QStringLiteral("GetGroupProperties"),
                                  {QVariant::fromValue(QList<int>{settingsId, 9999, exitId}), QStringList()});
  ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
  ASSERT_EQ(group.signature(), QStringLiteral("a(ia{sv})"));
  std::map<int, QString> labelsById;
  const QDBusArgument entries = group.arguments()[0].value<QDBusArgument>();
  entries.beginArray();
  while (!entries.atEnd()) {
    int id = 0;
    QVariantMap properties;
    entries.beginStructure();
    entries >> id >> properties;
    entries.endStructure();
    labelsById[id] = properties.value(QStringLiteral("label")).toString();
  }
  entries.endArray();
  EXPECT_EQ(labelsById, (std::map<int, QString>{{settingsId, QStringLiteral("Settings")}, {exitId, QStringLiteral("Exit")}}));

  // The reply has two lists: ids whose layout needs updating (none here) and unknown ids (9999).
  const QDBusMessage shown = call(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 9999})});
  ASSERT_EQ(shown.type(), QDBusMessage::ReplyMessage) << shown.errorMessage().toStdString();
  EXPECT_EQ(qdbus_cast<QList<int>>(shown.arguments().value(0)), QList<int>());
  EXPECT_EQ(qdbus_cast<QList<int>>(shown.arguments().value(1)), QList<int>{9999});

  std::vector<QString> triggered;
  QObject::connect(tray.settings, &QAction::triggered, [&] { triggered.push_back(QStringLiteral("Settings")); });
  QObject::connect(tray.exit, &QAction::triggered, [&] { triggered.push_back(QStringLiteral("Exit")); });
  // The hover triggers nothing, the click on Exit triggers it, and 9999 is expected back as
  // unknown.
  const QList<GroupEvent> events{{settingsId, QStringLiteral("hovered"), QDBusVariant(0), 0},
                                 {exitId, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                 {9999, QStringLiteral("clicked"), QDBusVariant(0), 0}};
  const QDBusMessage sent = call(QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
  ASSERT_EQ(sent.type(), QDBusMessage::ReplyMessage) << sent.errorMessage().toStdString();
  EXPECT_EQ(qdbus_cast<QList<int>>(sent.arguments().value(0)), QList<int>{9999});
  EXPECT_TRUE(testsupport::waitFor([&] { return !triggered.empty(); }, 5s, pump));
  // Extra passes let a stray second trigger show up before the list is compared.
  for (int i = 0; i < 10; ++i) pump();
  EXPECT_EQ(triggered, std::vector<QString>{QStringLiteral("Exit")});
}

TEST(DBusMenuExporter, AChangedMenuSendsLayoutUpdatedWithANewRevision) {
  REQUIRE_BUS();
  TrayMenu tray;
  platform::DBusMenuExporter exporter(&tray.menu);
  ASSERT_TRUE(exporter.exportOn(world->program, kPath));
  const Layout before = getLayout();
  ASSERT_TRUE(before.ok);
  LayoutSignals heard;
  // The host subscribes to the program's LayoutUpdated signal and delivers it to heard's slot.
  ASSERT_TRUE(world->host.connect(world->program.baseService(), kPath, kInterface, QStringLiteral("LayoutUpdated"),
                                  &heard, SLOT(layoutUpdated(uint, int))));
  // The match rule reaches the daemon before anything changes.
  ASSERT_EQ(call(QStringLiteral("AboutToShow"), {0}).type(), QDBusMessage::ReplyMessage);

  // A new entry: one signal with a newer revision, and the layout has it
  // with the old entries keeping their ids.
  QAction* added = new QAction(QStringLiteral("Statistics"), &tray.menu);
  // Inserting an action changes the menu, so the exporter should announce it.
  tray.menu.insertAction(tray.exit, added);
  ASSERT_TRUE(testsupport::waitFor([&] { return !heard.revisions.empty(); }, 10s, pump)) << "no LayoutUpdated";
  EXPECT_GT(heard.revisions.back(), before.revision);
  EXPECT_EQ(heard.parents.back(), 0);
  const Layout grown = getLayout();
  ASSERT_TRUE(grown.ok);
  EXPECT_EQ(grown.revision, heard.revisions.back());
  EXPECT_EQ(labels(grown.root), (std::vector<QString>{QStringLiteral("Settings"), QStringLiteral("History"),
                                                      QStringLiteral("-"), QStringLiteral("Statistics"),
                                                      QStringLiteral("Exit")}));
  // Settings keeps index 0, while Exit moves from index 3 to 4 and keeps its id.
  EXPECT_EQ(grown.root.children[0].id, before.root.children[0].id);
  EXPECT_EQ(grown.root.children[4].id, before.root.children[3].id);

  // A renamed entry and a deleted one are changes too; the deleted entry's
  // id is no longer answered.
  const int addedId = grown.root.children[3].id;
  // Cleared so that only signals caused by the rename count.
  heard.revisions.clear();
  tray.history->setText(QStringLiteral("History…"));
  ASSERT_TRUE(testsupport::waitFor([&] { return !heard.revisions.empty(); }, 10s, pump));
  EXPECT_GT(heard.revisions.back(), grown.revision);
  // Deleting the action removes it from the menu, and that removal is the next change.
  delete added;
  // The host's slot runs only while events are pumped, so back() still holds the rename's revision
  // here.
  const uint renamed = heard.revisions.back();
  ASSERT_TRUE(testsupport::waitFor([&] { return heard.revisions.back() > renamed; }, 10s, pump));
  const Layout shrunk = getLayout();
  ASSERT_TRUE(shrunk.ok);
  EXPECT_EQ(labels(shrunk.root), (std::vector<QString>{QStringLiteral("Settings"), QStringLiteral("History…"),
                                                       QStringLiteral("-"), QStringLiteral("Exit")}));
  // The removed entry's id is no longer answered.
  EXPECT_EQ(call(QStringLiteral("Event"), {addedId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                .type(),
            QDBusMessage::ErrorMessage);
}

}  // namespace

#include "DBusMenuExporterDBusTest.moc"
