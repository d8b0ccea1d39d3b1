// Further targets in the running program: a stored list is probed beside
// the settings window's target on its engine, each result shows in the
// tray's tooltip, and the tray's colour follows the first target or the
// worst one as stored. Without a list nothing changes.
#include "LoopbackListener.h"
#include "../settings/FrmMainFixture.h"

#include "app/insight/ProbeInsight.h"
#include "app/options/ProgramOptions.h"
#include "app/targets/FurtherTargets.h"
#include "platform/icmp/ProbeEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using apptest::Harness;


bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

struct Program {
  // Raw sockets only and no helper for them: every ICMP probe on this engine
  // is answered "General Failure" (red), whatever this machine allows.
  platform::icmp::ProbeEngine engine{platform::icmp::SocketPreference::RawOnly};
  Harness h;
  std::unique_ptr<app::ProbeInsight> insight;
  std::unique_ptr<app::ProgramOptions> options;
  std::unique_ptr<app::FurtherTargets> targets;

  explicit Program(std::initializer_list<std::pair<const QString, QString>> stored) : h(stored) {
    h.network.engine = &engine;
    h.start();
    app::InsightSettings settings;
    settings.recordHistory = false;
    insight = std::make_unique<app::ProbeInsight>(settings);
    auto read = [this](const QString&, const QString& name) {
      const auto it = h.store.find(name);
      return it == h.store.end() ? QString() : it->second;
    };
    options = std::make_unique<app::ProgramOptions>(*h.frm, *insight, read);
    h.frm->echoCycle()->setProbeObserver(insight.get());
    targets = std::make_unique<app::FurtherTargets>(*h.frm, *insight, read);
    options->setFurtherTargets(targets.get());
  }
  ~Program() {
    options->setFurtherTargets(nullptr);
    h.frm->echoCycle()->setProbeObserver(nullptr);
  }
  QString tooltip() {
    h.frm->SysTrayMain_MouseMove();
    return h.frm->SysTrayMain().ToolTip();
  }
  bool everyRowAnswered() const {
    for (const app::TargetRow& row : targets->board().rows())
      if (row.result.isEmpty()) return false;
    return true;
  }
};

TEST(FurtherTargets, EachResultIsInTheTooltipAndTheTrayFollowsFirstOrWorst) {
  LoopbackListener web;
  Program p({{"Not First Run", "True"},
             {"Sec", "1"},
             {"Overlay Rows", "5"},
             {"1", QStringLiteral("127.0.0.1;tcp:%1;web").arg(web.port())},
             {"2", "127.0.0.1;icmp;blocked"}});
  ASSERT_EQ(p.targets->board().rows().size(), 2u);
  const platform::Picture red = p.h.frm->Image(1).picture();
  const platform::Picture green = p.h.frm->Image(3).picture();
  ASSERT_TRUE(waitFor([&] { return p.everyRowAnswered() && p.h.network.echoes > 0; }));
  // Only the first target's echo counts: it answers 23 ms, green.
  EXPECT_EQ(p.h.frm->SysTrayMain().Icon(), green);
  const QString tip = p.tooltip();
  EXPECT_TRUE(tip.startsWith("Velmora v1.0.3\r\nPing: 23ms\r\n")) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QRegularExpression("\r\nweb: \\d+ms\r\n"))) << tip.toStdString();
  EXPECT_TRUE(tip.endsWith("\r\nblocked: General Failure")) << tip.toStdString();
  // Five rows asked for, three targets: three rows, each its target's.
  ASSERT_EQ(p.h.overlay().rowCount(), 3);
  EXPECT_EQ(p.h.overlay().rows().controls().at(1)->caption(), "blocked: General Failure");

  // Worst: red at once, without waiting for the next echo.
  p.h.store["Tray Follows"] = "worst";
  p.options->apply();
  EXPECT_EQ(p.h.frm->SysTrayMain().Icon(), red);
  p.h.store["Tray Follows"] = "first";
  p.options->apply();
  EXPECT_EQ(p.h.frm->SysTrayMain().Icon(), green);

  // The blocked target leaves the list: its row goes, the others stay.
  p.h.store.erase("2");
  p.targets->reload();
  ASSERT_EQ(p.targets->board().rows().size(), 1u);
  EXPECT_EQ(p.targets->board().rows().front().name(), "web");
  EXPECT_FALSE(p.tooltip().contains("blocked"));
  EXPECT_EQ(p.h.overlay().rowCount(), 2);
}

TEST(FurtherTargets, WithoutAListTheTooltipAndTrayAreTheFirstTargetsAlone) {
  Program p({{"Not First Run", "True"}, {"Sec", "1"}, {"Tray Follows", "worst"}});
  EXPECT_TRUE(p.targets->board().rows().empty());
  ASSERT_TRUE(waitFor([&] { return p.h.network.echoes > 0; }));
  EXPECT_EQ(p.tooltip(), "Velmora v1.0.3\r\nPing: 23ms");
  EXPECT_EQ(p.h.frm->SysTrayMain().Icon(), p.h.frm->Image(3).picture());
  EXPECT_EQ(p.engine.inFlight(), 0u);
}

TEST(FurtherTargets, TheTooltipKeepsToItsRecordsSizeAndSaysHowManyDidNotFit) {
  LoopbackListener web;
  Program p({{"Not First Run", "True"}, {"Sec", "1"}});
  for (int i = 1; i <= 30; ++i)
    p.h.store[QString::number(i)] = QStringLiteral("127.0.0.%1;tcp:%2;host number %1").arg(i).arg(web.port());
  p.targets->reload();
  ASSERT_EQ(p.targets->board().rows().size(), 30u);
  const QString tip = p.tooltip();
  EXPECT_LE(tip.toUtf8().size(), 127) << tip.toStdString();
  EXPECT_TRUE(tip.contains("\r\nhost number 1: -\r\n")) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QRegularExpression("\r\n\\+\\d+ more$"))) << tip.toStdString();
}

}  // namespace
