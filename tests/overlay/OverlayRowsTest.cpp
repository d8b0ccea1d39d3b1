// The overlay's rows for further targets, in each of its four modes: one row
// is the overlay exactly as it always was (the reference pictures taken
// before rows existed); three rows grow the window by two captions' heights,
// keep the caption pixel for pixel, draw each row as the caption would draw
// its text (same font and look, the row's own colour), match the reference
// picture of three rows, and leave each mode's window state, click-through
// and colour key working over the whole window.
#include "OverlayLookCapture.h"
#include "OverlayTestSupport.h"

#include "core/Colors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using overlaytest::OverlayFixture;

QImage reference(const char* name) {
  return QImage(QStringLiteral(VELMORA_TESTDATA_DIR "/overlay/%1.png").arg(QLatin1String(name)))
      .convertToFormat(QImage::Format_RGB32);
}

QImage capture(OverlayFixture& f) { return f.frm->grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

struct Mode {
  const char* name;
  std::function<void(overlay::FrmShowPing&)> enter;
};

std::vector<Mode> modes() {
  return {
      {"normal", [](overlay::FrmShowPing& frm) { frm.GoToNormalMode(); }},
      {"trans", [](overlay::FrmShowPing& frm) { frm.GoToTransMode(175); }},
      {"ghost", [](overlay::FrmShowPing& frm) { frm.GoToGhostMode(120); }},
      {"blend",
       [](overlay::FrmShowPing& frm) {
         frm.Timer1().setEnabled(true);
         ASSERT_TRUE(waitUntil([&] { return !frm.Timer1().enabled(); })) << "the blend timer never ticked";
       }},
  };
}

const core::OleColor kGreen = core::rgb(40, 200, 70);
const std::vector<overlay::OverlayRow> kTwoRows = {{QStringLiteral("game: 23ms"), kGreen},
                                                    {QStringLiteral("router: Request Timeout"), std::nullopt}};

void showThreeRows(OverlayFixture& f) {
  f.frm->setCaption("Ping: 23ms");
  f.frm->ApplySettings();
  f.frm->setRowCount(3);
  f.frm->setRowTexts(kTwoRows);
}

// The same overlay with one row whose caption shows text in color: what a
// row must look like.
QImage captionAlone(const QString& text, std::optional<core::OleColor> color) {
  OverlayFixture f;
  f.frm->ApplySettings();
  f.frm->Label1().setCaption(text);
  if (color) f.frm->Label1().setCaptionINColor(*color);
  return capture(f);
}

TEST(OverlayRows, OneRowIsTheOverlayAsItWasInEveryMode) {
  for (const overlaytest::OverlayLook& look : overlaytest::overlayLooks())
    for (const Mode& mode : modes()) {
      SCOPED_TRACE(std::string(look.name) + ", " + mode.name);
      const QImage expected = reference(look.name);
      ASSERT_FALSE(expected.isNull());
      for (const bool wentThroughThree : {false, true}) {
        OverlayFixture f;
        look.setUp(f);
        f.frm->ApplySettings();
        if (wentThroughThree) {
          f.frm->setRowCount(3);
          f.frm->setRowTexts(kTwoRows);
        }
        f.frm->setRowCount(1);
        mode.enter(*f.frm);
        EXPECT_EQ(capture(f), expected) << (wentThroughThree ? "after three rows" : "never more than one");
        EXPECT_EQ(f.frm->rows().controls().size(), 0u);
      }
    }
}

TEST(OverlayRows, ThreeRowsInEveryMode) {
  const QImage oneRow = reference("design-look");
  const QImage threeRows = reference("three-rows");
  ASSERT_FALSE(threeRows.isNull()) << "reference picture missing";
  const QImage game = captionAlone(kTwoRows[0].text, kTwoRows[0].color);
  const QImage router = captionAlone(kTwoRows[1].text, std::nullopt);
  const int w = oneRow.width(), h = oneRow.height();
  for (const Mode& mode : modes()) {
    SCOPED_TRACE(mode.name);
    OverlayFixture one, three;
    one.frm->setCaption("Ping: 23ms");
    one.frm->ApplySettings();
    mode.enter(*one.frm);
    showThreeRows(three);
    mode.enter(*three.frm);

    EXPECT_EQ(three.frm->size(), QSize(w, 3 * h));
    const QImage all = capture(three);
    EXPECT_EQ(all, threeRows);
    EXPECT_EQ(all.copy(0, 0, w, h), oneRow) << "the caption moved or changed";
    EXPECT_EQ(all.copy(0, h, w, h), game) << "the second row is not drawn as the caption draws";
    EXPECT_EQ(all.copy(0, 2 * h, w, h), router) << "the third row is not drawn as the caption draws";

    // The mode's window state is the one-row overlay's; the region covers
    // all rows.
    const platform::WindowStyle& style = three.frm->windowStyle();
    EXPECT_EQ(style.exStyle, one.frm->windowStyle().exStyle);
    ASSERT_TRUE(style.layered);
    EXPECT_EQ(*style.layered, *one.frm->windowStyle().layered);
    EXPECT_EQ(overlaytest::toQRegion(*style.region).boundingRect().bottom(), 3 * h - 1);
    if (std::string(mode.name) == "blend") {
      // The colour key cuts the rows' background and keeps their text.
      const auto& shape = three.frm->windowManager().boundingShape();
      ASSERT_TRUE(shape);
      QPoint text(-1, -1), back(-1, -1);
      for (int y = h + 3; y < 2 * h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
          const QRgb p = all.pixel(x, y) & 0xFFFFFF;
          if (p == (qRgb(40, 200, 70) & 0xFFFFFFu) && text.x() < 0) text = {x, y};
          if (p == 0 && back.x() < 0) back = {x, y};
        }
      ASSERT_GE(text.x(), 0) << "no green text in the second row";
      ASSERT_GE(back.x(), 0);
      EXPECT_TRUE(shape->contains(text));
      EXPECT_FALSE(shape->contains(back));
    }
  }
}

TEST(OverlayRows, TheWindowFollowsTheRowsAndTheHeightSlider) {
  OverlayFixture f;
  f.frm->ApplySettings();
  const int h = f.frm->height();
  f.frm->setRowCount(3);
  EXPECT_EQ(f.frm->height(), 3 * h);
  f.frm->setGraphStrip(true);
  EXPECT_EQ(f.frm->height(), 3 * h + overlay::OverlaySparkline::kStripHeight);
  // A height chosen in the settings window is each row's.
  f.frm->setHeightTwips(900);
  EXPECT_EQ(f.frm->Label1().geometry(), QRect(0, 0, f.frm->width(), 60));
  EXPECT_EQ(f.frm->rows().controls().at(1)->geometry(), QRect(0, 120, f.frm->width(), 60));
  EXPECT_EQ(f.frm->sparkline().geometry().top(), 180);
  f.frm->setRowCount(2);
  EXPECT_EQ(f.frm->height(), 120 + overlay::OverlaySparkline::kStripHeight);
  // The caption's look reaches the rows at once.
  f.frm->Label1().setFontSize(12);
  EXPECT_EQ(f.frm->rows().controls().at(0)->fontSize(), 12);
}

TEST(OverlayRows, ADragOnARowMovesTheWindowAndStoresItsPlace) {
  OverlayFixture f;
  f.frm->ApplySettings();
  f.frm->setRowCount(2);
  f.frm->move(100, 37);
  short button = 1, shift = 0;
  float x = 30, y = 30;
  emit f.frm->rows().controls().at(0)->MouseMove(button, shift, x, y);
  EXPECT_EQ(f.writes, (std::vector<overlaytest::Written>{{"Top", "555"}, {"Left", "1500"}}));
}

}  // namespace
