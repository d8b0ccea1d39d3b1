// The one-line summary of the recent probes the tray tooltip can show:
// "loss 2.0 % · avg 23.4 ms · jitter 1.2 ms".
#pragma once

#include "insight/ProbeStatistics.h"

#include <string>

namespace insight {

// UTF-8. Figures with one decimal; a figure that cannot be worked out yet
// (no probe, no reply, fewer than two replies for the jitter) is "n/a".
std::string statisticsLine(const ProbeStatistics& statistics);

}  // namespace insight
