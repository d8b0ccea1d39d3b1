// Hidden windows as message targets: classes, window lifetime, user data,
// sending, broadcasting and registered message numbers.
#include "platform/notify/MessageWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

struct Seen {
  Hwnd window;
  std::uint32_t message;
};

// Each test registers "Test Class" afresh. A second registration fails, so `TearDown` destroys
// every window made by `create` and then removes the class.
class MessageWindows : public ::testing::Test {
 protected:
  void TearDown() override {
    // Windows a test already destroyed are passed again; `destroyWindow` then just returns false.
    for (Hwnd w : created) destroyWindow(w);
    unregisterClass("Test Class", programInstance());
  }
  WindowClass testClass() {
    WindowClass c;
    c.className = "Test Class";
    // Each message is recorded and then given to `defWindowProc`, so WM_CLOSE keeps its default
    // destroying behaviour.
    c.procedure = [this](Hwnd w, std::uint32_t m, WParam wp, LParam lp) {
      seen.push_back({w, m});
      return defWindowProc(w, m, wp, lp);
    };
    return c;
  }
  // Parent 0 makes a top-level window; any other handle makes a child.
  Hwnd create(Hwnd parent = 0) {
    const Hwnd w = createWindowEx(0, "Test Class", "title", 0, 0, 0, 100, 100, parent, 0, 0);
    created.push_back(w);
    return w;
  }
  std::vector<Seen> seen;
  std::vector<Hwnd> created;
};

TEST_F(MessageWindows, ClassesRegisterOnceAndStayWhileWindowsExist) {
  ASSERT_TRUE(registerClass(testClass()));
  EXPECT_FALSE(registerClass(testClass()));
  auto other = testClass();
  other.className = "TEST CLASS";
  EXPECT_FALSE(registerClass(other)) << "class names ignore letter case";
  // An unregistered class name yields handle 0.
  EXPECT_EQ(createWindowEx(0, "No Such Class", "", 0, 0, 0, 1, 1, 0, 0, 0), 0u);

  const Hwnd w = create();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(windowText(w), "title");
  EXPECT_EQ(windowClassName(w), "Test Class");
  // A class cannot be removed while a window of it exists.
  EXPECT_FALSE(unregisterClass("Test Class", programInstance()));
  // The default handling of WM_CLOSE destroys the window; then the class can go.
  sendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(isWindow(w));
  EXPECT_TRUE(unregisterClass("test class", programInstance()));
  EXPECT_FALSE(unregisterClass("Test Class", programInstance()));

  // Creation, close and destruction give at least three messages, from WM_CREATE to WM_DESTROY.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().message, WM_CREATE);
  EXPECT_EQ(seen.back().message, WM_DESTROY);
}

TEST_F(MessageWindows, UserDataSlotAndUnknownHandles) {
  ASSERT_TRUE(registerClass(testClass()));
  const Hwnd w = create();
  int object = 0;
  const auto pointer = reinterpret_cast<LParam>(&object);
  // `setWindowLong` returns the previous value: 0 at first, then the stored pointer.
  EXPECT_EQ(setWindowLong(w, GWL_USERDATA, pointer), 0);
  EXPECT_EQ(getWindowLong(w, GWL_USERDATA), pointer);
  EXPECT_EQ(setWindowLong(w, GWL_USERDATA, 0), pointer);
  destroyWindow(w);
  // A dead handle reads as 0 and answers any sent message with 0.
  EXPECT_EQ(getWindowLong(w, GWL_USERDATA), 0);
  EXPECT_EQ(sendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_FALSE(destroyWindow(w));
}

TEST_F(MessageWindows, BroadcastReachesTopLevelWindowsThatExistWhenItStarts) {
  WindowClass c = testClass();
  Hwnd late = 0;
  c.procedure = [&](Hwnd w, std::uint32_t m, WParam wp, LParam lp) {
    seen.push_back({w, m});
    // A receiver that closes itself and creates a new window, as a reload does.
    if (m == WM_USER + 1 && late == 0) {
      sendMessage(w, WM_CLOSE, 0, 0);
      late = create();
    }
    return defWindowProc(w, m, wp, lp);
  };
  ASSERT_TRUE(registerClass(c));
  const Hwnd first = create();
  const Hwnd second = create();
  create(first);  // a child: no broadcast for it
  // Drops the creation messages so only broadcast traffic is inspected.
  seen.clear();
  broadcastMessage(WM_USER + 1, 0, 0);
  std::vector<Hwnd> receivers;
  for (const Seen& s : seen)
    if (s.message == WM_USER + 1) receivers.push_back(s.window);
  EXPECT_EQ(receivers, (std::vector<Hwnd>{first, second}));
  EXPECT_FALSE(isWindow(first));
  EXPECT_TRUE(isWindow(late));
}

TEST(RegisteredMessages, SameNameSameNumber) {
  const auto taskbar = registerWindowMessage("TaskbarCreated");
  // Registered numbers fall in 0xC000–0xFFFF. Names compare without letter case, and an empty name
  // gets 0.
  EXPECT_GE(taskbar, 0xC000u);
  EXPECT_LE(taskbar, 0xFFFFu);
  EXPECT_EQ(registerWindowMessage("taskbarcreated"), taskbar);
  EXPECT_NE(registerWindowMessage("SomethingElse"), taskbar);
  EXPECT_EQ(registerWindowMessage(""), 0u);
  EXPECT_TRUE(changeWindowMessageFilter(taskbar, MSGFLT_ADD));
}

TEST(WidgetWindows, HandleLivesWithTheObjectAndHearsNoBroadcast) {
  int received = 0;
  Hwnd handle = 0;
  {
    WidgetWindow window("PictureBox", [&](Hwnd, std::uint32_t m, WParam, LParam) {
      if (m == WM_USER + 7) ++received;
      return LResult{0};
    });
    handle = window.handle();
    EXPECT_TRUE(isWindow(handle));
    sendMessage(handle, WM_USER + 7, 0, 0);
    broadcastMessage(WM_USER + 7, 0, 0);
  }
  // Only the direct send counted: the widget window ignores broadcasts, and leaving the scope
  // destroyed its handle.
  EXPECT_EQ(received, 1);
  EXPECT_FALSE(isWindow(handle));
}

}  // namespace
