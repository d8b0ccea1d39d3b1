#include "history/ColumnReduction.h"

#include <algorithm>
#include <limits>

namespace history {

ColumnReducer::ColumnReducer(std::int64_t fromMs, std::int64_t toMs, int columns, std::int64_t gapMs)
    : fromMs_(fromMs), toMs_(std::max(toMs, fromMs + 1)), gapMs_(gapMs),
      columns_(static_cast<std::size_t>(std::max(columns, 0))), replies_(columns_.size()) {}

std::optional<int> ColumnReducer::columnOf(std::int64_t utcMs) const {
  if (columns_.empty() || utcMs < fromMs_ || utcMs >= toMs_) return std::nullopt;
  const std::int64_t offset = utcMs - fromMs_;
  const auto columns = static_cast<std::int64_t>(columns_.size());
  // Thirty days of milliseconds times a wide screen's columns fit in 64
  // bits; a range of millennia is divided in floating point instead.
  if (offset <= std::numeric_limits<std::int64_t>::max() / columns)
    return static_cast<int>(offset * columns / (toMs_ - fromMs_));
  const long double share = static_cast<long double>(offset) / static_cast<long double>(toMs_ - fromMs_);
  return std::min(static_cast<int>(share * columns), static_cast<int>(columns - 1));
}

void ColumnReducer::add(std::int64_t utcMs, bool received, std::int32_t rttMs) {
  const std::optional<int> index = columnOf(utcMs);
  if (!index) {
    if (utcMs < fromMs_ && (!latestBeforeRange_ || utcMs > *latestBeforeRange_)) latestBeforeRange_ = utcMs;
    return;
  }
  GraphColumn& c = columns_[static_cast<std::size_t>(*index)];
  if (c.sent == 0 || utcMs < c.firstMs) c.firstMs = utcMs;
  if (c.sent == 0 || utcMs > c.lastMs) c.lastMs = utcMs;
  ++c.sent;
  if (!received) return;
  if (c.received == 0 || rttMs < c.minMs) c.minMs = rttMs;
  if (c.received == 0 || rttMs > c.maxMs) c.maxMs = rttMs;
  ++c.received;
  replies_[static_cast<std::size_t>(*index)].add(rttMs);
  all_.add(rttMs);
}

void ColumnReducer::addBucket(std::int64_t startMs, std::int64_t widthMs, std::uint32_t sent, std::uint32_t received,
                              std::int32_t minMs, std::int32_t maxMs, const RoundTripHistogram& replies) {
  if (sent == 0) return;
  const std::int64_t lastMs = startMs + std::max<std::int64_t>(widthMs, 1) - 1;
  // A bucket begun before the range belongs to the range's first column.
  const std::int64_t firstMs = std::max(startMs, fromMs_);
  const std::optional<int> index = columnOf(firstMs);
  if (!index || lastMs < fromMs_) return;
  GraphColumn& c = columns_[static_cast<std::size_t>(*index)];
  if (c.sent == 0 || firstMs < c.firstMs) c.firstMs = firstMs;
  if (c.sent == 0 || lastMs > c.lastMs) c.lastMs = lastMs;
  c.sent += sent;
  if (received == 0) return;
  if (c.received == 0 || minMs < c.minMs) c.minMs = minMs;
  if (c.received == 0 || maxMs > c.maxMs) c.maxMs = maxMs;
  c.received += received;
  replies_[static_cast<std::size_t>(*index)].merge(replies);
  all_.merge(replies);
}

std::vector<GraphColumn> ColumnReducer::finish() {
  std::optional<std::int64_t> previousMs = latestBeforeRange_;
  bool haveReplies = false;
  bool gapSince = false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    GraphColumn& c = columns_[i];
    if (c.sent == 0) continue;
    const RoundTripHistogram& replies = replies_[i];
    if (!replies.empty()) {
      // Coarse steps stand for the middle of their span: kept within the
      // column's exact fastest and slowest reply.
      auto at = [&](double p) { return std::clamp(*replies.percentile(p), c.minMs, c.maxMs); };
      c.p10Ms = at(10);
      c.p25Ms = at(25);
      c.p50Ms = at(50);
      c.p75Ms = at(75);
      c.p90Ms = at(90);
    } else if (c.received) {
      // A summary without steps (an older file read as it is): the middle
      // of the spread is all that is known.
      c.p10Ms = c.p25Ms = c.p50Ms = c.p75Ms = c.p90Ms = c.minMs + (c.maxMs - c.minMs) / 2;
    }
    // A pause inside one column is already drawn as that column's bar.
    c.afterGap = previousMs && c.firstMs - *previousMs > gapMs_;
    previousMs = c.lastMs;
    gapSince = gapSince || c.afterGap;
    if (c.received == 0) continue;
    c.joinsPrevious = haveReplies && !gapSince;
    haveReplies = true;
    gapSince = false;
  }
  replies_.clear();
  return std::move(columns_);
}

}  // namespace history
