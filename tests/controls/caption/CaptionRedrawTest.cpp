// When the caption draws again: the overlay sets its caption after every
// ping, mostly to the text already shown. The same text must still notify
// (the tray tooltip follows each setting) but must not redraw, since a
// redraw renews the window's shape; anything else that changes the drawing
// must still make the same text draw again.
#include "CaptionTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using namespace captiontest;

namespace {

QStringList keysOf(const QSignalSpy& spy) {
  QStringList keys;
  for (const auto& args : spy) keys << args.at(0).toString();
  return keys;
}

TEST(CaptionRedraw, TheSameTextAgainNotifiesButKeepsTheDrawing) {
  auto c = plainCaption("Ping: 0ms");
  const QImage before = c->surface().image().copy();
  QSignalSpy drawn(c.get(), &controls::Caption::Drawn);
  QSignalSpy changed(c.get(), &controls::Caption::PropertyChanged);

  for (int tick = 0; tick < 3; ++tick) c->setCaption(QStringLiteral("Ping: 0ms"));

  EXPECT_EQ(drawn.count(), 0) << "an unchanged caption was drawn again";
  EXPECT_EQ(keysOf(changed), QStringList({"Caption", "Caption", "Caption"}));
  EXPECT_EQ(c->surface().image(), before);

  // A new text draws, and going back to the old one draws it again.
  c->setCaption(QStringLiteral("Ping: 1ms"));
  EXPECT_EQ(drawn.count(), 1);
  EXPECT_NE(c->surface().image(), before);
  c->setCaption(QStringLiteral("Ping: 0ms"));
  EXPECT_EQ(drawn.count(), 2);
  EXPECT_EQ(c->surface().image(), before);
}

// Changes after which the surface no longer shows the caption as it would
// be drawn now, though nothing has redrawn yet: setting the same text must
// draw, and draw what a fresh control with the final state draws.
struct StaleCase {
  const char* what;
  std::function<void(controls::Caption&)> change;
};

class CaptionRedrawAfter : public ::testing::TestWithParam<StaleCase> {};

TEST_P(CaptionRedrawAfter, TheSameTextDrawsAgain) {
  const QString text = QStringLiteral("Caption1");  // the ambient name InitProperties puts back
  auto c = plainCaption(text);
  GetParam().change(*c);
  QSignalSpy drawn(c.get(), &controls::Caption::Drawn);
  c->setCaption(text);
  EXPECT_EQ(drawn.count(), 1) << GetParam().what;
  EXPECT_EQ(c->surface().image().size(), c->size()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CaptionRedrawAfter,
    ::testing::Values(
        // A control never shown gets no resize event: only the size differs.
        StaleCase{"resized while hidden", [](controls::Caption& c) { c.setGeometry(0, 0, 150, 40); }},
        StaleCase{"properties reset", [](controls::Caption& c) { c.InitProperties(); }},
        StaleCase{"disabled by the host", [](controls::Caption& c) { c.QWidget::setEnabled(false); }},
        StaleCase{"palette changed", [](controls::Caption& c) {
                    QPalette palette = c.palette();
                    palette.setColor(QPalette::Window, Qt::darkCyan);
                    c.setPalette(palette);
                  }}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::to_string(info.index); });

}  // namespace
