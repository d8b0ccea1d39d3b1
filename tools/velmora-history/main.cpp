// velmora-history: the probe history on the command line. Reads the store
// read-only, so it can run beside the program at any time.
#include "HistoryToolArguments.h"
#include "HopRangeFold.h"
#include "history/HistoryExport.h"
#include "history/HistoryStore.h"
#include "insight/LagVerdict.h"
#include "insight/ProbeStatistics.h"
#include "insight/RoundTripText.h"
#include "insight/path/PathReading.h"
#include "insight/path/PathReport.h"
#include "ping/StatusTable.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

namespace {

using history::HistoryStore;
using history::isoTime;
using history_tool::Arguments;

std::int64_t nowUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ms(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", *value);
  return text;
}

HistoryStore::Query queryOf(const Arguments& a) {
  HistoryStore::Query q;
  if (a.sinceMs) q.sinceUtcMs = nowUtcMs() - *a.sinceMs;
  q.target = a.target;
  return q;
}

int fail(const HistoryStore& store, const history::StoreResult& result) {
  std::fprintf(stderr, "velmora-history: %s: %s (%s)\n", store.path().c_str(), history::problemName(result.problem),
               result.message.c_str());
  return 1;
}

// A damaged file is read as far as it can be: what was read is printed,
// and stderr says that parts were skipped. False for any other failure.
bool readable(const HistoryStore& store, const history::StoreResult& result) {
  if (result) return true;
  if (!result.partial) return false;
  std::fprintf(stderr, "velmora-history: %s: damaged; %s\n", store.path().c_str(), result.message.c_str());
  return true;
}

int stats(const HistoryStore& store, const Arguments& a) {
  // The store keeps wall-clock times only, so a suspend cannot be told
  // from a loss here; the running program's own figures can.
  insight::ProbeStatistics s;
  const auto result = store.statistics(queryOf(a), s);
  if (!readable(store, result)) return fail(store, result);
  std::printf("target       %s\n", a.target ? a.target->c_str() : "(all)");
  std::printf("since        %s\n", a.sinceMs ? isoTime(nowUtcMs() - *a.sinceMs).c_str() : "(everything kept)");
  std::printf("probes       sent %zu, received %zu, loss %.2f %%\n", s.sent, s.received, s.lossPercent);
  std::printf("round trip   min %s, avg %s, max %s, stddev %s\n", ms(s.minMs).c_str(), ms(s.avgMs).c_str(),
              ms(s.maxMs).c_str(), ms(s.stddevMs).c_str());
  std::printf("percentiles  p50 %s, p95 %s (nearest rank)\n", ms(s.p50Ms).c_str(), ms(s.p95Ms).c_str());
  std::printf("jitter       %s (RFC 3550), %s (mean difference of successive replies)\n", ms(s.jitterMs).c_str(),
              ms(s.meanAbsoluteDiffMs).c_str());
  // Where the lag is, when the gateway was probed beside the target in
  // the range: the same rule as the running program, over the whole range
  // (median reply against the green limit, or loss), at the default limit.
  HistoryStore::Query gatewayQuery = queryOf(a);
  gatewayQuery.target.reset();
  gatewayQuery.role = history::SourceRole::Gateway;
  insight::ProbeStatistics g;
  const auto gatewayResult = store.statistics(gatewayQuery, g);
  if (!readable(store, gatewayResult)) return fail(store, gatewayResult);
  if (g.sent > 0) {
    const std::int32_t slowFrom = ping::LatencyThresholds{}.greenBelow;
    const insight::Health targetHealth = insight::rangeHealth(s, slowFrom);
    const insight::Health gatewayHealth = insight::gatewayHealth(g, s, slowFrom);
    // A gateway silent to echoes while the target answers through it
    // cannot say where a slow target's lag lies.
    const char* verdict = targetHealth == insight::Health::SlowOrFailing && gatewayHealth == insight::Health::Unknown
                              ? "unknown"
                              : insight::verdictText(insight::classifyLag(targetHealth, gatewayHealth));
    std::printf("verdict      %s (gateway p50 %s, loss %.2f %%)\n", verdict, ms(g.p50Ms).c_str(), g.lossPercent);
  }
  return 0;
}

int exportRows(const HistoryStore& store, const Arguments& a) {
  const auto format = a.format == history_tool::Format::Csv ? history::ExportFormat::Csv : history::ExportFormat::Json;
  const auto result = history::exportRows(store, queryOf(a), format, [](std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  });
  if (!readable(store, result.store)) return fail(store, result.store);
  return std::fflush(stdout) == 0 && result.written ? 0 : 1;
}

void printTailRow(const history::ProbeRecord& r) {
  std::printf("%s  %s  %s  %s  %u  %s\n", isoTime(r.utcMs).c_str(), r.target.c_str(), r.address.c_str(),
              r.method.c_str(), r.status,
              r.roundTrip ? (insight::roundTripText(*r.roundTrip) + " ms").c_str() : "-");
}

int tail(const HistoryStore& store, const Arguments& a) {
  constexpr std::size_t kShown = 10;
  HistoryStore::Query q;
  q.target = a.target;
  // The last ten of the probes shown; other rows (the gateway's, other
  // targets') may lie between them, so the look back widens until ten are
  // found or the history is read from its start.
  const std::int64_t last = store.lastId();
  std::vector<HistoryStore::Row> recent;
  for (std::int64_t span = kShown;; span *= 4) {
    recent.clear();
    q.afterId = std::max<std::int64_t>(0, last - span);
    const auto result = store.read(q, [&](const HistoryStore::Row& row) {
      recent.push_back(row);
      return true;
    });
    if (!result && result.problem != history::StoreProblem::Locked) return fail(store, result);
    if (recent.size() >= kShown || q.afterId == 0) break;
  }
  const std::size_t skip = recent.size() > kShown ? recent.size() - kShown : 0;
  for (std::size_t i = skip; i < recent.size(); ++i) printTailRow(recent[i].record);
  q.afterId = recent.empty() ? last : recent.back().id;
  for (;;) {
    if (std::fflush(stdout) != 0) return 0;  // the reader went away
    if (!a.follow) return 0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto result = store.read(q, [&](const HistoryStore::Row& row) {
      printTailRow(row.record);
      q.afterId = row.id;
      return true;
    });
    if (!result && result.problem != history::StoreProblem::Locked) return fail(store, result);
  }
}

// Each target's hops over the range's stored rounds, as velmora-path
// prints them, with the reading of the path in words.
int pathFigures(const HistoryStore& store, const Arguments& a) {
  std::vector<history::HopRecord> records;
  const auto result = store.readHops(a.sinceMs ? nowUtcMs() - *a.sinceMs : 0, [&](const history::HopRecord& r) {
    records.push_back(r);
    return true;
  });
  if (!readable(store, result)) return fail(store, result);
  const std::vector<history_tool::RangePath> paths = history_tool::foldHopRounds(records, a.target);
  char host[256] = "localhost";
  ::gethostname(host, sizeof host - 1);
  std::string out;
  for (const history_tool::RangePath& p : paths) {
    std::vector<insight::path::HopFigures> figures;
    std::vector<insight::path::HopSummary> summaries;
    for (const insight::path::HopWindow& hop : p.hops) {
      figures.push_back(hop.figures());
      summaries.push_back(hop.summary());
    }
    const insight::path::PathReading reading = insight::path::readPath(summaries, insight::path::PathThresholds{});
    const std::vector<std::string> verdict = insight::path::describePath(reading, summaries);
    if (a.format == history_tool::Format::Json) {
      out += insight::path::pathReportJson(p.target, figures, verdict) + "\n";
      continue;
    }
    if (!out.empty()) out += "\n";
    out += p.target + "\n";
    out += insight::path::pathReportText(host, p.firstUtcMs / 1000, figures);
    for (const std::string& sentence : verdict) out += sentence + "\n";
  }
  if (paths.empty() && a.format == history_tool::Format::Text) out = "no path rounds recorded\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_DFL);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(history_tool::kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("velmora-history (Velmora) %s\n", VELMORA_VERSION);
    return 0;
  }
  std::string error;
  const auto arguments = history_tool::parseArguments(args, error);
  if (!arguments) {
    std::fprintf(stderr, "velmora-history: %s\n%s", error.c_str(), history_tool::kUsage);
    return 2;
  }
  const std::string path = arguments->database.empty() ? history::defaultHistoryPath() : arguments->database;
  history::StoreResult result;
  const auto store = HistoryStore::open(path, HistoryStore::Mode::ReadOnly, result);
  if (!store) {
    std::fprintf(stderr, "velmora-history: no readable history at %s: %s (%s)\n", path.c_str(),
                 history::problemName(result.problem), result.message.c_str());
    return 1;
  }
  switch (arguments->command) {
    case history_tool::Command::Stats: return stats(*store, *arguments);
    case history_tool::Command::Export: return exportRows(*store, *arguments);
    case history_tool::Command::Tail: return tail(*store, *arguments);
    case history_tool::Command::Path: return pathFigures(*store, *arguments);
  }
  return 1;
}
