// The history window in the running program: the tray menu's "History"
// opens it, its graph draws the probes a loopback run records, the arrow
// keys switch the range, "Export CSV…" writes through the save dialog
// what velmora-history exports, and the options are the next page.
#include "ProgramRun.h"

#include "history/HistoryStore.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;
using e2e::XWindow;

#define REQUIRE_DISPLAY() \
  if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession()

void settle() { std::this_thread::sleep_for(400ms); }

// The graph's colours (app::GraphColors), as a user's screenshot shows them.
constexpr QRgb kLineColour = 0xff1048c8;
constexpr QRgb kLostColour = 0xffe01010;
// A median with up to 1 % of its column lost: only in the legend here.
constexpr QRgb kLegendOnlyColour = 0xff009688;

std::size_t recordedReplies(const std::string& path) {
  history::StoreResult result;
  const auto store = history::HistoryStore::open(path, history::HistoryStore::Mode::ReadOnly, result);
  if (!store) return 0;
  std::size_t count = 0;
  store->read({}, [&](const history::HistoryStore::Row& row) {
    if (row.record.status == 0 && row.record.roundTrip) ++count;
    return true;
  });
  return count;
}

// Pixels of one colour inside a window outside the graph's legend, from a
// screenshot of the display.
int pixelsOf(const XWindow& w, QRgb colour) {
  char pattern[] = "/tmp/velmora-e2e-history-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return -1;
  close(fd);
  const std::string png = std::string(pattern) + ".png";
  int count = -1;
  if (e2e::session()->screenshot(png)) {
    const QImage shot = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    const QRect area = w.rect.intersected(shot.rect());
    // The legend under the graph shows every colour of the line once; its
    // rows are found by the one colour a loss-free run draws nowhere else.
    int legendTop = area.bottom() + 1, legendBottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (shot.pixel(x, y) == kLegendOnlyColour) {
          legendTop = std::min(legendTop, y);
          legendBottom = std::max(legendBottom, y);
        }
    count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (y >= legendTop - 8 && y <= legendBottom + 8) continue;
      for (int x = area.left(); x <= area.right(); ++x) count += shot.pixel(x, y) == colour;
    }
  }
  std::remove(pattern);
  std::remove(png.c_str());
  return count;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HistoryWindowE2E, TheTrayMenuOpensItAndItDrawsSwitchesAndExportsTheLoopbackProbes) {
  REQUIRE_DISPLAY();
  ConfigHome config;
  config.write("Not First Run", "True");
  config.write("IP", "127.0.0.1");
  config.write("Sec", "1");
  const std::string history = config.path() + "/data/velmora/history.sqlite3";
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> icon;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (icon = run.trayIcon()).has_value(); })) << run.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return recordedReplies(history) >= 6; }, 30s)) << run.log();

  // The menu: "Settings", "History", "Options", a line, "Exit".
  e2e::clickAt(icon->rect.center(), "3");
  ASSERT_TRUE(ProgramRun::waitFor([&] { return run.otherWindow().has_value(); })) << "no menu";
  settle();
  e2e::xdo({"key", "Down", "Down", "Return"});
  std::optional<XWindow> window;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (window = run.historyWindow()).has_value(); })) << run.log();
  EXPECT_FALSE(run.settingsWindow().has_value()) << "History opened the settings window";
  settle();

  // The last hour: a few seconds of loopback replies, a short stretch of
  // line; no lost probe marked.
  int hourLine = 0;
  EXPECT_TRUE(ProgramRun::waitFor([&] { return (hourLine = pixelsOf(*window, kLineColour)) > 0; }))
      << "no line drawn";
  EXPECT_EQ(pixelsOf(*window, kLostColour), 0);

  // Up: the last five minutes, where the same seconds take many more
  // columns.
  e2e::xdo({"windowfocus", std::to_string(window->id)});
  settle();
  e2e::xdo({"key", "Up"});
  int minutesLine = 0;
  EXPECT_TRUE(ProgramRun::waitFor([&] { return (minutesLine = pixelsOf(*window, kLineColour)) > 3 * hourLine; }))
      << hourLine << " pixels of line over the hour, " << minutesLine << " over five minutes";

  // Tab to "Export CSV…", then a file name typed into the save dialog.
  const std::string out = config.path() + "/export.csv";
  e2e::xdo({"key", "Tab", "space"});
  std::optional<XWindow> dialog;
  ASSERT_TRUE(ProgramRun::waitFor([&] {
    dialog = run.otherWindow();
    return dialog.has_value();
  })) << "no save dialog";
  settle();
  e2e::xdo({"windowfocus", std::to_string(dialog->id)});
  e2e::xdo({"key", "ctrl+a"});
  e2e::xdo({"type", "--delay", "5", out});
  e2e::xdo({"key", "Return"});
  ASSERT_TRUE(ProgramRun::waitFor([&] { return std::filesystem::exists(out); })) << run.log();

  // Ctrl+Tab: the next page, the options, where no graph is drawn.
  settle();
  e2e::xdo({"windowfocus", std::to_string(window->id)});
  settle();
  e2e::xdo({"key", "ctrl+Tab"});
  EXPECT_TRUE(ProgramRun::waitFor([&] { return pixelsOf(*window, kLineColour) == 0; })) << "no second page";
  EXPECT_EQ(run.terminate(), 0) << run.log();

  // The program recorded on after the export, and velmora-history runs a
  // moment later: the export is the start of its output, row for row.
  const auto tool = testsupport::run({VELMORA_HISTORY_TOOL, "--db", history, "export", "--since", "5m", "--format", "csv"});
  ASSERT_EQ(tool.exitCode, 0) << tool.err;
  const std::string exported = fileText(out);
  EXPECT_GE(std::count(exported.begin(), exported.end(), '\n'), 7) << exported;
  EXPECT_EQ(tool.out.substr(0, exported.size()), exported);
}

}  // namespace
