// velmora-reg: the settings store from a shell, in the syntax reg.exe users
// know. Exit status 0 on success, 1 when the operation failed or was
// cancelled (missing key or value included), 2 for a bad command line or bad
// data.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace regtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadInput = 2;

int runRegTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace regtool
