// The tray engine and control against a recording notify area: the record's
// bytes after every operation, both mouse routes, the hidden window and
// "TaskbarCreated", and the property set.
#include "RecordingNotifyArea.h"

#include "platform/notify/MessageWindows.h"
#include "platform/notify/TaskbarWatcher.h"
#include "tray/ctlSysTray.h"
#include "tray/modSysTrayIcon.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::NotifyIconData;
using traytest::InstalledRecorder;

// Registers one QApplication environment for the whole program. gtest sets it up before the first
// test and tears it down after the last, and the returned pointer is kept only to make the call at
// namespace scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new traytest::Application);

// A 16 by 16 picture of one colour, typed as an icon; the tests use its handle as hIcon in
// expected records.
platform::Picture solidIcon(QRgb colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  return platform::StdPicture::fromImage(image, platform::PictureType::Icon);
}

// A text field built by hand: the text, one NUL, blanks; or the bare text
// when it fills the field.
template <std::size_t N>
std::array<char, N> field(const std::string& text) {
  // Spaces first, then the text cut to N bytes, then a NUL only when there is room.
  // field<128>("tip") is tip, one NUL and 124 spaces; 140 'x' give 128 'x' and no NUL.
  std::array<char, N> f;
  f.fill(' ');
  std::memcpy(f.data(), text.data(), std::min(text.size(), N));
  if (text.size() < N) f[text.size()] = '\0';
  return f;
}

// The record every expected value starts from: cbSize 504, icon id 1, callback message 512, and
// flags 7 unless given. All other fields keep NotifyIconData's defaults, which the first Show is
// expected to send as they are.
NotifyIconData baseRecord(std::uint32_t hWnd, std::uint32_t hIcon, std::uint32_t flags = 7) {
  NotifyIconData r;
  r.cbSize = 504;
  r.hWnd = hWnd;
  r.uID = 1;
  r.uFlags = flags;
  r.uCallbackMessage = 512;
  r.hIcon = hIcon;
  return r;
}

::testing::AssertionResult sameBytes(const NotifyIconData& expected, const NotifyIconData& actual) {
  // Walks the expected bytes and fails at the first index where the actual record differs,
  // printing both bytes as numbers.
  const auto e = platform::recordBytes(expected);
  const auto a = platform::recordBytes(actual);
  for (std::size_t i = 0; i < e.size(); ++i)
    if (e[i] != a[i])
      return ::testing::AssertionFailure() << "first difference at byte " << i << ": expected "
                                           << int(e[i]) << ", got " << int(a[i]);
  return ::testing::AssertionSuccess();
}

// Records the control's events as text, "MouseUp 1 0 x y".
struct EventLog {
  // Each mouse signal logs its name, button and shift as one string and its x and y separately, so
  // event order and positions can be checked apart.
  explicit EventLog(tray::ctlSysTray& control) {
    auto hook = [this](const char* name) {
      return [this, name](short b, short s, short x, short y) {
        events.push_back(std::string(name) + " " + std::to_string(b) + " " + std::to_string(s));
        positions.emplace_back(x, y);
      };
    };
    QObject::connect(&control, &tray::ctlSysTray::Click, hook("Click"));
    QObject::connect(&control, &tray::ctlSysTray::DblClick, hook("DblClick"));
    QObject::connect(&control, &tray::ctlSysTray::MouseDown, hook("MouseDown"));
    QObject::connect(&control, &tray::ctlSysTray::MouseMove, hook("MouseMove"));
    QObject::connect(&control, &tray::ctlSysTray::MouseUp, hook("MouseUp"));
    // TaskbarCreated carries no arguments, so only its name is logged and no position is added.
    QObject::connect(&control, &tray::ctlSysTray::TaskbarCreated, [this] { events.push_back("TaskbarCreated"); });
  }
  std::vector<std::string> events;
  std::vector<QPoint> positions;
};

class TrayEngine : public ::testing::Test {
 protected:
  // ReadProperties falls back to this object name when the bag has no tooltip.
  void SetUp() override { control.setObjectName("SysTrayMain"); }
  const std::vector<traytest::NotifyCall>& calls() const { return recorder.area->calls; }
  // The picture box window the engine puts in each record's hWnd; the hook-route tests send
  // callback messages to it.
  std::uint32_t hook() const { return control.picHook()->hWnd(); }

  // Declared before control, so the recorder is installed before the control exists and is removed
  // only after the control is destroyed.
  InstalledRecorder recorder;
  tray::ctlSysTray control;
  platform::Picture blue = solidIcon(qRgb(70, 90, 120));
  platform::Picture red = solidIcon(qRgb(255, 0, 0));
};

// Follows one record through a run of operations. The first Show sends NIM_ADD, and each later
// change while shown goes out as NIM_MODIFY carrying the whole record, earlier fields included.
TEST_F(TrayEngine, RecordBytesFollowEveryOperation) {
  control.setIcon(blue);
  const auto blueHandle = static_cast<std::uint32_t>(blue->handle());
  const auto redHandle = static_cast<std::uint32_t>(red->handle());
  control.Show();
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].operation, platform::NIM_ADD);
  // A new object sends its text fields untouched: all zero.
  EXPECT_TRUE(sameBytes(baseRecord(hook(), blueHandle), calls()[0].record));

  control.setToolTip("Velmora 1.0.3\r\nPing: 23ms");
  NotifyIconData expected = baseRecord(hook(), blueHandle);
  // The carriage return and line feed are sent as they are.
  expected.szTip = field<128>("Velmora 1.0.3\r\nPing: 23ms");
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].operation, platform::NIM_MODIFY);
  EXPECT_TRUE(sameBytes(expected, calls()[1].record));

  control.setIcon(red);
  expected.hIcon = redHandle;
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_TRUE(sameBytes(expected, calls()[2].record));

  const std::string longTip(140, 'x');
  control.setToolTip(QString::fromStdString(longTip));
  // The 140 characters are cut to the 128-byte field and get no terminating NUL.
  expected.szTip = field<128>(longTip);
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_TRUE(sameBytes(expected, calls()[3].record));
  EXPECT_EQ(std::memchr(calls()[3].record.szTip.data(), 0, 128), nullptr) << "a full tooltip carries no NUL";

  // Balloon: flags 23 with the info fields; the stored flags go back to 7.
  control.setToolTip("tip");
  control.setToolTipTitle("Title");
  control.setShowToolTip(true);
  // The three setters add only two calls, and the last one is the balloon record checked next.
  ASSERT_EQ(calls().size(), 6u);
  NotifyIconData balloon = baseRecord(hook(), redHandle, 23);
  balloon.szTip = field<128>("tip");
  balloon.szInfo = field<256>("tip");
  balloon.szInfoTitle = field<64>("Title");
  balloon.uTimeout = 30000;
  balloon.dwInfoFlags = 1;
  EXPECT_TRUE(sameBytes(balloon, calls()[5].record));
  control.setIcon(blue);
  NotifyIconData afterBalloon = balloon;
  // The balloon flags apply to that one call only. The next modify goes out with 7, but the info
  // texts, timeout and info flags stay in the record.
  afterBalloon.uFlags = 7;
  afterBalloon.hIcon = blueHandle;
  ASSERT_EQ(calls().size(), 7u);
  EXPECT_TRUE(sameBytes(afterBalloon, calls()[6].record));

  // A new title while balloons are on shows the balloon again at once.
  control.setToolTipTitle("Other");
  ASSERT_EQ(calls().size(), 8u);
  NotifyIconData retitled = balloon;
  retitled.hIcon = blueHandle;
  retitled.szInfoTitle = field<64>("Other");
  EXPECT_TRUE(sameBytes(retitled, calls()[7].record));
  // The record kept by the icon still holds flags 7 after a balloon was sent.
  EXPECT_EQ(control.sysIcon()->iconData().uFlags, 7u);

  // Closing the balloon: flags 20, empty texts.
  control.CloseTooltip();
  ASSERT_EQ(calls().size(), 9u);
  NotifyIconData closed = retitled;
  // Flags 20, with all three texts reset to a leading NUL followed by blanks.
  closed.uFlags = 20;
  closed.szTip = field<128>("");
  closed.szInfo = field<256>("");
  closed.szInfoTitle = field<64>("");
  EXPECT_TRUE(sameBytes(closed, calls()[8].record));
  EXPECT_EQ(control.sysIcon()->iconData().uFlags, 7u);
}

// Hide sends NIM_DELETE from the hook window. A tooltip set while hidden is not sent, and the next
// Show adds the record holding the text last sent.
TEST_F(TrayEngine, HideAndShowResendTheTextFieldsAsTheyWere) {
  control.setIcon(blue);
  control.Show();
  control.setToolTip("last sent");
  control.Hide();
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[2].operation, platform::NIM_DELETE);
  EXPECT_EQ(calls()[2].record.hWnd, hook());
  control.setToolTip("not sent while hidden");
  control.Show();
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_EQ(calls()[3].operation, platform::NIM_ADD);
  NotifyIconData expected = baseRecord(hook(), static_cast<std::uint32_t>(blue->handle()));
  expected.szTip = field<128>("last sent");
  EXPECT_TRUE(sameBytes(expected, calls()[3].record));
}

TEST_F(TrayEngine, NewHookWhileShownGoesOutAsAModify) {
  // A bare icon with two picture boxes. Moving it to another box while shown re-sends the record
  // with the new hWnd as one NIM_MODIFY.
  tray::clsSysTrayIcon icon;
  tray::HookPictureBox first, second;
  icon.setPictureBox(&first);
  icon.setIcon(blue);
  icon.ShowIcon();
  icon.setPictureBox(&second);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].operation, platform::NIM_MODIFY);
  EXPECT_TRUE(sameBytes(baseRecord(second.hWnd(), static_cast<std::uint32_t>(blue->handle())), calls()[1].record));
  // Only the new hook's messages reach the icon now.
  int downs = 0;
  QObject::connect(&icon, &tray::clsSysTrayIcon::MouseDown, [&] { ++downs; });
  // The same callback message and button-down message go to both boxes, and only the one from the
  // second box raises MouseDown.
  platform::sendMessage(first.hWnd(), 512, 1, 513);
  platform::sendMessage(second.hWnd(), 512, 1, 513);
  EXPECT_EQ(downs, 1);
}

// Show without a picture sends nothing and creates no hidden window. A picture set afterwards does
// not show the icon by itself; the second Show adds it.
TEST_F(TrayEngine, ShowWithoutPictureAddsNothingUntilShownAgain) {
  control.Show();
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(control.sysIcon()->iconDisplayed());
  EXPECT_EQ(control.sysIcon()->hiddenWindow(), 0u);
  control.setIcon(blue);
  EXPECT_TRUE(calls().empty()) << "a picture alone does not show the icon";
  control.Show();
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].operation, platform::NIM_ADD);
  EXPECT_TRUE(control.sysIcon()->iconDisplayed());
}

TEST_F(TrayEngine, UnloadTwiceDeletesOnceAndClosesTheHiddenWindow) {
  control.setIcon(blue);
  control.Show();
  const platform::Hwnd hidden = control.sysIcon()->hiddenWindow();
  ASSERT_TRUE(platform::isWindow(hidden));
  EXPECT_EQ(platform::windowClassName(hidden), "System Tray Icon Class");
  EXPECT_EQ(platform::windowText(hidden), "SystemTrayIcon Windows Hiddenn Window");
  // The hidden window's GWL_USERDATA value converts back through ObjFromPtr to the icon that owns
  // the window.
  EXPECT_EQ(tray::modSysTrayIcon::ObjFromPtr(platform::getWindowLong(hidden, platform::GWL_USERDATA)),
            control.sysIcon());
  control.sysIcon()->UnloadIcon();
  // The second unload sends no second NIM_DELETE; the first one cleared hWnd to 0 and closed the
  // hidden window.
  control.sysIcon()->UnloadIcon();
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].operation, platform::NIM_DELETE);
  EXPECT_EQ(control.sysIcon()->iconData().hWnd, 0u);
  EXPECT_FALSE(platform::isWindow(hidden));
  // The class went with its last window, so a new icon can register it again.
  platform::WindowClass probe;
  probe.className = "System Tray Icon Class";
  // Registering succeeds only because the class is gone; unregistering it again leaves nothing for
  // later tests.
  EXPECT_TRUE(platform::registerClass(probe));
  EXPECT_TRUE(platform::unregisterClass("System Tray Icon Class", platform::programInstance()));
}

// The hook route: the notify area sends message 512 to the hook with the
// mouse message in lParam and the icon id in wParam.
TEST_F(TrayEngine, HookRouteRaisesTheTablesEvents) {
  EventLog log(control);
  control.setIcon(blue);
  control.Show();
  // Clears the log, then sends each message to the hook as callback 512 with id 1 in wParam and
  // the mouse message in lParam, and returns what was raised.
  auto send = [&](std::vector<int> messages) {
    log.events.clear();
    for (int m : messages) platform::sendMessage(hook(), 512, 1, m);
    return log.events;
  };
  using V = std::vector<std::string>;
  // The three message groups report buttons 2, 1 and 4. A double-click message raises DblClick
  // alone, and the up after it raises MouseUp and Click again.
  EXPECT_EQ(send({516, 517}), (V{"MouseDown 2 0", "MouseUp 2 0", "Click 2 0"}));
  EXPECT_EQ(send({513, 514, 515, 514}),
            (V{"MouseDown 1 0", "MouseUp 1 0", "Click 1 0", "DblClick 1 0", "MouseUp 1 0", "Click 1 0"}));
  EXPECT_EQ(send({519, 520, 521, 518}), (V{"MouseDown 4 0", "MouseUp 4 0", "Click 4 0", "DblClick 4 0", "DblClick 2 0"}));
  // A move carries the hook's own button state: the icon id 1 in wParam
  // reads as the left-button bit.
  EXPECT_EQ(send({512}), (V{"MouseMove 1 0"}));
  // Messages outside the mouse messages handled above raise nothing.
  EXPECT_EQ(send({0, 511, 522, 1029}), V{});
  log.positions.clear();
  send({513});
  ASSERT_EQ(log.positions.size(), 1u);
  // The reported position is the cursor position at the time, not anything carried by the message.
  EXPECT_EQ(log.positions[0], QCursor::pos());
}

// Through the hidden window, with wParam 0, a move reports button 0 and an up raises MouseUp with
// no Click. A double-click still raises DblClick.
TEST_F(TrayEngine, HiddenWindowRouteHasNoClickAndButtonZeroMoves) {
  EventLog log(control);
  control.setIcon(blue);
  control.Show();
  const platform::Hwnd hidden = control.sysIcon()->hiddenWindow();
  for (int m : {512, 516, 517, 513, 514, 515, 514})
    platform::sendMessage(hidden, tray::modSysTrayIcon::kProcessMessage, 0, m);
  using V = std::vector<std::string>;
  EXPECT_EQ(log.events, (V{"MouseMove 0 0", "MouseDown 2 0", "MouseUp 2 0", "MouseDown 1 0", "MouseUp 1 0",
                           "DblClick 1 0", "MouseUp 1 0"}));
}

// With AutoReload on, a TaskbarCreated broadcast deletes and re-adds the icon and raises the
// event. With it off, the event is still raised but no notify call is made.
TEST_F(TrayEngine, TaskbarCreatedReloadsOnlyWithAutoReload) {
  EventLog log(control);
  control.setIcon(blue);
  control.Show();
  platform::broadcastTaskbarCreated();
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[1].operation, platform::NIM_DELETE);
  EXPECT_EQ(calls()[2].operation, platform::NIM_ADD);
  EXPECT_EQ(log.events, std::vector<std::string>{"TaskbarCreated"});
  EXPECT_TRUE(platform::isWindow(control.sysIcon()->hiddenWindow()));

  control.setAutoReload(false);
  platform::broadcastTaskbarCreated();
  EXPECT_EQ(calls().size(), 3u);
  EXPECT_EQ(log.events.size(), 2u);

  // TriggerTaskbarEvent raises the event only for the exact spelling modSysTrayIcon; other casing
  // and an empty name do nothing.
  control.sysIcon()->TriggerTaskbarEvent("modsystrayicon");
  control.sysIcon()->TriggerTaskbarEvent("");
  EXPECT_EQ(log.events.size(), 2u);
  control.sysIcon()->TriggerTaskbarEvent("modSysTrayIcon");
  EXPECT_EQ(log.events.size(), 3u);
}

// No tray host when the icon is shown: the add fails, the hidden window
// stays to hear the host arrive, and the icon is added then.
TEST_F(TrayEngine, FailedAddWaitsForTheTrayHost) {
  // While succeed is false, every notify call is recorded but reports failure.
  recorder.area->succeed = false;
  control.setIcon(blue);
  control.Show();
  EXPECT_FALSE(control.sysIcon()->iconDisplayed());
  EXPECT_TRUE(platform::isWindow(control.sysIcon()->hiddenWindow()));
  recorder.area->succeed = true;
  platform::broadcastTaskbarCreated();
  ASSERT_EQ(calls().size(), 2u);
  // After the failed add the icon counts as not shown, so the reload sends an add without a delete
  // first.
  EXPECT_EQ(calls()[1].operation, platform::NIM_ADD) << "nothing to delete after a failed add";
  EXPECT_TRUE(control.sysIcon()->iconDisplayed());
}

// Destroying a control whose add failed must also destroy its waiting hidden window. Otherwise a
// later broadcast or message would reach a destroyed object; the failed add stays the only
// recorded call.
TEST(TrayEngineLifetime, NoHiddenWindowOutlivesItsObjectAfterAFailedAdd) {
  InstalledRecorder recorder;
  recorder.area->succeed = false;
  platform::Hwnd hidden = 0;
  {
    tray::ctlSysTray control;
    control.setIcon(solidIcon(qRgb(1, 2, 3)));
    control.Show();
    hidden = control.sysIcon()->hiddenWindow();
    ASSERT_TRUE(platform::isWindow(hidden));
  }
  EXPECT_FALSE(platform::isWindow(hidden));
  // Nothing is left that could call into the destroyed object.
  platform::broadcastTaskbarCreated();
  platform::sendMessage(hidden, tray::modSysTrayIcon::kProcessMessage, 0, 513);
  EXPECT_TRUE(recorder.area->calls.size() == 1u);
}

TEST_F(TrayEngine, PropertySetRoundTripAndDefaults) {
  platform::PropertyBag empty;
  // An empty bag gives the defaults: the tooltip is taken from the object name, AutoReload is on,
  // ShowToolTip is off and there is no icon.
  control.ReadProperties(empty);
  EXPECT_EQ(control.ToolTip(), "SysTrayMain") << "a missing tooltip takes the display name";
  EXPECT_TRUE(control.AutoReload());
  EXPECT_FALSE(control.ShowToolTip());
  EXPECT_EQ(control.Icon(), nullptr);

  control.setIcon(blue);
  control.setToolTip("Velmora");
  control.setAutoReload(false);
  control.setShowToolTip(true);
  platform::PropertyBag bag;
  control.WriteProperties(bag);
  // Only values that differ from their defaults are written, in this key order.
  EXPECT_EQ(bag.keys(), (QStringList{"Icon", "ToolTip", "AutoReload", "ShowToolTip"}));

  tray::ctlSysTray loaded;
  loaded.setObjectName("SysTrayMain");
  loaded.ReadProperties(bag);
  ASSERT_NE(loaded.Icon(), nullptr);
  EXPECT_EQ(loaded.Icon()->type(), platform::PictureType::Icon);
  EXPECT_EQ(loaded.Icon()->image().pixel(3, 3), blue->image().pixel(3, 3));
  // The loaded picture is the very object the picture box holds, and the control takes the box's
  // 16 by 16 size.
  EXPECT_EQ(loaded.picHook()->picture(), loaded.Icon());
  EXPECT_EQ(loaded.size(), QSize(16, 16)) << "the control follows its picture box";
  EXPECT_EQ(loaded.ToolTip(), "Velmora");
  EXPECT_FALSE(loaded.AutoReload());
  EXPECT_TRUE(loaded.ShowToolTip());
  EXPECT_FALSE(loaded.sysIcon()->ShowToolTip()) << "the stored switch is the control's own only";

  // Loading shows nothing; showing sends the add without the stored tooltip.
  recorder.area->calls.clear();
  loaded.Show();
  ASSERT_EQ(calls().size(), 1u);
  // Loading sends nothing, and the first add leaves the loaded tooltip out of the record.
  EXPECT_EQ(calls()[0].record.szTip[0], '\0');

  platform::PropertyBag defaults;
  loaded.setAutoReload(true);
  loaded.setShowToolTip(false);
  // Every property is set back to its default, including a tooltip equal to the object name, so
  // WriteProperties stores nothing.
  loaded.setToolTip("SysTrayMain");
  loaded.setIcon(nullptr);
  loaded.WriteProperties(defaults);
  EXPECT_TRUE(defaults.isEmpty()) << "values equal to their defaults are not stored";
}

}  // namespace
