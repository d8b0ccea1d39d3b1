// The program beside waybar on headless sway (with XWayland), run as the
// session's user with a private session bus. Waybar is its own
// StatusNotifierWatcher and reads the item's exported menu with GetLayout
// when the item registers, then draws that menu itself on a right click:
// the icon must register and appear on the bar, the layout waybar gets
// must hold the menu's entries, and the click waybar sends for "Exit" (the
// entry's id from that layout) must ask, and Yes end the program. A real
// click cannot be made: the headless session has no pointer device, so
// sway's seat offers Wayland clients no pointer (a right click made with
// its "seat cursor" commands showed no menu), and Debian ships no
// virtual-pointer tool.
#include "PanelDesktop.h"
#include "SwaySession.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::PanelDesktop;
using testsupport::SwaySession;

const QRect kBarStrip(0, 0, 1280, 40);

// The id of the entry labelled label in a layout as dbus-monitor prints it:
// each entry is "int32 ID" followed by its properties.
std::optional<int> entryId(const std::string& layout, const std::string& label) {
  const auto at = layout.find("string \"" + label + "\"");
  if (at == std::string::npos) return std::nullopt;
  const auto id = layout.rfind("int32 ", at);
  if (id == std::string::npos) return std::nullopt;
  return std::atoi(layout.c_str() + id + 6);
}

class OnWaybar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveProgram("waybar")) GTEST_SKIP() << "waybar is not installed (scripts/bootstrap installs it)";
    std::string whyNot;
    sway_ = SwaySession::start(&whyNot, {});
    if (!sway_) GTEST_SKIP() << whyNot;
    desktop_ = PanelDesktop::onSway(*sway_, &whyNot);
    ASSERT_TRUE(desktop_) << whyNot;
    desktop_->writeHomeFile(".config/waybar/config",
                            R"({"layer": "top", "position": "top", "height": 32, "modules-right": ["tray"],)"
                            R"( "tray": {"icon-size": 22, "spacing": 4}})");
    ASSERT_TRUE(desktop_->startPanel({"waybar"}, &whyNot)) << whyNot;
  }
  void TearDown() override {
    desktop_.reset();
    sway_.reset();
  }

  std::optional<QImage> screenshot() const {
    const auto png = sway_->screenshot("shot.png");
    QImage image;
    if (!png || !image.load(QString::fromStdString(*png))) return std::nullopt;
    return image;
  }
  std::unique_ptr<SwaySession> sway_;
  std::unique_ptr<PanelDesktop> desktop_;
};

TEST_F(OnWaybar, TheIconAppearsWaybarGetsTheMenuAndItsExitEndsTheProgram) {
  const auto before = screenshot();
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(desktop_->startProgram({{"Not First Run", "True"}, {"Top", "4500"}, {"Left", "6000"}}));
  EXPECT_TRUE(testsupport::waitFor([&] { return desktop_->programItemRegistered(); }, 20s))
      << "waybar's watcher lists no item of the program\n" << desktop_->programLog() << desktop_->panelLog();

  QRect icon;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        const auto now = screenshot();
        if (now) icon = e2e::changedArea(*before, *now, kBarStrip);
        return !icon.isEmpty() && icon.width() >= 8 && icon.height() >= 8;
      },
      20s))
      << "nothing appeared on the bar\n" << desktop_->programLog() << desktop_->panelLog();
  EXPECT_LE(icon.width(), 48) << "more than an icon changed on the bar";

  // The layout waybar asked for, answered with the menu's entries.
  std::optional<e2e::BusMessage> layout;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        for (const e2e::BusMessage& call : desktop_->menuCalls("GetLayout"))
          if ((layout = desktop_->replyTo(call)) && layout->kind == "method return") return true;
        return false;
      },
      15s))
      << "waybar got no layout of the exported menu\n" << desktop_->panelLog();
  for (const char* entry : {"Settings", "History", "Options", "Exit"})
    EXPECT_NE(layout->body.find("string \"" + std::string(entry) + "\""), std::string::npos) << entry << "\n"
                                                                                              << layout->body;

  // Picking "Exit" in waybar's menu sends the entry's id from that layout
  // back as a click; sent here as the user, since the headless session has
  // no pointer for a Wayland client to click with.
  const auto exitId = entryId(layout->body, "Exit");
  ASSERT_TRUE(exitId.has_value()) << layout->body;
  const std::string item = desktop_->menuCalls("GetLayout").back().destination;
  ASSERT_FALSE(testsupport::findManagedWindow(sway_->tree(), "Velmora").has_value()) << "a question before Exit";
  const auto sent = desktop_->tool({"gdbus", "call", "--session", "-d", item, "-o", "/MenuBar", "-m",
                                    "com.canonical.dbusmenu.Event", std::to_string(*exitId), "clicked", "<\"\">", "0"});
  ASSERT_EQ(sent.exitCode, 0) << sent.err;

  std::optional<testsupport::ManagedWindow> asked;
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return (asked = testsupport::findManagedWindow(sway_->tree(), "Velmora")).has_value(); }, 15s))
      << "Exit asked nothing\n" << desktop_->programLog() << desktop_->panelLog();
  const auto answered = std::chrono::steady_clock::now();
  sway_->tool({"xdotool", "key", "Return"});
  EXPECT_EQ(desktop_->waitForProgramExit(10s), 0) << "Yes did not end the program\n" << desktop_->programLog();
  std::printf("Exit, Yes to the end beside waybar: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered)
                      .count()));
}

}  // namespace
