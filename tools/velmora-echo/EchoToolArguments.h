// The command line of velmora-echo:
//   velmora-echo [-4 | -6] [--count N] [--interval SECONDS] [--bytes TEXT]
//                [--ttl TEXT] [--timeout TEXT] [--probe auto|icmp|tcp:PORT] [--json]
//                [--quiet] TARGET...
// with ping's short options beside the long ones (-c -i -W -s -t -q, bundled
// as getopt bundles them: -qc3). The three texts go to the echo cycle exactly
// as typed, as if into the settings window; the rest are the tool's own and
// must make sense. Where ping and the window mean different things by the
// same option, the long one keeps the window's meaning and the short one
// ping's: --timeout is the window's milliseconds, -W ping's seconds.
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
  // One target runs the program's echo cycle; several are probed side by
  // side, each with a line of its own.
  std::vector<std::string> targets;
  // ICMP only unless asked: the tool shows what the echoes do, and a
  // General Failure without a socket is part of that.
  ping::ProbeChoice probe{ping::ProbeChoice::Kind::Icmp, 0};
  bool json = false;  // one JSON object per probe instead of the caption lines
  bool quiet = false;  // -q: the summary only, as ping -q
  bool help = false;
  bool version = false;
  // -4 / -6: the family a name is pinged over; by default the program's rule.
  ping::AddressFamily family = ping::AddressFamily::Any;
};

// The parsed arguments, or the reason they are bad in error.
std::optional<EchoToolArguments> parseEchoToolArguments(const std::vector<std::string>& args,
                                                        std::string& error);

extern const char* const kEchoToolUsage;

}  // namespace echo_tool
