// Reads the probe side's stored values from a source, each by its entry in
// the table: a value that is missing or fails its check takes its default,
// so a store without any of them behaves exactly as before they existed.
#pragma once

#include "insight/AlertMonitor.h"
#include "ping/ProbeChoice.h"
#include "ping/StatusTable.h"
#include "settings/SettingSource.h"
#include "settings/StoredValue.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace settings {

// A DesignNumber as the original converts it, 0 included; nullopt when the
// text does not convert (the settings window then keeps its design value).
std::optional<std::int32_t> readNumber(const SettingSource& source, const StoredValue& value);
std::int32_t readWholeNumber(const SettingSource& source, const StoredValue& value);
bool readFlag(const SettingSource& source, const StoredValue& value);
std::string readTrimmedText(const SettingSource& source, const StoredValue& value);

// "Green Below" and "Red From", each read on its own; when the two that
// result do not keep green below red, both take their defaults, so a
// half-edited pair never leaves the colours in a mix of old and new.
ping::LatencyThresholds readLatencyThresholds(const SettingSource& source);

// "Probe"; any text that is not a method means auto, and warnTo is told so
// (programs read their settings once, so the user hears it once).
ping::ProbeChoice readProbeChoice(const SettingSource& source, std::FILE* warnTo = stderr);

// "Alerts" and the three counts beside it.
insight::AlertRules readAlertRules(const SettingSource& source);

// Everything a program that probes without the settings window needs, with
// the settings window's rules for the original's values: those that are
// unset (empty, 0 or not a number) take the design's values.
struct ProbeSettings {
  std::string target;                  // "IP"
  std::int32_t periodSeconds = 0;      // "Sec"
  std::int32_t payloadBytes = 0;       // "Bytes"
  std::int32_t timeToLive = 0;         // "TTL"
  std::int32_t timeoutMs = 0;          // "Timeout"
  ping::LatencyThresholds thresholds;  // "Green Below", "Red From"
  ping::ProbeChoice probe;             // "Probe"
  bool probeGateway = true;            // "Probe Gateway"
  bool probePath = false;              // "Probe Path"
  std::int32_t historyDays = 0;        // "History Days"
  std::string metricsListen;           // "Metrics Listen": empty = no endpoint
  insight::AlertRules alerts;          // "Alerts", "Alert ..."
  bool operator==(const ProbeSettings&) const = default;
};

ProbeSettings readProbeSettings(const SettingSource& source, std::FILE* warnTo = stderr);

}  // namespace settings
