// What the program does with each probe beyond showing it: records it in
// the history store, feeds the metrics endpoint when one is asked for, keeps
// the recent probes for the tooltip's statistics and decides on alerts. It
// listens to the echo cycle; what it shows goes through the callbacks the
// program sets, each off by default.
#pragma once

#include "app/insight/GatewayProbe.h"
#include "app/insight/PathWatch.h"
#include "history/HistoryWriter.h"
#include "history/MetricsExposition.h"
#include "history/MetricsServer.h"
#include "insight/AlertMonitor.h"
#include "insight/ProbeWindow.h"
#include "ping/ProbeObserver.h"
#include "ping/StatusTable.h"
#include "insight/LagVerdict.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace app {

struct InsightSettings {
  ping::LatencyThresholds thresholds;
  int historyDays = 30;
  QString metricsListen;             // empty: no endpoint
  std::string historyPath = history::defaultHistoryPath();
  bool recordHistory = true;
  // "Probe Gateway": the default gateway is probed beside the target, to
  // tell a slow home network from a slow internet. The program sets it from
  // the stored value (on unless turned off); off here so that nothing else
  // that records probes sends echoes to the machine's real gateway.
  bool probeGateway = false;
  std::uint32_t gatewayTimeoutMs = 2000;
  // How the gateway echoes are sent; the system's ICMP by default (tests
  // and benchmarks put their own in).
  GatewayProbe::MakeNetwork gatewayNetwork;
  GatewayProbe::FindGateway findGateway;
  // The engine the gateway echoes share with the target's (the program's
  // own); none: the engine of a service gatewayNetwork makes.
  platform::icmp::ProbeEngine* gatewayEngine = nullptr;
  // "Probe Path": the hops on the way to the target are probed beside it,
  // one round per period, on pathEngine (the program's own; none: no path).
  bool probePath = false;
  platform::icmp::ProbeEngine* pathEngine = nullptr;
  // The probing period now (the program's ping timer); a target not probed
  // for five of them leaves the metrics, so a removed or half-typed target
  // leaves no frozen series. None: every target's series stays.
  std::function<std::chrono::milliseconds()> period;
};

class ProbeInsight final : public ping::ProbeObserver {
 public:
  explicit ProbeInsight(const InsightSettings& settings);
  ~ProbeInsight() override;

  void probeFinished(const ping::ProbeOutcome& outcome) override;
  // A further target's probe: its own series in the history and the
  // metrics (with its label, when it has one) and its own alerts, named by
  // the label or else the target. The tooltip's statistics, the gateway and
  // the overlay's graph follow the first target alone.
  void furtherProbeFinished(const ping::ProbeOutcome& outcome, const std::string& label);
  // Forgets the alerts of further targets not named in targets (they left
  // the list): one that comes back starts afresh.
  void keepFurtherAlertsOf(const std::set<std::string>& targets);

  history::HistoryWriter* historyWriter() { return writer_.get(); }
  const history::MetricsExposition& metrics() const { return metrics_; }

  // Where the lag is, from the last target probe and the gateway probe
  // sent beside it; none until a gateway probe came back.
  std::optional<insight::LagVerdict> verdict() const { return verdict_; }
  // Told after each gateway probe's result was taken in.
  void onGatewayProbe(std::function<void(const GatewayProbe::Result&)> listener) {
    gatewayListener_ = std::move(listener);
  }

  // What counts as red for the alerts; the metrics keep the buckets they
  // started with.
  void setThresholds(const ping::LatencyThresholds& thresholds) { thresholds_ = thresholds; }
  void setAlertRules(const insight::AlertRules& rules);
  // Called with the notification's summary and body when an alert is due.
  void setAlertSink(std::function<void(insight::AlertKind, const QString& summary, const QString& body)> sink) {
    alertSink_ = std::move(sink);
  }
  // Called with every probe after the rest has seen it.
  void setProbeListener(std::function<void(const ping::ProbeOutcome&)> listener) { listener_ = std::move(listener); }

  // The path to the target while "Probe Path" is on and one is watched.
  const PathWatch* pathWatch() const { return path_.get(); }
  // Told after each round of the path was taken in.
  void onPathRound(std::function<void()> listener) { pathListener_ = std::move(listener); }

  // The last 100 probes' figures.
  insight::ProbeStatistics recentStatistics() const { return recent_.lastProbes(); }

 private:
  void gatewayFinished(const GatewayProbe::Result& result);
  void followPath(const ping::ProbeOutcome& outcome);
  void pathRoundDone();
  void tellAlert(insight::AlertKind kind, const insight::AlertMonitor& monitor, const std::string& name);
  // What every target's outcome goes into: the history and the metrics
  // (a further target's with its label, empty or not); the sample for the rest.
  insight::ProbeSample take(const ping::ProbeOutcome& outcome, const std::string* label);
  void record(const ping::ProbeOutcome& outcome);

  std::unique_ptr<history::HistoryWriter> writer_;
  history::MetricsExposition metrics_;
  std::function<std::chrono::milliseconds()> period_;
  std::unique_ptr<history::MetricsServer> server_;
  ping::LatencyThresholds thresholds_;
  insight::ProbeWindow recent_;
  insight::AlertMonitor alerts_;
  // The further targets' own, by target and method; each debounces alone.
  std::map<std::pair<std::string, std::string>, insight::AlertMonitor> furtherAlerts_;
  std::function<void(insight::AlertKind, const QString&, const QString&)> alertSink_;
  std::function<void(const ping::ProbeOutcome&)> listener_;
  insight::Health targetHealth_ = insight::Health::Unknown;
  std::optional<insight::LagVerdict> verdict_;
  std::function<void(const GatewayProbe::Result&)> gatewayListener_;
  std::function<void()> pathListener_;
  std::chrono::steady_clock::time_point pathTargetProbedAt_;
  std::unique_ptr<PathWatch> path_;
  std::unique_ptr<GatewayProbe> gateway_;  // last: its echo is forgotten before the rest goes
};

// "a.b.c.d" of address bytes in network order as they lie in memory.
std::string dottedAddress(std::uint32_t address);

}  // namespace app
