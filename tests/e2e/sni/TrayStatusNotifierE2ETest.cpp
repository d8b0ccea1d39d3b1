// The real program on a desktop whose tray is a StatusNotifierItem host:
// a private X display without an XEmbed tray, a private session bus, and a
// watcher of ours standing for the panel. The icon must register with the
// watcher, carry the two-line tooltip and keep it current, open the
// settings window on Activate (a left click on such trays) and the tray
// menu on ContextMenu, and turn up when the panel starts after the program.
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
#include <QDBusVariant>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    kill(process_.pid(), SIGTERM);
    return process_.wait(10s);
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

bool request(const QString& item, const char* method) {
  return callItem(item, QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(method), {0, 0}).type() ==
         QDBusMessage::ReplyMessage;
}

TEST(StatusNotifierTray, ItemRegistersWithAnIconAndATooltipThatFollowsTheCaption) {
  REQUIRE_DESKTOP();
  Panel panel;
  ASSERT_TRUE(panel.start());
  Velmora velmora(false);
  ASSERT_TRUE(velmora.start());
  QString item;
  ASSERT_TRUE(eventually([&] { return !(item = itemOf(panel, velmora.pid())).isEmpty(); })) << velmora.log();

  // The coloured icon as pixels, and no exported menu for the host to open.
  const QVariant pixmaps = itemProperty(item, QStringLiteral("IconPixmap"));
  ASSERT_TRUE(pixmaps.canConvert<QDBusArgument>());
  EXPECT_EQ(pixmaps.value<QDBusArgument>().currentSignature(), QStringLiteral("a(iiay)"));
  EXPECT_EQ(itemProperty(item, QStringLiteral("ItemIsMenu")).toBool(), false);

  // The first line as the title, the overlay's caption below it: with no
  // hover ever reported, the caption reaches the tooltip on its own.
  const QRegularExpression caption(QStringLiteral("^(Ping: \\d+ms|[A-Z][A-Za-z ]+)$"));
  ToolTip tip;
  ASSERT_TRUE(eventually([&] {
    tip = toolTipOf(item);
    return tip.valid && caption.match(tip.text).hasMatch();
  })) << "title \"" << tip.title.toStdString() << "\" text \"" << tip.text.toStdString() << "\"\n" << velmora.log();
  EXPECT_EQ(tip.title, QStringLiteral("Velmora v1.0.3"));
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

  // The menu comes with the request; Escape closes it.
  const std::set<std::string> before = velmora.windowIds();
  ASSERT_TRUE(request(item, "ContextMenu"));
  EXPECT_TRUE(eventually([&] { return velmora.menuShown(); }, 10s)) << velmora.log();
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
  // "Settings", "History", a line, "Exit": the second entry.
  desktop->display->tool({"xdotool", "key", "Down", "Down", "Return"});
  EXPECT_TRUE(eventually([&] { return velmora.windowShown("History - Velmora"); }, 10s)) << velmora.log();
  EXPECT_FALSE(velmora.settingsWindowShown());
  EXPECT_TRUE(velmora.running());
  EXPECT_EQ(velmora.terminate(), 0) << velmora.log();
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

}  // namespace
