// The history window on the offscreen platform over a real history file:
// what the graph draws (read back as pixels), the figures and probe method
// beside it, the range list, the CSV export against velmora-history's, and
// the place it keeps.
#include "HistoryTestSupport.h"
#include "Process.h"
#include "ScriptedDialogRunner.h"
#include "app/history/HistoryWindow.h"
#include "app/history/HistoryWindowHost.h"
#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

using app::HistoryWindow;
using history::HistoryStore;
using history::ProbeRecord;

constexpr std::int64_t kSecond = 1000;

std::int64_t realNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-history-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/history.sqlite3";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void record(const std::vector<ProbeRecord>& records) {
    history::StoreResult result;
    auto store = HistoryStore::open(path, HistoryStore::Mode::ReadWrite, result);
    ASSERT_TRUE(store) << result.message;
    ASSERT_TRUE(store->append(records)) << result.message;
  }

  // Overwrites a leaf page of the per-minute summaries, one that a month's
  // read runs into.
  void damageMinuteSummaries() const {
    const int page = std::stoi(history_test::scalar(
        path, "SELECT pageno FROM dbstat WHERE name = 'probe_minute' AND pagetype = 'leaf'"
              " ORDER BY pageno LIMIT 1 OFFSET 10"));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(page - 1) * std::stoi(history_test::scalar(path, "PRAGMA page_size")));
    const std::string noise(3000, '\x5a');
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }

  app::HistoryWindowSettings settings(std::int64_t now) {
    app::HistoryWindowSettings s;
    s.historyPath = path;
    s.periodMs = kSecond;
    s.nowUtcMs = [now] { return now; };
    s.readSetting = [this](const QString&, const QString& name) { return stored.value(name); };
    s.writeSetting = [this](const QString& app, const QString& name, const QString& text) {
      EXPECT_EQ(app, QStringLiteral("Velmora"));
      stored[name] = text;
    };
    s.dialogRunner = runner;
    return s;
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  std::string dir, path;
  QMap<QString, QString> stored;
  std::shared_ptr<dialogs::testing::ScriptedDialogRunner> runner =
      std::make_shared<dialogs::testing::ScriptedDialogRunner>();
};

ProbeRecord reply(std::int64_t at, std::int32_t rttMs) {
  return {at, "target.test", "10.0.0.9", "icmp", 0, std::chrono::milliseconds(rttMs)};
}
ProbeRecord lost(std::int64_t at) { return {at, "target.test", "10.0.0.9", "icmp", 11010, {}}; }

// Whether any pixel of column x between top and bottom has the colour.
bool columnHas(const QImage& image, int x, int top, int bottom, QColor color) {
  for (int y = top; y <= bottom; ++y)
    if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
  return false;
}

TEST_F(HistoryWindowTest, TheGraphDrawsRepliesMarksLossesAtTheTopAndBreaksAtAGap) {
  const std::int64_t now = 1'765'000'000'000;
  std::vector<ProbeRecord> records;
  // 40 ms replies for 90 s, one lost among them; nothing for 100 s (the
  // program was not running); then 200 ms replies.
  for (std::int64_t t = now - 290 * kSecond; t <= now - 200 * kSecond; t += kSecond)
    records.push_back(t == now - 250 * kSecond ? lost(t) : reply(t, 40));
  // 200 ms replies, and one of 0 ms as loopback answers.
  for (std::int64_t t = now - 100 * kSecond; t <= now - 10 * kSecond; t += kSecond)
    records.push_back(reply(t, t == now - 30 * kSecond ? 0 : 200));
  record(records);

  HistoryWindow window(settings(now));
  window.setRangeIndex(0);  // the last 5 minutes
  window.show();
  settle();
  app::HistoryGraph& graph = window.graph();
  const QRect plot = graph.plotArea();
  ASSERT_GT(plot.width(), 300);
  const QImage image = graph.grab().toImage();
  auto xOf = [&](std::int64_t t) {
    return plot.left() + static_cast<int>((t - window.fromMs()) * plot.width() / (window.toMs() - window.fromMs()));
  };
  const QColor line = app::GraphColors::line();
  const QColor mark = app::GraphColors::lost();
  const QRect strip = graph.lossStrip();

  EXPECT_TRUE(columnHas(image, xOf(now - 270 * kSecond), plot.top(), plot.bottom(), line)) << "a 40 ms reply";
  EXPECT_TRUE(columnHas(image, xOf(now - 50 * kSecond), plot.top(), plot.bottom(), line)) << "a 200 ms reply";
  // The lost probe: a mark above the plot, and nothing at 0 ms.
  EXPECT_TRUE(columnHas(image, xOf(now - 250 * kSecond), strip.top(), strip.bottom(), mark));
  EXPECT_FALSE(columnHas(image, xOf(now - 250 * kSecond), plot.bottom() - 3, plot.bottom(), line));
  EXPECT_FALSE(columnHas(image, xOf(now - 270 * kSecond), strip.top(), strip.bottom(), mark));
  // No line across the 100 s the program was away.
  for (std::int64_t t = now - 190 * kSecond; t <= now - 110 * kSecond; t += 10 * kSecond)
    EXPECT_FALSE(columnHas(image, xOf(t), plot.top(), plot.bottom(), line)) << (now - t) / kSecond << " s ago";
  // A 0 ms reply is drawn on the plot's bottom row, not hidden under its
  // frame.
  EXPECT_TRUE(columnHas(image, xOf(now - 30 * kSecond), plot.bottom(), plot.bottom(), line));
  // Replies higher up are drawn higher: 200 ms above 40 ms.
  auto topmostLine = [&](int x) {
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      if (image.pixelColor(x, y).rgb() == line.rgb()) return y;
    return -1;
  };
  EXPECT_LT(topmostLine(xOf(now - 50 * kSecond)), topmostLine(xOf(now - 270 * kSecond)));

  // Hovering names the probe under the pointer, a loss as a loss.
  graph.hoverAt(xOf(now - 250 * kSecond));
  ASSERT_TRUE(graph.hovered());
  EXPECT_EQ(graph.hovered()->utcMs, now - 250 * kSecond);
  EXPECT_FALSE(graph.hovered()->received);
  graph.hoverAt(xOf(now - 50 * kSecond));
  ASSERT_TRUE(graph.hovered());
  EXPECT_EQ(graph.hovered()->rttMs, 200);
  graph.hoverAt(plot.left() - 10);
  EXPECT_FALSE(graph.hovered());
}

TEST_F(HistoryWindowTest, TheRangeListChoosesWhatIsCountedAndDrawn) {
  const std::int64_t now = 1'765'000'000'000;
  const std::int64_t minute = 60 * kSecond, hour = 60 * minute, day = 24 * hour;
  record({reply(now - 40 * day, 1), reply(now - 20 * day, 2), reply(now - 3 * day, 3), reply(now - 5 * hour, 4),
          lost(now - 30 * minute), reply(now - 2 * minute, 6), reply(now - 1 * minute, 7)});
  HistoryWindow window(settings(now));
  window.show();
  settle();
  EXPECT_EQ(window.rangeIndex(), 1) << "opens on the last hour";
  const struct {
    int index;
    std::int64_t span;
    const char* statistics;
  } cases[] = {
      {0, 5 * minute, "Sent 2, received 2, loss 0.00 %"},
      {1, hour, "Sent 3, received 2, loss 33.33 %"},
      {2, day, "Sent 4, received 3, loss 25.00 %"},
      {3, 7 * day, "Sent 5, received 4, loss 20.00 %"},
      {4, 30 * day, "Sent 6, received 5, loss 16.67 %"},
  };
  for (const auto& c : cases) {
    window.rangeList().setCurrentIndex(c.index);  // as the user picks it
    settle();
    EXPECT_EQ(window.toMs() - window.fromMs(), c.span) << c.index;
    EXPECT_EQ(window.toMs(), now);
    EXPECT_TRUE(window.statisticsLabel().text().startsWith(QString::fromLatin1(c.statistics)))
        << window.statisticsLabel().text().toStdString();
  }
  EXPECT_TRUE(window.statisticsLabel().text().contains(QStringLiteral("min 2.0 ms, avg 4.4 ms, max 7.0 ms")))
      << window.statisticsLabel().text().toStdString();
}

TEST_F(HistoryWindowTest, TheProbeMethodAndHowToAllowPingSockets) {
  const std::int64_t now = 1'765'000'000'000;
  record({reply(now - 5 * kSecond, 9)});
  {
    HistoryWindow window(settings(now));
    window.show();  // the range is read once the window shows
    settle();
    EXPECT_EQ(window.methodLabel().text(), QStringLiteral("Probe method: ICMP echo"));
    EXPECT_FALSE(window.verdictLabel().isVisibleTo(&window));
    window.setLagVerdict(QStringLiteral("The lag is beyond your router."));
    EXPECT_TRUE(window.verdictLabel().isVisibleTo(&window));
    window.setLagVerdict({});
    EXPECT_FALSE(window.verdictLabel().isVisibleTo(&window));
  }
  record({{now - 2 * kSecond, "target.test", "10.0.0.9", "tcp", 0, 14ms}});
  HistoryWindow window(settings(now));
  window.show();  // the range is read once the window shows
  settle();
  const QString text = window.methodLabel().text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Probe method: TCP"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"")))
      << text.toStdString();
}

TEST_F(HistoryWindowTest, TheGatewaysLineAndTheLagVerdictShowWhenItWasProbedBeside) {
  const std::int64_t now = 1'765'000'000'000;
  auto gateway = [](std::int64_t at, std::optional<std::int32_t> rtt) {
    ProbeRecord r{at, "192.168.1.1", "192.168.1.1", "icmp", rtt ? 0U : 11010U, std::nullopt};
    if (rtt) r.roundTrip = std::chrono::milliseconds(*rtt);
    r.role = history::SourceRole::Gateway;
    return r;
  };
  const struct {
    const char* name;
    std::int32_t targetMs;
    std::optional<std::int32_t> gatewayMs;
    bool probeGateway;
    const char* expected;  // empty: no verdict shown
  } cases[] = {
      {"no gateway probes", 400, 2, false, ""},
      {"slow target, fine gateway", 400, 2, true, "Where is the lag: beyond your network"},
      {"slow target, slow gateway", 400, 300, true, "Where is the lag: in your local network"},
      // Its replies came through the gateway: a gateway silent to echoes
      // ignores them, it is not the trouble.
      {"slow target, silent gateway", 400, std::nullopt, true, "Where is the lag: unknown"},
      {"fine target", 20, 2, true, "Where is the lag: nowhere"},
      // Slow is judged from the stored green limit: 120 ms is slow under 100.
      {"slow under a lower limit", 120, 2, true, "Where is the lag: beyond your network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    std::vector<ProbeRecord> records;
    for (int i = 1; i <= 20; ++i) {
      records.push_back(reply(now - i * kSecond, c.targetMs));
      if (c.probeGateway) records.push_back(gateway(now - i * kSecond + 10, c.gatewayMs));
    }
    record(records);
    app::HistoryWindowSettings s = settings(now);
    s.thresholds = {100, 200};
    HistoryWindow window(s);
    window.show();
    settle();
    EXPECT_EQ(window.verdictLabel().isVisibleTo(&window), c.expected[0] != 0);
    // The gateway's own line beside the target's, when it answered.
    const QImage image = window.graph().grab().toImage();
    bool gatewayLine = false;
    for (int y = 0; y < image.height() && !gatewayLine; ++y)
      for (int x = 0; x < image.width() && !gatewayLine; ++x)
        gatewayLine = image.pixelColor(x, y).rgb() == app::GraphColors::gatewayLine().rgb();
    EXPECT_EQ(gatewayLine, c.probeGateway && c.gatewayMs.has_value());
    const QString text = window.verdictLabel().text();
    EXPECT_TRUE(c.expected[0] ? text.startsWith(QString::fromLatin1(c.expected)) : text.isEmpty()) << text.toStdString();
  }
}

TEST_F(HistoryWindowTest, NoHistoryYetIsSaidAndNoFileIsMade) {
  HistoryWindow window(settings(1'765'000'000'000));
  window.show();  // the range is read once the window shows
  settle();
  EXPECT_TRUE(window.statisticsLabel().text().startsWith(QStringLiteral("No history recorded yet")));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(window.exportCsvTo(dir + "/out.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.csv"));
}

TEST_F(HistoryWindowTest, ExportWritesWhatVelmoraHistoryWritesForTheRange) {
  const std::int64_t now = realNowMs();
  // Well inside the last hour, and one probe outside it.
  record({reply(now - 3 * 3600 * kSecond, 5), reply(now - 600 * kSecond, 12), lost(now - 590 * kSecond),
          {now - 580 * kSecond, "a \"quoted\", name", "10.0.0.9", "icmp", 0, 7ms}});
  app::HistoryWindowSettings s = settings(now);
  s.nowUtcMs = nullptr;  // the real clock, as the tool has
  HistoryWindow window(s);
  const std::string out = dir + "/export.csv";
  runner->onSave = [&](dialogs::OpenFileNameRecord& r) {
    r.lpstrFile.replace(0, out.size() + 1, out + '\0');
    return 1;
  };
  ASSERT_TRUE(window.exportCsv()) << window.exportError().toStdString();
  EXPECT_EQ(window.exportStatus().text(), QString::fromStdString("Exported to " + out));
  ASSERT_EQ(runner->saveCalls.size(), 1u);
  EXPECT_EQ(runner->saveCalls[0].lpstrDefExt, "csv");

  const auto tool = testsupport::run({VELMORA_HISTORY_TOOL, "--db", path, "export", "--since", "1h", "--format", "csv"});
  ASSERT_EQ(tool.exitCode, 0) << tool.err;
  EXPECT_EQ(fileText(out), tool.out);
  EXPECT_NE(tool.out.find("\"a \"\"quoted\"\", name\""), std::string::npos);
  EXPECT_EQ(std::count(tool.out.begin(), tool.out.end(), '\n'), 4) << "header and three probes";

  // Cancelled: nothing written, the earlier export stays.
  runner->onSave = nullptr;
  EXPECT_FALSE(window.exportCsv());
  EXPECT_EQ(fileText(out), tool.out);
  // A folder that is not there: refused and said, and no part file left
  // behind.
  const std::string missing = dir + "/missing/export.csv";
  runner->onSave = [&](dialogs::OpenFileNameRecord& r) {
    r.lpstrFile.replace(0, missing.size() + 1, missing + '\0');
    return 1;
  };
  EXPECT_FALSE(window.exportCsv());
  EXPECT_FALSE(window.exportError().isEmpty());
  EXPECT_TRUE(window.exportStatus().text().startsWith(QString::fromStdString("Not exported to " + missing + ": ")))
      << window.exportStatus().text().toStdString();
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(HistoryWindowTest, ThePlaceAndSizeAreKeptUnderTheirOwnValues) {
  record({reply(1'765'000'000'000 - kSecond, 9)});
  {
    HistoryWindow window(settings(1'765'000'000'000));
    window.show();
    settle();
    window.move(100, 120);
    window.resize(640, 400);
    settle();
    window.close();
  }
  EXPECT_EQ(stored.value("History Window Left"), "1500");
  EXPECT_EQ(stored.value("History Window Top"), "1800");
  EXPECT_EQ(stored.value("History Window Width"), "9600");
  EXPECT_EQ(stored.value("History Window Height"), "6000");
  EXPECT_EQ(stored.size(), 4) << "nothing else is written";

  HistoryWindow again(settings(1'765'000'000'000));
  EXPECT_EQ(again.pos(), QPoint(100, 120));
  EXPECT_EQ(again.size(), QSize(640, 400));

  // Values that are no numbers, or a place off every screen, fall back to
  // a window centred on the screen.
  stored["History Window Left"] = "-300000";
  stored["History Window Width"] = "wide";
  HistoryWindow fallback(settings(1'765'000'000'000));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((fallback.geometry().center() - screen.center()).manhattanLength(), 2) << "off screen: centred instead";
  EXPECT_EQ(fallback.size(), QSize(760, 400));
}

TEST_F(HistoryWindowTest, AnotherPageGoesBesideTheGraph) {
  HistoryWindow window(settings(1'765'000'000'000));
  ASSERT_EQ(window.tabs().count(), 1);
  window.addPage(new QLabel(QStringLiteral("options")), QStringLiteral("Options"));
  window.addPage(nullptr, QStringLiteral("Nothing"));
  ASSERT_EQ(window.tabs().count(), 2);
  EXPECT_EQ(window.tabs().tabText(0), QStringLiteral("Graph"));
  EXPECT_EQ(window.tabs().tabText(1), QStringLiteral("Options"));
}

TEST_F(HistoryWindowTest, TheHostMakesOneWindowAndFreesItWhenClosed) {
  record({reply(1'765'000'000'000 - kSecond, 9)});
  int made = 0;
  app::HistoryWindowHost host([&] {
    ++made;
    return settings(1'765'000'000'000);
  });
  EXPECT_EQ(host.window(), nullptr);
  HistoryWindow* first = host.open();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host.open(), first);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(first->isVisible());
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.window(), nullptr) << "the closed window is freed";
  HistoryWindow* second = host.open();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(made, 2);
  // Escape closes it as well, and frees it.
  QApplication::setActiveWindow(second);
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  QTest::keyClick(second, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.window(), nullptr) << "Escape left the window open";
}

// A range's jitter is the mean difference of successive replies over the
// whole range: a calm end after a rough start does not hide the roughness,
// as RFC 3550's figure (which weighs the last ~16 replies) would.
TEST_F(HistoryWindowTest, ARangesJitterIsTheMeanSuccessiveDifference) {
  const std::int64_t now = 1'765'000'000'000;
  std::vector<ProbeRecord> records;
  // 20 replies alternating 10 and 30 ms, then 40 of 10 ms: 20 differences
  // of 20 ms and 39 of 0, 400 / 59 = 6.8 ms; RFC 3550 ends near 1.2 ms.
  for (int i = 0; i < 60; ++i) records.push_back(reply(now - (60 - i) * kSecond, i < 20 && i % 2 ? 30 : 10));
  record(records);
  HistoryWindow window(settings(now));
  window.setRangeIndex(0);
  window.show();
  settle();
  EXPECT_TRUE(window.statisticsLabel().text().contains(QStringLiteral("jitter 6.8 ms")))
      << window.statisticsLabel().text().toStdString();
}

// The range ends now: while the window shows, new probes appear without
// the user doing anything, read again at most once a period.
TEST_F(HistoryWindowTest, AnOpenWindowShowsNewProbesAsTheyCome) {
  auto now = std::make_shared<std::int64_t>(1'765'000'000'000);
  record({reply(*now - 3 * kSecond, 20)});
  app::HistoryWindowSettings s = settings(0);
  s.nowUtcMs = [now] { return *now; };
  HistoryWindow window(s);
  window.setRangeIndex(0);
  window.show();
  settle();
  ASSERT_TRUE(window.statisticsLabel().text().startsWith(QStringLiteral("Sent 1,")));
  const QImage before = window.graph().grab().toImage();
  settle();
  // The program records two more probes, a lost one among them.
  record({reply(*now + kSecond, 300), lost(*now + 2 * kSecond)});
  *now += 3 * kSecond;
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.statisticsLabel().text().startsWith(QStringLiteral("Sent 3,")); },
                              10000))
      << window.statisticsLabel().text().toStdString();
  EXPECT_NE(window.graph().grab().toImage(), before);
  EXPECT_EQ(window.toMs(), *now);

  // However short the columns, never more than once a period; never less
  // often than every ten seconds or a column, whichever is shorter.
  for (int index = 0; index < static_cast<int>(std::size(app::kHistoryRanges)); ++index) {
    window.setRangeIndex(index);
    settle();
    const std::int64_t columnMs = (window.toMs() - window.fromMs()) / window.graph().plotArea().width();
    EXPECT_GE(window.liveIntervalMs(), kSecond) << index;
    EXPECT_LE(window.liveIntervalMs(), std::max<std::int64_t>(kSecond, std::min<std::int64_t>(columnMs, 10 * kSecond)))
        << index;
  }
}

// Damage a read of the window runs into is told to whoever writes the file
// (the program's writer sets it aside), once for that file, and the window
// lets go of it so the next read finds the new one.
TEST_F(HistoryWindowTest, DamageAReadFindsIsToldOnceForThatFile) {
  const std::int64_t now = 1'765'000'000'000;
  std::vector<ProbeRecord> records;
  for (std::int64_t t = now - 20 * 24 * 3600 * kSecond; t < now; t += 20 * kSecond) records.push_back(reply(t, 30));
  record(records);
  damageMinuteSummaries();
  std::vector<std::uint64_t> told;
  app::HistoryWindowSettings s = settings(now);
  s.historyDamaged = [&told](std::uint64_t inode) { told.push_back(inode); };
  HistoryWindow window(s);
  window.setRangeIndex(4);  // the last 30 days, from the summaries
  window.show();
  settle();
  EXPECT_TRUE(window.statisticsLabel().text().contains(QStringLiteral("damaged")))
      << window.statisticsLabel().text().toStdString();
  window.reload();
  settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], history::HistoryWriter::inodeOf(path));
}

}  // namespace

namespace {

ProbeRecord probeOf(const std::string& target, std::int64_t at, std::optional<std::int32_t> rttMs) {
  if (!rttMs) return {at, target, "10.0.0.9", "icmp", 11010, {}};
  return {at, target, "10.0.0.9", "icmp", 0, std::chrono::milliseconds(*rttMs)};
}

std::vector<std::string> tableRow(const QTableWidget& table, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < table.columnCount(); ++column)
    texts.push_back(table.item(row, column) ? table.item(row, column)->text().toStdString() : "<none>");
  return texts;
}

TEST_F(HistoryWindowTest, SeveralTargetsAreChosenOverlaidCountedAndExportedApart) {
  const std::int64_t now = realNowMs();
  // a.test answers in 10 ms; b.test in 100 ms with every fourth probe lost;
  // c.test in 250 ms. One probe each every 10 s for 200 s.
  const auto probes = [&](const std::string& target) {
    std::vector<ProbeRecord> records;
    for (int i = 0; i < 20; ++i) {
      const std::int64_t at = now - 200 * kSecond + i * 10 * kSecond + (target[0] - 'a') * kSecond;
      if (target == "a.test") records.push_back(probeOf(target, at, 10));
      if (target == "b.test") records.push_back(probeOf(target, at, i % 4 == 3 ? std::nullopt : std::optional(100)));
      if (target == "c.test") records.push_back(probeOf(target, at, 250));
    }
    return records;
  };
  record(probes("a.test"));
  app::HistoryWindowSettings s = settings(now);
  s.nowUtcMs = nullptr;  // the real clock, as velmora-history has
  s.periodMs = 10 * kSecond;  // so each target's probes join into a line
  HistoryWindow window(s);
  window.setRangeIndex(0);
  window.show();
  settle();
  // One target recorded: no chooser, no table, the window as it always was.
  EXPECT_FALSE(window.targetList().isVisible());
  EXPECT_FALSE(window.targetTable().isVisible());
  EXPECT_TRUE(window.graph().overlay().empty());

  record(probes("b.test"));
  record(probes("c.test"));
  window.reload();
  settle();
  ASSERT_TRUE(window.targetList().isVisible());
  ASSERT_EQ(window.targetList().count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window.targetList().item(i)->text().toStdString(), std::string(1, static_cast<char>('a' + i)) + ".test");
    EXPECT_EQ(window.targetList().item(i)->checkState(), Qt::Checked) << i;
  }

  // Every target's figures, whatever is drawn.
  const QTableWidget& table = window.targetTable();
  ASSERT_EQ(table.rowCount(), 3);
  using Row = std::vector<std::string>;
  EXPECT_EQ(tableRow(table, 0), (Row{"a.test", "20", "0.00 %", "10.0", "10.0", "10.0", "10.0", "10.0", "0.0"}));
  EXPECT_EQ(tableRow(table, 1), (Row{"b.test", "20", "25.00 %", "100.0", "100.0", "100.0", "100.0", "100.0", "0.0"}));
  EXPECT_EQ(tableRow(table, 2), (Row{"c.test", "20", "0.00 %", "250.0", "250.0", "250.0", "250.0", "250.0", "0.0"}));

  // All three overlaid, each line in its own colour and named in the legend.
  const auto& overlay = window.graph().overlay();
  ASSERT_EQ(overlay.size(), 3u);
  const QImage image = window.graph().grab().toImage();
  const QRect plot = window.graph().plotArea();
  const int x = window.graph().xOf(now - 100 * kSecond);
  for (std::size_t i = 0; i < overlay.size(); ++i) {
    EXPECT_EQ(overlay[i].name.toStdString(), std::string(1, static_cast<char>('a' + i)) + ".test");
    EXPECT_EQ(overlay[i].color, app::GraphColors::target(i));
    EXPECT_TRUE(columnHas(image, x, plot.top(), plot.bottom(), overlay[i].color)) << i;
  }
  EXPECT_NE(app::GraphColors::target(1), app::GraphColors::target(2));
  // Higher round trips higher up: c.test's line above b.test's above a.test's.
  auto rowOf = [&](QColor color) {
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      if (image.pixelColor(x, y).rgb() == color.rgb()) return y;
    return -1;
  };
  EXPECT_LT(rowOf(overlay[2].color), rowOf(overlay[1].color));
  EXPECT_LT(rowOf(overlay[1].color), rowOf(overlay[0].color));
  EXPECT_TRUE(window.statisticsLabel().text().startsWith(QStringLiteral("3 targets overlaid")))
      << window.statisticsLabel().text().toStdString();

  // b.test alone: the one-target view of its probes only.
  window.targetList().item(0)->setCheckState(Qt::Unchecked);
  window.targetList().item(2)->setCheckState(Qt::Unchecked);
  settle();
  EXPECT_TRUE(window.graph().overlay().empty());
  EXPECT_TRUE(window.statisticsLabel().text().startsWith(QStringLiteral("Sent 20, received 15, loss 25.00 %")))
      << window.statisticsLabel().text().toStdString();
  EXPECT_TRUE(window.statisticsLabel().text().contains(QStringLiteral("min 100.0 ms, avg 100.0 ms, max 100.0 ms")));

  // The export takes the targets chosen, in the same columns as ever:
  // b.test alone as velmora-history --target writes it...
  const std::string out = dir + "/export.csv";
  runner->onSave = [&](dialogs::OpenFileNameRecord& r) {
    r.lpstrFile.replace(0, out.size() + 1, out + '\0');
    return 1;
  };
  ASSERT_TRUE(window.exportCsv()) << window.exportError().toStdString();
  const auto tool = testsupport::run(
      {VELMORA_HISTORY_TOOL, "--db", path, "export", "--since", "5m", "--target", "b.test", "--format", "csv"});
  ASSERT_EQ(tool.exitCode, 0) << tool.err;
  EXPECT_EQ(fileText(out), tool.out);
  EXPECT_EQ(std::count(tool.out.begin(), tool.out.end(), '\n'), 21) << "header and b.test's 20 probes";
  // ...and two of the three with their rows only, each naming its target.
  window.targetList().item(0)->setCheckState(Qt::Checked);
  settle();
  ASSERT_TRUE(window.exportCsv()) << window.exportError().toStdString();
  const std::string both = fileText(out);
  EXPECT_EQ(both.rfind("time_utc,target,address,method,status,rtt_ms\r\n", 0), 0u);
  std::map<std::string, int> rowsOf;
  std::istringstream lines(both.substr(both.find('\n') + 1));
  for (std::string line; std::getline(lines, line);) ++rowsOf[line.substr(line.find(',') + 1, 6)];
  EXPECT_EQ(rowsOf, (std::map<std::string, int>{{"a.test", 20}, {"b.test", 20}}));
}

TEST_F(HistoryWindowTest, AFileStartedAfreshListsItsOwnTargets) {
  const std::int64_t now = 1'765'000'000'000;
  std::vector<ProbeRecord> records;
  for (std::int64_t t = now - 20 * 24 * 3600 * kSecond; t < now; t += 20 * kSecond) {
    records.push_back(probeOf("a.test", t, 30));
    records.push_back(probeOf("b.test", t + 1, 40));
  }
  record(records);
  // Damage that the month's read runs into, so the window lets go of the file.
  damageMinuteSummaries();
  std::vector<std::uint64_t> told;
  app::HistoryWindowSettings s = settings(now);
  s.historyDamaged = [&told](std::uint64_t inode) { told.push_back(inode); };
  HistoryWindow window(s);
  window.setRangeIndex(4);
  window.show();
  settle();
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(window.targetList().count(), 2);
  EXPECT_EQ(window.targetList().item(1)->text(), QStringLiteral("b.test"));

  // The writer starts a new file with other targets; the window follows it.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  record({probeOf("c.test", now - 60 * kSecond, 5), probeOf("d.test", now - 59 * kSecond, 6),
          probeOf("e.test", now - 58 * kSecond, 7)});
  window.reload();
  settle();
  ASSERT_EQ(window.targetList().count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(window.targetList().item(i)->text().toStdString(), std::string(1, static_cast<char>('c' + i)) + ".test");
  EXPECT_EQ(window.chosenTargets(), (std::vector<std::string>{"c.test", "d.test", "e.test"}));
  EXPECT_EQ(window.targetTable().rowCount(), 3);
}

}  // namespace
