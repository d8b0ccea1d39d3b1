// The live options in the running program: the tooltip's third line, the
// overlay's graph, the thresholds and the alerts' balloon route follow the
// store each time the options page reports a change, and a store without
// them leaves everything as it was.
#include "../settings/FrmMainFixture.h"

#include "app/insight/ProbeInsight.h"
#include "app/options/ProgramOptions.h"
#include "platform/notify/NotifyArea.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

namespace {

using apptest::Harness;

class RecordingArea final : public platform::NotifyArea {
 public:
  bool notify(std::uint32_t operation, const platform::NotifyIconData& data) override {
    if (operation == platform::NIM_MODIFY && (data.uFlags & platform::NIF_INFO) != 0)
      balloons.emplace_back(platform::textField(data.szInfoTitle), platform::textField(data.szInfo));
    if (operation == platform::NIM_MODIFY && (data.uFlags & platform::NIF_TIP) != 0)
      tips.push_back(platform::textField(data.szTip));
    return true;
  }
  bool iconRect(platform::Hwnd, std::uint32_t, QRect*) const override { return false; }
  std::vector<std::pair<QString, QString>> balloons;
  std::vector<QString> tips;
};

struct Program {
  std::shared_ptr<RecordingArea> area = std::make_shared<RecordingArea>();
  std::shared_ptr<platform::NotifyArea> previousArea = platform::setNotifyArea(area);
  Harness h{{"Not First Run", "True"}};
  std::unique_ptr<app::ProbeInsight> insight;
  std::unique_ptr<app::ProgramOptions> options;

  Program() {
    // No session bus: the alerts take the balloon route.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    h.start();
    app::InsightSettings settings;
    settings.recordHistory = false;
    insight = std::make_unique<app::ProbeInsight>(settings);
    options = std::make_unique<app::ProgramOptions>(*h.frm, *insight, [this](const QString&, const QString& name) {
      const auto it = h.store.find(name);
      return it == h.store.end() ? QString() : it->second;
    });
  }
  ~Program() {
    options.reset();
    platform::setNotifyArea(previousArea);
  }
  void probe(std::optional<std::int32_t> rtt) {
    ping::ProbeOutcome outcome;
    outcome.target = "192.0.2.1";
    outcome.status = rtt ? 0 : 11010;
    outcome.roundTripMs = rtt;
    insight->probeFinished(outcome);
  }
  void set(const QString& name, const QString& text) {
    h.store[name] = text;
    options->apply();
  }
  QString tooltip() {
    h.frm->SysTrayMain_MouseMove();
    return h.frm->SysTrayMain().ToolTip();
  }
};

TEST(ProgramOptions, TooltipHasItsStatisticsLineOnlyWhenAskedFor) {
  Program p;
  p.probe(20);
  p.probe(std::nullopt);
  p.probe(30);
  const QString twoLines = "Velmora v1.0.3\r\n" + p.h.overlay().Label1().caption();
  EXPECT_EQ(p.tooltip(), twoLines);
  p.set("Statistics In Tooltip", "True");
  EXPECT_EQ(p.tooltip(), twoLines + QString::fromUtf8("\r\nloss 33.3 % \u00b7 avg 25.0 ms \u00b7 jitter 0.6 ms"));
  p.set("Statistics In Tooltip", "False");
  EXPECT_EQ(p.tooltip(), twoLines);
}

TEST(ProgramOptions, OverlayGraphFollowsTheStore) {
  Program p;
  const QSize before = p.h.overlay().size();
  EXPECT_FALSE(p.h.overlay().graphStrip());
  p.set("Overlay Graph", "True");
  EXPECT_TRUE(p.h.overlay().graphStrip());
  EXPECT_EQ(p.h.overlay().size(), before + QSize(0, overlay::OverlaySparkline::kStripHeight));
  p.probe(std::nullopt);
  EXPECT_EQ(p.h.overlay().sparkline().probeCount(), 1u);
  p.set("Overlay Graph", "False");
  EXPECT_EQ(p.h.overlay().size(), before);
}

TEST(ProgramOptions, ThresholdsReachTheEchoCycleAtOnce) {
  Program p;
  EXPECT_EQ(p.h.frm->echoCycle()->thresholds(), ping::LatencyThresholds{});
  p.set("Green Below", "10");
  p.set("Red From", "20");
  EXPECT_EQ(p.h.frm->echoCycle()->thresholds(), (ping::LatencyThresholds{10, 20}));
  // Half a pair out of order: the program's rule gives the defaults.
  p.set("Red From", "5");
  EXPECT_EQ(p.h.frm->echoCycle()->thresholds(), ping::LatencyThresholds{});
}

TEST(ProgramOptions, AlertsGoToTheBalloonWithoutANotificationService) {
  Program p;
  p.set("Green Below", "10");
  p.set("Red From", "20");
  for (int i = 0; i < 5; ++i) p.probe(25);  // red by the new limit
  EXPECT_TRUE(p.area->balloons.empty()) << "alerts are off by default";
  p.set("Alerts", "True");
  // Bad when alerts came on: that is the start, not news; its end is.
  for (int i = 0; i < 3; ++i) p.probe(5);
  for (int i = 0; i < 3; ++i) p.probe(25);
  const std::vector<std::pair<QString, QString>> expected = {
      {"Connection to 192.0.2.1 recovered", "3 good probes in a row"},
      {"Connection to 192.0.2.1 is bad", "3 red probes in a row"},
  };
  // The notification route hands over to the balloon from the event loop.
  for (int i = 0; i < 100 && p.area->balloons.size() < expected.size(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(p.area->balloons, expected);
  // A balloon does not touch the tooltip.
  const std::size_t tipsBefore = p.area->tips.size();
  for (int i = 0; i < 3; ++i) p.probe(5);
  EXPECT_EQ(p.area->tips.size(), tipsBefore);
}

}  // namespace
