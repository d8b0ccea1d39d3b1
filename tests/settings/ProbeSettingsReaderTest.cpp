// The probe side's values read through the table: what each stored text
// means, what a missing or refused one falls back to, and that the table's
// defaults are the ones the readers' structures start with.
#include "settings/ProbeSettingsReader.h"
#include "settings/ProbeSideValues.h"
#include "settings/TextSettingSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using settings::ProbeSettings;
using settings::TextSettingSource;
using Kind = ping::ProbeChoice::Kind;

// The values the reader yields when nothing usable is stored. Each case below starts from a copy
// of these and changes only the fields its stored texts should move.
ProbeSettings designSettings() {
  ProbeSettings s;
  s.target = "8.8.8.8";
  s.periodSeconds = 5;
  s.payloadBytes = 32;
  s.timeToLive = 255;
  s.timeoutMs = 2500;
  s.historyDays = 30;
  return s;
}

// Walks the whole table. A repeated name makes insert return false, and a default refused by its
// own check would leave the reader nothing to fall back to.
TEST(ProbeSideValues, EveryDefaultPassesItsOwnCheckAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (const settings::StoredValue& value : settings::probeSideValues()) {
    SCOPED_TRACE(std::string(value.name));
    EXPECT_TRUE(names.insert(value.name).second);
    EXPECT_TRUE(settings::accepts(value, value.defaultText));
  }
}

TEST(ProbeSettingsReader, AnEmptySourceMeansTheDesignAndTheStructuresOwnDefaults) {
  // nullptr is passed as the second argument, and the result must equal the design values field
  // for field.
  const ProbeSettings read = settings::readProbeSettings(TextSettingSource(), nullptr);
  EXPECT_EQ(read, designSettings());
  // The thresholds, the alert rules and the probe method the rest of the
  // program starts with when nothing is read at all.
  EXPECT_EQ(read.thresholds, ping::LatencyThresholds{});
  EXPECT_EQ(read.alerts, insight::AlertRules{});
  EXPECT_EQ(read.probe, ping::ProbeChoice{});
  // With nothing stored, gateway probing is on and path probing is off.
  EXPECT_TRUE(read.probeGateway);
  EXPECT_FALSE(read.probePath);
}

TEST(ProbeSettingsReader, EachStoredTextAndWhatItMeans) {
  // A case whose expect lambda changes nothing means every stored text in it was refused and the
  // design values hold.
  struct Case {
    const char* what;
    std::map<std::string, std::string, std::less<>> store;
    void (*expect)(ProbeSettings&);
  };
  // In the threshold cases the defaults show through: a refused Green Below keeps 150 and a
  // refused Red From keeps 300. So 12.5 with 200 reads as {150, 200}, 250 over 200 is the wrong
  // way round and drops both, and 600001 is one past 600000, ten minutes in milliseconds.
  const std::vector<Case> cases = {
      {"target as stored", {{"IP", "192.0.2.7"}}, [](ProbeSettings& s) { s.target = "192.0.2.7"; }},
      {"target 0 or empty is unset", {{"IP", "0"}}, [](ProbeSettings&) {}},
      {"numbers read the original's way", {{"Sec", " 2.5 "}, {"Bytes", "&H40"}, {"TTL", "64"}, {"Timeout", "-1"}},
       [](ProbeSettings& s) {
         s.periodSeconds = 2;  // halves to the even neighbour
         // &H40 is read as hexadecimal 40, which is 64.
         s.payloadBytes = 64;
         s.timeToLive = 64;
         s.timeoutMs = -1;  // converts; the echo cycle decides what it means
       }},
      {"0 and unreadable numbers are unset", {{"Sec", "0"}, {"Bytes", "lots"}, {"TTL", "3e10"}, {"Timeout", ""}},
       [](ProbeSettings&) {}},
      {"thresholds", {{"Green Below", " 80 "}, {"Red From", "90"}},
       [](ProbeSettings& s) { s.thresholds = {80, 90}; }},
      {"one threshold refused, the other kept", {{"Green Below", "12.5"}, {"Red From", "200"}},
       [](ProbeSettings& s) { s.thresholds = {150, 200}; }},
      {"thresholds the wrong way round: both defaults", {{"Green Below", "250"}, {"Red From", "200"}},
       [](ProbeSettings&) {}},
      {"thresholds past ten minutes", {{"Green Below", "100"}, {"Red From", "600001"}},
       [](ProbeSettings& s) { s.thresholds = {100, 300}; }},
      {"probe method", {{"Probe", " TCP:8080 "}}, [](ProbeSettings& s) { s.probe = {Kind::Tcp, 8080}; }},
      {"probe method refused", {{"Probe", "tcp:0"}}, [](ProbeSettings&) {}},
      {"gateway off", {{"Probe Gateway", "false"}}, [](ProbeSettings& s) { s.probeGateway = false; }},
      {"path on", {{"Probe Path", "True"}}, [](ProbeSettings& s) { s.probePath = true; }},
      {"gateway flag unreadable stays on", {{"Probe Gateway", "maybe"}}, [](ProbeSettings&) {}},
      {"history days with no-break spaces around", {{"History Days", "\xC2\xA0" "7\xC2\xA0"}},
       [](ProbeSettings& s) { s.historyDays = 7; }},
      {"history days out of range", {{"History Days", "36501"}}, [](ProbeSettings&) {}},
      {"metrics address trimmed", {{"Metrics Listen", "\t127.0.0.1:9105 "}},
       [](ProbeSettings& s) { s.metricsListen = "127.0.0.1:9105"; }},
      {"alerts", {{"Alerts", "-1"}, {"Alert Red Probes", "5"}, {"Alert Loss Percent", "50"}, {"Alert Good Probes", "4"}},
       [](ProbeSettings& s) { s.alerts = {true, 5, 50, 4}; }},
      {"alert counts refused each", {{"Alerts", "1"}, {"Alert Red Probes", "0"}, {"Alert Loss Percent", "101"},
                                     {"Alert Good Probes", "1001"}},
       [](ProbeSettings& s) { s.alerts.enabled = true; }},
  };
  // Each case compares the whole structure, so a text that also moved an unrelated field fails the
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeSettings expected = designSettings();
    c.expect(expected);
    EXPECT_EQ(settings::readProbeSettings(TextSettingSource(c.store), nullptr), expected);
  }
}

TEST(ProbeSettingsReader, WholeNumbersAreDigitsOnlyWithinTheirRange) {
  // Only digits with surrounding blanks are accepted, with no sign, point or exponent. 15O ends in
  // the letter O, not a zero. Leading zeros count toward a length limit: nine characters read as
  // 150, while ten with the same value are refused.
  const std::vector<std::pair<const char*, std::optional<std::int32_t>>> rows = {
      {"1", 1},          {"600000", 600000}, {" 300\t", 300}, {"0", std::nullopt},
      {"600001", std::nullopt}, {"-5", std::nullopt}, {"+5", std::nullopt}, {"1e3", std::nullopt},
      {"15O", std::nullopt}, {"12.5", std::nullopt}, {"1 2", std::nullopt}, {"", std::nullopt},
      {"000000150", 150}, {"0000000150", std::nullopt}, {"9999999999", std::nullopt},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(settings::wholeNumberIn(text, 1, 600000), expected) << text;
}

// Each text is read with a temporary file as the sink, and the sink is then read back. An empty or
// known method prints nothing, while udp:53 prints one warning line and the choice falls back to
// its default.
TEST(ProbeSettingsReader, AnUnusableProbeMethodIsReportedAndMeansAuto) {
  const std::vector<std::pair<const char*, bool>> rows = {{"", false}, {"icmp", false}, {"udp:53", true}};
  for (const auto& [text, warned] : rows) {
    SCOPED_TRACE(text);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    TextSettingSource source;
    source.set("Probe", text);
    const ping::ProbeChoice choice = settings::readProbeChoice(source, sink);
    // The writes left the position at the end, so it is rewound first. At most 512 bytes are read,
    // and the string is cut to the count actually read.
    std::rewind(sink);
    std::string said(512, '\0');
    said.resize(std::fread(said.data(), 1, said.size(), sink));
    std::fclose(sink);
    if (warned) {
      EXPECT_EQ(choice, ping::ProbeChoice{});
      EXPECT_EQ(said, std::string("velmora: \"Probe\" is \"") + text + "\", not auto, icmp or tcp:PORT; using auto\n");
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

}  // namespace
