#include "history/OutageFinder.h"

#include "history/ProbeSummaries.h"

#include <algorithm>

namespace history {

void OutageScanner::close(std::int64_t endMs, bool answered) {
  if (run_.lost >= minimumLost_) {
    run_.endUtcMs = endMs;
    run_.answered = answered;
    outages_.push_back(run_);
  }
  run_ = {};
}

void OutageScanner::add(std::int64_t utcMs, bool received) {
  if (havePrevious_ && utcMs - previousMs_ > gapMs_ && run_.lost > 0) close(previousMs_, false);
  havePrevious_ = true;
  previousMs_ = utcMs;
  if (received) {
    if (run_.lost > 0) close(utcMs, true);
    return;
  }
  if (run_.lost == 0) run_.startUtcMs = utcMs;
  ++run_.lost;
}

std::vector<Outage> OutageScanner::finish() {
  if (run_.lost > 0) close(previousMs_, false);
  return std::move(outages_);
}

namespace {

// Outages of one series from its minutes, in time order: a run open at the
// end of a minute goes on into the next minute only when that minute
// follows at once (a missing minute is the program not probing).
class MinuteStitcher {
 public:
  explicit MinuteStitcher(std::uint64_t minimumLost) : minimumLost_(minimumLost) {}

  void add(const HistoryStore::MinuteRuns& m, std::vector<Outage>& out) {
    const MinuteLossRuns& l = m.losses;
    if (open_.lost > 0 && m.minute != lastMinute_ + 1) close(lastLostMs_, false, out);
    lastMinute_ = m.minute;
    if (l.leadLost > 0) {
      if (open_.lost == 0) open_.startUtcMs = l.leadStartMs;
      open_.lost += l.leadLost;
      lastLostMs_ = m.received ? l.firstReplyMs : l.lastProbeMs;
    }
    if (m.received == 0) return;
    if (open_.lost > 0) close(l.firstReplyMs, true, out);
    for (const MinuteLossRuns::Run& r : l.inner)
      if (r.lost >= minimumLost_) out.push_back({r.startMs, r.endMs, r.lost, true});
    if (l.trailLost > 0) {
      open_.startUtcMs = l.trailStartMs;
      open_.lost = l.trailLost;
      lastLostMs_ = l.lastProbeMs;
    }
  }
  void finish(std::vector<Outage>& out) {
    if (open_.lost > 0) close(lastLostMs_, false, out);
  }

 private:
  void close(std::int64_t endMs, bool answered, std::vector<Outage>& out) {
    if (open_.lost >= minimumLost_) out.push_back({open_.startUtcMs, endMs, open_.lost, answered});
    open_ = {};
  }

  std::uint64_t minimumLost_;
  Outage open_;
  std::int64_t lastMinute_ = 0;
  std::int64_t lastLostMs_ = 0;
};

}  // namespace

StoreResult findOutages(const HistoryStore& store, std::int64_t fromUtcMs, std::int64_t toUtcMs, std::int64_t gapMs,
                        SourceRole role, std::vector<Outage>& outages, std::uint64_t minimumLost,
                        const std::optional<std::string>& target) {
  outages.clear();
  if (toUtcMs <= fromUtcMs) return {};
  // Runs inside a minute shorter than the file keeps are not outages; a
  // file without the runs (older, read as it is) is read probe by probe.
  if (store.hasSteps() && minimumLost >= MinuteLossRuns::kRunProbes) {
    std::optional<std::int64_t> series;
    MinuteStitcher stitcher(minimumLost);
    const StoreResult result = store.readMinuteRuns(fromUtcMs, toUtcMs, role, [&](const HistoryStore::MinuteRuns& m) {
      if (series && *series != m.series) {
        stitcher.finish(outages);
        stitcher = MinuteStitcher(minimumLost);
      }
      series = m.series;
      stitcher.add(m, outages);
      return true;
    }, target);
    if (!result) return result;
    stitcher.finish(outages);
    std::stable_sort(outages.begin(), outages.end(),
                     [](const Outage& a, const Outage& b) { return a.startUtcMs < b.startUtcMs; });
    return {};
  }
  OutageScanner scanner(gapMs, minimumLost);
  const StoreResult result =
      store.readSpan(fromUtcMs, toUtcMs, [&](std::int64_t t, bool received, std::int64_t) { scanner.add(t, received); }, role,
                     target);
  if (!result) return result;
  outages = scanner.finish();
  return {};
}

}  // namespace history
