// A see-through caption as a top-level window on a real X server: the pixels
// in the background colour are cut out of the window's bounding shape.
#include "CaptionTestSupport.h"

#include "XSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace captiontest;

namespace {

// Set in main only when an X server started. Otherwise gWhyNoSession holds the reason, which
// becomes the skip message.
testsupport::XSession* gSession = nullptr;
std::string gWhyNoSession;

// Asks the SHAPE extension for the window's bounding rectangles and joins them into a region. A
// failed request yields an empty region. The reply is freed with std::free, as XCB replies are
// malloc'd.
QRegion boundingShapeOf(WId window) {
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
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

TEST(CaptionX11, SeeThroughBackgroundIsCutFromTheWindowShape) {
  if (!gSession) GTEST_SKIP() << gWhyNoSession;
  // A new control as first placed: its own name, white with a black outline
  // and a grey shadow, on a see-through background.
  auto c = std::make_unique<controls::Caption>();
  c->setAmbient("Caption1", testFont());
  c->InitProperties();
  c->move(100, 100);
  c->show();
  c->Refresh();
  // Runs the event loop for 300 ms so that showing, painting and the shape update reach the server
  // before they are read.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  const QImage image = c->surface().image();
  EXPECT_FALSE(regionOfColor(image, 0xFFFFFF).isEmpty());
  EXPECT_FALSE(regionOfColor(image, 0x000000).isEmpty());
  EXPECT_FALSE(regionOfColor(image, 0x808080).isEmpty());
  // The expected shape is the whole control minus every pixel drawn in the translated back colour,
  // compared pixel by pixel.
  const QRegion visible = QRegion(c->rect()) - regionOfColor(image, core::translateColor(c->backColor()));
  EXPECT_TRUE(samePixels(boundingShapeOf(c->winId()), visible));
  EXPECT_FALSE(boundingShapeOf(c->winId()).contains(QPoint(0, 0)));

  // With transparency off, the background corner must be back inside the shape.
  c->setTransparent(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(boundingShapeOf(c->winId()).contains(QPoint(0, 0)));
}

}  // namespace

// Without an X server the offscreen platform is chosen, before QApplication exists, so the other
// tests still run while the X11 test skips. The inner scope destroys the application before main
// returns.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<testsupport::XSession> session = testsupport::XSession::start(&gWhyNoSession);
  if (!session) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else {
    session->exportToThisProcess();
    gSession = session.get();
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
