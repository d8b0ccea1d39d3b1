// The services the controls of one form share: one services object and one
// graphics session per top window, registration, and the capture hand-over.
#include "AlphaImageTestSupport.h"

#include "controls/alphaimage/GdiPlusGuard.h"
#include "controls/alphaimage/cCrossComm.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace alphaimagetest;
using controls::aicAlphaImage;
using controls::cCrossComm;
using controls::GdiPlusGuard;

namespace {

// Expects one cCrossComm for both controls, a positive live graphics token used by each control's
// source DIB, two registrations, and a hidden guard widget on the form with the title and
// windowClass shown.
TEST(CrossComm, ControlsOfOneFormShareOneServicesObjectAndToken) {
  QWidget form;
  auto a = makeControl(20, 20, &form);
  auto b = makeControl(20, 20, &form);
  ASSERT_TRUE(a->CrossTalkClass());
  EXPECT_EQ(a->CrossTalkClass(), b->CrossTalkClass());
  const int token = a->CrossTalkClass()->gdiToken();
  EXPECT_GT(token, 0);
  EXPECT_TRUE(imaging::gdiplus::isLive(token));
  EXPECT_TRUE(a->GDIplusInitialized());
  EXPECT_TRUE(b->GDIplusInitialized());
  EXPECT_EQ(a->SourceDIB().gdiToken(), token);
  EXPECT_EQ(b->SourceDIB().gdiToken(), token);
  EXPECT_EQ(a->CrossTalkClass()->count(), 2);
  GdiPlusGuard* guard = GdiPlusGuard::findOn(&form);
  ASSERT_NE(guard, nullptr);
  EXPECT_EQ(guard->windowTitle(), "GDI+Safe Patch");
  EXPECT_EQ(guard->property("windowClass").toString(), "Static");
  EXPECT_FALSE(guard->isVisible());
}

TEST(CrossComm, SecondFormOfTheSameTopWindowUsesTheRunningSession) {
  QWidget top;
  auto onTop = makeControl(20, 20, &top);
  // A Qt::Window child is its own top window, so its controls get a separate services object; that
  // object reports token -1 yet counts as initialized, draws with the top window's session, and
  // gets no guard.
  QWidget owned(&top, Qt::Window);
  auto onOwned = makeControl(20, 20, &owned);
  EXPECT_NE(onTop->CrossTalkClass(), onOwned->CrossTalkClass());
  EXPECT_GT(onTop->CrossTalkClass()->gdiToken(), 0);
  EXPECT_EQ(onOwned->CrossTalkClass()->gdiToken(), -1);
  EXPECT_TRUE(onOwned->GDIplusInitialized());
  EXPECT_EQ(GdiPlusGuard::findOn(&owned), nullptr);
  // Its pictures draw with the running session.
  EXPECT_EQ(onOwned->SourceDIB().gdiToken(), onTop->CrossTalkClass()->gdiToken());
  ASSERT_TRUE(onOwned->LoadImage_FromArray(pngBytes(20, 20)));
  // An opaque PNG must paint an opaque centre pixel through the borrowed session.
  EXPECT_EQ(qAlpha(paintedImage(*onOwned).pixel(10, 10)), 255);
}

TEST(CrossComm, SessionEndsOnceAboutFiftyMillisecondsAfterTheTopWindowGoes) {
  auto top = std::make_unique<QWidget>();
  auto control = makeControl(20, 20, top.get());
  const int token = control->CrossTalkClass()->gdiToken();
  ASSERT_GT(token, 0);
  // The control is a child of top, so it goes first; resetting top first would let Qt delete it
  // and the unique_ptr would then delete it again.
  control.reset();
  top.reset();
  // Not while the window is being destroyed...
  EXPECT_TRUE(imaging::gdiplus::isLive(token));
  EXPECT_EQ(GdiPlusGuard::shutdownsOf(token), 0);
  // ...but from the event loop, shortly after.
  EXPECT_TRUE(pumpUntil([&] { return !imaging::gdiplus::isLive(token); }, 2000));
  pumpUntil([] { return false; }, 150);
  EXPECT_EQ(GdiPlusGuard::shutdownsOf(token), 1);
}

TEST(CrossComm, WithoutTheGraphicsLibraryThereIsNoSession) {
  // The library is reported absent only while the control is made, and restored at once so later
  // tests see it present.
  imaging::gdiplus::setLibraryPresent(false);
  QWidget form;
  auto c = makeControl(20, 20, &form);
  imaging::gdiplus::setLibraryPresent(true);
  // Token 0 marks no session at all, unlike the -1 of a control that borrows one.
  EXPECT_EQ(c->CrossTalkClass()->gdiToken(), 0);
  EXPECT_FALSE(c->GDIplusInitialized());
  EXPECT_EQ(GdiPlusGuard::findOn(&form), nullptr);
}

// An ICrossComm with no services of its own that counts how often it is told to release the
// capture.
class Recorder : public controls::ICrossComm {
 public:
  std::shared_ptr<cCrossComm> CrossTalkClass() const override { return nullptr; }
  void ReleaseMouseCapture() override { ++releases; }
  int releases = 0;
};

TEST(CrossComm, RegistrationKeepsIdentitiesOnceInOrderAndGrowsInSteps) {
  cCrossComm services;
  std::vector<Recorder> controls(8);
  services.AddRef(nullptr);
  EXPECT_EQ(services.count(), 0);
  // Registers in reverse order; the null and the repeated controls[3] are expected to be ignored,
  // leaving eight.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) services.AddRef(&*it);
  services.AddRef(&controls[3]);
  EXPECT_EQ(services.count(), 8);
  EXPECT_EQ(services.capacity(), 11u);  // 6, then full at 6 -> 11
  for (auto& c : controls) EXPECT_TRUE(services.isRegistered(&c));
  // Removes all but controls[7].
  for (int i = 0; i < 7; ++i) services.RemoveRef(&controls[i]);
  EXPECT_EQ(services.count(), 1);
  EXPECT_EQ(services.capacity(), 5u);  // shrunk once more than five were spare
  services.RemoveRef(&controls[7]);
  // Removing the last registration is expected to free all storage.
  EXPECT_EQ(services.capacity(), 0u);
}

TEST(CrossComm, HandingOverTheCaptureReleasesThePreviousControlOnce) {
  cCrossComm services;
  Recorder a, b;
  services.AddRef(&a);
  services.AddRef(&b);
  services.setCapturedControl(&a);
  // Setting the same control again must not release it.
  services.setCapturedControl(&a);
  EXPECT_EQ(a.releases, 0);
  services.setCapturedControl(&b);
  EXPECT_EQ(a.releases, 1);
  services.RemoveRef(&b);  // the unregistered control is not told
  EXPECT_EQ(services.CapturedControl(), nullptr);
  EXPECT_EQ(b.releases, 0);
}

// a covers x 0 to 19 and b, moved to x 20, covers 20 to 39; both hold opaque 20 x 20 pictures, so
// any point inside is over a visible pixel.
TEST(CrossComm, HitQueriesMoveTheCaptureBetweenControls) {
  QWidget form;
  auto a = makeControl(20, 20, &form);
  auto b = makeControl(20, 20, &form);
  b->move(20, 0);
  ASSERT_TRUE(a->LoadImage_FromArray(pngBytes(20, 20)));
  ASSERT_TRUE(b->LoadImage_FromArray(pngBytes(20, 20)));
  QStringList events;
  QObject::connect(a.get(), &aicAlphaImage::MouseEnter, [&] { events << "enter A"; });
  QObject::connect(a.get(), &aicAlphaImage::MouseExit, [&] { events << "exit A"; });
  QObject::connect(b.get(), &aicAlphaImage::MouseEnter, [&] { events << "enter B"; });
  QObject::connect(b.get(), &aicAlphaImage::MouseExit, [&] { events << "exit B"; });
  int result = 0;
  // A query over an opaque pixel reports 3, enters a and starts its tracking timer, with tag set
  // to "Timer" meanwhile.
  a->HitTest(5, 5, result);
  EXPECT_EQ(result, 3);
  EXPECT_TRUE(a->isMouseOver());
  EXPECT_EQ(a->tag(), "Timer");
  EXPECT_TRUE(a->trackingTimerActive());
  result = 0;
  a->HitTest(6, 6, result);  // still inside: nothing new
  result = 0;
  // Asking b takes the capture from a: a exits before b enters, and a's timer and tag are cleared.
  b->HitTest(5, 5, result);
  EXPECT_EQ(events, QStringList({"enter A", "exit A", "enter B"}));
  EXPECT_FALSE(a->trackingTimerActive());
  EXPECT_TRUE(a->tag().isEmpty());
  EXPECT_TRUE(b->isMouseOver());

  // Disabling the captured control clears the capture without an exit.
  b->setEnabledFlag(false);
  EXPECT_EQ(b->CrossTalkClass()->CapturedControl(), nullptr);
  EXPECT_FALSE(b->trackingTimerActive());
  // Still three events: no exit was sent for b.
  EXPECT_EQ(events.size(), 3);
}

TEST(CrossComm, ControlLeavingItsHitAreaExitsOnceAndATickAfterwardsIsHarmless) {
  QWidget form;
  auto a = makeControl(40, 40, &form);
  a->setAutoSize(false);
  // A 40 x 40 picture with a 10-pixel transparent frame: (2, 2) is transparent and (20, 20)
  // opaque.
  ASSERT_TRUE(a->LoadImage_FromArray(pngBytes(40, 40, 0xFF3060C0, 10)));
  a->setHitTest(3);
  QSignalSpy exits(a.get(), &aicAlphaImage::MouseExit);
  QSignalSpy enters(a.get(), &aicAlphaImage::MouseEnter);
  int result = 0;
  a->HitTest(2, 2, result);  // a transparent part does not enter
  EXPECT_EQ(enters.count(), 0);
  result = 0;
  a->HitTest(20, 20, result);
  EXPECT_EQ(enters.count(), 1);
  result = 0;
  a->HitTest(2, 2, result);
  EXPECT_EQ(exits.count(), 1);
  // 250 ms lets any tracking tick already queued fire; it must not send a second exit.
  pumpUntil([] { return false; }, 250);  // any pending tick finds nothing to do
  EXPECT_EQ(exits.count(), 1);
}

}  // namespace
