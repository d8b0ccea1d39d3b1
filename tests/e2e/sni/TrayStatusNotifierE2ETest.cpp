// The real program on a desktop whose tray is a StatusNotifierItem host:
// a private X display without an XEmbed tray, a private session bus, and a
// watcher of ours standing for the panel. The icon must register with the
// watcher, carry the two-line tooltip and keep it current, open the
// settings window on Activate (a left click on such trays), pop the tray
// menu up on ContextMenu and export the same menu for panels that draw it
// themselves, and turn up when the panel starts after the program.
#include "OnMachineSettings.h"
#include "Process.h"
#include "StatusNotifierWatcher.h"
#include "XSession.h"

#include "app/store/ModMain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// A display, a bus, the watcher's thread and the test's own bus connection.
struct Desktop : ::testing::Environment {
  void SetUp() override {
    if (!testsupport::haveProgram("dbus-daemon")) {
      whyNot = "dbus-daemon is not installed";
      return;
    }
    display = testsupport::XSession::start(&whyNot);
    if (!display) return;
    char pattern[] = "/tmp/velmora-sni-XXXXXX";
    if (!mkdtemp(pattern)) {
      whyNot = "no temporary folder";
      return;
    }
    dir = pattern;
    const std::string socket = dir + "/bus";
    address = "unix:path=" + socket;
    if (!bus.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {},
                   dir + "/bus.log") ||
        !testsupport::waitFor([&] { return std::filesystem::exists(socket); }, 10s)) {
      whyNot = "dbus-daemon did not come up (log in " + dir + ")";
      return;
    }
    app = std::make_unique<QCoreApplication>(argc, argv);
    watcherThread = std::make_unique<QThread>();
    watcherThread->start();
    watcherContext = std::make_unique<QObject>();
    watcherContext->moveToThread(watcherThread.get());
    client = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("test-client"));
    if (!client.isConnected()) {
      whyNot = "cannot reach the private bus";
      app.reset();
    }
  }
  void TearDown() override {
    if (watcherThread) {
      watcherThread->quit();
      watcherThread->wait();
    }
    watcherContext.reset();
    client = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
    app.reset();
    bus.stop();
    display.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  int argc = 1;
  char name[16] = "sni_e2e_tests";
  char* argv[2] = {name, nullptr};
  std::string whyNot, dir, address;
  std::unique_ptr<testsupport::XSession> display;
  testsupport::ChildProcess bus;
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<QThread> watcherThread;
  std::unique_ptr<QObject> watcherContext;  // lives in watcherThread
  QDBusConnection client{QString()};
};

Desktop* desktop = static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop));

#define REQUIRE_DESKTOP() \
  if (!desktop->app) GTEST_SKIP() << desktop->whyNot

void pump() { QCoreApplication::processEvents(); }

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 15s) {
  return testsupport::waitFor(cond, timeout, pump);
}

void inWatcherThread(const std::function<void()>& work) {
  QMetaObject::invokeMethod(desktop->watcherContext.get(), work, Qt::BlockingQueuedConnection);
}

// The panel: a watcher made, run and ended in the watcher thread.
class Panel {
 public:
  Panel() {
    inWatcherThread([this] { watcher_ = std::make_unique<e2e::StatusNotifierWatcher>(); });
  }
  ~Panel() {
    inWatcherThread([this] { watcher_.reset(); });
  }
  bool start() {
    QString why;
    bool started = false;
    inWatcherThread([&] { started = watcher_->start(QString::fromStdString(desktop->address), &why); });
    EXPECT_TRUE(started) << why.toStdString();
    return started;
  }
  void stop() {
    inWatcherThread([this] { watcher_->stop(); });
  }
  QStringList items() const { return watcher_->items(); }
  int registrations() const { return watcher_->registrations(); }

 private:
  std::unique_ptr<e2e::StatusNotifierWatcher> watcher_;
};

// The program with its own configuration and runtime folders on the
// desktop's display and bus.
class Velmora {
 public:
  explicit Velmora(bool firstRun) {
    char pattern[] = "/tmp/velmora-sni-run-XXXXXX";
    if (const char* made = mkdtemp(pattern)) dir_ = made;
    std::filesystem::create_directories(dir_ + "/config");
    std::filesystem::create_directories(dir_ + "/runtime");
    chmod((dir_ + "/runtime").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    if (!firstRun) app::ModMain::WriteSetting("Velmora", "Not First Run", "True");
    // Every second, to the local host: the caption changes soon after start.
    testsupport::seedOnMachineSettings(
        [](const char* name, const char* value) { app::ModMain::WriteSetting("Velmora", name, value); });
    app::ModMain::WriteSetting("Velmora", "Sec", "1");
  }
  ~Velmora() {
    if (process_.pid() > 0) process_.stop(15);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool start() {
    testsupport::Environment env = desktop->display->environment();
    env["DBUS_SESSION_BUS_ADDRESS"] = desktop->address;
    env["XDG_CONFIG_HOME"] = dir_ + "/config";
    // The history the program records and the history window reads stays
    // in the test's folder.
    env["XDG_DATA_HOME"] = dir_ + "/data";
    env["XDG_RUNTIME_DIR"] = dir_ + "/runtime";
    env["QT_QPA_PLATFORM"] = "xcb";
    return process_.start({VELMORA_PROGRAM}, env, dir_ + "/velmora.log");
  }
  pid_t pid() const { return process_.pid(); }
  bool running() { return process_.running(); }
  std::string log() const {
    std::ifstream in(dir_ + "/velmora.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int terminate() {
    const auto sent = std::chrono::steady_clock::now();
    kill(process_.pid(), SIGTERM);
    const int code = process_.wait(10s);
    // Told, never judged: how long the end takes with a tray host on the bus.
    std::printf("SIGTERM to exit with a StatusNotifierItem host: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - sent)
                                           .count()));
    return code;
  }

  // The visible windows of the process: id and title.
  std::vector<std::pair<std::string, std::string>> windows() const {
    std::vector<std::pair<std::string, std::string>> found;
    const auto search = desktop->display->tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid())});
    std::istringstream ids(search.out);
    for (std::string id; ids >> id;) {
      const auto name = desktop->display->tool({"xdotool", "getwindowname", id});
      found.emplace_back(id, name.out.substr(0, name.out.find('\n')));
    }
    return found;
  }
  bool windowShown(const std::string& titleStart) const {
    for (const auto& [id, title] : windows())
      if (title.rfind(titleStart, 0) == 0) return true;
    return false;
  }
  bool settingsWindowShown() const { return windowShown("Settings - Velmora"); }
  // A visible window of the process not among known (the menu, say).
  bool newWindowShown(const std::set<std::string>& known) const {
    for (const auto& [id, title] : windows())
      if (!known.count(id)) return true;
    return false;
  }
  // The tray menu: the process's visible override-redirect window (a
  // pop-up the window manager does not place), or empty. A new window is not
  // enough: the overlay, mapped by a start-up timer, may appear at any moment.
  std::string menuWindow() const {
    for (const auto& [id, title] : windows()) {
      const auto info = desktop->display->tool({"xwininfo", "-id", id});
      if (info.out.find("Override Redirect State: yes") != std::string::npos) return id;
    }
    return {};
  }
  bool menuShown() const { return !menuWindow().empty(); }
  // The overlay: the process's window titled just "Velmora" that the window
  // manager may place (the menu is titled so too, but is a pop-up).
  bool overlayShown() const {
    for (const auto& [id, title] : windows()) {
      if (title != "Velmora") continue;
      const auto info = desktop->display->tool({"xwininfo", "-id", id});
      if (info.out.find("Override Redirect State: no") != std::string::npos) return true;
    }
    return false;
  }
  std::set<std::string> windowIds() const {
    std::set<std::string> ids;
    for (const auto& [id, title] : windows()) ids.insert(id);
    return ids;
  }
  // Whether a visible window of the process is no larger than a tray icon.
  bool iconSizedWindowShown() const {
    for (const auto& [id, title] : windows()) {
      const auto geometry = desktop->display->tool({"xdotool", "getwindowgeometry", "--shell", id});
      int width = 0, height = 0;
      std::istringstream lines(geometry.out);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
      }
      if (width <= 32 && height <= 32) return true;
    }
    return false;
  }

 private:
  std::string dir_;
  testsupport::ChildProcess process_;
};

// The item of the program among the panel's items ("" when none yet),
// found by the process that owns its bus name.
QString itemOf(const Panel& panel, pid_t pid) {
  for (const QString& item : panel.items()) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << item.left(item.indexOf(QLatin1Char('/')));
    const QDBusMessage reply = desktop->client.call(ask, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().constFirst().toUInt() == static_cast<unsigned>(pid))
      return item;
  }
  return {};
}

QDBusMessage callItem(const QString& item, const QString& interface, const QString& method, const QVariantList& args) {
  const qsizetype slash = item.indexOf(QLatin1Char('/'));
  QDBusMessage call = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash), interface, method);
  call.setArguments(args);
  return desktop->client.call(call, QDBus::Block, 5000);
}

struct ToolTip {
  QString title, text;
  bool valid = false;
};

ToolTip toolTipOf(const QString& item) {
  const QDBusMessage reply = callItem(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")});
  ToolTip tip;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return tip;
  const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
  if (!value.canConvert<QDBusArgument>()) return tip;
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QLatin1String("(sa(iiay)ss)")) return tip;
  QString iconName;
  argument.beginStructure();
  argument >> iconName;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    argument.beginStructure();
    argument >> width >> height >> pixels;
    argument.endStructure();
  }
  argument.endArray();
  argument >> tip.title >> tip.text;
  argument.endStructure();
  tip.valid = true;
  return tip;
}

QVariant itemProperty(const QString& item, const QString& name) {
  const QDBusMessage reply = callItem(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QStringLiteral("org.kde.StatusNotifierItem"), name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool request(const QString& item, const char* method, int x = 0, int y = 0) {
  return callItem(item, QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(method), {x, y}).type() ==
         QDBusMessage::ReplyMessage;
}

// A window's place and size on the root window (x, y, width, height).
std::array<int, 4> geometryOf(const std::string& id) {
  const auto shell = desktop->display->tool({"xdotool", "getwindowgeometry", "--shell", id});
  std::array<int, 4> g{-1, -1, -1, -1};
  std::istringstream lines(shell.out);
  for (std::string line; std::getline(lines, line);) {
    for (auto [key, index] : {std::pair{"X=", 0}, {"Y=", 1}, {"WIDTH=", 2}, {"HEIGHT=", 3}})
      if (line.rfind(key, 0) == 0) g[static_cast<std::size_t>(index)] = std::atoi(line.c_str() + std::strlen(key));
  }
  return g;
}

TEST(StatusNotifierTray, ItemRegistersWithAnIconAndATooltipThatFollowsTheCaption) {
  REQUIRE_DESKTOP();
  Panel panel;
  ASSERT_TRUE(panel.start());
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  QString item;
  ASSERT_TRUE(eventually([&] { return !(item = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();

  // The coloured icon as pixels; a click is no menu request.
  const QVariant pixmaps = itemProperty(item, QStringLiteral("IconPixmap"));
  ASSERT_TRUE(pixmaps.canConvert<QDBusArgument>());
  const QDBusArgument pictures = pixmaps.value<QDBusArgument>();
  ASSERT_EQ(pictures.currentSignature(), QStringLiteral("a(iiay)"));
  // One picture for each size panels draw at, each made at that size and
  // of one colour with the others (a host picks the nearest, never blurs
  // a 16-pixel one up to 21 or 24).
  std::map<int, quint32> centres;
  pictures.beginArray();
  while (!pictures.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    pictures.beginStructure();
    pictures >> width >> height >> pixels;
    pictures.endStructure();
    ASSERT_EQ(width, height);
    ASSERT_EQ(pixels.size(), width * height * 4) << width;
    const qsizetype at = (static_cast<qsizetype>(height / 2) * width + width / 2) * 4;
    centres[width] = qFromBigEndian<quint32>(pixels.constData() + at);  // ARGB
  }
  pictures.endArray();
  std::vector<int> sizes;
  for (const auto& [size, centre] : centres) sizes.push_back(size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));
  for (const auto& [size, centre] : centres)
    EXPECT_EQ(centre, centres[16]) << size << " px is not the colour of the 16 px picture";
  EXPECT_EQ(itemProperty(item, QStringLiteral("ItemIsMenu")).toBool(), false);

  // The overlay's caption as the title (some hosts show nothing else), the
  // program's name and version below it: with no hover ever reported, the
  // caption reaches the tooltip on its own.
  const QRegularExpression caption(QStringLiteral("^(Ping: \\d+ms|[A-Z][A-Za-z ]+)$"));
  ToolTip tip;
  ASSERT_TRUE(eventually([&] {
    tip = toolTipOf(item);
    return tip.valid && caption.match(tip.title).hasMatch();
  })) << "title \"" << tip.title.toStdString() << "\" text \"" << tip.text.toStdString() << "\"\n" << velmora.log();
  EXPECT_EQ(tip.text, QStringLiteral("Velmora v1.0.3"));
  // The tray icon of an XEmbed tray is not made as well.
  EXPECT_FALSE(velmora.iconSizedWindowShown()) << "an XEmbed icon as well";
  EXPECT_EQ(velmora.terminate(), 0) << velmora.log();
}

TEST(StatusNotifierTray, ActivateOpensTheSettingsWindowAndContextMenuTheMenu) {
  REQUIRE_DESKTOP();
  Panel panel;
  ASSERT_TRUE(panel.start());
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  QString item;
  ASSERT_TRUE(eventually([&] { return !(item = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();
  // A later run starts with the window hidden.
  std::this_thread::sleep_for(1500ms);
  ASSERT_FALSE(velmora.settingsWindowShown());

  ASSERT_TRUE(request(item, "Activate"));
  EXPECT_TRUE(eventually([&] { return velmora.settingsWindowShown(); }, 10s)) << velmora.log();

  // The menu comes with the request, beside the place the host gives
  // (left of it and just below, as at a tray icon), wherever the X pointer
  // is; Escape closes it.
  const std::set<std::string> before = velmora.windowIds();
  desktop->display->tool({"xdotool", "mousemove", "20", "20"});
  ASSERT_TRUE(request(item, "ContextMenu", 700, 500));
  std::string menu;
  EXPECT_TRUE(eventually([&] { return !(menu = velmora.menuWindow()).empty(); }, 10s)) << velmora.log();
  std::array<int, 4> at = geometryOf(menu);
  EXPECT_EQ(at[0] + at[2], 700) << "menu at " << at[0] << "," << at[1] << " size " << at[2] << "x" << at[3];
  EXPECT_EQ(at[1], 501);
  desktop->display->tool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(eventually([&] { return !velmora.menuShown(); }, 10s));
  // A place off the screen is brought onto it: the whole menu shows.
  ASSERT_TRUE(request(item, "ContextMenu", 90000, 90000));
  EXPECT_TRUE(eventually([&] { return !(menu = velmora.menuWindow()).empty(); }, 10s)) << velmora.log();
  at = geometryOf(menu);
  EXPECT_TRUE(at[0] >= 0 && at[1] >= 0 && at[0] + at[2] <= 1280 && at[1] + at[3] <= 1024)
      << "menu at " << at[0] << "," << at[1] << " size " << at[2] << "x" << at[3];
  desktop->display->tool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(eventually([&] { return !velmora.menuShown(); }, 10s));

  // The middle button's request opens nothing.
  ASSERT_TRUE(request(item, "SecondaryActivate"));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(velmora.newWindowShown(before));
  EXPECT_TRUE(velmora.running());
  EXPECT_EQ(velmora.terminate(), 0) << velmora.log();
}

TEST(StatusNotifierTray, TheMenusSecondEntryOpensTheHistoryWindow) {
  REQUIRE_DESKTOP();
  Panel panel;
  ASSERT_TRUE(panel.start());
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  QString item;
  ASSERT_TRUE(eventually([&] { return !(item = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();
  // The item registers while the program loads; a quarter of a second later
  // its start-up timer shows the overlay, and a menu open at that moment
  // closes. Ask for the menu once the overlay is up and the timer done.
  ASSERT_TRUE(eventually([&] { return velmora.overlayShown(); }, 10s)) << velmora.log();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(request(item, "ContextMenu"));
  ASSERT_TRUE(eventually([&] { return velmora.menuShown(); }, 10s)) << velmora.log();
  std::this_thread::sleep_for(400ms);
  // "Settings", "History", "Options", a line, "Exit": the second entry.
  desktop->display->tool({"xdotool", "key", "Down", "Down", "Return"});
  EXPECT_TRUE(eventually([&] { return velmora.windowShown("History - Velmora"); }, 10s)) << velmora.log();
  EXPECT_FALSE(velmora.settingsWindowShown());
  EXPECT_TRUE(velmora.running());
  EXPECT_EQ(velmora.terminate(), 0) << velmora.log();
}

// The exported menu as a panel that draws it reads it: each entry's label
// ("-" for a separator) and id.
struct MenuEntry {
  int id = -1;
  QString label;
};

std::vector<MenuEntry> readMenu(const QString& item, const QString& menuPath, QString* why) {
  const qsizetype slash = item.indexOf(QLatin1Char('/'));
  QDBusMessage ask = QDBusMessage::createMethodCall(item.left(slash), menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                    QStringLiteral("GetLayout"));
  ask << 0 << -1 << QStringList();
  const QDBusMessage reply = desktop->client.call(ask, QDBus::Block, 5000);
  std::vector<MenuEntry> entries;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u(ia{sv}av)")) {
    *why = reply.errorMessage() + QStringLiteral(" / ") + reply.signature();
    return entries;
  }
  const QDBusArgument layout = reply.arguments()[1].value<QDBusArgument>();
  int rootId = -1;
  QVariantMap rootProperties;
  layout.beginStructure();
  layout >> rootId >> rootProperties;
  layout.beginArray();
  while (!layout.atEnd()) {
    QDBusVariant child;
    layout >> child;
    const QDBusArgument node = child.variant().value<QDBusArgument>();
    MenuEntry entry;
    QVariantMap properties;
    node.beginStructure();
    node >> entry.id >> properties;
    node.endStructure();
    entry.label = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                      ? QStringLiteral("-")
                      : properties.value(QStringLiteral("label")).toString();
    entries.push_back(entry);
  }
  layout.endArray();
  layout.endStructure();
  return entries;
}

QDBusMessage callMenu(const QString& item, const QString& menuPath, const QString& method, const QVariantList& args) {
  const qsizetype slash = item.indexOf(QLatin1Char('/'));
  QDBusMessage call =
      QDBusMessage::createMethodCall(item.left(slash), menuPath, QStringLiteral("com.canonical.dbusmenu"), method);
  call.setArguments(args);
  return desktop->client.call(call, QDBus::Block, 5000);
}

bool clicked(const QString& item, const QString& menuPath, int id) {
  return callMenu(item, menuPath, QStringLiteral("Event"),
                  {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u})
             .type() == QDBusMessage::ReplyMessage;
}

// xfce4-panel, lxqt-panel and waybar: the menu is read from the item and
// drawn by the panel, entries come back as "clicked" events, and ContextMenu
// is never sent.
TEST(StatusNotifierTray, APanelThatDrawsTheExportedMenuReachesEveryEntry) {
  REQUIRE_DESKTOP();
  Panel panel;
  ASSERT_TRUE(panel.start());
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  QString item;
  ASSERT_TRUE(eventually([&] { return !(item = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();
  ASSERT_TRUE(eventually([&] { return velmora.overlayShown(); }, 10s)) << velmora.log();

  const QString menuPath = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
  ASSERT_FALSE(menuPath.isEmpty());
  ASSERT_NE(menuPath, QStringLiteral("/NO_DBUSMENU"));
  QString why;
  const std::vector<MenuEntry> entries = readMenu(item, menuPath, &why);
  std::vector<QString> labels;
  std::map<QString, int> ids;
  for (const MenuEntry& entry : entries) {
    labels.push_back(entry.label);
    ids[entry.label] = entry.id;
  }
  ASSERT_EQ(labels, (std::vector<QString>{QStringLiteral("Settings"), QStringLiteral("History"),
                                          QStringLiteral("Options"), QStringLiteral("-"), QStringLiteral("Exit")}))
      << why.toStdString();
  // What lxqt-panel sends before it shows the menu.
  EXPECT_EQ(callMenu(item, menuPath, QStringLiteral("AboutToShow"), {0}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(callMenu(item, menuPath, QStringLiteral("Event"),
                     {0, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(QString())), 0u})
                .type(),
            QDBusMessage::ReplyMessage);

  ASSERT_FALSE(velmora.settingsWindowShown());
  ASSERT_TRUE(clicked(item, menuPath, ids[QStringLiteral("History")]));
  EXPECT_TRUE(eventually([&] { return velmora.windowShown("History - Velmora"); }, 10s)) << velmora.log();
  EXPECT_FALSE(velmora.settingsWindowShown());
  ASSERT_TRUE(clicked(item, menuPath, ids[QStringLiteral("Options")]));
  EXPECT_TRUE(eventually([&] { return velmora.windowShown("Options - Velmora"); }, 10s)) << velmora.log();
  EXPECT_FALSE(velmora.settingsWindowShown());
  ASSERT_TRUE(clicked(item, menuPath, ids[QStringLiteral("Settings")]));
  EXPECT_TRUE(eventually([&] { return velmora.settingsWindowShown(); }, 10s)) << velmora.log();

  // "Exit" asks first: No keeps the program, Yes ends it.
  auto question = [&] {
    for (const auto& [id, title] : velmora.windows()) {
      const auto type = desktop->display->tool({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"});
      if (type.out.find("DIALOG") != std::string::npos) return id;
    }
    return std::string();
  };
  ASSERT_TRUE(clicked(item, menuPath, ids[QStringLiteral("Exit")]));
  std::string asked;
  ASSERT_TRUE(eventually([&] { return !(asked = question()).empty(); }, 10s)) << "no exit question\n" << velmora.log();
  desktop->display->tool({"xdotool", "windowfocus", "--sync", asked});
  desktop->display->tool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(eventually([&] { return question().empty(); }, 10s)) << "the question stayed";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(velmora.running()) << "No ended the program";
  ASSERT_TRUE(clicked(item, menuPath, ids[QStringLiteral("Exit")]));
  ASSERT_TRUE(eventually([&] { return !(asked = question()).empty(); }, 10s)) << velmora.log();
  desktop->display->tool({"xdotool", "windowfocus", "--sync", asked});
  desktop->display->tool({"xdotool", "key", "Return"});
  EXPECT_TRUE(eventually([&] { return !velmora.running(); }, 10s)) << "Yes did not end the program\n" << velmora.log();
}

TEST(StatusNotifierTray, APanelStartedAfterTheProgramGetsTheIconAndAgainAfterItsRestart) {
  REQUIRE_DESKTOP();
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  // Up and running without any tray: the overlay shows, nothing registers.
  ASSERT_TRUE(eventually([&] { return !velmora.windows().empty(); })) << velmora.log();
  Panel panel;
  ASSERT_TRUE(panel.start());
  QString item;
  EXPECT_TRUE(eventually([&] { return !(item = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();

  // The panel restarts: the program hears the watcher again and registers anew.
  panel.stop();
  ASSERT_TRUE(panel.items().isEmpty());
  ASSERT_TRUE(panel.start());
  QString again;
  EXPECT_TRUE(eventually([&] { return !(again = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();
  EXPECT_TRUE(toolTipOf(again).valid);
  EXPECT_EQ(velmora.terminate(), 0) << velmora.log();
}

// xfce4-panel is both trays at once: restarted, it takes the X tray
// selection and the watcher name again, and the program hears "the tray is
// back" twice. The item registers once with the new watcher.
TEST(StatusNotifierTray, APanelThatComesBackAsBothTraysGetsOneRegistration) {
  REQUIRE_DESKTOP();
  Panel panel;
  ASSERT_TRUE(panel.start());
  std::string why;
  ASSERT_TRUE(desktop->display->startTray(&why)) << why;
  struct TrayGone {
    ~TrayGone() { desktop->display->stopTray(); }
  } trayGone;
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  ASSERT_TRUE(eventually([&] { return !itemOf(panel, velmora.pid()).isEmpty(); })) << velmora.log();
  ASSERT_TRUE(eventually([&] { return velmora.overlayShown(); }, 10s)) << velmora.log();
  std::this_thread::sleep_for(1s);

  panel.stop();
  desktop->display->stopTray();
  ASSERT_TRUE(eventually([&] { return !desktop->display->trayOwned(); }, 10s));
  ASSERT_TRUE(panel.start());
  ASSERT_TRUE(desktop->display->startTray(&why)) << why;
  QString again;
  ASSERT_TRUE(eventually([&] { return !(again = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();
  // Both announcements have long been heard by now.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(panel.registrations(), 1);
  EXPECT_EQ(itemOf(panel, velmora.pid()), again) << "the item that registered went away";
  EXPECT_TRUE(toolTipOf(again).valid) << "the item does not answer";
  EXPECT_EQ(velmora.terminate(), 0) << velmora.log();
}

}  // namespace
