// The overlay's graph strip: off it leaves the overlay's pixels and size as
// they were before the strip existed (reference pictures in
// tests/data/overlay, taken from the overlay before it had a strip); on, the
// window grows by the strip, the caption stays pixel for pixel, and the bars
// follow the probes, the thresholds and the window's colour key.
#include "OverlayLookCapture.h"
#include "OverlayTestSupport.h"

#include "overlay/ModTransControls.h"
#include "overlay/OverlaySparkline.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using overlay::OverlaySparkline;
using overlaytest::OverlayFixture;

QImage reference(const char* name) {
  return QImage(QStringLiteral(VELMORA_TESTDATA_DIR "/overlay/%1.png").arg(QLatin1String(name)))
      .convertToFormat(QImage::Format_RGB32);
}

QImage capture(OverlayFixture& f) { return f.frm->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The first differing pixel, for a readable failure.
std::string firstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size())
    return std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " + std::to_string(b.width()) + "x" +
           std::to_string(b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return "pixel " + std::to_string(x) + "," + std::to_string(y);
  return "same";
}

TEST(OverlayGraph, OffTheOverlayIsAsBeforeTheStripExisted) {
  for (const overlaytest::OverlayLook& look : overlaytest::overlayLooks()) {
    SCOPED_TRACE(look.name);
    const QImage expected = reference(look.name);
    ASSERT_FALSE(expected.isNull()) << "reference picture missing";
    // Never switched on; switched off without having been on; on and off again.
    const std::vector<std::pair<const char*, std::function<void(OverlayFixture&)>>> ways = {
        {"never on", [](OverlayFixture&) {}},
        {"set off", [](OverlayFixture& f) { f.frm->setGraphStrip(false); }},
        {"on, probes, off", [](OverlayFixture& f) {
           f.frm->setGraphStrip(true);
           f.frm->sparkline().addProbe(20);
           f.frm->sparkline().addProbe(std::nullopt);
           f.frm->setGraphStrip(false);
         }},
    };
    for (const auto& [way, act] : ways) {
      SCOPED_TRACE(way);
      OverlayFixture f;
      look.setUp(f);
      f.frm->ApplySettings();
      act(f);
      const QImage actual = capture(f);
      EXPECT_EQ(actual, expected) << firstDifference(actual, expected);
      EXPECT_FALSE(f.frm->sparkline().isVisibleTo(f.frm.get()));
    }
  }
}

TEST(OverlayGraph, OnTheWindowGrowsByTheStripAndTheCaptionStays) {
  for (const overlaytest::OverlayLook& look : overlaytest::overlayLooks()) {
    SCOPED_TRACE(look.name);
    const QImage before = reference(look.name);
    OverlayFixture f;
    look.setUp(f);
    f.frm->ApplySettings();
    f.frm->setGraphStrip(true);
    EXPECT_EQ(f.frm->size(), QSize(before.width(), before.height() + OverlaySparkline::kStripHeight));
    EXPECT_EQ(f.frm->Label1().geometry(), QRect(0, 0, before.width(), before.height()));
    EXPECT_EQ(f.frm->sparkline().geometry(),
              QRect(0, before.height(), before.width(), OverlaySparkline::kStripHeight));
    const QImage on = capture(f);
    EXPECT_EQ(on.copy(0, 0, before.width(), before.height()), before);
    // The rounded region covers the grown window.
    const QRegion region = overlaytest::toQRegion(*f.frm->windowStyle().region);
    EXPECT_EQ(region.boundingRect().bottom(), f.frm->height() - 1);
    // A height set while on keeps the strip beneath it.
    f.frm->setHeightTwips(900);
    EXPECT_EQ(f.frm->height(), 60 + OverlaySparkline::kStripHeight);
    EXPECT_EQ(f.frm->Label1().height(), 60);
  }
}

// A fixture with the graph on, known colours and a design-sized window.
struct StripFixture : OverlayFixture {
  StripFixture() {
    frm->ApplySettings();
    frm->setGraphStrip(true);
  }
  QImage strip() {
    const QImage all = capture(*this);
    return all.copy(0, all.height() - OverlaySparkline::kStripHeight, all.width(), OverlaySparkline::kStripHeight);
  }
  // The column in the middle of slot (0 oldest .. 59 newest).
  int column(int slot) const {
    const int w = frm->width();
    return (slot * w / 60 + (slot + 1) * w / 60) / 2;
  }
};

TEST(OverlayGraph, BarsTakeTheClassColoursAndLostProbesStandOut) {
  StripFixture f;
  const std::vector<std::optional<std::int32_t>> probes = {20, 149, 150, 299, 300, std::nullopt};
  for (const auto& p : probes) f.frm->sparkline().addProbe(p);
  const QImage strip = f.strip();
  const int bottom = strip.height() - 1;
  const ping::LatencyThresholds defaults;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    const int slot = 60 - static_cast<int>(probes.size()) + static_cast<int>(i);
    const QColor expected = OverlaySparkline::colorOf(probes[i], defaults);
    EXPECT_EQ(QColor(strip.pixel(f.column(slot), bottom)), expected);
    const int top = probes[i] ? bottom + 1 - OverlaySparkline::barHeight(*probes[i], defaults, strip.height()) : 0;
    EXPECT_EQ(QColor(strip.pixel(f.column(slot), top)), expected);
    if (top > 0) {
      EXPECT_EQ(QColor(strip.pixel(f.column(slot), top - 1)), QColor(Qt::black));
    }
  }
  // Green, yellow, red and lost are four different colours.
  const std::vector<QColor> kinds = {OverlaySparkline::colorOf(20, defaults), OverlaySparkline::colorOf(200, defaults),
                                     OverlaySparkline::colorOf(400, defaults),
                                     OverlaySparkline::colorOf(std::nullopt, defaults)};
  for (std::size_t a = 0; a < kinds.size(); ++a)
    for (std::size_t b = a + 1; b < kinds.size(); ++b) EXPECT_NE(kinds[a], kinds[b]);
  // Older slots are still empty: the strip's background.
  EXPECT_EQ(QColor(strip.pixel(f.column(0), bottom)), QColor(Qt::black));
}

TEST(OverlayGraph, KeepsOnlyTheLastSixtyProbesNewestAtTheRight) {
  StripFixture f;
  f.frm->sparkline().addProbe(std::nullopt);  // pushed out by the 60 below
  for (int i = 0; i < 60; ++i) f.frm->sparkline().addProbe(i == 0 ? 400 : 20);
  EXPECT_EQ(f.frm->sparkline().probeCount(), 60u);
  const QImage strip = f.strip();
  const ping::LatencyThresholds defaults;
  EXPECT_EQ(QColor(strip.pixel(f.column(0), strip.height() - 1)), OverlaySparkline::colorOf(400, defaults));
  EXPECT_EQ(QColor(strip.pixel(f.column(59), strip.height() - 1)), OverlaySparkline::colorOf(20, defaults));
}

TEST(OverlayGraph, ProbesSeenWhileOffShowWhenSwitchedOn) {
  OverlayFixture f;
  f.frm->ApplySettings();
  f.frm->sparkline().addProbe(std::nullopt);
  f.frm->setGraphStrip(true);
  const QImage all = capture(f);
  EXPECT_EQ(QColor(all.pixel(f.frm->width() - 1, all.height() - OverlaySparkline::kStripHeight)),
            OverlaySparkline::colorOf(std::nullopt, {}));
}

TEST(OverlayGraph, NewThresholdsRecolourTheBars) {
  StripFixture f;
  f.frm->sparkline().addProbe(100);
  const int x = f.column(59);
  EXPECT_EQ(QColor(f.strip().pixel(x, OverlaySparkline::kStripHeight - 1)), OverlaySparkline::colorOf(20, {}));
  f.frm->sparkline().setThresholds({50, 90});
  EXPECT_EQ(QColor(f.strip().pixel(x, OverlaySparkline::kStripHeight - 1)), OverlaySparkline::colorOf(400, {}));
}

TEST(OverlayGraph, BarHeights) {
  struct Case {
    std::int32_t rtt;
    int expected;
  };
  // Square-root scale to twice the red limit (600 ms by default) over 12 px.
  const std::vector<Case> cases = {{0, 1}, {1, 1}, {150, 6}, {600, 12}, {601, 12}, {100000, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(OverlaySparkline::barHeight(c.rtt, {}, 12), c.expected) << c.rtt;
}

bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(OverlayGraph, TheColourKeyCutsTheStripLikeTheCaption) {
  StripFixture f;
  f.frm->Label1().setCaption("Ping: 5ms");
  f.frm->sparkline().addProbe(std::nullopt);
  f.frm->Timer1().setEnabled(true);  // blend: the black background is keyed out
  ASSERT_TRUE(waitUntil([&] { return !f.frm->Timer1().enabled(); }));
  const auto& shape = f.frm->windowManager().boundingShape();
  ASSERT_TRUE(shape);
  const int stripTop = f.frm->height() - OverlaySparkline::kStripHeight;
  EXPECT_TRUE(shape->contains(QPoint(f.column(59), stripTop + 2))) << "the lost probe's bar stays";
  EXPECT_FALSE(shape->contains(QPoint(f.column(10), stripTop + 2))) << "the strip's background is cut";
  // A new bar renews the cut at once.
  f.frm->sparkline().addProbe(std::nullopt);
  EXPECT_TRUE(f.frm->windowManager().boundingShape()->contains(QPoint(f.column(58), stripTop + 2)));
}

}  // namespace
