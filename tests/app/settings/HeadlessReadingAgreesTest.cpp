// A program without windows reads the probe side's values through the
// table alone; the settings window reads them into its record and boxes,
// with the design's texts for what is unset. Both must end with the same
// values from the same store.
#include "FrmMainFixture.h"

#include "settings/ProbeSettingsReader.h"
#include "settings/TextSettingSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HeadlessReading, AgreesWithTheSettingsWindowsStart) {
  using Store = std::vector<std::pair<const char*, const char*>>;
  const std::vector<Store> stores = {
      {},
      {{"IP", "192.0.2.1"}, {"Sec", "2"}, {"Bytes", "64"}, {"TTL", "30"}, {"Timeout", "900"}},
      {{"IP", "0"}, {"Sec", "0"}, {"Bytes", "x"}, {"TTL", ""}, {"Timeout", "2.5"}},
      {{"Sec", " 7.5 "}, {"Bytes", "&H20"}},
      {{"Green Below", "100"}, {"Red From", "200"}, {"Probe", "tcp:22"}, {"Probe Gateway", "0"}, {"Probe Path", "True"}},
      {{"Green Below", "300"}, {"Red From", "100"}, {"Probe", "udp:1"}, {"Probe Gateway", "maybe"}, {"Probe Path", "maybe"}},
      {{"History Days", " 9 "}, {"Metrics Listen", " :9105\t"}},
      {{"History Days", "0"}, {"Metrics Listen", "\xC2\xA0[::1]:9105"}},
  };
  for (const Store& stored : stores) {
    apptest::Harness h({{"Not First Run", "True"}});
    settings::TextSettingSource source;
    std::string trace;
    for (const auto& [name, text] : stored) {
      h.store[QString::fromUtf8(name)] = QString::fromUtf8(text);
      source.set(name, text);
      trace += std::string(name) + "=" + text + "; ";
    }
    SCOPED_TRACE(trace);
    std::FILE* quiet = std::tmpfile();
    const settings::ProbeSettings headless = settings::readProbeSettings(source, quiet);
    std::fclose(quiet);
    h.start();
    const app::SettingsRecord& window = h.frm->state().Settings;
    EXPECT_EQ(window.IP.toStdString(), headless.target);
    EXPECT_EQ(window.Sec, headless.periodSeconds);
    EXPECT_EQ(window.Bytes, headless.payloadBytes);
    EXPECT_EQ(window.TTL, headless.timeToLive);
    EXPECT_EQ(window.Timeout, headless.timeoutMs);
    EXPECT_EQ(window.Thresholds, headless.thresholds);
    EXPECT_EQ(window.Probe, headless.probe);
    EXPECT_EQ(window.ProbeGateway, headless.probeGateway);
    EXPECT_EQ(window.ProbePath, headless.probePath);
    EXPECT_EQ(window.HistoryDays, headless.historyDays);
    EXPECT_EQ(window.MetricsListen.toStdString(), headless.metricsListen);
  }
}

}  // namespace
