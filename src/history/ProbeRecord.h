// One probe as the history keeps it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace history {

// What a source was probed for: the host the user chose, or the default
// gateway probed beside it to tell where a delay comes from.
enum class SourceRole { Target, Gateway };
const char* roleName(SourceRole role);  // "target", "gateway"

struct ProbeRecord {
  std::int64_t utcMs = 0;   // when the outcome was known, milliseconds since 1970 UTC
  std::string target;       // as typed
  std::string address;      // dotted address the echo went to
  std::string method;       // "icmp"
  std::uint32_t status = 0; // IP status number, 0 = Success
  std::optional<std::chrono::microseconds> roundTrip;  // only for replies, as measured
  SourceRole role = SourceRole::Target;
  bool operator==(const ProbeRecord&) const = default;
};

}  // namespace history
