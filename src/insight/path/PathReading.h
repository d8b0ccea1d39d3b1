// Reads a path hop by hop the way an experienced mtr user does: a delay or
// a loss matters from the hop where it begins and persists to the target.
// A router that answers its own probes slowly or drops them (its control
// plane limits ICMP answers) while the hops after it are fine shows
// nothing about the path, and is said to be harmless rather than blamed.
#pragma once

#include "insight/path/HopZone.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace insight::path {

// One hop's figures over the rounds looked at; the last hop is the target.
struct HopSummary {
  std::optional<std::string> address;  // none: it never answered
  std::size_t sent = 0;
  double lossPercent = 0;              // of its own answers
  std::optional<double> typicalMs;     // median round trip; none when nothing came back
};

struct PathThresholds {
  double slowFromMs = 150;   // the target counts as slow from here (the tray's green limit)
  double riseMs = 10;        // a smaller step in delay is noise
  double lossyFromPercent = 5;  // the target counts as losing from here
  double lossRisePercent = 2;   // a smaller step in loss is noise
};

struct PathReading {
  // Index of the hop where the delay reaching the target begins, and how
  // much it adds from there; only when the target is slow.
  std::optional<std::size_t> lagFrom;
  double lagAddedMs = 0;
  // The same for loss; only when the target loses probes.
  std::optional<std::size_t> lossFrom;
  double lossAddedPercent = 0;
  // Hops whose own answers are lost or slow while the path after them is
  // not: rate-limited or busy routers, not a problem.
  std::vector<std::size_t> ownAnswersLost;
  std::vector<std::size_t> ownAnswersSlow;
  std::vector<std::size_t> silent;  // never answered, with later hops answering

  bool operator==(const PathReading&) const = default;
};

PathReading readPath(const std::vector<HopSummary>& hops, const PathThresholds& thresholds);

// The reading in sentences, most important first, e.g. "lag begins at hop
// 3, 100.64.0.1 (your provider's network): +45 ms from there to the
// target". Hops are numbered from 1 (the TTL that reached them).
std::vector<std::string> describePath(const PathReading& reading, const std::vector<HopSummary>& hops);

}  // namespace insight::path
