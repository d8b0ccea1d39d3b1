// The platform choice before the application exists: X11 through XWayland in
// a Wayland session that offers it, never over a user's own QT_QPA_PLATFORM,
// and the notice that tells a user what a native Wayland run cannot do.
#include "app/program/PlatformChoice.h"

#include <gtest/gtest.h>

namespace {

using app::SessionEnvironment;

// The environment's fields are, in order, QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY, as the
// message in the next test prints them.
struct ChoiceCase {
  const char* what;
  SessionEnvironment env;
  std::optional<std::string> platform;
};

// Only a session with both WAYLAND_DISPLAY and DISPLAY set and QT_QPA_PLATFORM empty gets a
// choice. That choice is "xcb;wayland", which Qt tries in that order, so Wayland remains a
// fallback. Any platform the user set, even offscreen, means no choice.
TEST(PlatformChoice, PrefersX11OnlyWhereAWaylandSessionOffersIt) {
  const ChoiceCase cases[] = {
      {"Wayland with XWayland", {"", "wayland-0", ":0"}, "xcb;wayland"},
      {"Wayland without XWayland", {"", "wayland-0", ""}, std::nullopt},
      {"plain X11", {"", "", ":0"}, std::nullopt},
      {"no display at all", {"", "", ""}, std::nullopt},
      {"the user's own choice of Wayland", {"wayland", "wayland-0", ":0"}, std::nullopt},
      {"the user's own choice of X11", {"xcb", "wayland-0", ":0"}, std::nullopt},
      {"the test platform", {"offscreen", "wayland-0", ":0"}, std::nullopt},
  };
  for (const ChoiceCase& c : cases) EXPECT_EQ(app::preferredQtPlatform(c.env), c.platform) << c.what;
}

// Any one of the three variables being non-empty is enough; only all three empty gives false.
TEST(PlatformChoice, AnyNamedDisplayOrChosenPlatformIsOneToTry) {
  const std::pair<SessionEnvironment, bool> cases[] = {
      {{"", "", ""}, false},  {{"", "", ":0"}, true},         {{"", "wayland-0", ""}, true},
      {{"offscreen", "", ""}, true}, {{"", "wayland-0", ":0"}, true},
  };
  for (const auto& [env, offered] : cases)
    EXPECT_EQ(app::offersAnyDisplay(env), offered)
        << "QT_QPA_PLATFORM=" << env.qtQpaPlatform << " WAYLAND_DISPLAY=" << env.waylandDisplay << " DISPLAY=" << env.display;
}

// xcb and offscreen get no notice. A Wayland run gets a one-line notice listing what does not work
// and why it ran natively.
TEST(PlatformChoice, NoticeOnlyForNativeWaylandAndSaysWhy) {
  EXPECT_EQ(app::platformLimitNotice("xcb", {"", "wayland-0", ":0"}), "");
  EXPECT_EQ(app::platformLimitNotice("offscreen", {}), "");

  const std::string noX = app::platformLimitNotice("wayland", {"", "wayland-0", ""});
  EXPECT_NE(noX.find("DISPLAY is not set"), std::string::npos) << noX;
  for (const char* says : {"stored place", "above other windows", "clicks through", "tray icon", "settings window"})
    EXPECT_NE(noX.find(says), std::string::npos) << says << " missing in: " << noX;
  EXPECT_EQ(noX.find('\n'), std::string::npos) << "one line";

  // A platform name beginning "wayland" also counts as native Wayland. When the user set the
  // variable, the notice names that setting as the reason.
  const std::string chosen = app::platformLimitNotice("wayland-xdg-shell", {"wayland", "wayland-0", ":0"});
  EXPECT_NE(chosen.find("QT_QPA_PLATFORM=wayland was set"), std::string::npos) << chosen;
}

}  // namespace
