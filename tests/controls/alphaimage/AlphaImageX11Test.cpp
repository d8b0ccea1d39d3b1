// Mouse enter and exit on a real X server, driven by xdotool: the hand-over
// between two controls, leaving, and the hit area of the visible pixels.
#include "AlphaImageTestSupport.h"

#include "XSession.h"
#include "controls/alphaimage/cCrossComm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>

using namespace alphaimagetest;
using controls::aicAlphaImage;

namespace {

// Set by main only when an X session started; while it is null, SetUp skips every fixture test
// with gWhyNoSession as the reason, and moveMouse must not be called.
testsupport::XSession* gSession = nullptr;
// Filled by XSession::start with why no session could be had; it becomes the skip message.
std::string gWhyNoSession;

// Warps the real pointer with xdotool; the point is in global screen coordinates, so callers map
// widget points through mapToGlobal first.
void moveMouse(QPoint global) {
  gSession->tool({"xdotool", "mousemove", std::to_string(global.x()), std::to_string(global.y())});
}

// Lays out A at x 20 and B at x 84, so A's 64 columns end exactly where B begins, and C further
// right with a 16-pixel transparent frame and hit test 3 for the transparent-pixel test.
class AlphaImageX11 : public testing::Test {
 protected:
  void SetUp() override {
    if (!gSession) GTEST_SKIP() << gWhyNoSession;
    form_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    form_->setGeometry(50, 50, 400, 300);
    a_ = place(20, 20, "A", 0);
    b_ = place(84, 20, "B", 0);
    c_ = place(200, 20, "C", 16);
    c_->setHitTest(3);
    form_->show();
    // Pointer moves are only meaningful once the window is mapped, so this waits up to 5 s for
    // exposure before anything is moved.
    ASSERT_TRUE(pumpUntil([&] { return form_->windowHandle() && form_->windowHandle()->isExposed(); }, 5000));
    // Parks the pointer at (350, 250) on the form, right of C's columns 200 to 263 and below the
    // controls' rows 20 to 83, so no test starts over a control.
    moveMouse(form_->mapToGlobal(QPoint(350, 250)));
    // Lets any events caused by parking arrive, so the clear below leaves each test only its own
    // events.
    pumpUntil([] { return false; }, 200);
    events_.clear();
  }

  // TearDown runs after a skipped SetUp too, hence the session check; the controls are children of
  // form_ yet owned by controls_, so they are deleted first, since deleting the form first would
  // let Qt delete them and leave controls_ dangling.
  void TearDown() override {
    if (gSession) moveMouse({0, 0});
    controls_.clear();
    form_.reset();
  }

  aicAlphaImage* place(int x, int y, const QString& name, int transparentBorder) {
    controls_.push_back(makeControl(64, 64, form_.get()));
    aicAlphaImage* control = controls_.back().get();
    control->setAutoSize(false);
    control->move(x, y);
    control->LoadImage_FromArray(pngBytes(64, 64, 0xFF3060C0, transparentBorder));
    // name is captured by value; events_ keeps the signals in arrival order as "enter X" or "exit
    // X".
    QObject::connect(control, &aicAlphaImage::MouseEnter, [this, name] { events_ << "enter " + name; });
    QObject::connect(control, &aicAlphaImage::MouseExit, [this, name] { events_ << "exit " + name; });
    return control;
  }

  QPoint centreOf(aicAlphaImage* c) const { return c->mapToGlobal(QPoint(32, 32)); }
  // Only checks that the string appeared somewhere; order is checked by comparing whole lists.
  bool waitForEvent(const QString& e, int ms = 3000) { return pumpUntil([&] { return events_.contains(e); }, ms); }

  std::unique_ptr<QWidget> form_;
  std::vector<std::unique_ptr<aicAlphaImage>> controls_;
  aicAlphaImage* a_ = nullptr;
  aicAlphaImage* b_ = nullptr;
  aicAlphaImage* c_ = nullptr;
  QStringList events_;
};

TEST_F(AlphaImageX11, MovingFromOneControlOntoTheNextExitsTheFirstThenEntersTheSecond) {
  moveMouse(centreOf(a_));
  ASSERT_TRUE(waitForEvent("enter A"));
  EXPECT_TRUE(a_->isMouseOver());
  moveMouse(centreOf(b_));
  ASSERT_TRUE(waitForEvent("enter B"));
  EXPECT_EQ(events_, QStringList({"enter A", "exit A", "enter B"}));
  EXPECT_FALSE(a_->isMouseOver());
  EXPECT_TRUE(b_->isMouseOver());

  // Leaving onto the bare form: one exit, however the leave is noticed.
  moveMouse(form_->mapToGlobal(QPoint(350, 250)));
  ASSERT_TRUE(waitForEvent("exit B"));
  // The extra 400 ms gives a second exit time to arrive if one were coming, so the count of one
  // means something.
  pumpUntil([] { return false; }, 400);
  EXPECT_EQ(events_.count("exit B"), 1);
  EXPECT_FALSE(b_->trackingTimerActive());
  EXPECT_EQ(b_->CrossTalkClass()->CapturedControl(), nullptr);
}

TEST_F(AlphaImageX11, TransparentPartsOfTheImageDoNotEnterWithExactHitTesting) {
  // (4, 4) lies in C's 16-pixel transparent frame, as does (60, 60) below, since 60 >= 64 - 16.
  moveMouse(c_->mapToGlobal(QPoint(4, 4)));
  pumpUntil([] { return false; }, 400);
  EXPECT_FALSE(events_.contains("enter C"));
  moveMouse(centreOf(c_));
  ASSERT_TRUE(waitForEvent("enter C"));
  moveMouse(c_->mapToGlobal(QPoint(60, 60)));
  ASSERT_TRUE(waitForEvent("exit C"));
  EXPECT_EQ(events_, QStringList({"enter C", "exit C"}));
}

TEST_F(AlphaImageX11, DisablingTheCapturedControlClearsTheCaptureWithoutExit) {
  moveMouse(centreOf(a_));
  ASSERT_TRUE(waitForEvent("enter A"));
  // Disabling while captured drops the capture at once and, as the list below expects, sends no
  // exit.
  a_->setEnabledFlag(false);
  EXPECT_EQ(a_->CrossTalkClass()->CapturedControl(), nullptr);
  pumpUntil([] { return false; }, 400);
  EXPECT_EQ(events_, QStringList({"enter A"}));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<testsupport::XSession> session = testsupport::XSession::start(&gWhyNoSession);
  if (!session) {
    // Without X the tests skip, but QApplication still needs a platform, so the offscreen one is
    // chosen before the application is built.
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
