// Which Qt platform Velmora runs on, decided before the application object
// exists, and the one notice a session gets when the overlay cannot float
// there. The overlay needs an X server to be placed, kept on top and made
// click-through; a Wayland session nearly always offers one (XWayland), and
// Qt's native Wayland platform can do none of the three, so X11 is preferred
// whenever both are at hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The variables the choice depends on, as this process sees them ("" when
// unset).
struct SessionEnvironment {
  std::string qtQpaPlatform;   // QT_QPA_PLATFORM
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
};
SessionEnvironment sessionEnvironmentOfThisProcess();

// Whether Qt has any display to try: an X or Wayland display named, or a
// platform the user chose (QT_QPA_PLATFORM=offscreen needs none). Without
// one Qt could only abort.
bool offersAnyDisplay(const SessionEnvironment& env);

// "xcb;wayland" (X11 first, Wayland when the X server does not answer) when
// a Wayland session also offers an X server and the user chose no platform; nullopt leaves Qt's own choice (an explicit QT_QPA_PLATFORM
// always wins).
std::optional<std::string> preferredQtPlatform(const SessionEnvironment& env);

// Applies preferredQtPlatform to this process; call before QApplication.
void choosePlatformBeforeApplication();

// What a user must know about the platform Qt ended up on, as one line for
// stderr; "" when the overlay works fully there.
std::string platformLimitNotice(std::string_view platformName, const SessionEnvironment& env);

// Prints platformLimitNotice for the running application, once per process.
void reportPlatformLimits();

}  // namespace app
