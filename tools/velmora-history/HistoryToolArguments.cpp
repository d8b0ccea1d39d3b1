/*
 * Parses velmora-history's command line into an Arguments value, without opening the store, and
 * holds the usage text. parseArguments walks args with one index: first an optional leading --db,
 * then exactly one command, then that command's options. A shared value helper moves the index
 * past each option's value. --since durations go through parseDurationMs to get milliseconds. Any
 * failure returns nullopt and leaves the reason in error.
 */
#include "HistoryToolArguments.h"

#include <charconv>

namespace history_tool {

const char* const kUsage =
    "Usage: velmora-history [--db FILE] stats [--since DURATION] [--target HOST]\n"
    "  or:  velmora-history [--db FILE] export [--since DURATION] [--target HOST] --format csv|json\n"
    "  or:  velmora-history [--db FILE] tail [--target HOST]\n"
    "  or:  velmora-history [--db FILE] path [--since DURATION] [--target HOST] [--format text|json]\n"
    "  or:  velmora-history --help | --version\n"
    "Reads the probe history Velmora records (read-only, so it runs beside Velmora).\n"
    "\n"
    "  stats    loss, round-trip times, percentiles, jitter\n"
    "  export   one row per probe, times in ISO 8601 UTC\n"
    "  tail     the last probes, then each new one\n"
    "  path     each hop's figures over the stored path rounds (mtr's report columns) and the reading\n"
    "\n"
    "DURATION is a whole number with s, m, h, d or w (30d, 12h). Without --since, everything kept.\n"
    "FILE defaults to $XDG_DATA_HOME/velmora/history.sqlite3 (~/.local/share when unset).\n"
    "Exit status: 0 done, 1 no readable history, 2 bad arguments.\n";

// Example "30d": the unit is 86,400,000 ms and the count is 30, which gives 2,592,000,000 ms. 'm'
// means minutes.
std::optional<std::int64_t> parseDurationMs(const std::string& text) {
  // Rejects empty text and a bare unit such as "d", which has no digits to read.
  if (text.size() < 2) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 's': unit = 1000; break;
    case 'm': unit = 60'000; break;
    case 'h': unit = 3'600'000; break;
    case 'd': unit = 86'400'000; break;
    case 'w': unit = 7 * 86'400'000LL; break;
    default: return std::nullopt;
  }
  std::int64_t count = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size() - 1;
  // Requires a leading digit, so a sign such as "-5m" is refused before from_chars sees it.
  if (*first < '0' || *first > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(first, last, count);
  // Beyond a few thousand years the figure means nothing and would overflow.
  if (ec != std::errc() || end != last || count > 100'000'000'000LL / (unit / 1000)) return std::nullopt;
  return count * unit;
}

std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error) {
  Arguments a;
  std::size_t i = 0;
  // On success, i is left on the value, so the caller's loop increment steps past it. Without a
  // value, error names the option.
  auto value = [&](const std::string& option) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    return args[++i];
  };
  // --db is recognised only as the very first argument. Given after the command, it is reported as
  // an unknown option.
  if (i < args.size() && args[i] == "--db") {
    const auto file = value("--db");
    if (!file) return std::nullopt;
    a.database = *file;
    // value() left i on the file name, and this steps to the command.
    ++i;
  }
  if (i >= args.size()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string& command = args[i];
  if (command == "stats") {
    a.command = Command::Stats;
  } else if (command == "export") {
    a.command = Command::Export;
  } else if (command == "tail") {
    a.command = Command::Tail;
  } else if (command == "path") {
    a.command = Command::Path;
    // Only path defaults to Text. The other commands keep Csv, and only export uses it.
    a.format = Format::Text;
  } else {
    error = "unknown command \"" + command + "\"";
    return std::nullopt;
  }
  bool formatGiven = false;
  // A repeated option overwrites the earlier one. Each option that is not accepted for the command
  // falls through to the final error, such as --since for tail, or --format for stats and tail.
  for (++i; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--since" && a.command != Command::Tail) {
      const auto text = value(option);
      if (!text) return std::nullopt;
      a.sinceMs = parseDurationMs(*text);
      if (!a.sinceMs) {
        error = "--since takes a duration such as 30d, 12h or 15m, not \"" + *text + "\"";
        return std::nullopt;
      }
    } else if (option == "--target") {
      const auto text = value(option);
      if (!text) return std::nullopt;
      a.target = *text;
    } else if (option == "--format" && a.command == Command::Export) {
      const auto text = value(option);
      if (!text) return std::nullopt;
      if (*text == "csv") {
        a.format = Format::Csv;
      } else if (*text == "json") {
        a.format = Format::Json;
      } else {
        error = "--format is csv or json, not \"" + *text + "\"";
        return std::nullopt;
      }
      formatGiven = true;
    } else if (option == "--format" && a.command == Command::Path) {
      const auto text = value(option);
      if (!text) return std::nullopt;
      if (*text == "text") {
        a.format = Format::Text;
      } else if (*text == "json") {
        a.format = Format::Json;
      } else {
        error = "--format is text or json, not \"" + *text + "\"";
        return std::nullopt;
      }
    } else {
      error = "\"" + option + "\" is not an option of " + command;
      return std::nullopt;
    }
  }
  // Only export tracks whether --format was given, because its Csv default must not be taken
  // silently.
  if (a.command == Command::Export && !formatGiven) {
    error = "export needs --format csv or --format json";
    return std::nullopt;
  }
  return a;
}

}  // namespace history_tool
