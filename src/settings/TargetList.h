// The further targets, probed beside the settings window's one: kept in a
// key of their own under the program's, one value per target named by its
// place in the list ("1", "2", ...), whose text is
//
//   TARGET[;METHOD[;LABEL]]
//
// METHOD is "auto", "icmp" or "tcp:PORT", or empty for the method the
// settings window's target uses; LABEL is any text (it may hold ';' itself,
// being last). Nothing here knows the store: the reader asks for a value by
// its name, so a test or another program can hand in its own.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {

// The key under the program's own that holds the list.
inline constexpr std::string_view kTargetListKey = "Targets";
// Values "1" to this many are read; a longer list is cut there. Past a few
// hundred hosts the agent is the tool, not a desktop overlay.
inline constexpr std::size_t kMostFurtherTargets = 200;
// A host name is at most 253 characters; a label is for a row of the
// overlay.
inline constexpr std::size_t kLongestTargetText = 253;
inline constexpr std::size_t kLongestLabel = 64;

struct FurtherTarget {
  std::string target;  // trimmed, as sent to the resolver
  std::string method;  // "auto", "icmp", "tcp:PORT" as stored (lower case), or empty: as target 1
  std::string label;   // trimmed; may be empty
  bool operator==(const FurtherTarget&) const = default;
};

// One entry's text, or nothing when it is damaged: no target, a target
// that is too long or holds blanks, a method that is not one of the three,
// a label that is too long or holds a control character.
std::optional<FurtherTarget> parseTargetEntry(std::string_view text);
// The text parseTargetEntry reads back as entry.
std::string targetEntryText(const FurtherTarget& entry);

// The list as stored: values "1" to kMostFurtherTargets in order, each read
// with readValue (empty when missing). Missing and damaged entries are left
// out and the rest kept in order; a target given twice with the same method
// is probed once, under its first entry.
using ReadListValue = std::function<std::string(const std::string& valueName)>;
std::vector<FurtherTarget> readTargetList(const ReadListValue& readValue);

// What to store for list, in one write: "1".."n" with the entries, and
// emptied values for the places up to previousCount that the shorter list
// no longer uses (an empty value reads as missing).
std::vector<std::pair<std::string, std::string>> targetListValues(const std::vector<FurtherTarget>& list,
                                                                  std::size_t previousCount);
// How many places the store may hold values in, for the next write.
std::size_t storedTargetPlaces(const ReadListValue& readValue);

}  // namespace settings
