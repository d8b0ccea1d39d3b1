// The stored values the probe side reads (the echo cycle, the statistics
// and alerts, the history and the gateway probe), declared once: the
// settings window, the options page and a headless program read them
// through this table. Values of the windows alone (places, colours, fonts,
// modes) are the settings window's.
#pragma once

#include "settings/StoredValue.h"

#include <span>

namespace settings {

namespace value {
// The original's ping boxes; the defaults are the settings window's design
// texts, which that window keeps using for its boxes.
inline constexpr StoredValue IP{"IP", ValueKind::DesignText, "8.8.8.8"};
inline constexpr StoredValue Sec{"Sec", ValueKind::DesignNumber, "5"};
inline constexpr StoredValue Bytes{"Bytes", ValueKind::DesignNumber, "32"};
inline constexpr StoredValue TTL{"TTL", ValueKind::DesignNumber, "255"};
inline constexpr StoredValue Timeout{"Timeout", ValueKind::DesignNumber, "2500"};
// Added after the original's values: each one missing behaves as before it
// existed. Ten minutes is the longest round trip that is still a latency.
inline constexpr StoredValue GreenBelow{"Green Below", ValueKind::WholeNumber, "150", 1, 600000};
inline constexpr StoredValue RedFrom{"Red From", ValueKind::WholeNumber, "300", 1, 600000};
inline constexpr StoredValue Probe{"Probe", ValueKind::ProbeMethod, "auto"};
inline constexpr StoredValue ProbeGateway{"Probe Gateway", ValueKind::Flag, "True"};
// The hops to the target probed beside it; off, so that nothing more is
// sent than the original sends unless asked for.
inline constexpr StoredValue ProbePath{"Probe Path", ValueKind::Flag, "False"};
inline constexpr StoredValue HistoryDays{"History Days", ValueKind::WholeNumber, "30", 1, 36500};
// Checked by the metrics endpoint, which alone knows the address forms.
inline constexpr StoredValue MetricsListen{"Metrics Listen", ValueKind::TrimmedText, ""};
inline constexpr StoredValue Alerts{"Alerts", ValueKind::Flag, "False"};
inline constexpr StoredValue AlertRedProbes{"Alert Red Probes", ValueKind::WholeNumber, "3", 1, 1000};
inline constexpr StoredValue AlertLossPercent{"Alert Loss Percent", ValueKind::WholeNumber, "20", 1, 100};
inline constexpr StoredValue AlertGoodProbes{"Alert Good Probes", ValueKind::WholeNumber, "3", 1, 1000};
}  // namespace value

// Every value above, in the order above.
std::span<const StoredValue> probeSideValues();

}  // namespace settings
