// The tray control on a real X server: the icon docks into trayer through
// XEmbed, real clicks on it (xdotool) come back as the control's events, and
// the icon follows the tray host when it starts late or restarts.
#include "XSession.h"

#include "platform/notify/NotifyArea.h"
#include "tray/ctlSysTray.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One X server and one application for the whole program: Qt allows a single
// QApplication, and the server must outlive it.
struct X11World : ::testing::Environment {
  void SetUp() override {
    session = testsupport::XSession::start(&whyNot);
    if (!session) return;
    session->exportToThisProcess();
    // Keep Qt on the XEmbed tray: no session bus, so no StatusNotifierItem.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-no-bus", 1);
    app = std::make_unique<QApplication>(argc, argv);
    // Generous, so a busy machine still sees xdotool's two clicks as one
    // double-click; single clicks of the same button never follow each
    // other in these tests, so nothing else pairs up.
    QApplication::setDoubleClickInterval(1500);
  }
  void TearDown() override {
    app.reset();
    session.reset();
  }
  int argc = 1;
  char name[16] = "tray_x11_tests";
  char* argv[2] = {name, nullptr};
  std::string whyNot;
  std::unique_ptr<testsupport::XSession> session;
  std::unique_ptr<QApplication> app;
};

X11World* world = static_cast<X11World*>(::testing::AddGlobalTestEnvironment(new X11World));

void pump() { QApplication::processEvents(QEventLoop::AllEvents, 20); }

bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s) {
  return testsupport::waitFor(cond, timeout, pump);
}

// Docked: some tray widget of ours sits inside another window, not on the root.
bool docked() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->inherits("QSystemTrayIconSys") || !widget->isVisible()) continue;
    const auto info = world->session->tool({"xwininfo", "-children", "-id", std::to_string(widget->winId())});
    if (info.exitCode != 0) continue;
    const auto at = info.out.find("Parent window id:");
    if (at == std::string::npos) continue;
    const std::string line = info.out.substr(at, info.out.find('\n', at) - at);
    if (line.find("(the root window)") == std::string::npos) return true;
  }
  return false;
}

platform::Picture bluePicture() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(qRgb(70, 90, 120));
  return platform::StdPicture::fromImage(image, platform::PictureType::Icon);
}

QWidget* trayWidget() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) return widget;
  return nullptr;
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

struct Event {
  std::string name;
  short button, shift, x, y;
};

class TrayX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!world->session) GTEST_SKIP() << world->whyNot;
    control = std::make_unique<tray::ctlSysTray>();
    control->setObjectName("SysTrayMain");
    auto record = [this](const char* name) {
      return [this, name](short b, short s, short x, short y) { events.push_back({name, b, s, x, y}); };
    };
    QObject::connect(control.get(), &tray::ctlSysTray::Click, record("Click"));
    QObject::connect(control.get(), &tray::ctlSysTray::DblClick, record("DblClick"));
    QObject::connect(control.get(), &tray::ctlSysTray::MouseDown, record("MouseDown"));
    QObject::connect(control.get(), &tray::ctlSysTray::MouseMove, record("MouseMove"));
    QObject::connect(control.get(), &tray::ctlSysTray::MouseUp, record("MouseUp"));
    QObject::connect(control.get(), &tray::ctlSysTray::TaskbarCreated, [this] { ++taskbarCreated; });
    control->setIcon(bluePicture());
  }
  void TearDown() override {
    control.reset();
    if (world->session) world->session->stopTray();
    pump();
  }

  std::vector<std::string> buttonEvents() const {
    std::vector<std::string> names;
    for (const Event& e : events)
      if (e.name != "MouseMove") names.push_back(e.name + " " + std::to_string(e.button));
    return names;
  }

  std::unique_ptr<tray::ctlSysTray> control;
  std::vector<Event> events;
  int taskbarCreated = 0;
};

TEST_F(TrayX11, ClicksOnTheDockedIconRaiseTheControlsEvents) {
  std::string why;
  ASSERT_TRUE(world->session->startTray(&why)) << why;
  control->Show();
  ASSERT_TRUE(control->sysIcon()->iconDisplayed());
  ASSERT_TRUE(pumpUntil(docked)) << "the icon never docked into trayer";
  QRect rect;
  ASSERT_TRUE(pumpUntil([&] {
    return platform::shellNotifyIconGetRect(control->picHook()->hWnd(), 1, &rect) && rect.left() > 0;
  }));
  const QPoint centre = rect.center();
  const std::string cx = std::to_string(centre.x()), cy = std::to_string(centre.y());

  ASSERT_EQ(world->session->tool({"xdotool", "mousemove", cx, cy}).exitCode, 0);
  ASSERT_TRUE(pumpUntil([&] { return !events.empty(); })) << "no MouseMove for a move over the icon";
  EXPECT_EQ(events.front().name, "MouseMove");
  events.clear();

  using V = std::vector<std::string>;
  ASSERT_EQ(world->session->tool({"xdotool", "click", "1"}).exitCode, 0);
  ASSERT_TRUE(pumpUntil([&] { return buttonEvents().size() >= 3; }));
  EXPECT_EQ(buttonEvents(), (V{"MouseDown 1", "MouseUp 1", "Click 1"}));
  for (const Event& e : events) {
    EXPECT_EQ(e.shift, 0);
    EXPECT_EQ(e.x, centre.x()) << e.name;
    EXPECT_EQ(e.y, centre.y()) << e.name;
  }
  events.clear();

  ASSERT_EQ(world->session->tool({"xdotool", "click", "3"}).exitCode, 0);
  ASSERT_TRUE(pumpUntil([&] { return buttonEvents().size() >= 3; }));
  EXPECT_EQ(buttonEvents(), (V{"MouseDown 2", "MouseUp 2", "Click 2"}));
  events.clear();

  ASSERT_EQ(world->session->tool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}).exitCode, 0);
  ASSERT_TRUE(pumpUntil([&] { return buttonEvents().size() >= 6; }));
  EXPECT_EQ(buttonEvents(), (V{"MouseDown 1", "MouseUp 1", "Click 1", "DblClick 1", "MouseUp 1", "Click 1"}));
  for (const Event& e : events) {
    EXPECT_EQ(e.x, centre.x()) << e.name;
    EXPECT_EQ(e.y, centre.y()) << e.name;
  }
}

QWidget* visibleBalloon() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QBalloonTip") && widget->isVisible()) return widget;
  return nullptr;
}

TEST_F(TrayX11, BalloonShowsAndCloses) {
  std::string why;
  ASSERT_TRUE(world->session->startTray(&why)) << why;
  control->Show();
  ASSERT_TRUE(pumpUntil(docked));
  EXPECT_EQ(visibleBalloon(), nullptr);
  control->setToolTip("Ping: 23ms");
  control->setToolTipTitle("Velmora");
  control->setShowToolTip(true);
  ASSERT_TRUE(pumpUntil([] { return visibleBalloon() != nullptr; })) << "no balloon";
  control->CloseTooltip();
  EXPECT_TRUE(pumpUntil([] { return visibleBalloon() == nullptr; })) << "the balloon stayed";
}

// The program hands its tray picture on after every ping, nearly always the
// one already shown; only a different picture may repaint the docked icon.
TEST_F(TrayX11, OnlyADifferentPictureRepaintsTheDockedIcon) {
  const platform::Picture shown = bluePicture();
  control->setIcon(shown);
  std::string why;
  ASSERT_TRUE(world->session->startTray(&why)) << why;
  control->Show();
  ASSERT_TRUE(pumpUntil(docked));
  QWidget* widget = trayWidget();
  ASSERT_NE(widget, nullptr);
  PaintCounter counter;
  widget->installEventFilter(&counter);
  // Let the docking settle: the tray host's first exposes paint the icon.
  // Settled once no paint came for 300 ms (looked at for up to 5 s), so a
  // slow host's late expose is not taken for a repaint of ours.
  for (int quiet = 0, last = -1, rounds = 0; quiet < 3 && rounds < 50; ++rounds) {
    testsupport::waitFor([] { return false; }, 100ms, pump);
    quiet = counter.paints == last ? quiet + 1 : 0;
    last = counter.paints;
  }

  counter.paints = 0;
  for (int tick = 0; tick < 5; ++tick) {
    control->setIcon(shown);
    pump();
  }
  pump();
  EXPECT_EQ(counter.paints, 0) << "the picture already shown was painted again";

  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(qRgb(200, 30, 30));
  control->setIcon(platform::StdPicture::fromImage(red, platform::PictureType::Icon));
  EXPECT_TRUE(pumpUntil([&] { return counter.paints > 0; })) << "a new picture was not painted";
  widget->removeEventFilter(&counter);
}

TEST_F(TrayX11, IconFollowsATrayHostThatStartsLateAndRestarts) {
  ASSERT_FALSE(world->session->trayOwned());
  control->Show();
  EXPECT_FALSE(control->sysIcon()->iconDisplayed()) << "no tray host, no icon";

  std::string why;
  ASSERT_TRUE(world->session->startTray(&why)) << why;
  ASSERT_TRUE(pumpUntil([&] { return taskbarCreated == 1 && control->sysIcon()->iconDisplayed(); }))
      << "TaskbarCreated did not bring the icon in";
  ASSERT_TRUE(pumpUntil(docked));

  world->session->stopTray();
  ASSERT_TRUE(pumpUntil([&] { return !world->session->trayOwned() && !docked(); }));
  ASSERT_TRUE(world->session->startTray(&why)) << why;
  ASSERT_TRUE(pumpUntil([&] { return taskbarCreated == 2; })) << "the restart was not heard";
  EXPECT_TRUE(control->sysIcon()->iconDisplayed());
  EXPECT_TRUE(pumpUntil(docked)) << "the icon did not come back into the new tray";
}

}  // namespace
