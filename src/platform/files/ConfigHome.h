// The user's configuration folder as the XDG base directory rules define it:
// $XDG_CONFIG_HOME when it is an absolute path, ~/.config otherwise. Read on
// every call, so a test can point the program at a folder of its own.
#pragma once

#include <filesystem>

namespace platform::files {

std::filesystem::path configHome();

}  // namespace platform::files
