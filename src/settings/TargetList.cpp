/*
 * Parses and writes the further-target list: one entry text per numbered value, split at the first
 * two separators into target, method and label. readTargetList reads places 1 to 200 through a
 * caller's function. It skips blank and damaged entries and drops repeats. targetListValues builds
 * the pairs for one write and blanks the places a longer earlier list used. storedTargetPlaces
 * finds the highest used place, to pass as previousCount.
 */
#include "settings/TargetList.h"

#include "ping/ProbeChoice.h"

#include <algorithm>
#include <cctype>

namespace settings {
namespace {

// ASCII white space only, independent of the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // Each char goes through unsigned char, so bytes above 127 do not reach tolower as negative
  // values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Host names and addresses never hold blanks or the separator; a text that
// does would only ever fail to resolve, so it is taken as damage instead.
bool plausibleTarget(std::string_view target) {
  // Bytes up to and including space, DEL and ';' are all refused.
  if (target.empty() || target.size() > kLongestTargetText) return false;
  return std::none_of(target.begin(), target.end(),
                      [](unsigned char c) { return c <= ' ' || c == 0x7F || c == ';'; });
}

bool plausibleLabel(std::string_view label) {
  if (label.size() > kLongestLabel) return false;
  // Unlike a target, a label may hold spaces and ';'; only control characters and DEL are refused.
  return std::none_of(label.begin(), label.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; });
}

}  // namespace

std::optional<FurtherTarget> parseTargetEntry(std::string_view text) {
  // "host ; TCP:443 ; A;B" splits into target "host", method "tcp:443" (lowered below) and label
  // "A;B", since only the first two separators split.
  const std::size_t firstSeparator = text.find(';');
  const std::string_view target = trimmed(text.substr(0, firstSeparator));
  std::string_view method, label;
  if (firstSeparator != std::string_view::npos) {
    const std::string_view rest = text.substr(firstSeparator + 1);
    const std::size_t secondSeparator = rest.find(';');
    method = trimmed(rest.substr(0, secondSeparator));
    if (secondSeparator != std::string_view::npos) label = trimmed(rest.substr(secondSeparator + 1));
  }
  if (!plausibleTarget(target) || !plausibleLabel(label)) return std::nullopt;
  // parseProbeChoice takes the empty text as auto; here it means "as the
  // first target", so it is kept apart.
  if (!method.empty() && !ping::parseProbeChoice(std::string(method))) return std::nullopt;
  // The method is stored lower case, so later comparisons of methods are exact.
  return FurtherTarget{std::string(target), lowered(method), std::string(label)};
}

std::string targetEntryText(const FurtherTarget& entry) {
  std::string text = entry.target;
  // A bare target is written without separators, so it reads back with an empty method and label.
  if (entry.method.empty() && entry.label.empty()) return text;
  text += ';';
  text += entry.method;
  // With an empty method but a label, this writes "host;;label", which keeps the label in third
  // place.
  if (!entry.label.empty()) text += ';' + entry.label;
  return text;
}

std::vector<FurtherTarget> readTargetList(const ReadListValue& readValue) {
  std::vector<FurtherTarget> list;
  // An empty function reads nothing and gives an empty list.
  if (!readValue) return list;
  for (std::size_t place = 1; place <= kMostFurtherTargets; ++place) {
    const std::string text = readValue(std::to_string(place));
    if (trimmed(text).empty()) continue;
    std::optional<FurtherTarget> entry = parseTargetEntry(text);
    if (!entry) continue;
    // Names are the same host in any case; the same host measured two ways
    // is two targets.
    const bool seen = std::any_of(list.begin(), list.end(), [&](const FurtherTarget& earlier) {
      // Targets compare without case and methods exactly: "Host;icmp" after "host;ICMP" is
      // dropped, but "host;icmp" and "host;tcp:80" are both kept.
      return lowered(earlier.target) == lowered(entry->target) && earlier.method == entry->method;
    });
    if (!seen) list.push_back(std::move(*entry));
  }
  return list;
}

std::vector<std::pair<std::string, std::string>> targetListValues(const std::vector<FurtherTarget>& list,
                                                                  std::size_t previousCount) {
  std::vector<std::pair<std::string, std::string>> values;
  const std::size_t kept = std::min(list.size(), kMostFurtherTargets);
  // A list longer than kMostFurtherTargets is cut, so no place past 200 is written.
  for (std::size_t i = 0; i < kept; ++i) values.emplace_back(std::to_string(i + 1), targetEntryText(list[i]));
  // previousCount 5 with a list of 2 writes "1" and "2" with entries and "3" to "5" empty.
  for (std::size_t place = kept + 1; place <= std::min(previousCount, kMostFurtherTargets); ++place)
    values.emplace_back(std::to_string(place), std::string());
  return values;
}

std::size_t storedTargetPlaces(const ReadListValue& readValue) {
  if (!readValue) return 0;
  // Scans down from the last place; with only "7" set this returns 7. Reaching place 0 ends the
  // loop.
  for (std::size_t place = kMostFurtherTargets; place >= 1; --place)
    if (!trimmed(readValue(std::to_string(place))).empty()) return place;
  return 0;
}

}  // namespace settings
