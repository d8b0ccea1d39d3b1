// Alerts from the real program: it runs in a private network pinging the
// far host once a second, with alerts on, on a private session bus where
// the test itself owns org.freedesktop.Notifications. The far host's
// responder answers (the start state, not announced), stops (bad), and
// answers again (recovered); each change arrives as a Notify call.
#include "PrivateNetwork.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;

// Summary and body of each Notify call.
class NotificationServer final : public QDBusVirtualObject {
 public:
  // Accepts only Notify; any other member returns false, so the connection handles it. Notify's
  // eight arguments put the summary at index 3 and the body at index 4; a call with another count
  // is answered but not stored.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    const QVariantList args = message.arguments();
    if (args.size() == 8) received.emplace_back(args[3].toString(), args[4].toString());
    // The reply's id is the count after storing, so the first stored notification gets 1.
    connection.send(message.createReply(QVariantList{static_cast<uint>(received.size())}));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  std::vector<std::pair<QString, QString>> received;
};

class AlertRun : public ::testing::Test {
 protected:
  // Built once for the suite; when building fails, whyNoNetwork keeps the reason and each test
  // skips.
  static void SetUpTestSuite() { network = net_test::PrivateNetwork::build(whyNoNetwork); }
  static void TearDownTestSuite() {
    network.reset();
    // Before the program's static objects go: Qt's bus machinery ends with
    // the application, not after it.
    application.reset();
  }

  void SetUp() override {
    if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession();
    if (!network) GTEST_SKIP() << whyNoNetwork;
    if (!testsupport::haveProgram("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    // mkdtemp replaces the X's in place, so the array must be writable; each test gets its own bus
    // directory.
    char dirTemplate[] = "/tmp/velmora-alert-bus-XXXXXX";
    ASSERT_TRUE(mkdtemp(dirTemplate));
    busDir = dirTemplate;
    const std::string socket = busDir + "/bus";
    busAddress = "unix:path=" + socket;
    busDaemon.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress}, {},
                    busDir + "/daemon.log");
    // The daemon creates the socket once it listens, and connecting any earlier would fail.
    ASSERT_TRUE(ProgramRun::waitFor([&] { return std::filesystem::exists(socket); })) << "no bus daemon";
    // One application serves the whole suite: it is kept in a static and only reset in
    // TearDownTestSuite.
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
    // A fresh name per test, because Qt hands back the existing connection for a name still in use
    // until disconnectFromBus.
    connectionName = QStringLiteral("alert-e2e-%1").arg(++made);
    bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName));
    ASSERT_TRUE(bus->isConnected());
    // The object is registered before the service name is claimed, so a Notify arriving right
    // after the claim finds its handler.
    ASSERT_TRUE(bus->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
    ASSERT_TRUE(bus->registerService(QStringLiteral("org.freedesktop.Notifications")));
  }

  void TearDown() override {
    // The program goes first so it sends nothing more, then the responder; the object is
    // unregistered before server, a member, is destroyed.
    run.reset();
    responder.stop();
    if (bus) {
      bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
      bus.reset();
      QDBusConnection::disconnectFromBus(connectionName);
    }
    // The daemon stops only after the connection is closed; the directory with its socket and log
    // is removed last.
    busDaemon.stop();
    if (!busDir.empty()) std::filesystem::remove_all(busDir);
  }

  bool waitForNotifications(std::size_t count, std::chrono::milliseconds timeout) {
    return ProgramRun::waitFor(
        [&] {
          // No event loop runs in the test, so incoming calls reach server only when events are
          // processed here.
          QCoreApplication::processEvents();
          return server.received.size() >= count;
        },
        timeout);
  }

  static std::unique_ptr<net_test::PrivateNetwork> network;
  static std::string whyNoNetwork;
  // Counts connections made across tests, keeping their names unique.
  static inline int made = 0;
  int argc = 1;
  char name[16] = "alert_e2e";
  char* argv[2] = {name, nullptr};
  static inline std::unique_ptr<QCoreApplication> application;
  std::string busDir, busAddress;
  testsupport::ChildProcess busDaemon;
  QString connectionName;
  std::unique_ptr<QDBusConnection> bus;
  NotificationServer server;
  net_test::BackgroundProgram responder;
  ConfigHome config;
  std::unique_ptr<ProgramRun> run;
};

std::unique_ptr<net_test::PrivateNetwork> AlertRun::network;
std::string AlertRun::whyNoNetwork;

TEST_F(AlertRun, BadAndRecoveredReachTheNotificationService) {
  std::string error;
  // The responder on the far host makes the first probes succeed.
  responder = network->startResponder(0, error);
  ASSERT_TRUE(responder.running()) << error;
  config.write("Not First Run", "True");
  config.write("IP", net_test::kFarAddress);
  config.write("Sec", "1");
  config.write("Timeout", "500");
  config.write("Alerts", "True");
  // Only runs of probes count here: the loss share is left out of reach.
  config.write("Alert Loss Percent", "100");
  run = std::make_unique<ProgramRun>(config);
  // Runs the program inside the client network namespace so its pings reach the far host.
  run->runThrough({"ip", "netns", "exec", network->client()});
  // Points the program at the private bus, whose notification service is this test's server.
  run->useSessionBus(busAddress);
  ASSERT_TRUE(run->start());

  // Replies for a while: the start state, never announced.
  std::this_thread::sleep_for(6s);
  QCoreApplication::processEvents();
  ASSERT_TRUE(run->running()) << run->log();
  // The streamed summary is built only when the expectation fails, that is, when something was
  // received, so front() has an element.
  EXPECT_TRUE(server.received.empty()) << server.received.front().first.toStdString();

  // With the responder gone every probe is lost; at one probe a second with a 500 ms timeout, the
  // alert fits within 15 s.
  responder.stop();
  ASSERT_TRUE(waitForNotifications(1, 15s)) << run->log();
  EXPECT_EQ(server.received[0].first.toStdString(), std::string("Connection to ") + net_test::kFarAddress + " is bad");
  EXPECT_EQ(server.received[0].second.toStdString(), "3 red probes in a row");

  // Restarting the responder lets probes succeed again, which brings the second notice checked
  // next.
  responder = network->startResponder(0, error);
  ASSERT_TRUE(responder.running()) << error;
  ASSERT_TRUE(waitForNotifications(2, 15s)) << run->log();
  EXPECT_EQ(server.received[1].first.toStdString(), std::string("Connection to ") + net_test::kFarAddress + " recovered");
  EXPECT_EQ(server.received[1].second.toStdString(), "3 good probes in a row");
  // terminate returns the program's exit code, and 0 is expected after both alerts.
  EXPECT_EQ(run->terminate(), 0);
}

}  // namespace
