// The probe side as a program without windows carries it: the settings read
// through the table, the method named as the history names it, the history
// file, an empty statistics line and the gateway found in a route table.
// The test built on it reads which libraries it needs.
#include "history/HistoryStore.h"
#include "insight/ProbeStatistics.h"
#include "insight/StatisticsLine.h"
#include "ping/ProbeChoice.h"
#include "platform/icmp/DefaultGateway.h"
#include "settings/ProbeSettingsReader.h"
#include "settings/qt/StoreSettingSource.h"

#include <cstdio>

int main() {
  const settings::StoreSettingSource store(nullptr);
  const settings::ProbeSettings s = settings::readProbeSettings(store);
  const bool tcp = s.probe.kind == ping::ProbeChoice::Kind::Tcp;
  std::printf("%s every %d s by %s\n", s.target.c_str(), s.periodSeconds, ping::methodName(tcp, s.probe.port).c_str());
  std::printf("history in %s\n", history::defaultHistoryPath().c_str());
  std::printf("%s\n", insight::statisticsLine(insight::computeStatistics({})).c_str());
  const char* routes =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "lo\t00000000\t0100007F\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  std::printf("gateway %s\n", platform::icmp::defaultGatewayIn(routes) ? "found" : "not found");
  return 0;
}
