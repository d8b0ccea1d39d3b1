#include "app/insight/ProbeInsight.h"

#include "insight/ProbeClock.h"
#include "platform/icmp/IpStatus.h"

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

ProbeInsight::ProbeInsight(const InsightSettings& settings) : metrics_(settings.thresholds) {
  if (settings.recordHistory) {
    history::HistoryWriter::Options options;
    options.path = settings.historyPath;
    options.historyDays = settings.historyDays;
    writer_ = std::make_unique<history::HistoryWriter>(options);
  }
  if (settings.metricsListen.isEmpty()) return;
  const auto address = history::parseListenAddress(settings.metricsListen);
  if (!address) {
    std::fprintf(stderr, "velmora: \"Metrics Listen\" is \"%s\", not an address:port; no metrics endpoint\n",
                 settings.metricsListen.toUtf8().constData());
    return;
  }
  server_ = std::make_unique<history::MetricsServer>([this] { return metrics_.render(); });
  if (!server_->listen(*address)) {
    std::fprintf(stderr, "velmora: metrics endpoint on %s: %s\n", settings.metricsListen.toUtf8().constData(),
                 server_->errorString().toUtf8().constData());
    server_.reset();
  }
}

ProbeInsight::~ProbeInsight() = default;

void ProbeInsight::probeFinished(const ping::ProbeOutcome& outcome) {
  const bool received = outcome.status == platform::icmp::IP_SUCCESS && outcome.roundTripMs.has_value();
  if (writer_) {
    history::ProbeRecord record;
    record.utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    record.target = outcome.target;
    // An observer fed by something that fills in only the IPv4 number still records it.
    record.address = outcome.addressText.empty() ? dottedAddress(outcome.address) : outcome.addressText;
    record.method = "icmp";
    record.status = outcome.status;
    record.roundTripMs = outcome.roundTripMs;
    writer_->record(std::move(record));
  }
  if (server_) metrics_.add(outcome.target, insight::sampleNow(received, received ? *outcome.roundTripMs : 0), outcome.status);
}

}  // namespace app
