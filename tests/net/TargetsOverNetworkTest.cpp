// Several targets at once over a real network, in the running settings
// window and overlay: the first target (the router) beside four further
// ones, a slow far host, a silent one, an unreachable one and an IPv6 host,
// all probed on the first target's engine. Each result comes to its own
// row of the overlay, and the tray's colour follows the first target or the
// worst one, as stored.
#include "PrivateNetwork.h"

#include "app/insight/ProbeInsight.h"
#include "app/options/ProgramOptions.h"
#include "app/settings/FrmMain.h"
#include "app/targets/FurtherTargets.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace net_test;

QApplication& application() {
  static int argc = 1;
  static char name[] = "net_targets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication instance(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return instance;
}

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(TargetsOverNetwork, EachTargetOnItsOwnRowAndTheTrayFollowingFirstOrWorst) {
  application();
  std::string whyNot;
  const std::unique_ptr<PrivateNetwork> network = PrivateNetwork::build(whyNot);
  if (!network) GTEST_SKIP() << whyNot;
  std::string error;
  ASSERT_TRUE(network->allowPingSockets(true, error)) << error;
  BackgroundProgram responder = network->startResponder(200, error);
  ASSERT_TRUE(responder.running()) << error;
  const PrivateNetwork::Inside inside(network->client(), error);
  ASSERT_TRUE(inside.entered()) << error;

  std::map<QString, QString> store = {
      {"Not First Run", "True"}, {"IP", kRouterAddress}, {"Sec", "1"}, {"Timeout", "1000"},
      {"Overlay Rows", "5"},
      {"1", QStringLiteral("%1;icmp;slow").arg(kFarAddress)},
      {"2", QStringLiteral("%1;icmp;lost").arg(kFar6Address)},
      {"3", QStringLiteral("%1;;unreachable").arg(kUnreachableAddress)},
      {"4", QStringLiteral("%1;auto;v6").arg(kRouter6Address)},
  };
  auto read = [&store](const QString&, const QString& name) {
    const auto it = store.find(name);
    return it == store.end() ? QString() : it->second;
  };
  platform::icmp::SystemNetworkApi echoes(platform::icmp::SocketPreference::DatagramOnly);
  app::FrmMainServices services;
  services.readSetting = read;
  services.writeSetting = [&store](const QString&, const QString& name, const QString& text) { store[name] = text; };
  services.network = &echoes;
  services.askExit = [](QWidget*) { return true; };
  app::FrmMain frm(services);
  frm.Form_Load();
  frm.Timer1_Timer();
  app::InsightSettings insightSettings;
  insightSettings.recordHistory = false;
  app::ProbeInsight insight(insightSettings);
  app::ProgramOptions options(frm, insight, read);
  app::FurtherTargets targets(frm, insight, read);
  options.setFurtherTargets(&targets);

  overlay::FrmShowPing& overlay = *frm.overlayWindow();
  ASSERT_EQ(overlay.rowCount(), 5);
  auto row = [&overlay](int k) { return overlay.rows().controls().at(static_cast<std::size_t>(k - 2))->caption(); };
  const bool answered = waitFor(
      [&] {
        if (!overlay.Label1().caption().startsWith("Ping: ")) return false;
        for (int k = 2; k <= 5; ++k)
          if (row(k).endsWith(": -")) return false;
        return true;
      },
      20000);
  ASSERT_TRUE(answered) << overlay.Label1().caption().toStdString() << " | " << row(2).toStdString() << " | "
                        << row(3).toStdString() << " | " << row(4).toStdString() << " | " << row(5).toStdString();

  // Each row its own target's result.
  const QRegularExpressionMatch slow = QRegularExpression("^slow: (\\d+)ms$").match(row(2));
  ASSERT_TRUE(slow.hasMatch()) << row(2).toStdString();
  EXPECT_GE(slow.captured(1).toInt(), 200);
  EXPECT_EQ(row(3), "lost: Request Timeout");
  EXPECT_EQ(row(4), "unreachable: Destination Host Not Reachable");
  EXPECT_TRUE(QRegularExpression("^v6: \\d+ms$").match(row(5)).hasMatch()) << row(5).toStdString();
  // In their classes' colours: yellow for 200 ms, red for a lost probe.
  EXPECT_EQ(overlay.rows().controls().at(0)->captionINColor(), core::rgb(240, 200, 30));
  EXPECT_EQ(overlay.rows().controls().at(1)->captionINColor(), core::rgb(230, 40, 40));

  // The first target is the router, fast: green, unless the worst counts.
  const platform::Picture red = frm.Image(1).picture();
  const platform::Picture green = frm.Image(3).picture();
  EXPECT_EQ(frm.SysTrayMain().Icon(), green);
  store["Tray Follows"] = "worst";
  options.apply();
  EXPECT_EQ(frm.SysTrayMain().Icon(), red);
  // It stays so as the echoes go on.
  waitFor([] { return false; }, 1500);
  EXPECT_EQ(frm.SysTrayMain().Icon(), red);
  store["Tray Follows"] = "first";
  options.apply();
  EXPECT_EQ(frm.SysTrayMain().Icon(), green);

  options.setFurtherTargets(nullptr);
  frm.Unload(app::UnloadMode::AppWindows);
}

}  // namespace
