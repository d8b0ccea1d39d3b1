// Told about every echo the cycle sends, once its outcome is known, so the
// statistics, the history store and the metrics can follow the probes
// without the cycle knowing about any of them. Nothing it does may change
// what the overlay or the tray show.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ping {

struct ProbeOutcome {
  std::string target;            // the target text as sent to the resolver (trimmed)
  std::string addressText;       // the address sent to, printed: dotted IPv4 or IPv6
  std::uint32_t status = 0;      // the IP status number; 11010 when no reply came
  std::optional<std::int32_t> roundTripMs;  // only for status 0 (Success): the whole milliseconds the caption shows
  // The same round trip as measured, in microseconds; everything below the
  // caption (statistics, history, metrics, the tools) reads this one.
  std::optional<std::chrono::microseconds> roundTrip;
  std::string method = "icmp";   // how it was measured: "icmp", or "tcp:PORT" for a timed connect
};

class ProbeObserver {
 public:
  virtual ~ProbeObserver() = default;
  virtual void probeFinished(const ProbeOutcome& outcome) = 0;
};

}  // namespace ping
