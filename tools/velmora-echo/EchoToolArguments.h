// The command line of velmora-echo:
//   velmora-echo [-4 | -6] [--count N] [--interval SECONDS] [--bytes TEXT]
//                [--ttl TEXT] [--timeout TEXT] TARGET
// The three texts go to the echo cycle exactly as typed, as if into the
// settings window; the rest are the tool's own and must make sense.
#pragma once

#include "ping/EchoCycle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace echo_tool {

struct EchoToolArguments {
  std::int64_t count = 0;          // 0: run until interrupted
  std::int64_t intervalMs = 5000;  // the settings window's design value, 5 s
  std::string bytes = "32";
  std::string ttl = "255";
  std::string timeout = "2500";
  std::string target;
  bool help = false;
  // -4 / -6: the family a name is pinged over; by default the program's rule.
  ping::AddressFamily family = ping::AddressFamily::Any;
};

// The parsed arguments, or the reason they are bad in error.
std::optional<EchoToolArguments> parseEchoToolArguments(const std::vector<std::string>& args,
                                                        std::string& error);

extern const char* const kEchoToolUsage;

}  // namespace echo_tool
