/*
 * Builds the tooltip summary from finished statistics, each figure with one decimal and its unit,
 * or "n/a" when it is empty.
 */
#include "insight/StatisticsLine.h"

#include <cstdio>
#include <optional>

namespace insight {
namespace {

std::string figure(const std::optional<double>& value, const char* unit) {
  if (!value) return "n/a";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f %s", *value, unit);
  return text;
}

}  // namespace

std::string statisticsLine(const ProbeStatistics& s) {
  // Loss is 0 when nothing was sent; emptying it here prints "n/a" instead.
  const std::optional<double> loss = s.sent > 0 ? std::optional<double>(s.lossPercent) : std::nullopt;
  return "loss " + figure(loss, "%") + " \u00b7 avg " + figure(s.avgMs, "ms") + " \u00b7 jitter " +
         figure(s.jitterMs, "ms");
}

}  // namespace insight
