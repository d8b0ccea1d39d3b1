// The overlay on a real X server (Xvfb, no window manager): its bounding
// shape after SetCorners, the opacity property of transparency mode,
// click-through in ghost mode, the colour-key cut of blend mode, dragging
// with xdotool, and which modes raise the window to the top again.
#include "OverlayTestSupport.h"

#include "XSession.h"
#include "platform/window/X11Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace overlaytest;
using namespace std::chrono_literals;

namespace {

// Null when no X server could be started; gWhyNoSession then holds the reason that REQUIRE_X11
// prints when it skips.
testsupport::XSession* gSession = nullptr;
std::string gWhyNoSession;

// The do-while wrapper makes the macro act as one statement; GTEST_SKIP returns from the test
// body.
#define REQUIRE_X11()                                     \
  do {                                                    \
    if (!gSession) GTEST_SKIP() << gWhyNoSession;         \
  } while (0)

// Runs events for a fixed time so that X round trips, such as property changes and shape requests,
// land before they are read back.
void pump(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns the condition checked once more after the loop, so a condition that becomes true right
// at the deadline still counts.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

// Needs the xcb platform; main selects it only when a session exists, and REQUIRE_X11 keeps the
// tests from getting here without one.
xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Asks the server for the window's bounding-shape rectangles and unites them. The reply is
// released with std::free, as xcb requires, and a failed reply gives an empty region.
QRegion boundingShapeOf(WId window) {
  xcb_connection_t* c = connection();
  auto cookie = xcb_shape_get_rectangles(c, static_cast<xcb_window_t>(window), XCB_SHAPE_SK_BOUNDING);
  std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
      xcb_shape_get_rectangles_reply(c, cookie, nullptr), &std::free);
  QRegion region;
  if (!reply) return region;
  const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
    region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
  }
  return region;
}

// Formats the id as 0x-prefixed hex, the form that xprop -id accepts.
std::string hexId(WId id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(id));
  return text;
}

// A plain window that counts the presses it receives.
class ClickTarget : public QWidget {
 public:
  // Frameless, with a filled background, so its colour is what shows through a cut in the overlay.
  explicit ClickTarget(QColor colour) : QWidget(nullptr, Qt::FramelessWindowHint) {
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
  }
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// 2400 x 900 twips gives a 160 x 60 pixel window. The corner slider is set to the stored 20,
// because resizing reads the slider. The window is shown at 200,200 and put on top, and there is
// 100 ms more of events so the mapping settles.
struct X11Overlay : OverlayFixture {
  X11Overlay() {
    settingsWindow.settings().OnTop = 1;
    settingsWindow.settings().Width = 2400;
    settingsWindow.settings().Height = 900;
    settingsWindow.settings().CornerSize = 20;
    settingsWindow.settings().TextColor = 0x0000FF;  // red text
    settingsWindow.setSliderValue(3, 20);
    frm->ApplySettings();
    frm->move(200, 200);
    frm->show();
    frm->SetOnTopNow(1);
    pumpUntil([&] { return frm->isVisible(); });
    pump(100);
  }
  QPoint centre() const { return frm->geometry().center(); }
};

// A later position in stackingOrder counts as higher; the result is false if either window is
// missing from the list.
bool isAbove(WId upper, WId lower) {
  const std::vector<WId> order = platform::x11::stackingOrder();
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

TEST(OverlayX11, CornersShapeTheWindowWithoutTheFirstColumnAndRow) {
  REQUIRE_X11();
  X11Overlay o;
  const WId id = o.frm->winId();
  o.frm->SetCorners(20);
  pump(50);
  const QRegion shape = boundingShapeOf(id);
  // An empty symmetric difference means the shape equals the 20-pixel rounded rectangle that
  // starts at 1,1.
  EXPECT_TRUE((shape ^ toQRegion(gdi::Region::roundRect(1, 1, 160, 60, 20, 20))).isEmpty());
  EXPECT_FALSE(shape.intersects(QRect(0, 0, 1, 60)));
  EXPECT_FALSE(shape.intersects(QRect(0, 0, 160, 1)));
  EXPECT_FALSE(shape.contains(QPoint(2, 2)));  // inside the rounded corner
  EXPECT_TRUE(shape.contains(QPoint(80, 1)));
  EXPECT_TRUE(shape.contains(QPoint(1, 30)));
  o.frm->SetCorners(1);
  pump(50);
  EXPECT_TRUE(boundingShapeOf(id).contains(QPoint(1, 1)));
  // The same id shows that the shape was applied to the existing window.
  EXPECT_EQ(o.frm->winId(), id);  // never re-created
  const auto state = gSession->tool({"xprop", "-id", hexId(id), "_NET_WM_STATE"});
  EXPECT_NE(state.out.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state.out;
}

TEST(OverlayX11, TransparencyModeSetsTheOpacityProperty) {
  REQUIRE_X11();
  X11Overlay o;
  o.frm->GoToTransMode(175);
  pump(50);
  const auto result = gSession->tool({"xprop", "-id", hexId(o.frm->winId()), "_NET_WM_WINDOW_OPACITY"});
  // 175/255 of 0xFFFFFFFF.
  EXPECT_NE(result.out.find("= 2947526575"), std::string::npos) << result.out << result.err;
  o.frm->GoToNormalMode();
  pump(50);
  const auto opaque = gSession->tool({"xprop", "-id", hexId(o.frm->winId()), "_NET_WM_WINDOW_OPACITY"});
  // Normal mode writes full opacity into the property rather than leaving the transparency value.
  EXPECT_NE(opaque.out.find("= 4294967295"), std::string::npos) << opaque.out;
}

TEST(OverlayX11, GhostModeLetsClicksThroughAndNormalModeDoesNot) {
  REQUIRE_X11();
  X11Overlay o;
  ClickTarget below(Qt::white);
  // 20 pixels larger on every side, so the overlay's centre also lies over this window.
  below.setGeometry(o.frm->geometry().adjusted(-20, -20, 20, 20));
  below.show();
  pumpUntil([&] { return below.isVisible(); });
  // The new window was mapped later, so the overlay must be raised above it again.
  o.frm->SetOnTopNow(1);  // above the new window again
  int labelPresses = 0;
  QObject::connect(&o.frm->Label1(), &controls::Caption::MouseDown,
                   [&](short&, short&, float&, float&) { ++labelPresses; });
  const QPoint at = o.centre();
  auto click = [&] {
    gSession->tool({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    // Two presses within the double-click time make the second one a
    // double-click, which raises DblClick instead of MouseDown.
    pump(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
  };

  // Normal mode: the caption takes the press and the window below gets none.
  o.frm->GoToNormalMode();
  pump(50);
  click();
  EXPECT_EQ(labelPresses, 1);
  EXPECT_EQ(below.presses, 0);

  o.frm->GoToGhostMode(175);
  pump(50);
  click();
  // Ghost mode: the press goes through to the window below, within 2 s, and the caption count
  // stays at 1.
  EXPECT_TRUE(pumpUntil([&] { return below.presses == 1; }, 2000));
  EXPECT_EQ(labelPresses, 1);

  o.frm->GoToNormalMode();
  pump(50);
  click();
  EXPECT_EQ(labelPresses, 2);
  EXPECT_EQ(below.presses, 1);
}

TEST(OverlayX11, BlendModeShowsTheDesktopThroughTheBackgroundButKeepsTheText) {
  REQUIRE_X11();
  X11Overlay o;
  ClickTarget below(Qt::white);
  below.setGeometry(o.frm->geometry().adjusted(-20, -20, 20, 20));
  below.show();
  pumpUntil([&] { return below.isVisible(); });
  o.frm->SetOnTopNow(1);
  o.frm->Label1().setCaption("Ping: 888ms");
  o.frm->Timer1().setEnabled(true);
  // The blend timer turns itself off after its tick, so a disabled timer means blend mode has been
  // applied.
  ASSERT_TRUE(pumpUntil([&] { return !o.frm->Timer1().enabled(); }));
  pump(200);

  // A red text pixel and a black background pixel of the overlay's picture.
  const QImage picture = o.frm->Label1().surface().image();
  QPoint text(-1, -1), back(-1, -1);
  // The 2-pixel border is skipped, and background pixels are searched only below row 25.
  for (int y = 2; y < picture.height() - 2; ++y)
    for (int x = 2; x < picture.width() - 2; ++x) {
      const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
      if (p == 0xFF0000 && text.x() < 0) text = {x, y};
      if (p == 0 && back.x() < 0 && y > 25) back = {x, y};
    }
  ASSERT_GE(text.x(), 0);
  ASSERT_GE(back.x(), 0);
  const QRegion shape = boundingShapeOf(o.frm->winId());
  EXPECT_TRUE(shape.contains(text));
  EXPECT_FALSE(shape.contains(back));

  // Grabs the root window, so overlay-relative points are shifted by the window's origin.
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QPoint origin = o.frm->geometry().topLeft();
  EXPECT_EQ(screen.pixel(origin + text) & 0xFFFFFF, 0xFF0000u);
  // White is the background of the ClickTarget below, seen through the colour-key cut.
  EXPECT_EQ(screen.pixel(origin + back) & 0xFFFFFF, 0xFFFFFFu);  // the window below shows
}

TEST(OverlayX11, LeftDragMovesTheWindowAndStoresItRightDragDoesNothing) {
  REQUIRE_X11();
  X11Overlay o;
  const QPoint start = o.frm->pos();
  const QPoint grab = o.centre();
  auto drag = [&](const char* button) {
    // xdotool runs with the session's environment so it drives the same display; the sleeps give
    // Qt time to see each press and motion. The window is expected to end 50,30 from its start,
    // which is the distance between the second and third pointer positions.
    testsupport::ChildProcess xdotool;
    const std::string x = std::to_string(grab.x()), y = std::to_string(grab.y());
    const std::string x1 = std::to_string(grab.x() + 1), y1 = std::to_string(grab.y() + 1);
    const std::string x2 = std::to_string(grab.x() + 51), y2 = std::to_string(grab.y() + 31);
    ASSERT_TRUE(xdotool.start({"xdotool", "mousemove", x, y, "mousedown", button, "sleep", "0.3", "mousemove", x1, y1,
                               "sleep", "0.3", "mousemove", x2, y2, "sleep", "0.3", "mouseup", button},
                              gSession->environment()));
    // Waits up to 15 s for xdotool to exit, then 300 ms more for the last events.
    ASSERT_TRUE(pumpUntil([&] { return !xdotool.running(); }, 15000));
    pump(300);
  };

  // Button 3 neither moves the window nor writes anything.
  drag("3");
  EXPECT_EQ(o.frm->pos(), start);
  EXPECT_TRUE(o.writes.empty());

  drag("1");
  const QPoint moved = start + QPoint(50, 30);
  EXPECT_EQ(o.frm->pos(), moved);
  // Top and then Left, in pixels times 15; for example, y 230 is stored as 3450.
  ASSERT_EQ(o.writes.size(), 2u);  // once, at the end of the drag
  EXPECT_EQ(o.writes[0], (Written{"Top", QString::number(moved.y() * 15)}));
  EXPECT_EQ(o.writes[1], (Written{"Left", QString::number(moved.x() * 15)}));
}

TEST(OverlayX11, NormalModeLeavesTheStackingAloneTheOtherModesRaise) {
  REQUIRE_X11();
  X11Overlay o;
  ClickTarget other(Qt::blue);
  // Offset by 30,10 so the two windows overlap and their stacking matters.
  other.setGeometry(o.frm->geometry().adjusted(30, 10, 30, 10));
  other.show();
  pumpUntil([&] { return other.isVisible(); });
  // Raises the other window and checks that it really is above before each mode is tried.
  auto otherOnTop = [&] {
    other.raise();
    pump(50);
    ASSERT_TRUE(isAbove(other.winId(), o.frm->winId()));
  };
  otherOnTop();
  o.frm->GoToNormalMode();
  pump(50);
  EXPECT_TRUE(isAbove(other.winId(), o.frm->winId())) << "normal mode must not refresh always-on-top";

  o.frm->GoToTransMode(200);
  pump(50);
  EXPECT_TRUE(isAbove(o.frm->winId(), other.winId())) << "transparency";

  otherOnTop();
  o.frm->GoToGhostMode(200);
  pump(50);
  EXPECT_TRUE(isAbove(o.frm->winId(), other.winId())) << "ghost";

  otherOnTop();
  // Blend mode is entered through its timer, not through a direct call.
  o.frm->Timer1().setEnabled(true);
  ASSERT_TRUE(pumpUntil([&] { return !o.frm->Timer1().enabled(); }));
  pump(50);
  EXPECT_TRUE(isAbove(o.frm->winId(), other.winId())) << "blend";
}

}  // namespace

int main(int argc, char** argv) {
  // Runs first so gtest removes its own flags from argc/argv before QApplication sees them.
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<testsupport::XSession> session = testsupport::XSession::start(&gWhyNoSession);
  if (!session) {
    // Without a display the tests skip with the reason; the application
    // still needs a platform to exist.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else {
    // Exported before the QApplication is built, so Qt opens the session's display.
    session->exportToThisProcess();
    gSession = session.get();
  }
  int result = 0;
  {
    // The inner scope destroys the QApplication, and with it its X connection, before session is
    // destroyed at the end of main.
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
