/*
 * Gathers all sixteen probe-side StoredValue entries into one array built at compile time, so any
 * reader can walk them through a span.
 */
#include "settings/ProbeSideValues.h"

#include <array>

namespace settings {

std::span<const StoredValue> probeSideValues() {
  static constexpr std::array kValues = {
      value::IP,          value::Sec,          value::Bytes,        value::TTL,
      value::Timeout,     value::GreenBelow,   value::RedFrom,      value::Probe,
      value::ProbeGateway, value::HistoryDays, value::MetricsListen, value::Alerts,
      value::AlertRedProbes, value::AlertLossPercent, value::AlertGoodProbes, value::ProbePath,
  };
  // The span points into static storage, so it stays valid for the whole run.
  return kValues;
}

}  // namespace settings
