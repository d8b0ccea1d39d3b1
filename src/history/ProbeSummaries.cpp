/*
 * Builds and stores the per-minute and per-hour summaries. MinuteSummary::add folds each probe
 * into counts, round-trip sums and extremes, a sorted step list and MinuteLossRuns. SummaryChanges
 * gathers these by (series, minute) and (series, hour, ms). It loads an existing minute row first,
 * so a minute spread over batches goes on where it stopped. save() replaces the minute rows and
 * adds the hour counts onto those stored. rebuildSummaries deletes the rows a range touches,
 * rereads the probes of whole hours in id order and feeds them back through SummaryChanges.
 */
#include "history/ProbeSummaries.h"

#include "history/RoundTripHistogram.h"
#include "history/SqliteStatement.h"
#include "history/VarintCoding.h"

#include <algorithm>

#include <cstdlib>

namespace history {

// Losses before any reply count as lead, and those after a reply count as trail. Example: lost,
// lost, reply, lost ×3, reply, lost gives leadLost 2, firstReplyMs at the first reply, one inner
// run of 3 ended by the second reply, and trailLost 1.
void MinuteLossRuns::add(std::int64_t utcMs, bool received, bool repliedBefore) {
  lastProbeMs = utcMs;
  if (!received) {
    std::uint64_t& lost = repliedBefore ? trailLost : leadLost;
    // Only the first loss of a run stamps its start.
    if (lost == 0) (repliedBefore ? trailStartMs : leadStartMs) = utcMs;
    ++lost;
    return;
  }
  if (!repliedBefore) {
    firstReplyMs = utcMs;
  } else if (trailLost >= kRunProbes) {
    inner.push_back({trailStartMs, utcMs, trailLost});
  }
  trailLost = 0;
}

// Times as distances: from the minute's last probe back to the start, and
// from the start on to the end, so each takes a byte or three.
std::string MinuteLossRuns::encodeInner() const {
  std::string out;
  for (const Run& r : inner) {
    // Relies on probes coming in time order, so lastProbeMs is never before a run's start.
    // Example: start 10 000, end 12 000, last probe 58 000 are stored as 48 000 and 2 000.
    putVarint(out, static_cast<std::uint64_t>(lastProbeMs - r.startMs));
    putVarint(out, static_cast<std::uint64_t>(r.endMs - r.startMs));
    putVarint(out, r.lost);
  }
  return out;
}

bool MinuteLossRuns::decodeInner(const void* bytes, std::size_t size) {
  inner.clear();
  const auto* p = static_cast<const unsigned char*>(bytes);
  const unsigned char* end = p + size;
  while (p < end) {
    std::uint64_t back = 0, length = 0, lost = 0;
    // The length may not exceed the distance back, so a decoded end never lies after lastProbeMs.
    if (!getVarint(p, end, back) || !getVarint(p, end, length) || !getVarint(p, end, lost) ||
        back > static_cast<std::uint64_t>(kMinuteMs) * 1000 || length > back) {
      // A damaged list leaves no runs at all, rather than some of them.
      inner.clear();
      return false;
    }
    // Needs lastProbeMs already set; loadMinute fills it before calling this.
    const std::int64_t start = lastProbeMs - static_cast<std::int64_t>(back);
    inner.push_back({start, start + static_cast<std::int64_t>(length), lost});
  }
  return true;
}

namespace {

// A round trip is bounded by the echo's timeout, so a minute's sums stay
// far inside 64 bits; a row that says otherwise (a damaged file, upgraded)
// must still not overflow: its figures come out wrong, the program goes on.
std::int64_t saturatedSum(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  // An addition can only overflow when both operands share a sign, so b's sign decides the bound.
  return b > 0 ? INT64_MAX : INT64_MIN;
}

std::int64_t saturatedProduct(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

}  // namespace

void MinuteSummary::add(std::int64_t id, std::int64_t utcMs, std::optional<std::int64_t> roundTripUs) {
  // The minute's first probe fixes firstId; every probe moves lastId.
  if (run.sent == 0) firstId = id;
  lastId = id;
  // run.received is read before this probe's own reply is counted, so repliedBefore means an
  // earlier reply.
  losses.add(utcMs, roundTripUs.has_value(), run.received > 0);
  ++run.sent;
  if (!roundTripUs) return;
  const std::int64_t t = *roundTripUs;
  // The first reply seeds min, max and first; differences start with the second reply.
  if (run.received == 0) {
    run.minUs = run.maxUs = run.firstUs = t;
  } else {
    if (t < run.minUs) run.minUs = t;
    if (t > run.maxUs) run.maxUs = t;
    run.absDiffSumUs += std::llabs(t - run.lastUs);
    ++run.diffs;
  }
  ++run.received;
  // The steps keep their whole milliseconds: a graph column is drawn no
  // finer.
  const std::uint32_t step = RoundTripHistogram::stepOf(floorDiv(t, 1000));
  // A sorted insert keeps steps ascending, which encodeSteps' deltas depend on.
  const auto at = std::lower_bound(steps.begin(), steps.end(), step,
                                   [](const auto& entry, std::uint32_t s) { return entry.first < s; });
  if (at != steps.end() && at->first == step)
    ++at->second;
  else
    steps.insert(at, {step, 1});
  run.sumUs = saturatedSum(run.sumUs, t);
  run.sumSquaresUs = saturatedSum(run.sumSquaresUs, saturatedProduct(t, t));
  run.lastUs = t;
}

namespace {

// Gives SQLITE_OK without touching summary when the row is missing, so a new minute starts from
// zero.
int loadMinute(StatementCache& statements, std::int64_t series, std::int64_t minute, MinuteSummary& summary) {
  CachedStatement select(statements,
                   "SELECT first_id, last_id, sent, received, rtt_min, rtt_max, rtt_sum, rtt_squares, first_rtt,"
                   " last_rtt, diff_sum, diffs, rtt_steps, lead_lost, lead_start, first_reply, trail_lost, trail_start,"
                   " last_at, lost_runs FROM probe_minute WHERE series = ?1 AND minute = ?2");
  if (select.code() != SQLITE_OK) return select.code();
  sqlite3_stmt* s = select.get();
  sqlite3_bind_int64(s, 1, series);
  sqlite3_bind_int64(s, 2, minute);
  const int code = sqlite3_step(s);
  if (code == SQLITE_DONE) return SQLITE_OK;
  if (code != SQLITE_ROW) return code;
  summary.firstId = sqlite3_column_int64(s, 0);
  summary.lastId = sqlite3_column_int64(s, 1);
  insight::ProbeRun& r = summary.run;
  r.sent = static_cast<std::uint64_t>(sqlite3_column_int64(s, 2));
  r.received = static_cast<std::uint64_t>(sqlite3_column_int64(s, 3));
  r.minUs = sqlite3_column_int64(s, 4);
  r.maxUs = sqlite3_column_int64(s, 5);
  r.sumUs = sqlite3_column_int64(s, 6);
  r.sumSquaresUs = sqlite3_column_int64(s, 7);
  r.firstUs = sqlite3_column_int64(s, 8);
  r.lastUs = sqlite3_column_int64(s, 9);
  r.absDiffSumUs = sqlite3_column_int64(s, 10);
  r.diffs = static_cast<std::uint64_t>(sqlite3_column_int64(s, 11));
  // A minute whose steps do not decode goes on with what follows; its
  // earlier replies then miss from the column's spread only.
  RoundTripHistogram::decodeSteps(sqlite3_column_blob(s, 12), static_cast<std::size_t>(sqlite3_column_bytes(s, 12)),
                                  summary.steps);
  MinuteLossRuns& l = summary.losses;
  l.leadLost = static_cast<std::uint64_t>(sqlite3_column_int64(s, 13));
  l.leadStartMs = sqlite3_column_int64(s, 14);
  l.firstReplyMs = sqlite3_column_int64(s, 15);
  l.trailLost = static_cast<std::uint64_t>(sqlite3_column_int64(s, 16));
  l.trailStartMs = sqlite3_column_int64(s, 17);
  // Must come before decodeInner, because the inner runs are stored relative to the last probe.
  l.lastProbeMs = sqlite3_column_int64(s, 18);
  // A damaged runs blob leaves the minute with no inner runs and is otherwise ignored.
  l.decodeInner(sqlite3_column_blob(s, 19), static_cast<std::size_t>(sqlite3_column_bytes(s, 19)));
  return SQLITE_OK;
}

}  // namespace

int SummaryChanges::add(std::int64_t id, std::int64_t series, std::int64_t utcMs,
                        std::optional<std::int64_t> roundTripUs, bool minuteToo) {
  if (minuteToo) {
    const std::int64_t minute = floorDiv(utcMs, kMinuteMs);
    // Only the first probe of a minute within this batch reads its row.
    auto [at, fresh] = minutes_.try_emplace({series, minute});
    if (fresh) {
      const int code = loadMinute(statements_, series, minute, at->second);
      if (code != SQLITE_OK) return code;
    }
    at->second.add(id, utcMs, roundTripUs);
  }
  // Only replies are counted, keyed by whole milliseconds of round trip.
  if (roundTripUs) ++roundTrips_[{series, floorDiv(utcMs, kHourMs), floorDiv(*roundTripUs, 1000)}];
  return SQLITE_OK;
}

// The minute rows are replaced whole, since each summary already holds the loaded row. Hour counts
// are added with an upsert, since roundTrips_ holds only this batch's counts. Each call therefore
// adds them again.
int SummaryChanges::save() const {
  CachedStatement minute(statements_,
                   "INSERT OR REPLACE INTO probe_minute(series, minute, first_id, last_id, sent, received, rtt_min,"
                   " rtt_max, rtt_sum, rtt_squares, first_rtt, last_rtt, diff_sum, diffs, rtt_steps, lead_lost, lead_start,"
                   " first_reply, trail_lost, trail_start, last_at, lost_runs)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"
                   " ?21, ?22)");
  if (minute.code() != SQLITE_OK) return minute.code();
  for (const auto& [key, summary] : minutes_) {
    sqlite3_stmt* s = minute.get();
    const insight::ProbeRun& r = summary.run;
    sqlite3_bind_int64(s, 1, key.first);
    sqlite3_bind_int64(s, 2, key.second);
    sqlite3_bind_int64(s, 3, summary.firstId);
    sqlite3_bind_int64(s, 4, summary.lastId);
    sqlite3_bind_int64(s, 5, static_cast<std::int64_t>(r.sent));
    sqlite3_bind_int64(s, 6, static_cast<std::int64_t>(r.received));
    sqlite3_bind_int64(s, 7, r.minUs);
    sqlite3_bind_int64(s, 8, r.maxUs);
    sqlite3_bind_int64(s, 9, r.sumUs);
    sqlite3_bind_int64(s, 10, r.sumSquaresUs);
    sqlite3_bind_int64(s, 11, r.firstUs);
    sqlite3_bind_int64(s, 12, r.lastUs);
    sqlite3_bind_int64(s, 13, r.absDiffSumUs);
    sqlite3_bind_int64(s, 14, static_cast<std::int64_t>(r.diffs));
    const std::string steps = RoundTripHistogram::encodeSteps(summary.steps);
    // SQLITE_TRANSIENT has SQLite copy the bytes, because steps dies at the end of the loop body.
    sqlite3_bind_blob(s, 15, steps.data(), static_cast<int>(steps.size()), SQLITE_TRANSIENT);
    const MinuteLossRuns& l = summary.losses;
    sqlite3_bind_int64(s, 16, static_cast<std::int64_t>(l.leadLost));
    sqlite3_bind_int64(s, 17, l.leadStartMs);
    sqlite3_bind_int64(s, 18, l.firstReplyMs);
    sqlite3_bind_int64(s, 19, static_cast<std::int64_t>(l.trailLost));
    sqlite3_bind_int64(s, 20, l.trailStartMs);
    sqlite3_bind_int64(s, 21, l.lastProbeMs);
    const std::string runs = l.encodeInner();
    sqlite3_bind_blob(s, 22, runs.data(), static_cast<int>(runs.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(s);
    // Reset after every row so the cached statement can be stepped again; each binding is
    // overwritten on the next pass.
    sqlite3_reset(s);
    if (code != SQLITE_DONE) return code;
  }
  CachedStatement count(statements_,
                  "INSERT INTO probe_rtt_hour(series, hour, rtt_ms, count) VALUES(?1, ?2, ?3, ?4)"
                  " ON CONFLICT(series, hour, rtt_ms) DO UPDATE SET count = count + excluded.count");
  if (count.code() != SQLITE_OK) return count.code();
  for (const auto& [key, n] : roundTrips_) {
    sqlite3_stmt* s = count.get();
    sqlite3_bind_int64(s, 1, std::get<0>(key));
    sqlite3_bind_int64(s, 2, std::get<1>(key));
    sqlite3_bind_int64(s, 3, std::get<2>(key));
    sqlite3_bind_int64(s, 4, static_cast<std::int64_t>(n));
    const int code = sqlite3_step(s);
    sqlite3_reset(s);
    if (code != SQLITE_DONE) return code;
  }
  return SQLITE_OK;
}

int rebuildSummaries(sqlite3* db, std::int64_t fromUtcMs, std::int64_t toUtcMs) {
  if (toUtcMs <= fromUtcMs) return SQLITE_OK;
  // The end is exclusive, hence toUtcMs - 1. Example: 10:00:30 to 10:02:00 covers minutes 10:00
  // and 10:01 and the hour 10.
  const std::int64_t firstMinute = floorDiv(fromUtcMs, kMinuteMs), lastMinute = floorDiv(toUtcMs - 1, kMinuteMs);
  const std::int64_t firstHour = floorDiv(fromUtcMs, kHourMs), lastHour = floorDiv(toUtcMs - 1, kHourMs);
  {
    Statement minutes(db, "DELETE FROM probe_minute WHERE minute BETWEEN ?1 AND ?2");
    Statement hours(db, "DELETE FROM probe_rtt_hour WHERE hour BETWEEN ?1 AND ?2");
    if (minutes.code() != SQLITE_OK) return minutes.code();
    if (hours.code() != SQLITE_OK) return hours.code();
    sqlite3_bind_int64(minutes.get(), 1, firstMinute);
    sqlite3_bind_int64(minutes.get(), 2, lastMinute);
    sqlite3_bind_int64(hours.get(), 1, firstHour);
    sqlite3_bind_int64(hours.get(), 2, lastHour);
    if (const int code = sqlite3_step(minutes.get()); code != SQLITE_DONE) return code;
    if (const int code = sqlite3_step(hours.get()); code != SQLITE_DONE) return code;
  }
  // Whole hours are read (they hold the minutes), in the order recorded;
  // only the minutes asked for are summed up again.
  Statement select(db,
                   "SELECT p.id, r.id, p.at_ms, CASE WHEN p.status = 0 THEN p.rtt_us END FROM probe p"
                   " JOIN source s ON s.id = p.source JOIN series r ON r.target = s.target AND r.role = s.role"
                   " WHERE p.at_ms >= ?1 AND p.at_ms < ?2 ORDER BY p.id");
  if (select.code() != SQLITE_OK) return select.code();
  sqlite3_stmt* s = select.get();
  // Whole hours are read because all their hour rows were deleted above and must be counted again
  // in full.
  sqlite3_bind_int64(s, 1, firstHour * kHourMs);
  sqlite3_bind_int64(s, 2, (lastHour + 1) * kHourMs);
  StatementCache statements(db);
  SummaryChanges changes(statements);
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(s, 0), series = sqlite3_column_int64(s, 1);
    const std::int64_t at = sqlite3_column_int64(s, 2);
    const std::optional<std::int64_t> rtt = sqlite3_column_type(s, 3) == SQLITE_NULL
                                                ? std::nullopt
                                                : std::optional<std::int64_t>(sqlite3_column_int64(s, 3));
    const std::int64_t minute = floorDiv(at, kMinuteMs);
    // Minutes outside the range keep their rows; only their hours' counts,
    // deleted above, are made again.
    const bool minuteToo = minute >= firstMinute && minute <= lastMinute;
    if (const int added = changes.add(id, series, at, rtt, minuteToo); added != SQLITE_OK) return added;
  }
  if (code != SQLITE_DONE) return code;
  // Reached only after every row was read without error.
  return changes.save();
}

}  // namespace history
