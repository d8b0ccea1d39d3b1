#include "platform/files/ConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::files {

std::filesystem::path configHome() {
  // Relative values are invalid by the base directory rules and are ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::filesystem::path(pw->pw_dir) / ".config";
  return "/.config";
}

}  // namespace platform::files
