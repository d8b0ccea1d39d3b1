// The history window over the synthetic month (see SyntheticMonth.h): what
// a user must be able to read from the 30- and 7-day graphs, checked from
// the columns the graph is given and from the picture it paints. The month
// is probed every 5 s rather than every second: 518 400 probes write in
// about a second, and a column of the month view still holds ~600 probes,
// enough for its loss share and percentiles to mean the same.
#include "SyntheticMonth.h"
#include "app/history/HistoryWindow.h"
#include "history/HistoryRangeSummary.h"
#include "history/HistoryStore.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using app::GraphColors;
using app::HistoryWindow;
using history::GraphColumn;
using history_test::kSyntheticDayMs;

constexpr std::int64_t kPeriodMs = 5000;
constexpr std::int64_t kHourMs = 3600 * 1000;

class SyntheticMonthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velmora-synthetic-month-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/history.sqlite3";
    std::string error;
    // Ends at a fixed midnight so every run draws the same month.
    month_ = history_test::writeSyntheticMonth(path_, 1'765'000'000'000, kPeriodMs, error);
    ASSERT_TRUE(error.empty()) << error;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // The window as the user opens it on the range, 1000 pixels wide.
  static std::unique_ptr<HistoryWindow> openOn(int rangeIndex) {
    app::HistoryWindowSettings s;
    s.historyPath = path_;
    s.periodMs = kPeriodMs;
    const std::int64_t end = month_.toUtcMs;
    s.nowUtcMs = [end] { return end; };
    auto window = std::make_unique<HistoryWindow>(s);
    window->resize(1000, 640);
    window->setRangeIndex(rangeIndex);
    window->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return window;
  }

  static history::RangeSummary columnsOf(std::int64_t span, int columns) {
    history::StoreResult result;
    auto store = history::HistoryStore::open(path_, history::HistoryStore::Mode::ReadOnly, result);
    EXPECT_TRUE(store) << result.message;
    if (!store) return {};
    return history::summarizeRange(*store, {month_.toUtcMs - span, month_.toUtcMs, columns, 3 * kPeriodMs + 1000});
  }

  // The column of a time in a summary over [to - span, to).
  static int columnAt(std::int64_t utcMs, std::int64_t span, int columns) {
    return static_cast<int>((utcMs - (month_.toUtcMs - span)) * columns / span);
  }

  static inline std::string dir_, path_;
  static inline history_test::SyntheticMonth month_;
};

// The loss colour the median is drawn in within an image column, or -1.
int medianStepIn(const QImage& image, int x, const QRect& plot) {
  for (int y = plot.top(); y <= plot.bottom(); ++y)
    for (int step = 0; step < app::kLossSteps; ++step)
      if (image.pixelColor(x, y).rgb() == GraphColors::loss(step).rgb()) return step;
  return -1;
}

bool columnHas(const QImage& image, int x, const QRect& plot, const QColor& color) {
  for (int y = plot.top(); y <= plot.bottom(); ++y)
    if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
  return false;
}

TEST_F(SyntheticMonthTest, TheMonthsColumnsShowTheOutageAndTheLossyDayAndIgnoreTheSpikes) {
  constexpr int kColumns = 900;
  const std::int64_t span = 30 * kSyntheticDayMs;
  const history::RangeSummary s = columnsOf(span, kColumns);
  ASSERT_TRUE(s.result) << s.result.message;
  ASSERT_EQ(s.columns.size(), static_cast<std::size_t>(kColumns));

  // One long outage, where it was, listed with its length; any others are
  // the lossy day's runs of three or four lost probes.
  const history::Outage* longOne = nullptr;
  for (const history::Outage& o : s.outages) {
    if (o.lengthMs() >= 10 * 60 * 1000) {
      EXPECT_EQ(longOne, nullptr) << "one long outage only";
      longOne = &o;
    } else {
      EXPECT_GE(o.startUtcMs, month_.lossyDayFromUtcMs);
      EXPECT_LT(o.startUtcMs, month_.lossyDayFromUtcMs + kSyntheticDayMs);
      EXPECT_LT(o.lengthMs(), 60 * 1000);
    }
  }
  ASSERT_NE(longOne, nullptr);
  EXPECT_NEAR(static_cast<double>(longOne->startUtcMs), static_cast<double>(month_.outageFromUtcMs), 2.0 * kPeriodMs);
  EXPECT_NEAR(static_cast<double>(longOne->endUtcMs), static_cast<double>(month_.outageToUtcMs), 2.0 * kPeriodMs);
  EXPECT_TRUE(longOne->answered);

  // Every column of the lossy day (its ends aside) is at least the "up to
  // 5 %" step; every other column, the outage's aside, at most "up to 1 %".
  const int lossyFrom = columnAt(month_.lossyDayFromUtcMs, span, kColumns) + 1;
  const int lossyTo = columnAt(month_.lossyDayFromUtcMs + kSyntheticDayMs, span, kColumns) - 1;
  const int outageColumn = columnAt(month_.outageFromUtcMs, span, kColumns);
  for (int i = 0; i < kColumns; ++i) {
    const GraphColumn& c = s.columns[static_cast<std::size_t>(i)];
    ASSERT_GT(c.received, 0u) << i;
    if (i >= lossyFrom && i <= lossyTo) {
      EXPECT_GE(app::lossStep(c), 2) << "lossy day, column " << i << ": " << c.lost() << " of " << c.sent;
    } else if ((i < lossyFrom - 1 || i > lossyTo + 1) && std::abs(i - outageColumn) > 1) {
      EXPECT_LE(app::lossStep(c), 1) << "column " << i;
    }
    // The median is the quiet line, not the spikes: they lie far above p90.
    EXPECT_LT(c.p90Ms, 100) << i;
  }
  EXPECT_GE(app::lossStep(s.columns[static_cast<std::size_t>(outageColumn)]), 3)
      << "15 minutes without replies in a column of 48";

  // Most columns hold a spike, yet the scale follows the replies' p99.
  ASSERT_TRUE(s.p99Ms && s.maxMs);
  EXPECT_LT(*s.p99Ms, 100);
  EXPECT_GE(*s.maxMs, 400);
}

TEST_F(SyntheticMonthTest, TheMonthsPictureShowsTheOutageBandTheLossyDayAndAScaleBelowTheSpikes) {
  auto window = openOn(4);  // the last 30 days
  app::HistoryGraph& graph = window->graph();
  const QRect plot = graph.plotArea();
  ASSERT_GT(plot.width(), 800);
  const QImage image = graph.grab().toImage();

  // The scale ends well below the spikes, which are marks at the top.
  EXPECT_LE(graph.topMs(), 200);
  int spikeMarks = 0;
  for (int x = plot.left(); x <= plot.right(); ++x)
    if (image.pixelColor(x, plot.top()).rgb() == GraphColors::spike().rgb()) ++spikeMarks;
  EXPECT_GT(spikeMarks, plot.width() / 2);

  // The outage is a band of its own colour from top to bottom.
  const int outageX = graph.xOf(month_.outageFromUtcMs + 7 * 60000);
  EXPECT_EQ(image.pixelColor(outageX, plot.top() + plot.height() / 4).rgb(), GraphColors::outage().rgb());
  int outageColumns = 0;
  for (int x = plot.left(); x <= plot.right(); ++x)
    if (image.pixelColor(x, plot.top() + plot.height() / 4).rgb() == GraphColors::outage().rgb()) ++outageColumns;
  EXPECT_LE(outageColumns, 3) << "only the outage is a band; the lossy day's runs of three are marks";

  // The lossy day's median is drawn in the loss colours; the other days'
  // in no-loss or "up to 1 %".
  const int dayFrom = graph.xOf(month_.lossyDayFromUtcMs) + 2;
  const int dayTo = graph.xOf(month_.lossyDayFromUtcMs + kSyntheticDayMs) - 2;
  int lossyDrawn = 0, checked = 0;
  for (int x = dayFrom; x <= dayTo; ++x) {
    if (columnHas(image, x, plot, GraphColors::outage())) continue;  // a short outage's band
    ++checked;
    if (medianStepIn(image, x, plot) >= 2) ++lossyDrawn;
  }
  EXPECT_GT(checked, 20);
  EXPECT_EQ(lossyDrawn, checked);
  for (int x = plot.left() + 2; x < dayFrom - 4; ++x) {
    const int step = medianStepIn(image, x, plot);
    EXPECT_TRUE(step == 0 || step == 1) << "x " << x << " step " << step;
  }

  // Asked for, the scale reaches the slowest reply and the marks go.
  window->scaleToAllBox().setChecked(true);
  EXPECT_GE(graph.topMs(), 400);
  const QImage all = graph.grab().toImage();
  EXPECT_NE(all.pixelColor(plot.left() + plot.width() / 2, plot.top()).rgb(), GraphColors::spike().rgb());
  window->scaleToAllBox().setChecked(false);

  // And the outage is listed below the graph with its length.
  const QString outages = window->outagesLabel().text();
  EXPECT_TRUE(outages.contains(QStringLiteral("15 min 0 s"))) << outages.toStdString();
}

TEST_F(SyntheticMonthTest, TheEveningRiseShowsInTheWeeksMedian) {
  constexpr int kColumns = 900;
  const std::int64_t span = 7 * kSyntheticDayMs;
  const history::RangeSummary s = columnsOf(span, kColumns);
  ASSERT_TRUE(s.result) << s.result.message;
  const std::int64_t from = month_.toUtcMs - span;
  int evenings = 0, mornings = 0;
  for (int i = 0; i < kColumns; ++i) {
    const GraphColumn& c = s.columns[static_cast<std::size_t>(i)];
    const std::int64_t middle = from + (2 * i + 1) * span / kColumns / 2;
    const std::int64_t hour = middle % kSyntheticDayMs / kHourMs;
    if (hour == 20) {
      ++evenings;
      EXPECT_GE(c.p50Ms, 60) << "column " << i;
    } else if (hour >= 3 && hour < 15) {
      ++mornings;
      EXPECT_NEAR(c.p50Ms, 25, 2) << "column " << i;
    }
  }
  EXPECT_GT(evenings, 30);
  EXPECT_GT(mornings, 300);

  // In the picture: the median line in the evening sits well above the
  // morning's.
  auto window = openOn(3);  // the last 7 days
  app::HistoryGraph& graph = window->graph();
  const QRect plot = graph.plotArea();
  const QImage image = graph.grab().toImage();
  auto medianY = [&](int x) {
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      for (int step = 0; step < app::kLossSteps; ++step)
        if (image.pixelColor(x, y).rgb() == GraphColors::loss(step).rgb()) return y;
    return -1;
  };
  const std::int64_t lastDay = month_.toUtcMs - kSyntheticDayMs;
  const int evening = medianY(graph.xOf(lastDay + 20 * kHourMs + 30 * 60000));
  const int morning = medianY(graph.xOf(lastDay + 9 * kHourMs));
  ASSERT_GE(evening, 0);
  ASSERT_GE(morning, 0);
  EXPECT_LT(evening + (graph.yOf(25) - graph.yOf(60)), morning + 2) << "evening " << evening << ", morning " << morning;
}

}  // namespace
