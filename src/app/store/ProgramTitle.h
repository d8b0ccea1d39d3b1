// The program's title: the name of its start-up entry, of its settings
// section and of its tray tooltip.
#pragma once

#include <string_view>

namespace app {

inline constexpr std::string_view ProgramTitle = "Velmora";

}  // namespace app
