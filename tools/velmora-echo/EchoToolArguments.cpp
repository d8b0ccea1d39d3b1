#include "EchoToolArguments.h"

#include "core/Numbers.h"
#include "ping/PingTimer.h"

#include "core/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>

namespace echo_tool {

const char* const kEchoToolUsage =
    "usage: velmora-echo [-4 | -6] [--count N] [--interval SECONDS] [--bytes TEXT]\n"
    "                    [--ttl TEXT] [--timeout TEXT] [--probe auto|icmp|tcp:PORT] [--json] TARGET\n"
    "Runs the program's echo cycle against TARGET and prints, for each tick,\n"
    "the overlay's caption and the tray picture (red, yellow, green or unchanged)\n"
    "separated by a tab. --bytes, --ttl and --timeout are taken exactly as typed\n"
    "into the settings window (defaults 32, 255, 2500); --interval defaults to 5\n"
    "seconds and may have a fraction; --count 0 or none runs until interrupted.\n"
    "--probe icmp (the default) sends ICMP echoes only; tcp:PORT times TCP connects\n"
    "to PORT instead (a refused connection is a reply); auto sends echoes and times\n"
    "connects to port 443 (or 80) when no ICMP socket may be opened.\n"
    "--json prints one JSON object per probe instead of the caption lines.\n"
    "After --count ticks, or on SIGINT or SIGTERM, a summary follows (on stderr\n"
    "with --json): probes sent and received, loss, round trips and jitter.\n"
    "-4 or -6 pings a name over IPv4 or IPv6 only; without them IPv4 is used\n"
    "when the name has an IPv4 address, IPv6 otherwise.\n";

namespace {

// Whether text, blanks trimmed as the echo cycle trims them, is an address
// literal of the family: IPv4 in any form the resolver takes ("127.1" too),
// IPv6 with or without a zone ("fe80::1%eth0").
bool isInetLiteral(const std::string& text) {
  in_addr address{};
  return ::inet_aton(core::trimBlanks(text).c_str(), &address) != 0;
}

bool isInet6Literal(const std::string& text) {
  std::string literal = core::trimBlanks(text);
  literal = literal.substr(0, literal.find('%'));
  in6_addr address{};
  return ::inet_pton(AF_INET6, literal.c_str(), &address) == 1;
}

}  // namespace

std::optional<EchoToolArguments> parseEchoToolArguments(const std::vector<std::string>& args,
                                                        std::string& error) {
  EchoToolArguments parsed;
  bool haveTarget = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (arg == "--json") {
      parsed.json = true;
      continue;
    }
    const bool takesValue = arg == "--count" || arg == "--interval" || arg == "--bytes" ||
                            arg == "--ttl" || arg == "--timeout" || arg == "--probe";
    if (takesValue) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      const std::string& value = args[++i];
      if (arg == "--count") {
        const auto number = core::parseNumber(value);
        if (!number || *number < 0 || *number != std::floor(*number) || *number > 1e9) {
          error = "--count wants a whole number of ticks, not \"" + value + "\"";
          return std::nullopt;
        }
        parsed.count = static_cast<std::int64_t>(*number);
      } else if (arg == "--interval") {
        const auto seconds = core::parseNumber(value);
        const double ms = seconds ? std::round(*seconds * 1000) : -1;
        if (!seconds || ms < 1 || ms > static_cast<double>(ping::PingTimer::kLongestPeriodMs)) {
          error = "--interval wants seconds from 0.001 to 65.535, not \"" + value + "\"";
          return std::nullopt;
        }
        parsed.intervalMs = static_cast<std::int64_t>(ms);
      } else if (arg == "--probe") {
        const auto choice = ping::parseProbeChoice(value);
        // The empty text means auto in the store; on a command line it is
        // more likely a slip.
        if (!choice || value.find_first_not_of(" \t") == std::string::npos) {
          error = "--probe wants auto, icmp or tcp:PORT (PORT 1 to 65535), not \"" + value + "\"";
          return std::nullopt;
        }
        parsed.probe = *choice;
      } else if (arg == "--bytes") {
        parsed.bytes = value;
      } else if (arg == "--ttl") {
        parsed.ttl = value;
      } else {
        parsed.timeout = value;
      }
      continue;
    }
    if (arg == "-4" || arg == "-6") {
      const auto family = arg == "-4" ? ping::AddressFamily::Inet : ping::AddressFamily::Inet6;
      if (parsed.family != ping::AddressFamily::Any && parsed.family != family) {
        error = "-4 and -6 exclude each other";
        return std::nullopt;
      }
      parsed.family = family;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    if (arg == "--") {
      if (i + 1 < args.size()) {
        if (haveTarget || i + 2 < args.size()) {
          error = "only one TARGET";
          return std::nullopt;
        }
        parsed.target = args[i + 1];
        haveTarget = true;
      }
      break;
    }
    if (haveTarget) {
      error = "only one TARGET";
      return std::nullopt;
    }
    parsed.target = arg;  // may be empty: the cycle then pings the local computer
    haveTarget = true;
  }
  if (!haveTarget) {
    error = "no TARGET given";
    return std::nullopt;
  }
  if (parsed.family == ping::AddressFamily::Inet && isInet6Literal(parsed.target)) {
    error = "-4 with the IPv6 address " + parsed.target;
    return std::nullopt;
  }
  if (parsed.family == ping::AddressFamily::Inet6 && isInetLiteral(parsed.target)) {
    error = "-6 with the IPv4 address " + parsed.target;
    return std::nullopt;
  }
  return parsed;
}

}  // namespace echo_tool
