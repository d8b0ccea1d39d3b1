// "TaskbarCreated" from the D-Bus side: on a private session bus, a
// StatusNotifierWatcher name gaining an owner reaches every hidden window.
#include "PrivateSessionBus.h"
#include "Process.h"

#include "platform/notify/MessageWindows.h"
#include "platform/notify/TaskbarWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;

// A private bus daemon and the application, made once for the program.
struct BusWorld : ::testing::Environment {
  void SetUp() override {
    bus = testsupport::PrivateSessionBus::start(whyNot);
    if (!bus) return;
    address = bus->address();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no display needed for the bus
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override {
    app.reset();
    bus.reset();
  }
  int argc = 1;
  char name[24] = "taskbar_watcher_tests";
  char* argv[2] = {name, nullptr};
  std::string whyNot, address;
  std::unique_ptr<testsupport::PrivateSessionBus> bus;
  std::unique_ptr<QGuiApplication> app;
};

BusWorld* world = static_cast<BusWorld*>(::testing::AddGlobalTestEnvironment(new BusWorld));

TEST(TaskbarWatcherDBus, WatcherNameGainingAnOwnerIsHeardByHiddenWindows) {
  if (!world->app) GTEST_SKIP() << world->whyNot;
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

  const std::uint32_t taskbarCreated = platform::registerWindowMessage("TaskbarCreated");
  int heard = 0;
  platform::WindowClass listener;
  listener.className = "Watcher Test Class";
  listener.procedure = [&](platform::Hwnd w, std::uint32_t m, platform::WParam wp, platform::LParam lp) {
    if (m == taskbarCreated) ++heard;
    return platform::defWindowProc(w, m, wp, lp);
  };
  ASSERT_TRUE(platform::registerClass(listener));
  const platform::Hwnd window =
      platform::createWindowEx(0, "Watcher Test Class", "", 0, 0, 0, 100, 100, 0, 0, 0);
  platform::startTaskbarWatcher();

  // A tray host on its own connection, the way a desktop's panel would come up.
  auto host = QDBusConnection::connectToBus(QString::fromStdString(world->address), "host");
  ASSERT_TRUE(host.isConnected());
  ASSERT_TRUE(host.registerService("org.kde.StatusNotifierWatcher"));
  EXPECT_TRUE(testsupport::waitFor([&] { return heard == 1; }, 10s, [] { QCoreApplication::processEvents(); }));

  // The host goes away (nothing to hear) and comes back (heard again).
  ASSERT_TRUE(host.unregisterService("org.kde.StatusNotifierWatcher"));
  ASSERT_TRUE(host.registerService("org.kde.StatusNotifierWatcher"));
  EXPECT_TRUE(testsupport::waitFor([&] { return heard == 2; }, 10s, [] { QCoreApplication::processEvents(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 2);

  QDBusConnection::disconnectFromBus("host");
  platform::destroyWindow(window);
  platform::unregisterClass("Watcher Test Class", platform::programInstance());
}

}  // namespace
