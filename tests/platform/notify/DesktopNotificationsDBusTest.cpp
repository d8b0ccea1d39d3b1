// Desktop notifications over a real bus: a private session bus daemon, and
// on it a small notification service of the test's own that records what it
// is sent, as a desktop's notification daemon would receive it.
#include "PrivateSessionBus.h"
#include "Process.h"

#include "platform/notify/DesktopNotifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One environment for the whole test program. If the private bus cannot start, `app` stays null
// and each test skips with `whyNot` as its reason. Otherwise the session bus address is pointed at
// the private daemon before the application exists, so session bus connections made after this
// reach that daemon.
struct BusWorld : ::testing::Environment {
  void SetUp() override {
    bus = testsupport::PrivateSessionBus::start(whyNot);
    if (!bus) return;
    address = bus->address();
    // Overwrite flag 1 replaces any session bus address inherited from the shell that runs the
    // tests.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    app = std::make_unique<QCoreApplication>(argc, argv);
    // TheServiceReceivesSummaryAndBody expects this name as the first Notify argument.
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  }
  void TearDown() override {
    app.reset();
    bus.reset();
  }
  // `QCoreApplication` keeps references to `argc` and `argv`, so they live as members for as long
  // as `app` does.
  int argc = 1;
  char name[32] = "desktop_notifications_tests";
  char* argv[2] = {name, nullptr};
  std::string whyNot, address;
  std::unique_ptr<testsupport::PrivateSessionBus> bus;
  std::unique_ptr<QCoreApplication> app;
};

// gtest takes ownership of the environment; the pointer is kept so tests can read `app`, `whyNot`
// and `address`.
BusWorld* world = static_cast<BusWorld*>(::testing::AddGlobalTestEnvironment(new BusWorld));

// The service side of org.freedesktop.Notifications: answers Notify with a
// new id and keeps the arguments.
class NotificationServer final : public QDBusVirtualObject {
 public:
  explicit NotificationServer(QDBusConnection connection) : connection_(std::move(connection)) {}
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false for any other member leaves the message unanswered by this object.
    if (message.member() != QLatin1String("Notify")) return false;
    received.push_back(message.arguments());
    // The reply id is the count received so far: 1 for the first Notify, 2 for the second, never
    // 0.
    connection.send(message.createReply(QVariantList{static_cast<uint>(received.size())}));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  std::vector<QVariantList> received;

 private:
  QDBusConnection connection_;
};

// One event loop pass, handed to `waitFor` so D-Bus replies and name-owner signals are delivered
// while it polls.
void pump() { QCoreApplication::processEvents(); }

// No connection owns the notifications name on the private bus, so the caller's fallback must run.
TEST(DesktopNotifications, WithoutAServiceNothingIsSentAndTheCallerIsTold) {
  if (!world->app) GTEST_SKIP() << world->whyNot;
  platform::DesktopNotifications notifications;
  EXPECT_FALSE(notifications.available());
  bool toldOtherwise = false;
  notifications.notify(QStringLiteral("summary"), QStringLiteral("body"), [&] { toldOtherwise = true; });
  EXPECT_TRUE(testsupport::waitFor([&] { return toldOtherwise; }, 10s, pump));
}

TEST(DesktopNotifications, TheServiceReceivesSummaryAndBody) {
  if (!world->app) GTEST_SKIP() << world->whyNot;
  // A separately named connection, so the service is a different bus client from the caller.
  auto service = QDBusConnection::connectToBus(QString::fromStdString(world->address), QStringLiteral("service"));
  ASSERT_TRUE(service.isConnected());
  NotificationServer server(service);
  // The object is registered before the name, so a Notify sent as soon as the name has an owner
  // finds a handler.
  ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

  platform::DesktopNotifications notifications;
  EXPECT_TRUE(notifications.available());
  bool toldOtherwise = false;
  notifications.notify(QStringLiteral("Connection bad"), QStringLiteral("3 red probes"), [&] { toldOtherwise = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return !server.received.empty(); }, 10s, pump));
  const QVariantList& args = server.received.front();
  // Notify carries eight arguments: app name, replaced id, icon, summary, body, actions, hints and
  // timeout. Here 0 replaces nothing and -1 leaves the timeout to the server.
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), QStringLiteral("Velmora"));
  EXPECT_EQ(args[1].toUInt(), 0u);
  EXPECT_EQ(args[3].toString(), QStringLiteral("Connection bad"));
  EXPECT_EQ(args[4].toString(), QStringLiteral("3 red probes"));
  EXPECT_EQ(args[7].toInt(), -1);

  // The service leaving the bus sends the caller back to its other route.
  service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  // Availability only drops once the name-owner change has been delivered, hence the wait.
  EXPECT_TRUE(testsupport::waitFor([&] { return !notifications.available(); }, 10s, pump));
  // The answer to the first came back, so it was not sent elsewhere.
  EXPECT_FALSE(toldOtherwise);
  notifications.notify(QStringLiteral("Connection bad"), QStringLiteral("again"), [&] { toldOtherwise = true; });
  EXPECT_TRUE(testsupport::waitFor([&] { return toldOtherwise; }, 10s, pump));
  // The second message went to the fallback only; the server still holds just the first.
  EXPECT_EQ(server.received.size(), 1u);
  // `server` is a local object, so it is unregistered before it is destroyed at the end of scope.
  service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  QDBusConnection::disconnectFromBus(QStringLiteral("service"));
}

}  // namespace
