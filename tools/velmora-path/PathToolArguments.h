// The command line of velmora-path:
//   velmora-path [-4 | -6] [-c N] [-i SECONDS] [--report | --json] [--udp] TARGET
// with mtr's short options for the same things (-r, -j, -c, -i), bundled as
// getopt bundles them (-rc10).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace path_tool {

enum class Family { Any, Inet, Inet6 };

struct PathToolArguments {
  std::int64_t count = 0;          // rounds; 0: until interrupted (--report: 10, as mtr)
  std::int64_t intervalMs = 1000;  // one round over all hops per period
  bool report = false;             // mtr --report's table once the rounds are done
  bool json = false;               // the same figures as one JSON object
  bool udp = false;                // UDP probes even where ICMP may be sent
  Family family = Family::Any;
  std::string target;
  bool help = false;
  bool version = false;
};

// The parsed arguments, or the reason they are bad in error.
std::optional<PathToolArguments> parsePathToolArguments(const std::vector<std::string>& args, std::string& error);

extern const char* const kPathToolUsage;

}  // namespace path_tool
