// What velmora-echo prints beside the caption lines: one JSON object per
// probe for --json, and the closing summary in the layout ping users know.
#pragma once

#include "insight/ProbeStatistics.h"
#include "ping/PingDisplay.h"
#include "ping/ProbeObserver.h"
#include "ping/StatusTable.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace echo_tool {

// One line (without its line end):
// {"time_utc":"2026-12-13T02:36:26.123Z","target":"h","address":"10.0.0.1",
//  "method":"icmp","status":0,"rtt_ms":12.345}; rtt_ms is null without a
//  reply, and has the microseconds as three decimals as ping prints them.
// Text that is not UTF-8 has its stray bytes replaced by U+FFFD, so every
// line is valid JSON.
std::string probeJson(const ping::ProbeOutcome& outcome, std::int64_t utcMs);

// The reply's round trip as measured (the caption's whole milliseconds
// when that is all the outcome has); empty without a reply.
std::optional<std::chrono::microseconds> measuredRoundTrip(const ping::ProbeOutcome& outcome);

// The summary after the last probe: a header naming the target, then
//   N packets transmitted, M received[, +E errors], X% packet loss, time Tms
//   rtt min/avg/max/mdev = a/b/c/d ms                (when a reply came)
//   jitter = j ms (RFC 3550), d ms mean difference     (two replies or more)
// where errors are probes answered with a failure status, mdev the
// population standard deviation and T the whole run in milliseconds.
std::string summaryText(const std::string& target, const insight::ProbeStatistics& statistics,
                        std::size_t errors, std::int64_t elapsedMs);

// With several targets, one line per target (without its line end) as
// fping -c ends its run, the name padded to width:
//   h1   : xmt/rcv/%loss = 10/9/10%, min/avg/max = 0.041/0.052/0.066
// the loss truncated to a whole percent as fping does, the round trips left
// out when no reply came.
std::string hostSummaryLine(const std::string& target, std::size_t width, const insight::ProbeStatistics& statistics);

// What the overlay would show for one probe of a target: the caption and
// the tray picture, from its status (11010 when nothing came) and round trip.
struct ShownProbe {
  std::string caption;
  ping::TrayPicture picture = ping::TrayPicture::Red;
};
ShownProbe shownProbe(std::uint32_t status, std::int32_t roundTripMs, const ping::LatencyThresholds& thresholds);

// 2026-12-13T02:36:26.123Z
std::string isoUtcTime(std::int64_t utcMs);

}  // namespace echo_tool
