/*
 * Reads velmora-path's command line the way getopt and getopt_long read one. Long options take a
 * value after = or in the next argument, short options may be bundled, and "--" ends the options.
 * Values go through parseCount and parseSeconds, and flags through one switch shared by both
 * forms. After the walk, help and version come first, and then the single target, the --report and
 * --json conflict and the default count are settled.
 */
#include "PathToolArguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace path_tool {

// The help text, which main prints for --help and after any bad command line.
const char* const kPathToolUsage =
    "Usage: velmora-path [OPTION]... TARGET\n"
    "  or:  velmora-path --help | --version\n"
    "Finds the hops on the way to TARGET and probes each of them once per\n"
    "round, as mtr does, then says where along the path the lag or the loss\n"
    "begins. On a terminal the table is redrawn after every round.\n"
    "\n"
    "  -c, --count N           stop after N rounds; 0 or none runs until\n"
    "                          interrupted (10 with --report or --json)\n"
    "  -i, --interval SECONDS  the time one round over all hops takes, default 1,\n"
    "                          may have a fraction; no hop is probed more often\n"
    "  -r, --report            print mtr --report's columns once, after the rounds\n"
    "  -j, --json              print the hops' figures and the verdict as JSON\n"
    "                          once, after the rounds\n"
    "  -u, --udp               probe with UDP datagrams to unused ports, as\n"
    "                          tracepath does; this needs no privilege and is\n"
    "                          chosen by itself when no ICMP socket may be had\n"
    "  -4, -6                  probe a name over IPv4 or IPv6 only; without them\n"
    "                          IPv4 is used when the name has an IPv4 address\n"
    "  -h, --help              print this help and exit\n"
    "  -V, --version           print the version and exit\n"
    "\n"
    "Exit status: 0 when the rounds ran, 1 when TARGET cannot be resolved or\n"
    "probed, 2 when the command line is wrong.\n";

namespace {

bool parseCount(const std::string& text, std::int64_t& out) {
  // Digits only, at most nine of them, so no sign is taken and strtoll cannot overflow; "0" passes
  // and means running until interrupted.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  out = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

// Seconds with a fraction, from a millisecond up to a day.
bool parseSeconds(const std::string& text, std::int64_t& outMs) {
  // No sign or exponent can get through. strtod must consume the whole text, so "1.2.3" and "."
  // fail.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(seconds)) return false;
  // Rounded to whole milliseconds before the range check: "0.0004" becomes 0 and fails, "0.0005"
  // rounds to 1 and passes, and "86400" gives the top value of 86,400,000.
  const double ms = std::round(seconds * 1000);
  if (ms < 1 || ms > 86'400'000) return false;
  outMs = static_cast<std::int64_t>(ms);
  return true;
}

}  // namespace

std::optional<PathToolArguments> parsePathToolArguments(const std::vector<std::string>& args, std::string& error) {
  PathToolArguments parsed;
  bool countGiven = false;
  std::vector<std::string> operands;
  // What an option that takes a value does with it.
  const auto takeValue = [&](char option, const std::string& value) -> bool {
    // Only c and i reach here, so any option that is not c is the interval. countGiven lets the
    // default of 10 for --report and --json apply only when no count was given. A repeated option
    // keeps its last value.
    if (option == 'c') {
      if (!parseCount(value, parsed.count)) {
        error = "invalid count: '" + value + "'";
        return false;
      }
      countGiven = true;
      return true;
    }
    if (!parseSeconds(value, parsed.intervalMs)) {
      error = "invalid interval: '" + value + "' (seconds, 0.001 to 86400)";
      return false;
    }
    return true;
  };
  const auto flag = [&](char option) -> bool {
    switch (option) {
      case 'r': parsed.report = true; return true;
      case 'j': parsed.json = true; return true;
      case 'u': parsed.udp = true; return true;
      case '4': parsed.family = Family::Inet; return true;
      case '6': parsed.family = Family::Inet6; return true;
      case 'h': parsed.help = true; return true;
      case 'V': parsed.version = true; return true;
      default: return false;
    }
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" every argument is an operand, as are a lone "-" and any argument not starting
    // with a dash.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2);
      std::optional<std::string> inlineValue;
      if (const auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
      // Names must match in full: "--rep" is refused rather than taken as --report.
      const char valued = name == "count" ? 'c' : name == "interval" ? 'i' : 0;
      if (valued) {
        std::string value;
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          error = "option '--" + name + "' requires an argument";
          return std::nullopt;
        }
        if (!takeValue(valued, value)) return std::nullopt;
        continue;
      }
      const char flagged = name == "report" ? 'r' : name == "json" ? 'j' : name == "udp" ? 'u'
                           : name == "help" ? 'h' : name == "version" ? 'V' : 0;
      // A flag given a value, such as "--json=1", is refused as unrecognized.
      if (!flagged || inlineValue) {
        error = "unrecognized option '" + arg + "'";
        return std::nullopt;
      }
      flag(flagged);
      continue;
    }
    // Short options, bundled: -rc10, -r -c 10.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char option = arg[at];
      // c or i ends the bundle. The rest of the argument is the value, as in "-rc10", or else the
      // next argument is, and the break stops the scan.
      if (option == 'c' || option == 'i') {
        std::string value;
        if (at + 1 < arg.size()) {
          value = arg.substr(at + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          error = std::string("option requires an argument -- '") + option + "'";
          return std::nullopt;
        }
        if (!takeValue(option, value)) return std::nullopt;
        break;
      }
      if (!flag(option)) {
        error = std::string("invalid option -- '") + option + "'";
        return std::nullopt;
      }
    }
  }
  // Help and version return before the operands are checked, so "-h" alone succeeds with the
  // target unset; an error found during the walk still fails first.
  if (parsed.help || parsed.version) return parsed;
  if (operands.size() != 1) {
    error = operands.empty() ? "no target given" : "only one target may be given";
    return std::nullopt;
  }
  if (parsed.report && parsed.json) {
    error = "--report and --json print different things; choose one";
    return std::nullopt;
  }
  parsed.target = operands.front();
  if (!countGiven && (parsed.report || parsed.json)) parsed.count = 10;
  // An explicit 0 with --report or --json would run until interrupted, and both of them print only
  // after the rounds end.
  if (countGiven && parsed.count == 0 && (parsed.report || parsed.json)) {
    error = "--report and --json need a count of at least 1";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace path_tool
