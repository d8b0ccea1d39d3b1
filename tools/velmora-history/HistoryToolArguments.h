// The command line of velmora-history, parsed without touching the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history_tool {

enum class Command { Stats, Export, Tail, Path };
enum class Format { Csv, Json, Text };

struct Arguments {
  Command command = Command::Stats;
  std::optional<std::int64_t> sinceMs;  // how far back, as a duration
  std::optional<std::string> target;
  Format format = Format::Csv;          // path: Text unless --format json
  std::string database;                 // empty: the program's own history
  bool follow = true;                   // tail: keep following (tests stop it)
};

// Parsed arguments, or the reason they are wrong in error.
std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error);

// "30d", "12h", "90m", "45s", "1w": a whole number and one unit.
std::optional<std::int64_t> parseDurationMs(const std::string& text);

extern const char* const kUsage;

}  // namespace history_tool
