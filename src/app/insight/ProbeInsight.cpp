/*
 * Takes each probe outcome of the main and further targets and turns it into a sample for the
 * caller. Along the way it writes the outcome to history, feeds the metrics endpoint, runs the
 * alert monitors and drives the gateway echo and the path watch. The constructor builds each of
 * these parts only when the settings ask for it, and every use checks whether the part is there. A
 * gateway result arrives later through gatewayFinished. It is judged against the target health
 * saved when the echo was requested. Path rounds arrive through pathRoundDone.
 */
#include "app/insight/ProbeInsight.h"

#include "insight/ProbeClock.h"
#include "insight/RoundTripText.h"
#include "platform/icmp/DefaultGateway.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace app {

std::string dottedAddress(std::uint32_t address) {
  unsigned char bytes[4];
  std::memcpy(bytes, &address, 4);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

namespace {

// Wall-clock milliseconds since the epoch, the timestamp every history record carries.
std::int64_t utcNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The round trip as measured, for a reply; a source that gives only the
// caption's whole milliseconds stands for those.
std::optional<std::chrono::microseconds> measuredRoundTrip(const std::optional<std::chrono::microseconds>& roundTrip,
                                                           const std::optional<std::int32_t>& roundTripMs) {
  // The microsecond measurement wins; with only whole milliseconds, 12 ms stands for 12000 µs.
  if (roundTrip) return roundTrip;
  if (roundTripMs) return std::chrono::milliseconds(*roundTripMs);
  return std::nullopt;
}

}  // namespace

ProbeInsight::ProbeInsight(const InsightSettings& settings)
    : metrics_(settings.thresholds), period_(settings.period), thresholds_(settings.thresholds) {
  // Without recording there is no writer, and record and pathRoundDone then write nothing.
  if (settings.recordHistory) {
    history::HistoryWriter::Options options;
    options.path = settings.historyPath;
    options.historyDays = settings.historyDays;
    writer_ = std::make_unique<history::HistoryWriter>(options);
  }
  if (settings.probeGateway) {
    GatewayProbe::MakeNetwork makeNetwork = settings.gatewayNetwork;
    // The system network is made only when neither a factory nor a shared engine is given; with an
    // engine, GatewayProbe echoes on that.
    if (!makeNetwork && !settings.gatewayEngine)
      makeNetwork = []() -> std::unique_ptr<platform::icmp::NetworkApi> {
        return std::make_unique<platform::icmp::SystemNetworkApi>();
      };
    GatewayProbe::FindGateway findGateway = settings.findGateway;
    if (!findGateway) findGateway = [] { return platform::icmp::defaultGateway(); };
    gateway_ = std::make_unique<GatewayProbe>(std::move(makeNetwork), std::move(findGateway),
                                              settings.gatewayTimeoutMs,
                                              [this](const GatewayProbe::Result& r) { gatewayFinished(r); },
                                              settings.gatewayEngine);
  }
  // A path watch needs an engine handed in; without one, followPath is never reached.
  if (settings.probePath && settings.pathEngine)
    path_ = std::make_unique<PathWatch>(*settings.pathEngine, [this] { pathRoundDone(); });
  // An empty listen address means no metrics endpoint, with no message.
  if (settings.metricsListen.isEmpty()) return;
  const auto address = history::parseListenAddress(settings.metricsListen);
  // A malformed address is reported on stderr and only the endpoint is skipped; the other parts
  // are already built.
  if (!address) {
    std::fprintf(stderr, "velmora: \"Metrics Listen\" is \"%s\", not an address:port; no metrics endpoint\n",
                 settings.metricsListen.toUtf8().constData());
    return;
  }
  server_ = std::make_unique<history::MetricsServer>([this] { return metrics_.render(); });
  if (!server_->listen(*address)) {
    std::fprintf(stderr, "velmora: metrics endpoint on %s: %s\n", settings.metricsListen.toUtf8().constData(),
                 server_->errorString().toUtf8().constData());
    // Dropping the server on a failed listen makes every later server_ check skip the metrics.
    server_.reset();
  }
}

ProbeInsight::~ProbeInsight() = default;

insight::ProbeSample ProbeInsight::take(const ping::ProbeOutcome& outcome, const std::string* label) {
  // Success alone is not enough: a reply without a round trip counts as lost.
  const bool received = outcome.status == platform::icmp::IP_SUCCESS && outcome.roundTripMs.has_value();
  // The colours and the alerts keep the caption's whole milliseconds; the
  // figures take the round trip as measured.
  const std::optional<std::chrono::microseconds> measured =
      received ? measuredRoundTrip(outcome.roundTrip, outcome.roundTripMs) : std::nullopt;
  record(outcome);
  // A lost probe gets 0 ms in the sample.
  const insight::ProbeSample sample =
      insight::sampleNow(received, measured ? insight::roundTripMilliseconds(*measured) : 0);
  if (server_) {
    // With a 2 s period, targets idle for 10 s leave the metrics.
    if (period_) metrics_.forgetTargetsIdleFor(5 * period_());
    metrics_.add(outcome.target, sample, outcome.status, outcome.method);
    // Only further targets pass a label; probeFinished passes nullptr.
    if (label) metrics_.describe(outcome.target, *label, std::string());
  }
  return sample;
}

void ProbeInsight::probeFinished(const ping::ProbeOutcome& outcome) {
  const bool received = outcome.status == platform::icmp::IP_SUCCESS && outcome.roundTripMs.has_value();
  const insight::ProbeSample sample = take(outcome, nullptr);
  recent_.add(sample);
  // The short-circuit dereferences the round trip only for a reply; red compares whole
  // milliseconds with redFrom.
  const bool red = !received || *outcome.roundTripMs >= thresholds_.redFrom;
  if (const auto kind = alerts_.add(sample, red)) tellAlert(*kind, alerts_, outcome.target);
  // The gateway is asked the way an ICMP target is, at the same period; a
  // target measured by a timed connect has no echo to compare with.
  if (gateway_ && outcome.method == "icmp") {
    // Saved now and read when the gateway answer returns. If an echo is still on its way, request
    // is skipped and that earlier result answers for this period.
    targetHealth_ = insight::probeHealth(received ? outcome.roundTripMs : std::nullopt, thresholds_.greenBelow);
    gateway_->request();
  }
  if (path_) followPath(outcome);
  if (listener_) listener_(outcome);
}

void ProbeInsight::followPath(const ping::ProbeOutcome& outcome) {
  if (outcome.addressText.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  // Falls back to one second when no period is given or it is zero.
  const std::chrono::milliseconds period = period_ && period_().count() > 0 ? period_() : std::chrono::seconds(1);
  // The path of the target being watched, found again when its address
  // changes. Another target takes the watch only once the watched one has
  // gone unprobed for two periods (changed or removed), so that probes of
  // several targets in turn do not restart the path on every one.
  const std::string watched = path_->target();
  // E.g. with a 1 s period, a probe of B while the watched A was probed 0.5 s ago is ignored. Once
  // A has gone 2 s unprobed, B takes the watch.
  if (!watched.empty() && outcome.target != watched && now - pathTargetProbedAt_ < 2 * period) return;
  pathTargetProbedAt_ = now;
  // The old target's path figures leave the metrics when another takes over.
  if (!watched.empty() && outcome.target != watched) metrics_.forgetPath(watched);
  // follow fails on an unparsable address or a non-positive period; that target's path figures are
  // then dropped.
  if (!path_->follow(outcome.target, outcome.addressText, period)) metrics_.forgetPath(outcome.target);
}

void ProbeInsight::pathRoundDone() {
  // No prober after a failed follow or a stop, so a late round is ignored.
  const path::PathProber* prober = path_ ? path_->prober() : nullptr;
  if (!prober) return;
  if (writer_) {
    // One timestamp for the whole round, so its hops are stored together.
    const std::int64_t at = utcNowMs();
    std::vector<history::HopRecord> round;
    for (const path::PathProber::HopProbe& probe : prober->lastRound())
      round.push_back({at, path_->target(), probe.hop, probe.responder, probe.roundTrip});
    writer_->recordHops(std::move(round));
  }
  if (server_) metrics_.setPath(path_->target(), prober->figures(), prober->verdict());
  if (pathListener_) pathListener_();
}

void ProbeInsight::furtherProbeFinished(const ping::ProbeOutcome& outcome, const std::string& label) {
  const bool received = outcome.status == platform::icmp::IP_SUCCESS && outcome.roundTripMs.has_value();
  const insight::ProbeSample sample = take(outcome, &label);
  const bool red = !received || *outcome.roundTripMs >= thresholds_.redFrom;
  // One monitor per target and method, made with the main monitor's current rules; an existing one
  // is kept with its runs.
  auto [monitor, added] = furtherAlerts_.try_emplace({outcome.target, outcome.method}, alerts_.rules());
  if (const auto kind = monitor->second.add(sample, red))
    tellAlert(*kind, monitor->second, label.empty() ? outcome.target : label);
}

void ProbeInsight::keepFurtherAlertsOf(const std::set<std::string>& targets) {
  // Drops entries by target alone, whatever their method.
  std::erase_if(furtherAlerts_, [&](const auto& entry) { return !targets.contains(entry.first.first); });
}

void ProbeInsight::setAlertRules(const insight::AlertRules& rules) {
  alerts_.setRules(rules);
  // Keeps every further monitor on the same rules as the main one.
  for (auto& [target, monitor] : furtherAlerts_) monitor.setRules(rules);
}

void ProbeInsight::record(const ping::ProbeOutcome& outcome) {
  if (!writer_) return;
  history::ProbeRecord record;
  record.utcMs = utcNowMs();
  record.target = outcome.target;
  record.address = outcome.addressText;
  record.method = outcome.method;
  record.status = outcome.status;
  record.roundTrip = measuredRoundTrip(outcome.roundTrip, outcome.roundTripMs);
  writer_->record(std::move(record));
}

void ProbeInsight::gatewayFinished(const GatewayProbe::Result& result) {
  // A gateway of 0 means no default route: nothing is recorded, but the listener still hears of
  // it.
  if (result.gateway == 0) {
    // No default route: nothing to compare with.
    verdict_.reset();
  } else {
    const bool received = result.status == platform::icmp::IP_SUCCESS && result.roundTripMs.has_value();
    // Health uses the whole milliseconds, as the target's did; the record keeps the measured time.
    const std::optional<std::int32_t> rtt = received ? result.roundTripMs : std::nullopt;
    const std::optional<std::chrono::microseconds> measured =
        received ? measuredRoundTrip(result.roundTrip, result.roundTripMs) : std::nullopt;
    // Compares the target's health at request time with the gateway's now, to judge where the lag
    // lies.
    verdict_ = insight::classifyLag(targetHealth_, insight::probeHealth(rtt, thresholds_.greenBelow));
    const std::string address = dottedAddress(result.gateway);
    if (writer_) {
      history::ProbeRecord record;
      record.utcMs = utcNowMs();
      record.target = address;
      record.address = address;
      record.method = "icmp";
      record.status = result.status;
      record.roundTrip = measured;
      // Marks the record as the gateway's so history can tell it from a target.
      record.role = history::SourceRole::Gateway;
      writer_->record(std::move(record));
    }
    if (server_) metrics_.setGateway(address, measured, *verdict_);
  }
  // Every result reaches the listener, including one with no route.
  if (gatewayListener_) gatewayListener_(result);
}

void ProbeInsight::tellAlert(insight::AlertKind kind, const insight::AlertMonitor& monitor, const std::string& name) {
  if (!alertSink_) return;
  const QString target = QString::fromStdString(name);
  const insight::AlertRules& rules = monitor.rules();
  if (kind == insight::AlertKind::Bad) {
    // The red run is named when it reached the rule's count, e.g. "3 red probes in a row";
    // otherwise the alert came from the minute's loss.
    const QString why = monitor.redRun() >= rules.redProbes
                            ? QStringLiteral("%1 red probes in a row").arg(monitor.redRun())
                            : QStringLiteral("%1 % of the last minute's probes lost")
                                  .arg(QString::number(monitor.lastMinuteLossPercent(), 'f', 0));
    alertSink_(kind, QStringLiteral("Connection to %1 is bad").arg(target), why);
  } else {
    // The good run that ended the bad state is given as the reason.
    alertSink_(kind, QStringLiteral("Connection to %1 recovered").arg(target),
               QStringLiteral("%1 good probes in a row").arg(monitor.goodRun()));
  }
}

}  // namespace app
