/*
 * Turns per-hop summaries into a diagnosis: readPath finds where a delay or loss persisting to the
 * target begins and lists hops whose own slowness, loss or silence does not carry on; describePath
 * renders that reading as sentences naming each hop's zone. A value persists at a hop when the
 * lowest later value, from floorsAfter, still shows it.
 */
#include "insight/path/PathReading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace insight::path {
namespace {

using Values = std::vector<std::optional<double>>;

// For each hop, the lowest value of the hops after it: what persists from
// there to the target. Nothing after the last hop.
Values floorsAfter(const Values& values) {
  Values out(values.size());
  std::optional<double> lowest;
  // Walks backwards so out[i] covers only later hops, and empty values never lower it: {5, 20, 12}
  // gives {12, 12, none}.
  for (std::size_t i = values.size(); i-- > 0;) {
    out[i] = lowest;
    if (values[i] && (!lowest || *values[i] < *lowest)) lowest = values[i];
  }
  return out;
}

struct Beginning {
  std::size_t hop = 0;
  double before = 0;  // what persisted up to the hop before it
};

// Where the persisting value takes its step: the first step at least
// minimumStep and at least half of the largest one, so a gradual climb is
// placed where most of it starts and one jitter-sized step is not blamed.
std::optional<Beginning> beginning(const Values& values, double minimumStep) {
  const Values after = floorsAfter(values);
  struct Step {
    std::size_t hop;
    double before;
    double size;
  };
  std::vector<Step> steps;
  // A hop with no value is skipped, so its step joins the next one.
  double previous = 0;  // the probing host itself
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    // Each persisting value is at most the next present hop's, so these values never fall along
    // the path.
    const double persisting = after[i] ? std::min(*values[i], *after[i]) : *values[i];
    steps.push_back({i, previous, persisting - previous});
    previous = persisting;
  }
  double largest = 0;
  for (const Step& s : steps) largest = std::max(largest, s.size);
  if (largest < minimumStep) return std::nullopt;
  // Example, delays {1, 2, 40, 60, 55} with minimumStep 10: persisting 1, 2, 40, 55, 55, steps 1,
  // 1, 38, 15, 0; the bar is max(10, 19), so hop 2 is chosen with before 2.
  for (const Step& s : steps)
    if (s.size >= std::max(minimumStep, largest / 2)) return Beginning{s.hop, s.before};
  return std::nullopt;
}

std::string figure(double value) {
  char text[32];
  // One decimal below 10, none from 10 on: 4.26 prints 4.3 and 45.4 prints 45.
  std::snprintf(text, sizeof text, std::fabs(value) < 10 ? "%.1f" : "%.0f", value);
  return text;
}

std::string hopName(std::size_t index, const std::vector<HopSummary>& hops, const std::vector<HopZone>& zones) {
  std::string name = "hop " + std::to_string(index + 1);
  if (!hops[index].address) return name + " (no answer)";
  return name + ", " + *hops[index].address + " (" + zoneText(zones[index]) + ")";
}

}  // namespace

PathReading readPath(const std::vector<HopSummary>& hops, const PathThresholds& thresholds) {
  PathReading reading;
  if (hops.empty()) return reading;
  Values delays;
  Values losses;
  for (const HopSummary& hop : hops) {
    delays.push_back(hop.typicalMs);
    // A hop never probed has no loss, so floorsAfter and beginning pass over it instead of reading
    // 0 %.
    losses.push_back(hop.sent ? std::optional<double>(hop.lossPercent) : std::nullopt);
  }
  const HopSummary& target = hops.back();
  // Located only when the target is slow; with the delays traced at beginning, a target of 55 ms
  // gives lagFrom 2 and lagAddedMs 53.
  if (target.typicalMs && *target.typicalMs >= thresholds.slowFromMs) {
    if (const auto b = beginning(delays, thresholds.riseMs)) {
      reading.lagFrom = b->hop;
      reading.lagAddedMs = *target.typicalMs - b->before;
    }
  }
  if (target.sent && target.lossPercent >= thresholds.lossyFromPercent) {
    if (const auto b = beginning(losses, thresholds.lossRisePercent)) {
      reading.lossFrom = b->hop;
      reading.lossAddedPercent = target.lossPercent - b->before;
    }
  }
  const Values delaysAfter = floorsAfter(delays);
  const Values lossesAfter = floorsAfter(losses);
  // The target has nothing after it to compare with, so only earlier hops are checked; unprobed
  // ones are skipped.
  for (std::size_t i = 0; i + 1 < hops.size(); ++i) {
    const HopSummary& hop = hops[i];
    if (!hop.sent) continue;
    if (!hop.typicalMs) {
      if (delaysAfter[i]) reading.silent.push_back(i);
      continue;
    }
    // Lossy by itself when its loss exceeds the lowest later loss by lossRisePercent: 30 % against
    // a later 0 % lists it.
    if (lossesAfter[i] && hop.lossPercent - *lossesAfter[i] >= thresholds.lossRisePercent)
      reading.ownAnswersLost.push_back(i);
    if (delaysAfter[i] && *hop.typicalMs - *delaysAfter[i] >= thresholds.riseMs) reading.ownAnswersSlow.push_back(i);
  }
  return reading;
}

std::vector<std::string> describePath(const PathReading& reading, const std::vector<HopSummary>& hops) {
  std::vector<std::optional<std::string>> addresses;
  for (const HopSummary& hop : hops) addresses.push_back(hop.address);
  const std::vector<HopZone> zones = hopZones(addresses);
  std::vector<std::string> lines;
  if (reading.lagFrom)
    lines.push_back("lag begins at " + hopName(*reading.lagFrom, hops, zones) + ": +" + figure(reading.lagAddedMs) +
                    " ms from there to the target");
  if (reading.lossFrom)
    lines.push_back("loss begins at " + hopName(*reading.lossFrom, hops, zones) + ": " +
                    figure(reading.lossAddedPercent) + " % of the probes lost from there to the target");
  for (std::size_t i : reading.ownAnswersLost)
    lines.push_back("hop " + std::to_string(i + 1) + " drops " + figure(hops[i].lossPercent) +
                    " % of its own answers but the hops after it do not: not a problem");
  for (std::size_t i : reading.ownAnswersSlow)
    lines.push_back("hop " + std::to_string(i + 1) + " answers slowly itself but the hops after it do not: not a problem");
  for (std::size_t i : reading.silent)
    lines.push_back("hop " + std::to_string(i + 1) + " does not answer these probes but the hops after it do: not a problem");
  if (lines.empty()) lines.push_back("the path is fine");
  return lines;
}

}  // namespace insight::path
