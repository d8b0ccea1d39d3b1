/*
 * Turns value texts into typed settings and applies [agent] keys to an AgentConfig. Each parser
 * returns nothing for a text it refuses, and setAgentValue turns a refusal into a message naming
 * the key, the value and the expected form. Numbers come only from plain decimal digits with a cap
 * checked after every digit, so no sign, blank, fraction or overflow gets through.
 */
#include "agent/AgentConfigValues.h"

#include <algorithm>
#include <cstdint>

namespace agent {
namespace {

// Empty text is refused, so a bare unit such as "ms" or an empty size fails.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits to a number, or nothing once it passes limit (so no overflow).
std::optional<std::int64_t> numberOf(std::string_view digits, std::int64_t limit) {
  if (!allDigits(digits)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text) {
  struct Unit {
    std::string_view suffix;
    std::int64_t ms;
  };
  // "ms" before "m" and "s": the longest suffix that fits wins.
  constexpr Unit units[] = {{"ms", 1}, {"s", 1000}, {"m", 60 * 1000}};
  // The first unit whose suffix fits is used: "1500ms" is 1500 × 1 ms; "2m" fits neither "ms" nor
  // "s" and is 2 × 60000 = 120000 ms. The size check requires at least one character before the
  // suffix.
  for (const Unit& unit : units) {
    if (text.size() <= unit.suffix.size() || !text.ends_with(unit.suffix)) continue;
    // The count is capped at a day's milliseconds whatever the unit, so the largest product,
    // 86,400,000 × 60,000, still fits in int64; a count that fails here ends the search rather
    // than trying the next unit.
    const auto count = numberOf(text.substr(0, text.size() - unit.suffix.size()), 24LL * 3600 * 1000);
    if (!count) return std::nullopt;
    return std::chrono::milliseconds(*count * unit.ms);
  }
  return std::nullopt;
}

// highest serves as the digit cap, so larger values stop early; lowest is checked afterwards. With
// lowest 1, history_days "0" is refused, while size "0" passes with lowest 0.
std::optional<int> parseWholeNumber(std::string_view text, int lowest, int highest) {
  const auto value = numberOf(text, highest);
  if (!value || *value < lowest) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<MetricNames> parseMetricNames(std::string_view text) {
  if (text == "velmora") return MetricNames::Velmora;
  if (text == "smokeping") return MetricNames::Smokeping;
  return std::nullopt;
}

// Nested result: an empty outer optional means refused, an outer holding an empty inner means
// "off". Only lowercase "off" turns history off.
std::optional<std::optional<std::string>> parseHistory(std::string_view text) {
  if (text == "off") return std::optional<std::string>{};
  // A relative path would depend on the directory the service happens to
  // start in.
  if (text.empty() || text.front() != '/') return std::nullopt;
  return std::optional<std::string>{std::string(text)};
}

std::string badValueMessage(const std::string& key, std::string_view value, const std::string& expected) {
  return "\"" + key + "\" cannot be \"" + std::string(value) + "\": expected " + expected;
}

// Keys are compared case-sensitively, and a field changes only when its value is taken, so a
// refused value leaves the default or earlier value in place.
std::optional<ValueRefused> setAgentValue(AgentConfig& c, const std::string& key, std::string_view value) {
  const auto bad = [&](const std::string& expected) { return ValueRefused{false, badValueMessage(key, value, expected)}; };
  if (key == "listen") {
    const auto address = history::parseListenAddressText(value);
    if (!address) return bad("ADDRESS:PORT, [IPV6]:PORT or a port");
    c.listen = *address;
  } else if (key == "period") {
    const auto d = parseDuration(value);
    if (!d || *d < kShortestPeriod || *d > kLongestPeriod) return bad("a duration from 100ms to 60m, such as 1s");
    c.period = *d;
  } else if (key == "timeout") {
    const auto d = parseDuration(value);
    if (!d || *d < kShortestTimeout || *d > kLongestTimeout) return bad("a duration from 1ms to 60s, such as 1s");
    c.timeout = *d;
  } else if (key == "method") {
    const auto method = ping::parseProbeChoice(std::string(value));
    if (!method) return bad("auto, icmp or tcp:PORT");
    c.method = *method;
  } else if (key == "size") {
    const auto bytes = parseWholeNumber(value, 0, kLargestPayload);
    if (!bytes) return bad("a whole number of bytes from 0 to 65500");
    c.payloadBytes = *bytes;
  } else if (key == "history") {
    const auto path = parseHistory(value);
    if (!path) return bad("off, or an absolute path");
    c.historyPath = *path;
  } else if (key == "history_days") {
    const auto days = parseWholeNumber(value, 1, kLongestHistoryDays);
    if (!days) return bad("a whole number of days from 1 to 3650");
    c.historyDays = *days;
  } else if (key == "metric_names") {
    const auto names = parseMetricNames(value);
    if (!names) return bad("velmora or smokeping");
    c.names = *names;
  } else {
    // Marked as an unknown key so the caller can add where it was found.
    return ValueRefused{true, "unknown key \"" + key + "\""};
  }
  return std::nullopt;
}

}  // namespace agent
