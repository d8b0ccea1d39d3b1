// What the program does with each probe beyond showing it: records it in
// the history store and feeds the metrics endpoint when one is asked for.
// It listens to the echo cycle and changes nothing the user sees.
#pragma once

#include "history/HistoryWriter.h"
#include "history/MetricsExposition.h"
#include "history/MetricsServer.h"
#include "ping/ProbeObserver.h"
#include "ping/StatusTable.h"

#include <QString>

#include <memory>
#include <string>

namespace app {

struct InsightSettings {
  ping::LatencyThresholds thresholds;
  int historyDays = 30;
  QString metricsListen;             // empty: no endpoint
  std::string historyPath = history::defaultHistoryPath();
  bool recordHistory = true;
};

class ProbeInsight final : public ping::ProbeObserver {
 public:
  explicit ProbeInsight(const InsightSettings& settings);
  ~ProbeInsight() override;

  void probeFinished(const ping::ProbeOutcome& outcome) override;

  history::HistoryWriter* historyWriter() { return writer_.get(); }
  history::MetricsServer* metricsServer() { return server_.get(); }

 private:
  std::unique_ptr<history::HistoryWriter> writer_;
  history::MetricsExposition metrics_;
  std::unique_ptr<history::MetricsServer> server_;
};

// "a.b.c.d" of address bytes in network order as they lie in memory.
std::string dottedAddress(std::uint32_t address);

}  // namespace app
