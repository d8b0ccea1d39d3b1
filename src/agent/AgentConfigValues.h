// The value forms of the agent's configuration, read the same way from the
// file and from the command line. Each returns nothing for a text it does
// not take; the caller says where the text came from.
#pragma once

#include "agent/AgentConfig.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace agent {

// A whole number followed by a unit: "1500ms", "1s", "2m". No unit, a
// sign, a fraction or blanks inside are refused: "1" could mean seconds or
// milliseconds, and a guess would probe a thousand times too often.
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

// A whole number in digits within [lowest, highest].
std::optional<int> parseWholeNumber(std::string_view text, int lowest, int highest);

// "velmora" or "smokeping".
std::optional<MetricNames> parseMetricNames(std::string_view text);

// "off" for none, otherwise an absolute path to the history file.
std::optional<std::optional<std::string>> parseHistory(std::string_view text);

struct ValueRefused {
  bool unknownKey = false;
  std::string message;  // "unknown key \"colour\"" or a badValueMessage
};

// Sets one [agent] value (the command line's options land here too).
// Nothing when it was taken.
std::optional<ValueRefused> setAgentValue(AgentConfig& config, const std::string& key, std::string_view value);

// "\"period\" cannot be \"1\": expected a duration ..."
std::string badValueMessage(const std::string& key, std::string_view value, const std::string& expected);

// The limits the agent accepts.
inline constexpr std::chrono::milliseconds kShortestPeriod{100};
inline constexpr std::chrono::milliseconds kLongestPeriod{3600 * 1000};
inline constexpr std::chrono::milliseconds kShortestTimeout{1};
inline constexpr std::chrono::milliseconds kLongestTimeout{60 * 1000};
inline constexpr int kLargestPayload = 65500;
inline constexpr int kLongestHistoryDays = 3650;

}  // namespace agent
