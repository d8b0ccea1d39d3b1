/*
 * Turns velmora-echo's command line into an EchoToolArguments, or returns nullopt with the reason
 * in error. Long flags, long options with a value, getopt-style short bundles and "--" are
 * recognised in one pass over the words. Every value, whether given in long or short form, goes
 * through one check chosen by a letter, while error messages keep the name the user typed. After
 * the pass, at least one TARGET is required, and address literals that contradict -4 or -6 are
 * rejected.
 */
#include "EchoToolArguments.h"

#include "core/Numbers.h"
#include "ping/PingTimer.h"

#include "core/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace echo_tool {

// The long names and short letters listed here are the ones recognised by longWithValue,
// shortWithValue and the flag tests in parseEchoToolArguments; --probe has only a long form.
const char* const kEchoToolUsage =
    "Usage: velmora-echo [OPTION]... TARGET...\n"
    "  or:  velmora-echo --help | --version\n"
    "Runs the program's echo cycle against TARGET and prints, for each tick,\n"
    "the overlay's caption and the tray picture (red, yellow, green or unchanged)\n"
    "separated by a tab. With several TARGETs, all are probed every interval,\n"
    "their probes spread over it, and each line starts with its TARGET and a tab.\n"
    "\n"
    "  -c, --count N           stop after N ticks; 0 or none runs until interrupted\n"
    "  -i, --interval SECONDS  time between ticks, default 5, may have a fraction\n"
    "  -s, --bytes TEXT        payload size, as typed into the settings window (32)\n"
    "  -t, --ttl TEXT          time to live, as typed into the settings window (255)\n"
    "      --timeout TEXT      reply timeout in MILLISECONDS, as typed into the\n"
    "                          settings window (2500)\n"
    "  -W SECONDS              reply timeout in SECONDS, as ping takes it (-W 2 is\n"
    "                          --timeout 2000)\n"
    "  -q, --quiet             print only the summary at the end\n"
    "  -4, -6                  ping a name over IPv4 or IPv6 only; without them IPv4\n"
    "                          is used when the name has an IPv4 address, IPv6\n"
    "                          otherwise\n"
    "      --probe KIND        icmp (the default) sends ICMP echoes only; tcp:PORT\n"
    "                          times TCP connects to PORT instead (a refused\n"
    "                          connection is a reply); auto sends echoes and times\n"
    "                          connects to port 443 (or 80) when no ICMP socket may\n"
    "                          be opened\n"
    "      --json              one JSON object per probe instead of the caption lines\n"
    "  -h, --help              this text\n"
    "  -V, --version           the version\n"
    "\n"
    "The short options are ping's, with ping's meaning. The long ones keep the\n"
    "settings window's, so where the two differ they differ here too: the\n"
    "timeout is milliseconds for --timeout and seconds for -W.\n"
    "\n"
    "After --count ticks, or on SIGINT or SIGTERM, a summary follows (on stderr\n"
    "with --json): probes sent and received, loss, round trips and jitter; with\n"
    "several TARGETs one line each, as fping prints them.\n"
    "Exit status: 0 after the run, 2 for bad arguments. With several TARGETs as\n"
    "fping's: 0 when every TARGET replied, 1 when one never did, 2 when one\n"
    "could not be resolved (the others are probed all the same).\n";

namespace {

// Whether text, blanks trimmed as the echo cycle trims them, is an address
// literal of the family: IPv4 in any form the resolver takes ("127.1" too),
// IPv6 with or without a zone ("fe80::1%eth0").
bool isInetLiteral(const std::string& text) {
  in_addr address{};
  // inet_aton returns nonzero on success and accepts the shorthand forms, so "127.1" counts as an
  // IPv4 literal.
  return ::inet_aton(core::trimBlanks(text).c_str(), &address) != 0;
}

bool isInet6Literal(const std::string& text) {
  std::string literal = core::trimBlanks(text);
  // inet_pton does not accept a zone, so the zone is cut off at '%': "fe80::1%eth0" is tested as
  // "fe80::1". Without a '%', find returns npos and substr keeps the whole text.
  literal = literal.substr(0, literal.find('%'));
  in6_addr address{};
  return ::inet_pton(AF_INET6, literal.c_str(), &address) == 1;
}

}  // namespace

std::optional<EchoToolArguments> parseEchoToolArguments(const std::vector<std::string>& args,
                                                        std::string& error) {
  EchoToolArguments parsed;
  // Takes an option's value: each option's check, under the name it was given as.
  const auto takeValue = [&](const std::string& name, char letter, const std::string& value) {
    // The letter picks the check. --timeout maps to 'T', which falls through to the final branch,
    // and 'p' is only ever reached from --probe.
    if (letter == 'c') {
      const auto number = core::parseNumber(value);
      // Counts must be whole numbers from 0 to 1e9: "3" gives 3, while "2.5" and "-1" are
      // rejected. A count of 0 runs without end, as the usage text says.
      if (!number || *number < 0 || *number != std::floor(*number) || *number > 1e9) {
        error = name + " wants a whole number of ticks, not \"" + value + "\"";
        return false;
      }
      parsed.count = static_cast<std::int64_t>(*number);
    } else if (letter == 'i') {
      const auto seconds = core::parseNumber(value);
      // Seconds are rounded to whole milliseconds before the range test: "1.5" gives 1500, and
      // "0.0004" rounds to 0 and is rejected. The -1 for unparsable text also fails the test.
      const double ms = seconds ? std::round(*seconds * 1000) : -1;
      if (!seconds || ms < 1 || ms > static_cast<double>(ping::PingTimer::kLongestPeriodMs)) {
        error = name + " wants seconds from 0.001 to 65.535, not \"" + value + "\"";
        return false;
      }
      parsed.intervalMs = static_cast<std::int64_t>(ms);
    } else if (letter == 'W') {
      // ping's seconds become the window's milliseconds; the cycle reads the
      // box as a 32-bit number, so that is the longest wait.
      const auto seconds = core::parseNumber(value);
      const double ms = seconds ? std::round(*seconds * 1000) : -1;
      if (!seconds || ms < 1 || ms > 2147483647.0) {
        error = name + " wants seconds from 0.001 to 2147483.647, not \"" + value + "\"";
        return false;
      }
      // The timeout is kept as text, as --timeout keeps it, so -W 2 and --timeout 2000 reach the
      // cycle as the same "2000".
      parsed.timeout = std::to_string(static_cast<std::int64_t>(ms));
    } else if (letter == 'p') {
      const auto choice = ping::parseProbeChoice(value);
      // The empty text means auto in the store; on a command line it is
      // more likely a slip.
      if (!choice || value.find_first_not_of(" \t") == std::string::npos) {
        error = name + " wants auto, icmp or tcp:PORT (PORT 1 to 65535), not \"" + value + "\"";
        return false;
      }
      parsed.probe = *choice;
    } else if (letter == 's') {
      // Payload size and TTL are kept exactly as typed, with no check here.
      parsed.bytes = value;
    } else if (letter == 't') {
      parsed.ttl = value;
    } else {
      parsed.timeout = value;  // --timeout: the window's milliseconds, as typed
    }
    return true;
  };
  // Repeating the same family letter is accepted, but mixing -4 and -6 is rejected in either
  // order.
  const auto takeFamily = [&](char letter) {
    const auto family = letter == '4' ? ping::AddressFamily::Inet : ping::AddressFamily::Inet6;
    if (parsed.family != ping::AddressFamily::Any && parsed.family != family) {
      error = "-4 and -6 exclude each other";
      return false;
    }
    parsed.family = family;
    return true;
  };
  // The long options with a value, and the letter their check goes by; the
  // short options with a value are the letters themselves.
  const std::pair<const char*, char> longWithValue[] = {
      {"--count", 'c'}, {"--interval", 'i'}, {"--bytes", 's'}, {"--ttl", 't'}, {"--timeout", 'T'}, {"--probe", 'p'}};
  // W has no long form. --timeout uses 'T', which is missing from this list, so -T is reported as
  // an unknown option.
  const std::string shortWithValue = "ciWst";

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version return at once, so the words after them are not checked and no TARGET is
    // required.
    if (arg == "--help") {
      parsed.help = true;
      return parsed;
    }
    if (arg == "--version") {
      parsed.version = true;
      return parsed;
    }
    if (arg == "--json") {
      parsed.json = true;
      continue;
    }
    if (arg == "--quiet") {
      parsed.quiet = true;
      continue;
    }
    const auto named = std::find_if(std::begin(longWithValue), std::end(longWithValue),
                                    [&](const auto& option) { return arg == option.first; });
    if (named != std::end(longWithValue)) {
      // A long option always takes its value from the next word. "--count=3" matches nothing here
      // and is reported as an unknown option further down.
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (!takeValue(arg, named->second, args[++i])) return std::nullopt;
      continue;
    }
    if (arg == "--") {
      // Every word after "--" becomes a TARGET, even one that starts with '-'.
      parsed.targets.insert(parsed.targets.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" fails this test and the one below, so it is taken as a TARGET.
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      // Short options as getopt reads them: flags may be bundled (-q4), and
      // a letter that takes a value takes the rest of the word (-c3) or the
      // next word (-c 3).
      for (std::size_t at = 1; at < arg.size(); ++at) {
        const char letter = arg[at];
        const std::string name = std::string("-") + letter;
        if (letter == 'h') {
          parsed.help = true;
          return parsed;
        }
        if (letter == 'V') {
          parsed.version = true;
          return parsed;
        }
        if (letter == 'q') {
          parsed.quiet = true;
        } else if (letter == '4' || letter == '6') {
          if (!takeFamily(letter)) return std::nullopt;
        } else if (shortWithValue.find(letter) != std::string::npos) {
          std::string value;
          if (at + 1 < arg.size()) {
            // The rest of the word is the value: in "-qc3", q is set first, then c takes "3".
            value = arg.substr(at + 1);
          } else if (i + 1 < args.size()) {
            value = args[++i];
          } else {
            error = name + " needs a value";
            return std::nullopt;
          }
          if (!takeValue(name, letter, value)) return std::nullopt;
          // The value has used up the rest of the word, so no further letters are read from it.
          break;
        } else {
          error = "unknown option " + name;
          return std::nullopt;
        }
      }
      continue;
    }
    // Any other word starting with "--", such as "--verbose", is rejected.
    if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    parsed.targets.push_back(arg);  // may be empty: the cycle then pings the local computer
  }
  if (parsed.targets.empty()) {
    error = "no TARGET given";
    return std::nullopt;
  }
  for (const std::string& target : parsed.targets) {
    // Only address literals are checked here: -4 with "::1" and -6 with "127.1" are refused. Names
    // are left to resolve in the chosen family.
    if (parsed.family == ping::AddressFamily::Inet && isInet6Literal(target)) {
      error = "-4 with the IPv6 address " + target;
      return std::nullopt;
    }
    if (parsed.family == ping::AddressFamily::Inet6 && isInetLiteral(target)) {
      error = "-6 with the IPv4 address " + target;
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace echo_tool
