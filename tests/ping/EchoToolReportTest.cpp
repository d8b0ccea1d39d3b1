// velmora-echo's JSON lines and closing summary, from given outcomes and
// figures.
#include "EchoToolReport.h"
#include "insight/RoundTripText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using echo_tool::probeJson;
using echo_tool::summaryText;

// Every outcome gets the same address text and the given caption round trip. The measured
// roundTrip is left as constructed, so tests that need it set it themselves.
ping::ProbeOutcome outcome(const std::string& target, std::uint32_t status, std::optional<std::int32_t> rtt,
                           const std::string& method = "icmp") {
  ping::ProbeOutcome o;
  o.target = target;
  o.addressText = "10.77.2.2";
  o.status = status;
  o.roundTripMs = rtt;
  o.method = method;
  return o;
}

TEST(EchoToolJson, OneObjectPerProbeWithNullForNoReply) {
  // 2026-12-13T02:36:26.123Z
  const std::int64_t at = 1797129386123;
  // The keys always come in this order. With no measured round trip, rtt_ms shows the caption's
  // whole milliseconds to three decimals, so 12 becomes 12.000. A missing reply becomes JSON null,
  // and a time of 0 prints as the epoch.
  EXPECT_EQ(probeJson(outcome("far.example", 0, 12, "tcp:443"), at),
            R"({"time_utc":"2026-12-13T02:36:26.123Z","target":"far.example","address":"10.77.2.2",)"
            R"("method":"tcp:443","status":0,"rtt_ms":12.000})");
  EXPECT_EQ(probeJson(outcome("far.example", 11010, std::nullopt), 0),
            R"({"time_utc":"1970-01-01T00:00:00.000Z","target":"far.example","address":"10.77.2.2",)"
            R"("method":"icmp","status":11010,"rtt_ms":null})");
}

// The caption has whole milliseconds; the line has the round trip as
// measured, with its microseconds as ping prints them.
TEST(EchoToolJson, RoundTripWithItsMicroseconds) {
  // The measured value wins over the caption: captioned 99 but measured 99600 us prints 99.600.
  // The search includes the closing brace, which pins rtt_ms as the last key.
  const struct {
    std::int32_t captionMs;
    std::chrono::microseconds measured;
    const char* rttMs;
  } cases[] = {
      {0, std::chrono::microseconds(46), "0.046"},   {0, std::chrono::microseconds(999), "0.999"},
      {1, std::chrono::microseconds(1000), "1.000"}, {23, std::chrono::microseconds(23456), "23.456"},
      {99, std::chrono::microseconds(99600), "99.600"},
  };
  for (const auto& c : cases) {
    ping::ProbeOutcome o = outcome("127.0.0.1", 0, c.captionMs);
    o.roundTrip = c.measured;
    const std::string line = probeJson(o, 0);
    EXPECT_NE(line.find(std::string("\"rtt_ms\":") + c.rttMs + "}"), std::string::npos) << line;
  }
}

// What velmora-echo prints after replies of 46, 70 and 60 us, as loopback
// answers: mean 58.667 us, population deviation sqrt(290.667 / 3) = 9.843
// us; differences 24 and 10 us: J = 1.5, then 1.5 + 8.5 / 16 us, mean 17 us.
TEST(EchoToolSummary, RepliesBelowAMillisecondKeepTheirMicroseconds) {
  insight::StatisticsAccumulator statistics;
  for (int us : {46, 70, 60}) {
    ping::ProbeOutcome o = outcome("127.0.0.1", 0, 0);
    o.roundTrip = std::chrono::microseconds(us);
    // Each sample takes its milliseconds from the measured microseconds, not from the caption's 0.
    // The jitter J above ends at 2.031 us, which prints as 0.002 ms.
    statistics.add({0, 0, true, insight::roundTripMilliseconds(*echo_tool::measuredRoundTrip(o))});
  }
  const std::string text = summaryText("127.0.0.1", statistics.finish(), 0, 2003);
  EXPECT_NE(text.find("\nrtt min/avg/max/mdev = 0.046/0.059/0.070/0.010 ms\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\njitter = 0.002 ms (RFC 3550), 0.017 ms mean difference\n"), std::string::npos) << text;
}

TEST(EchoToolJson, TargetTextIsEscapedAndKeptValidUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\nnew", R"("tab\there\nnew")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1b[31m\x7f", R"("\u001b[31m\u007f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"bad\xff", R"("bad\ufffd")"},
      {"cut\xc3", R"("cut\ufffd")"},           // sequence cut short at the end
      {"over\xc0\xaf", R"("over\ufffd\ufffd")"},  // overlong '/'
      {"sur\xed\xa0\x80", R"("sur\ufffd\ufffd\ufffd")"},  // a UTF-16 surrogate
      {"big\xf4\x90\x80\x80", R"("big\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
  };
  for (const auto& [target, expected] : cases) {
    const std::string line = probeJson(outcome(target, 0, 1), 0);
    const std::string key = "\"target\":";
    // The escaped target is the text between its key and the ,"address" that follows it.
    const auto begin = line.find(key) + key.size();
    const auto end = line.find(",\"address\"");
    EXPECT_EQ(line.substr(begin, end - begin), expected) << target;
  }
}

TEST(EchoToolSummary, ReadsLikePingWithRoundTripsAndJitter) {
  insight::ProbeStatistics s;
  s.sent = 4;
  s.received = 3;
  s.lossPercent = 25;
  s.minMs = 10;
  s.avgMs = 20;
  s.maxMs = 30;
  s.stddevMs = 8.16496580927726;
  s.jitterMs = 1.25;
  s.meanAbsoluteDiffMs = 10;
  // The deviation 8.16496... prints as 8.165. The loss prints as 25%, and the time is the last
  // argument, 3004 ms.
  EXPECT_EQ(summaryText("host", s, 0, 3004),
            "--- host velmora-echo statistics ---\n"
            "4 packets transmitted, 3 received, 25% packet loss, time 3004ms\n"
            "rtt min/avg/max/mdev = 10.000/20.000/30.000/8.165 ms\n"
            "jitter = 1.250 ms (RFC 3550), 10.000 ms mean difference\n");
}

TEST(EchoToolSummary, LeavesOutWhatWasNotMeasured) {
  insight::ProbeStatistics none;
  none.sent = 3;
  none.lossPercent = 100;
  // A part is printed only when its figure exists. Errors appear as "+2" only when nonzero. The
  // round-trip line needs a reply, and the jitter line is absent for a single reply whose jitter
  // fields were never set. The loss uses up to six significant digits, so 2 lost of 3 prints as
  // 66.6667.
  EXPECT_EQ(summaryText("h", none, 2, 2000),
            "--- h velmora-echo statistics ---\n"
            "3 packets transmitted, 0 received, +2 errors, 100% packet loss, time 2000ms\n");
  insight::ProbeStatistics one;
  one.sent = 3;
  one.received = 1;
  one.lossPercent = 100.0 * 2 / 3;
  one.minMs = one.avgMs = one.maxMs = 7;
  one.stddevMs = 0;
  EXPECT_EQ(summaryText("h", one, 0, 10),
            "--- h velmora-echo statistics ---\n"
            "3 packets transmitted, 1 received, 66.6667% packet loss, time 10ms\n"
            "rtt min/avg/max/mdev = 7.000/7.000/7.000/0.000 ms\n");
  // Default statistics, as when stopped before any probe, print zeros and no round-trip line.
  EXPECT_EQ(summaryText("h", insight::ProbeStatistics{}, 0, 0),
            "--- h velmora-echo statistics ---\n"
            "0 packets transmitted, 0 received, 0% packet loss, time 0ms\n");
}

TEST(EchoToolHostLine, OneLinePerTargetAsFpingEndsItsRun) {
  insight::ProbeStatistics replied;
  replied.sent = 3;
  replied.received = 2;
  replied.lossPercent = 100.0 / 3;
  replied.minMs = 0.041;
  replied.avgMs = 0.0526;
  replied.maxMs = 200.5;
  insight::ProbeStatistics silent;
  silent.sent = 3;
  silent.lossPercent = 100;
  const struct {
    std::string target;
    std::size_t width;
    insight::ProbeStatistics statistics;
    std::string line;
  } cases[] = {
      // fping truncates the loss to a whole percent: 1 of 3 lost is 33%.
      {"10.77.2.2", 9, replied, "10.77.2.2 : xmt/rcv/%loss = 3/2/33%, min/avg/max = 0.041/0.053/200.500"},
      // Names padded to the longest, so the columns line up.
      {"a", 4, replied, "a    : xmt/rcv/%loss = 3/2/33%, min/avg/max = 0.041/0.053/200.500"},
      // Without a reply there are no round trips to give.
      {"lost", 4, silent, "lost : xmt/rcv/%loss = 3/0/100%"},
      // Stopped before the first probe.
      {"h", 1, insight::ProbeStatistics{}, "h : xmt/rcv/%loss = 0/0/0%"},
  };
  // The loss is cut to a whole percent, so 33.33 becomes 33. The name is padded with blanks to the
  // given width before " : ", so "a" at width 4 gets three blanks. Round trips use three decimals,
  // so 0.0526 becomes 0.053, and are left out when nothing came back.
  for (const auto& c : cases) EXPECT_EQ(echo_tool::hostSummaryLine(c.target, c.width, c.statistics), c.line);
}

TEST(EchoToolHostLine, EachProbeShownAsTheOverlayWouldShowIt) {
  using ping::TrayPicture;
  // With the default thresholds, 149 ms is still green, 150 turns yellow and 300 is red, so each
  // bound applies from its own value. A nonzero status is red whatever the time, with the table's
  // caption or an empty one.
  const ping::LatencyThresholds thresholds;
  const struct {
    std::uint32_t status;
    std::int32_t ms;
    std::string caption;
    TrayPicture picture;
  } cases[] = {
      {0, 0, "Ping: 0ms", TrayPicture::Green},
      {0, 149, "Ping: 149ms", TrayPicture::Green},
      {0, 150, "Ping: 150ms", TrayPicture::Yellow},
      {0, 300, "Ping: 300ms", TrayPicture::Red},
      {11010, 0, "Request Timeout", TrayPicture::Red},
      {11003, 0, "Destination Host Not Reachable", TrayPicture::Red},
      {11013, 0, "", TrayPicture::Red},  // TTL expired: the table has no text for it
  };
  for (const auto& c : cases) {
    const auto shown = echo_tool::shownProbe(c.status, c.ms, thresholds);
    EXPECT_EQ(shown.caption, c.caption) << c.status << " " << c.ms;
    EXPECT_EQ(shown.picture, c.picture) << c.status << " " << c.ms;
  }
}

}  // namespace
