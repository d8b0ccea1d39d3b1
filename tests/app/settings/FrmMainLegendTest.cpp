// The tray-icon legend reads in full: the logo control sits over the right
// end of the legend's labels, so its picture must leave every pixel of their
// text exactly as the window shows it without the logo.
#include "FrmMainFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

namespace {

// The whole window as it is drawn, rendered offscreen. Pending exposes go
// first: the sliders process messages while they paint, and a real repaint
// of the window nested in the rendering would be skipped half-drawn.
QImage rendered(QWidget& window) {
  QCoreApplication::processEvents();
  return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

struct LegendLine {
  const char* name;
  const char* text;
  bool runsIntoLogo;  // in the design's places; the heading ends before it
};

TEST(FrmMainLegend, EveryLegendLineReadsTheSameWithTheLogoShownAndHidden) {
  apptest::Harness h;
  h.frm->Form_Load();  // the first run shows the window
  app::FrmMain& frm = *h.frm;
  QWidget& logo = frm.aicAlphaImage1();
  ASSERT_TRUE(logo.isVisible());

  const QImage withLogo = rendered(frm);
  logo.setVisible(false);
  const QImage withoutLogo = rendered(frm);
  ASSERT_EQ(withLogo.size(), withoutLogo.size());

  for (const LegendLine line : {LegendLine{"Label16", "Tray Icon Definitions:", false},
                                LegendLine{"Label17", "- Pings 300ms or higher.", true},
                                LegendLine{"Label18", "- Pings 150ms to 299ms.", true},
                                LegendLine{"Label19", "- Pings 149ms or lower.", true}}) {
    SCOPED_TRACE(line.name);
    auto* label = frm.findChild<QLabel*>(QString::fromLatin1(line.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), line.text);
    const QRect place(label->mapTo(&frm, QPoint(0, 0)), label->size());
    // The three lines run into the logo's square; the check below is about
    // exactly that part.
    if (line.runsIntoLogo) {
      EXPECT_TRUE(place.intersects(logo.geometry()));
    }

    // The label's text pixels: what it changes on the window without the logo.
    label->setVisible(false);
    const QImage bare = rendered(frm);
    label->setVisible(true);
    int textPixels = 0;
    int underLogo = 0;
    int changed = 0;
    QPoint firstChanged;
    for (int y = place.top(); y <= place.bottom(); ++y) {
      for (int x = place.left(); x <= place.right(); ++x) {
        if (withoutLogo.pixel(x, y) == bare.pixel(x, y)) continue;
        ++textPixels;
        if (logo.geometry().contains(x, y)) ++underLogo;
        if (withLogo.pixel(x, y) != withoutLogo.pixel(x, y)) {
          if (changed++ == 0) firstChanged = QPoint(x, y);
        }
      }
    }
    EXPECT_GT(textPixels, 50) << "the label drew no text";
    if (line.runsIntoLogo) {
      EXPECT_GT(underLogo, 0) << "no text under the logo's square";
    }
    EXPECT_EQ(changed, 0) << "of " << textPixels << " text pixels; first at " << firstChanged.x() << ","
                          << firstChanged.y();
  }
}

}  // namespace
