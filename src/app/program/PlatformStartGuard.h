// Qt ends the process with abort() when no platform plugin starts (no X
// server at DISPLAY, no compositor at WAYLAND_DISPLAY, a plugin missing): a
// core dump for what is usually a shell without a desktop. While a guard
// lives, that fatal message becomes one line of ours and exit status 1;
// every other message goes where it went before.
#pragma once

#include <string>

namespace app {

class PlatformStartGuard {
 public:
  // line: printed on stderr instead of the abort.
  explicit PlatformStartGuard(std::string line);
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace app
