// A path's hops as text: the report mtr prints with --report, column for
// column, so users can paste it where they paste mtr's, and the same
// figures as JSON for scripts.
#pragma once

#include "insight/path/HopWindow.h"

#include <string>
#include <vector>

namespace insight::path {

// "Start: 2026-12-13T16:26:00+0000", the header and one line per hop; a
// hop that never answered shows as "???". startUtcSeconds is when probing
// began, seconds since 1970.
std::string pathReportText(const std::string& localHost, std::int64_t startUtcSeconds,
                           const std::vector<HopFigures>& hops);

// {"target": ..., "hops": [{"hop": 1, "address": ..., "loss_percent": ...,
// "sent": ..., "last_ms": ..., ...}, ...]}; figures without a value are null.
// With a verdict, its sentences follow as "verdict": [...].
std::string pathReportJson(const std::string& target, const std::vector<HopFigures>& hops,
                           const std::vector<std::string>& verdict = {});

}  // namespace insight::path
