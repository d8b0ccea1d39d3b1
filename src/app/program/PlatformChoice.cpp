#include "app/program/PlatformChoice.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What the process saw before it changed anything itself, so the notice can
// tell a user's own choice from ours.
SessionEnvironment& startEnvironment() {
  static SessionEnvironment env = sessionEnvironmentOfThisProcess();
  return env;
}

}  // namespace

SessionEnvironment sessionEnvironmentOfThisProcess() {
  return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("DISPLAY")};
}

bool offersAnyDisplay(const SessionEnvironment& env) {
  return !env.qtQpaPlatform.empty() || !env.display.empty() || !env.waylandDisplay.empty();
}

std::optional<std::string> preferredQtPlatform(const SessionEnvironment& env) {
  if (!env.qtQpaPlatform.empty()) return std::nullopt;
  if (env.waylandDisplay.empty() || env.display.empty()) return std::nullopt;
  // Wayland stays as the fallback for an X server that does not answer.
  return "xcb;wayland";
}

void choosePlatformBeforeApplication() {
  if (const auto platform = preferredQtPlatform(startEnvironment())) {
    setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  }
}

std::string platformLimitNotice(std::string_view platformName, const SessionEnvironment& env) {
  // Qt's Wayland plugins are all called "wayland" or "wayland-<shell>".
  if (platformName.substr(0, 7) != "wayland") return {};
  const std::string why = !env.qtQpaPlatform.empty()
                              ? "QT_QPA_PLATFORM=" + env.qtQpaPlatform + " was set"
                              : std::string("this Wayland session offers no X server (DISPLAY is not set, so XWayland is off)");
  return "velmora: running as a native Wayland client because " + why +
         ": the compositor places the overlay like any window, so it cannot appear at its stored place, "
         "stay above other windows or let clicks through in ghost mode, and its opacity and shape may be "
         "ignored. The tray icon and the settings window work as usual. Start Velmora with XWayland "
         "available (DISPLAY set) for the floating overlay.";
}

void reportPlatformLimits() {
  static bool reported = false;
  if (reported || !qGuiApp) return;
  reported = true;
  const std::string notice = platformLimitNotice(QGuiApplication::platformName().toStdString(), startEnvironment());
  if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
}

}  // namespace app
