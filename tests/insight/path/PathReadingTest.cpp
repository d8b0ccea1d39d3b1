/*
 * Checks the path-reading code one step at a time. Addresses are sorted into kinds and hops into
 * zones. readPath places where lag or loss begins and which routers only mistreat their own
 * answers, and describePath turns that into sentences. VerdictHold holds back a changed verdict,
 * HopWindow keeps the figures for one hop over its last rounds, and those figures are printed as
 * an mtr-style text report and as JSON. The hop() and sample() helpers build the inputs that
 * readPath and HopWindow take.
 */
#include "insight/path/HopWindow.h"
#include "insight/path/HopZone.h"
#include "insight/path/PathReport.h"
#include "insight/path/PathReading.h"
#include "insight/path/VerdictHold.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The expected readings below name only the fields that matter to each
// case; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace insight::path;

TEST(HopZone, AddressKinds) {
  const std::vector<std::pair<std::string, AddressKind>> cases = {
      {"10.1.2.3", AddressKind::Private},          {"172.16.0.1", AddressKind::Private},
      {"172.31.255.1", AddressKind::Private},      {"172.32.0.1", AddressKind::Public},
      {"192.168.1.1", AddressKind::Private},       {"169.254.3.4", AddressKind::Private},
      {"127.0.0.1", AddressKind::Private},         {"100.64.0.1", AddressKind::SharedAddressSpace},
      {"100.127.255.254", AddressKind::SharedAddressSpace}, {"100.128.0.1", AddressKind::Public},
      {"203.0.113.9", AddressKind::Public},        {"fd00::1", AddressKind::Private},
      {"fe80::1", AddressKind::Private},           {"::1", AddressKind::Private},
      {"2001:db8::1", AddressKind::Public},        {"router.example", AddressKind::Invalid},
  };
  // Streaming the address names the failing input, since one loop checks every pair.
  for (const auto& [address, kind] : cases) EXPECT_EQ(addressKind(address), kind) << address;
}

TEST(HopZone, ZonesAlongAPath) {
  using Z = HopZone;
  struct Case {
    // std::nullopt stands for a hop that sent no answer.
    std::vector<std::optional<std::string>> hops;
    // One zone for each hop, in the same order as hops.
    std::vector<HopZone> zones;
  };
  const std::vector<Case> cases = {
      // Home router, the provider's CGNAT, its first public routers (one
      // /16), then the wide world (where a private hop stays beyond).
      {{"192.168.1.1", "100.64.0.1", "203.0.113.1", "203.0.9.5", "198.51.100.7", "10.0.0.1"},
       {Z::YourNetwork, Z::ProviderAccess, Z::ProviderAccess, Z::ProviderAccess, Z::Beyond, Z::Beyond}},
      // A silent hop keeps no zone and ends none; the provider's private
      // core after its shared-address hop is the provider's.
      {{"192.168.1.1", std::nullopt, "100.64.0.1", "10.20.0.1", "198.51.100.7"},
       {Z::YourNetwork, Z::Unknown, Z::ProviderAccess, Z::ProviderAccess, Z::ProviderAccess}},
      {{"fd00::1", "2001:db8:1::1", "2001:db8:ffff::1", "2a00:1450::1"},
       {Z::YourNetwork, Z::ProviderAccess, Z::ProviderAccess, Z::Beyond}},
  };
  // The struct has no printer, so the whole hop list is printed to name the failing case.
  for (const Case& c : cases) EXPECT_EQ(hopZones(c.hops), c.zones) << ::testing::PrintToString(c.hops);
}

// Every summary claims 100 probes sent. A null address leaves both the address and the typical
// delay empty, so hop(nullptr, 0, 100) is a hop that lost every probe and has no delay.
HopSummary hop(const char* address, double typicalMs, double lossPercent = 0) {
  return HopSummary{address ? std::optional<std::string>(address) : std::nullopt, 100, lossPercent,
                    address ? std::optional<double>(typicalMs) : std::nullopt};
}

// The cases a chain of routers shows: where a delay or a loss begins, and
// the routers whose own answers are slow, lost or never sent.
TEST(PathReading, NamesWhereTroubleBeginsAndExcusesRateLimits) {
  PathThresholds thresholds;
  // One threshold serves all the cases, and their expected readings assume 40 ms.
  thresholds.slowFromMs = 40;
  struct Case {
    const char* what;
    std::vector<HopSummary> hops;
    // Hop indices in a reading count from zero, while describePath counts from one: lagFrom = 2 is
    // worded as "hop 3".
    PathReading expected;
    std::vector<std::string> said;
  };
  // In both lag cases the added delay is the target's typical delay minus that of the hop before
  // lagFrom: 48 − 2 = 46, and 160 − 20 = 140. A hop whose own loss or delay does not carry on to
  // the hops after it lands in ownAnswersLost or ownAnswersSlow, not in lossFrom or lagFrom. A
  // fully lost first hop with answering hops after it lands in silent.
  const std::vector<Case> cases = {
      {"a delay added at hop 3",
       {hop("192.168.1.1", 1), hop("100.64.0.1", 2), hop("203.0.113.1", 47), hop("203.0.113.9", 48),
        hop("198.51.100.7", 48)},
       {.lagFrom = 2, .lagAddedMs = 46},
       {"lag begins at hop 3, 203.0.113.1 (your provider's network): +46 ms from there to the target"}},
      {"hop 2 limits its own answers",
       {hop("192.168.1.1", 1), hop("100.64.0.1", 2, 60), hop("203.0.113.1", 3), hop("198.51.100.7", 5)},
       {.ownAnswersLost = {1}},
       {"hop 2 drops 60 % of its own answers but the hops after it do not: not a problem"}},
      {"real loss from hop 3 on",
       {hop("192.168.1.1", 1), hop("100.64.0.1", 2), hop("203.0.113.1", 3, 10), hop("203.0.113.9", 4, 11),
        hop("198.51.100.7", 5, 10)},
       {.lossFrom = 2, .lossAddedPercent = 10},
       {"loss begins at hop 3, 203.0.113.1 (your provider's network): 10 % of the probes lost from there to the "
        "target"}},
      {"a gateway that ignores echoes while the target answers",
       {hop(nullptr, 0, 100), hop("100.64.0.1", 2), hop("198.51.100.7", 5)},
       {.silent = {0}},
       {"hop 1 does not answer these probes but the hops after it do: not a problem"}},
      {"a router slow to answer for itself",
       {hop("192.168.1.1", 1), hop("100.64.0.1", 80), hop("203.0.113.1", 20), hop("198.51.100.7", 20)},
       {.ownAnswersSlow = {1}},
       {"hop 2 answers slowly itself but the hops after it do not: not a problem"}},
      {"a slow target whose delay climbs: placed where most of it starts",
       {hop("192.168.1.1", 5), hop("100.64.0.1", 20), hop("203.0.113.1", 60), hop("198.51.100.3", 100),
        hop("198.51.100.7", 160)},
       {.lagFrom = 2, .lagAddedMs = 140},
       {"lag begins at hop 3, 203.0.113.1 (your provider's network): +140 ms from there to the target"}},
      {"a fast, whole path",
       {hop("192.168.1.1", 1), hop("198.51.100.7", 12)},
       {},
       {"the path is fine"}},
  };
  // Each case is checked field by field, so a failure names the field that differs. SCOPED_TRACE
  // adds the case's description to the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PathReading reading = readPath(c.hops, thresholds);
    EXPECT_EQ(reading.lagFrom, c.expected.lagFrom);
    // The doubles are compared with EXPECT_DOUBLE_EQ, which allows for rounding in the
    // subtraction.
    EXPECT_DOUBLE_EQ(reading.lagAddedMs, c.expected.lagAddedMs);
    EXPECT_EQ(reading.lossFrom, c.expected.lossFrom);
    EXPECT_DOUBLE_EQ(reading.lossAddedPercent, c.expected.lossAddedPercent);
    EXPECT_EQ(reading.ownAnswersLost, c.expected.ownAnswersLost);
    EXPECT_EQ(reading.ownAnswersSlow, c.expected.ownAnswersSlow);
    EXPECT_EQ(reading.silent, c.expected.silent);
    // describePath takes the hops as well as the reading, since its sentences quote the hop's
    // address.
    EXPECT_EQ(describePath(reading, c.hops), c.said);
  }
}

TEST(VerdictHold, ChangesOnlyAfterTheSameNewVerdictSeveralRoundsRunning) {
  VerdictHold<std::string> hold(3);
  // Traced with a hold of 3: single or double "local" rounds leave "fine", and "beyond" breaks the
  // run. The third "local" in a row (round 8) switches the output. A lone "fine" in the last round
  // then leaves "local" in place.
  const std::vector<std::pair<std::string, std::string>> rounds = {
      {"fine", "fine"},   {"local", "fine"}, {"fine", "fine"},  {"local", "fine"},
      {"local", "fine"},  {"beyond", "fine"}, {"local", "fine"}, {"local", "fine"},
      {"local", "local"}, {"local", "local"}, {"fine", "local"},
  };
  // The index names the round that gave the wrong verdict.
  for (std::size_t i = 0; i < rounds.size(); ++i)
    EXPECT_EQ(hold.update(rounds[i].first), rounds[i].second) << "round " << i;
}

}  // namespace

namespace {

// Both time fields get atMs, and the third field is whether a reply came. A lost probe carries 0
// as its round trip.
insight::ProbeSample sample(std::int64_t atMs, std::optional<double> roundTripMs) {
  return {atMs, atMs, roundTripMs.has_value(), roundTripMs.value_or(0)};
}

// The columns of one hop over its last rounds only: older rounds leave the
// figures, and the responder is the last one that answered.
TEST(HopWindow, FiguresOverTheLastRounds) {
  // The window keeps four rounds, so the fifth add pushes out the first.
  insight::path::HopWindow window(4);
  window.add(sample(0, 900), std::string("192.0.2.1"));  // pushed out by the four after it
  window.add(sample(1000, 10), std::string("192.0.2.1"));
  // A lost round has no responder, yet the address shown stays the last one that answered.
  window.add(sample(2000, std::nullopt), std::nullopt);
  window.add(sample(3000, 14), std::string("192.0.2.9"));
  window.add(sample(4000, 12), std::string("192.0.2.9"));
  // After the first round is pushed out, the rounds left are 10, lost, 14 and 12.
  const insight::path::HopFigures f = window.figures();
  EXPECT_EQ(f.address, "192.0.2.9");
  EXPECT_EQ(f.sent, 4U);
  // One lost out of four sent: 25 %.
  EXPECT_DOUBLE_EQ(f.lossPercent, 25);
  EXPECT_EQ(f.lastMs, 12);
  // The mean of the three replies: (10 + 14 + 12) / 3 = 12.
  EXPECT_EQ(f.avgMs, 12);
  EXPECT_EQ(f.bestMs, 10);
  EXPECT_EQ(f.worstMs, 14);
  EXPECT_EQ(f.medianMs, 12);
  EXPECT_EQ(f.jitterMs, 3) << "|14 - 10| and |12 - 14|, over the replies in order";
  ASSERT_TRUE(f.stddevMs);
  // Population deviation: sqrt((4 + 4 + 0) / 3) = sqrt(8/3) ≈ 1.632993.
  EXPECT_NEAR(*f.stddevMs, 1.632993, 1e-6);
  const insight::path::HopSummary s = window.summary();
  // Here the mean and the median are both 12, so this value does not show which one typicalMs
  // follows.
  EXPECT_EQ(s.typicalMs, 12);
  EXPECT_EQ(s.sent, 4U);
}

}  // namespace

namespace {

// The columns of `mtr --report`, and the same figures as JSON.
TEST(PathReport, TextAndJson) {
  insight::path::HopFigures first;
  first.address = "192.168.1.1";
  first.sent = 10;
  first.lastMs = 0.412;
  first.avgMs = 0.5;
  first.bestMs = 0.3;
  first.worstMs = 1.25;
  // Only fields that are set are reported, and this hop fills them all.
  first.stddevMs = 0.25;
  first.jitterMs = 0.1;
  insight::path::HopFigures silent;
  silent.sent = 10;
  silent.lossPercent = 100;
  const std::vector<insight::path::HopFigures> hops{first, silent};
  // The text rounds to one decimal, so 0.412 shows as 0.4, 1.25 as 1.2 and 0.25 as 0.2.
  EXPECT_EQ(insight::path::pathReportText("box", 1'765'643'160, hops),
            "Start: 2025-12-13T16:26:00+0000\n"
            "HOST: box                         Loss%   Snt   Last   Avg  Best  Wrst StDev\n"
            "  1.|-- 192.168.1.1                0.0%    10    0.4   0.5   0.3   1.2   0.2\n"
            "  2.|-- ???                      100.0%    10    0.0   0.0   0.0   0.0   0.0\n");
  // The JSON escapes the quote in the target and prints times with three decimals. For a silent
  // hop, loss and sent still appear while every time is null.
  EXPECT_EQ(insight::path::pathReportJson("t\"x", hops),
            "{\"target\":\"t\\\"x\",\"hops\":[{\"hop\":1,\"address\":\"192.168.1.1\",\"loss_percent\":0.0,\"sent\":10,"
            "\"last_ms\":0.412,\"avg_ms\":0.500,\"best_ms\":0.300,\"worst_ms\":1.250,\"stddev_ms\":0.250,"
            "\"jitter_ms\":0.100},{\"hop\":2,\"address\":null,\"loss_percent\":100.0,\"sent\":10,\"last_ms\":null,"
            "\"avg_ms\":null,\"best_ms\":null,\"worst_ms\":null,\"stddev_ms\":null,\"jitter_ms\":null}]}");
}

}  // namespace
