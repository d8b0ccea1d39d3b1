// The command line of velmora-echo:
//   velmora-echo [-4 | -6] [--count N] [--interval SECONDS] [--bytes TEXT]
//                [--ttl TEXT] [--timeout TEXT] [--probe auto|icmp|tcp:PORT] [--json] TARGET
// The three texts go to the echo cycle exactly as typed, as if into the
// settings window; the rest are the tool's own and must make sense.
#pragma once

#include "ping/ProbeChoice.h"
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
  // ICMP only unless asked: the tool shows what the echoes do, and a
  // General Failure without a socket is part of that.
  ping::ProbeChoice probe{ping::ProbeChoice::Kind::Icmp, 0};
  bool json = false;  // one JSON object per probe instead of the caption lines
  bool help = false;
  // -4 / -6: the family a name is pinged over; by default the program's rule.
  ping::AddressFamily family = ping::AddressFamily::Any;
};

// The parsed arguments, or the reason they are bad in error.
std::optional<EchoToolArguments> parseEchoToolArguments(const std::vector<std::string>& args,
                                                        std::string& error);

extern const char* const kEchoToolUsage;

}  // namespace echo_tool
