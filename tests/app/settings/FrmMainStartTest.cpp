// The program's start: the stored values into the controls with the unset
// rules, first run against normal run, and the overlay's placement and
// modes applied by the start-up timer.
#include "FrmMainFixture.h"
#include "app/settings/SettingsReader.h"
#include "controls/alphaimage/aicAlphaImage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using apptest::Harness;

TEST(FrmMainStart, FirstRunShowsTheWindowAndStoresThePlaceNextToIt) {
  Harness h;
  h.frm->Form_Load();
  app::FrmMain& frm = *h.frm;
  EXPECT_TRUE(frm.isVisible());
  EXPECT_FALSE(frm.state().ExitOnClose);
  EXPECT_EQ(frm.Label9().text(), "Current Version: 1.0.3");
  EXPECT_TRUE(frm.Timer1().isActive());
  EXPECT_FALSE(h.overlay().isVisible());

  const QRect outer = frm.frameGeometry();
  ASSERT_EQ(h.writes.size(), 3u);
  EXPECT_EQ(h.writes[0], std::make_pair(QString("Not First Run"), QString("True")));
  EXPECT_EQ(h.writes[1].first, "Top");
  EXPECT_DOUBLE_EQ(h.writes[1].second.toDouble(), outer.top() * 15 + outer.height() * 15 / 2.0);
  EXPECT_EQ(h.writes[2], std::make_pair(QString("Left"), QString::number(outer.left() * 15 + outer.width() * 15 + 100)));
  // The fields keep what was read (nothing), so the overlay goes next to the
  // window by the rule, not to the screen corner.
  EXPECT_EQ(frm.state().Settings.Top, 0);

  frm.Timer1_Timer();
  EXPECT_FALSE(frm.Timer1().isActive());
  EXPECT_TRUE(h.overlay().isVisible());
  EXPECT_EQ(h.overlay().pos(), QPoint(outer.right() + 1 + 7, outer.top() + outer.height() / 2));
  EXPECT_TRUE(frm.OptionTrans(3).isChecked());  // 100 twips round to 7 pixels above
  // Design values went into the unset fields.
  EXPECT_EQ(frm.state().Settings.IP, "8.8.8.8");
  EXPECT_EQ(frm.state().Settings.Sec, 5);
  EXPECT_EQ(frm.state().Settings.Width, 1830);
  EXPECT_EQ(frm.state().Settings.TextColor, 0xFFFFFFu);
}

// A window manager frames and places the window after it is shown; the
// place stored at the first run must be where the overlay really went.
TEST(FrmMainStart, FirstRunStoresThePlaceTheOverlayWentToWhenTheWindowMovedMeanwhile) {
  Harness h;
  h.frm->Form_Load();
  app::FrmMain& frm = *h.frm;
  ASSERT_EQ(h.writes.size(), 3u);
  frm.move(frm.pos() + QPoint(40, 25));
  frm.Timer1_Timer();
  const QRect outer = frm.frameGeometry();
  EXPECT_EQ(h.overlay().pos(), QPoint(outer.right() + 1 + 7, outer.top() + outer.height() / 2));
  EXPECT_DOUBLE_EQ(h.store["Top"].toDouble(), outer.top() * 15 + outer.height() * 15 / 2.0);
  EXPECT_EQ(h.store["Left"], QString::number(outer.left() * 15 + outer.width() * 15 + 100));
  EXPECT_EQ(h.writes.size(), 5u);

  // Unmoved, nothing is written twice.
  Harness still;
  still.frm->Form_Load();
  still.frm->Timer1_Timer();
  EXPECT_EQ(still.writes.size(), 3u);
}

TEST(FrmMainStart, NormalRunRestoresStoredValuesAndStaysHidden) {
  Harness h({{"Not First Run", "True"}, {"Top", "3015.5"}, {"Left", "1500"}, {"IP", "127.0.0.1"},
             {"Sec", "2"}, {"Bytes", "64"}, {"TTL", "999"}, {"Timeout", "1000"}, {"Width", "2400"},
             {"Height", "900"}, {"Corner Size", "33"}, {"Background Color", "255"}, {"Text Color", "65280"},
             {"Trans Mode", "True"}, {"Trans Mode Value", "120"}, {"Ghost Mode Value", "99"},
             {"On Top", "1"}, {"Windows Startup", "1"}});
  h.start();
  app::FrmMain& frm = *h.frm;
  EXPECT_FALSE(frm.isVisible());
  EXPECT_TRUE(frm.state().ExitOnClose);
  EXPECT_TRUE(h.writes.empty()) << "a normal run writes nothing";
  EXPECT_EQ(frm.text(1), "127.0.0.1");
  EXPECT_EQ(frm.text(2), "2");
  EXPECT_EQ(frm.text(3), "64");
  EXPECT_EQ(frm.text(4), "999");
  EXPECT_EQ(frm.text(5), "1000");
  EXPECT_EQ(frm.sliderValue(1), 2400);
  EXPECT_EQ(frm.sliderValue(2), 900);
  EXPECT_EQ(frm.sliderValue(3), 33);
  EXPECT_EQ(frm.sliderValue(4), 120);
  EXPECT_EQ(frm.sliderValue(5), 99);
  EXPECT_EQ(frm.Picture1().backColor(), 255u);
  EXPECT_EQ(frm.Picture2().backColor(), 65280u);
  EXPECT_TRUE(frm.Check1().isChecked());
  EXPECT_TRUE(frm.Check2().isChecked());
  EXPECT_TRUE(frm.OptionTrans(0).isChecked());
  // The new interval reached the ping timer; halves go to even (3015.5 -> 3016).
  EXPECT_EQ(h.overlay().Timer2().interval(), 2000);
  EXPECT_EQ(frm.state().Settings.Top, 3016);
  EXPECT_EQ(h.overlay().pos(), QPoint(100, 3016 / 15));
  EXPECT_EQ(h.overlay().width(), 160);
  EXPECT_TRUE(h.overlay().windowStyle().topmost);
  ASSERT_TRUE(h.overlay().windowStyle().layered.has_value());
  EXPECT_EQ(h.overlay().windowStyle().layered->alpha, 120);
}

TEST(FrmMainStart, UnsetAndUnconvertibleValuesKeepTheDesignValues) {
  Harness h({{"Not First Run", "maybe"}, {"Top", "0"}, {"Left", "0"}, {"IP", "0"}, {"Sec", "abc"},
             {"Width", "0"}, {"Background Color", "0"}, {"Windows Startup", "x"}});
  h.start();
  app::FrmMain& frm = *h.frm;
  // "maybe" does not convert: a first run, which stores the place again.
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(h.store["Not First Run"], "True");
  EXPECT_EQ(frm.text(1), "8.8.8.8");
  EXPECT_EQ(frm.state().Settings.IP, "8.8.8.8");
  EXPECT_EQ(frm.text(2), "5");
  EXPECT_EQ(frm.sliderValue(1), 1830);
  EXPECT_EQ(frm.Picture1().backColor(), 0u);
  EXPECT_FALSE(frm.Check1().isChecked());
  const QRect outer = frm.frameGeometry();
  EXPECT_EQ(h.overlay().pos(), QPoint(outer.right() + 1 + 7, outer.top() + outer.height() / 2));
}

TEST(FrmMainStart, TheLastStoredModeWinsAndNoneMeansNormal) {
  Harness several({{"Not First Run", "True"}, {"Normal Mode", "True"}, {"Trans Mode", "True"},
                   {"Ghost Mode", "True"}, {"Ghost Mode Value", "77"}});
  several.start();
  EXPECT_TRUE(several.frm->OptionTrans(1).isChecked());
  EXPECT_FALSE(several.frm->OptionTrans(0).isChecked());
  ASSERT_TRUE(several.overlay().windowStyle().layered.has_value());
  EXPECT_EQ(several.overlay().windowStyle().layered->alpha, 77);

  Harness none({{"Not First Run", "True"}, {"Normal Mode", "False"}});
  none.start();
  EXPECT_TRUE(none.frm->OptionTrans(3).isChecked());
  // Normal was cleared and selected again, so its click applied normal mode.
  ASSERT_TRUE(none.overlay().windowStyle().layered.has_value());
  EXPECT_EQ(none.overlay().windowStyle().layered->alpha, 255);
}

}  // namespace

namespace {

TEST(FrmMainStart, TheLogoIsTheStoredPngInItsDesignPlace) {
  apptest::Harness h;
  auto* logo = qobject_cast<controls::aicAlphaImage*>(&h.frm->aicAlphaImage1());
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->geometry(), QRect(3630 / 15, 240 / 15, 1920 / 15, 1920 / 15));
  EXPECT_EQ(logo->ImageType(), 10);  // PNG
}

}  // namespace

namespace {

TEST(FrmMainStart, StoredThresholdsReachTheEchoCycleOrBothFallBack) {
  struct Row {
    const char* green;  // nullptr: not stored
    const char* red;
    std::int32_t greenBelow, redFrom;
  };
  const std::vector<Row> rows = {
      {nullptr, nullptr, 150, 300},  // nothing stored: the program's own colours
      {"100", "200", 100, 200},
      {" 80 ", "90", 80, 90},        // blanks around a number are fine
      {"120", nullptr, 120, 300},    // the other keeps its default
      {nullptr, "400", 150, 400},
      {nullptr, "100", 150, 300},    // 150 is not below 100: both defaults
      {"300", "300", 150, 300},      // equal: no yellow band, both defaults
      {"250", "200", 150, 300},      // the wrong way round
      {"abc", "200", 150, 200},      // unreadable: that one's default
      {"12.5", "200", 150, 200},     // whole milliseconds only
      {"-5", "200", 150, 200},
      {"0", "200", 150, 200},
      {"100", "600001", 100, 300},   // past ten minutes is not a latency
      {"100", "99999999999", 100, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.green ? row.green : "-") + " / " + (row.red ? row.red : "-"));
    Harness h({{"Not First Run", "True"}});
    if (row.green) h.store["Green Below"] = row.green;
    if (row.red) h.store["Red From"] = row.red;
    h.start();
    ASSERT_NE(h.frm->echoCycle(), nullptr);
    EXPECT_EQ(h.frm->echoCycle()->thresholds().greenBelow, row.greenBelow);
    EXPECT_EQ(h.frm->echoCycle()->thresholds().redFrom, row.redFrom);
  }
}

TEST(FrmMainStart, SavingWritesNoneOfTheAddedValues) {
  // The added values are the user's to set in the store; saving the window
  // writes exactly the original's values in the original's order.
  Harness h({{"Not First Run", "True"}, {"Green Below", "100"}, {"Red From", "200"},
             {"History Days", "7"}, {"Metrics Listen", "127.0.0.1:9105"}, {"Probe", "tcp:22"},
             {"Probe Gateway", "False"}});
  h.start();
  EXPECT_EQ(h.frm->state().Settings.HistoryDays, 7);
  EXPECT_EQ(h.frm->state().Settings.MetricsListen, "127.0.0.1:9105");
  EXPECT_FALSE(h.frm->state().Settings.ProbeGateway);
  h.frm->Command1_Click();
  QStringList names;
  for (const auto& [name, text] : h.writes) names << name;
  EXPECT_EQ(names, QStringList({"IP", "Sec", "Bytes", "TTL", "Timeout", "Width", "Height", "Corner Size",
                                "Background Color", "Text Color", "Font Name", "Font Bold", "Font Italic",
                                "Font Strike Thru", "Font Under Line", "Font Size", "Normal Mode",
                                "Blend To Desktop", "Trans Mode", "Ghost Mode", "Trans Mode Value",
                                "Ghost Mode Value", "On Top", "Windows Startup"}));
}

TEST(FrmMainStart, ProbeReachesTheEchoCycleAndAnythingElseMeansAuto) {
  using Kind = ping::ProbeChoice::Kind;
  struct Row {
    const char* text;  // null: not stored
    ping::ProbeChoice expected;
  };
  const std::vector<Row> rows = {
      {nullptr, {}},           {"auto", {}},
      {"icmp", {Kind::Icmp, 0}}, {" TCP:8080 ", {Kind::Tcp, 8080}},
      {"tcp:0", {}},           {"tcp:70000", {}},
      {"ping", {}},            {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "(none)");
    Harness h({{"Not First Run", "True"}});
    if (row.text) h.store["Probe"] = row.text;
    h.start();
    ASSERT_NE(h.frm->echoCycle(), nullptr);
    EXPECT_EQ(h.frm->echoCycle()->probeChoice(), row.expected);
    EXPECT_EQ(h.frm->state().Settings.Probe, row.expected);
  }
}

TEST(FrmMainStart, UnusableProbeTextIsReportedOnceAndOnlyThen) {
  const std::vector<std::pair<const char*, bool>> rows = {
      {"", false}, {"auto", false}, {"icmp", false}, {"tcp:443", false}, {"tcp:https", true}, {"udp:53", true}};
  for (const auto& [text, warned] : rows) {
    SCOPED_TRACE(text);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    const QString stored = QString::fromUtf8(text);
    const auto choice = app::readProbeChoice([&](const QString&, const QString& name) {
      return name == QLatin1String("Probe") ? stored : QString();
    }, sink);
    if (warned) {
      EXPECT_EQ(choice, ping::ProbeChoice{});
    }
    std::rewind(sink);
    std::string said(512, '\0');
    said.resize(std::fread(said.data(), 1, said.size(), sink));
    std::fclose(sink);
    if (warned) {
      EXPECT_NE(said.find(std::string("\"") + text + "\""), std::string::npos) << said;
      EXPECT_NE(said.find("using auto"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

TEST(FrmMainStart, HistoryDaysTakesWholeDaysOnly) {
  const std::vector<std::pair<const char*, std::int32_t>> rows = {
      {"", 30}, {"1", 1}, {"365", 365}, {"0", 30}, {"-3", 30}, {"1.5", 30}, {"lots", 30}, {"36501", 30}};
  for (const auto& [text, days] : rows) {
    SCOPED_TRACE(text);
    Harness h({{"Not First Run", "True"}, {"History Days", text}});
    h.start();
    EXPECT_EQ(h.frm->state().Settings.HistoryDays, days);
  }
}

TEST(FrmMainStart, ProbeGatewayIsOnUnlessTurnedOff) {
  const std::vector<std::pair<const char*, bool>> rows = {
      {nullptr, true}, {"True", true}, {"false", false}, {"0", false}, {"-1", true}, {"maybe", true}};
  for (const auto& [text, on] : rows) {
    SCOPED_TRACE(text ? text : "(missing)");
    Harness h({{"Not First Run", "True"}});
    if (text) h.store["Probe Gateway"] = text;
    h.start();
    EXPECT_EQ(h.frm->state().Settings.ProbeGateway, on);
  }
}

// The whole start as the program runs it, with live echoes: stored values
// reach the overlay through the start-up timer, and the echo cycle the
// overlay hosts reads the window's boxes and reaches its caption and the
// tray picture.
TEST(FrmMainStart, StoredSettingsReachTheOverlayAndLivePingsFollow) {
  Harness h({{"Not First Run", "True"}, {"Sec", "1"}, {"Width", "2700"}, {"Top", "1500"}, {"Left", "3000"},
             {"On Top", "1"}, {"Trans Mode", "True"}, {"Trans Mode Value", "99"}});
  h.frm->Form_Load();
  overlay::FrmShowPing& frm = h.overlay();
  EXPECT_FALSE(frm.isVisible());
  EXPECT_EQ(frm.Timer2().interval(), 1000);

  h.frm->Timer1_Timer();
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.pos(), QPoint(200, 100));
  EXPECT_EQ(frm.width(), 180);
  EXPECT_EQ(frm.windowStyle().exStyle, 0x80000u);
  ASSERT_TRUE(frm.windowStyle().layered.has_value());
  EXPECT_EQ(frm.windowStyle().layered->alpha, 99);
  EXPECT_TRUE(frm.windowStyle().topmost);

  const platform::Picture green = h.frm->Image(3).picture();
  ASSERT_NE(green, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (h.frm->SysTrayMain().Icon() != green && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(h.frm->SysTrayMain().Icon(), green) << "no echo reached the tray";
  EXPECT_EQ(frm.Label1().caption(), "Ping: 23ms");
  EXPECT_GE(h.network.echoes, 1);
}

}  // namespace
