// Outages: runs of probes that went out and got no reply, three or more in
// a row, as a network monitor lists them (start, end, length). A month is
// searched through the runs of lost probes the per-minute summaries keep,
// without reading a probe.
#pragma once

#include "history/HistoryStore.h"

#include <cstdint>
#include <vector>

namespace history {

struct Outage {
  std::int64_t startUtcMs = 0;  // the first probe that got no reply
  // The first reply after it; when none came (the program stopped, or it
  // is still going on) the last unanswered probe.
  std::int64_t endUtcMs = 0;
  std::uint64_t lost = 0;
  bool answered = false;  // a reply ended it
  std::int64_t lengthMs() const { return endUtcMs - startUtcMs; }
  bool operator==(const Outage&) const = default;
};

// Folds probes given in time order into outages; probes further apart than
// gapMs end a run (the program was not probing in between).
class OutageScanner {
 public:
  OutageScanner(std::int64_t gapMs, std::uint64_t minimumLost) : gapMs_(gapMs), minimumLost_(minimumLost) {}
  void add(std::int64_t utcMs, bool received);
  // Ends a run still open; the outages found, oldest first.
  std::vector<Outage> finish();

 private:
  void close(std::int64_t endMs, bool answered);

  std::int64_t gapMs_;
  std::uint64_t minimumLost_;
  std::vector<Outage> outages_;
  Outage run_;
  bool havePrevious_ = false;
  std::int64_t previousMs_ = 0;
};

// The probes needed in a row for an outage: the period three times over.
inline constexpr std::uint64_t kOutageProbes = 3;

// The outages of the role's probes (each target apart, or the one target given) in [fromUtcMs,
// toUtcMs), oldest first. Through the summaries the range counts whole
// minutes at both ends, and a pause of the program shorter than a minute
// does not end a run; probe by probe (a file without them) gapMs does.
StoreResult findOutages(const HistoryStore& store, std::int64_t fromUtcMs, std::int64_t toUtcMs, std::int64_t gapMs,
                        SourceRole role, std::vector<Outage>& outages, std::uint64_t minimumLost = kOutageProbes,
                        const std::optional<std::string>& target = std::nullopt);

}  // namespace history
