// velmora-history run for real over a history file written by the store.
#include "HistoryTestSupport.h"
#include "HistoryToolArguments.h"
#include "Process.h"
#include "history/HistoryExport.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

using history::HistoryStore;
using history::ProbeRecord;

// Wall-clock milliseconds since the Unix epoch, the same scale as the probe timestamps, so records
// placed at now minus an offset land inside or outside a relative --since window as intended.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives each test its own scratch folder with a history file opened read-write through the store;
// tests append records through the store and then read them back only through the separate tool
// process.
class VelmoraHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array rather
    // than a string literal.
    char pattern[] = "/tmp/velmora-history-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/history.sqlite3";
    history::StoreResult result;
    store = HistoryStore::open(path, HistoryStore::Mode::ReadWrite, result);
    // A fatal assertion here keeps the test body from running against a null store; result.message
    // carries the store's reason.
    ASSERT_TRUE(store) << result.message;
  }
  void TearDown() override {
    // The store is released before the folder is removed, so its open handle is closed before the
    // files go.
    store.reset();
    std::filesystem::remove_all(dir);
  }
  testsupport::CommandResult tool(std::vector<std::string> args) {
    // Every call therefore runs the built binary against this fixture's file, and callers pass
    // arguments starting from the command name.
    args.insert(args.begin(), {VELMORA_HISTORY_TOOL, "--db", path});
    return testsupport::run(args);
  }

  std::string dir, path;
  std::unique_ptr<HistoryStore> store;
};

// Turns a test table entry into the record's round-trip field: 20 becomes 20 ms (20000
// microseconds), and an empty entry stays empty, which the records below pair with a non-zero
// status to mark a lost probe.
std::optional<std::chrono::microseconds> asMeasured(std::optional<std::int32_t> ms) {
  if (!ms) return std::nullopt;
  return std::chrono::milliseconds(*ms);
}

TEST_F(VelmoraHistory, StatsOverTheProbesInTheirOrder) {
  const std::int64_t now = nowMs();
  // Two hours ago a slow, lossy spell on another host; in the last hour
  // 10, lost, 30, 20 to 192.0.2.8.
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{
      {now - 7'200'000, "far.example", "192.0.2.1", "icmp", 0, 900ms},
      {now - 7'100'000, "far.example", "192.0.2.1", "icmp", 11010, {}},
      {now - 3'000'000, "192.0.2.8", "192.0.2.8", "icmp", 0, 10ms},
      {now - 2'000'000, "192.0.2.8", "192.0.2.8", "icmp", 11010, {}},
      {now - 1'000'000, "192.0.2.8", "192.0.2.8", "icmp", 0, 30ms},
      {now - 500'000, "192.0.2.8", "192.0.2.8", "icmp", 0, 20ms},
  }));
  const auto recent = tool({"stats", "--since", "1h"});
  ASSERT_EQ(recent.exitCode, 0) << recent.err;
  // Diffs in sent order 20, 10: J = 1.25, then 1.796875; mean 15.
  EXPECT_NE(recent.out.find("sent 4, received 3, loss 25.00 %"), std::string::npos) << recent.out;
  // Mean (10+30+20)/3 = 20; squared deviations 100+100+0 = 200, divided by 3 rather than 2 gives
  // 66.67, whose root is 8.165, so the tool reports the population deviation.
  EXPECT_NE(recent.out.find("min 10.000 ms, avg 20.000 ms, max 30.000 ms, stddev 8.165 ms"), std::string::npos)
      << recent.out;
  EXPECT_NE(recent.out.find("p50 20.000 ms, p95 30.000 ms"), std::string::npos) << recent.out;
  EXPECT_NE(recent.out.find("1.797 ms (RFC 3550), 15.000 ms (mean difference"), std::string::npos) << recent.out;

  // Without --since or --target every record counts: 6 sent, 2 lost, 2/6 = 33.33 %.
  const auto all = tool({"stats"});
  EXPECT_NE(all.out.find("sent 6, received 4, loss 33.33 %"), std::string::npos) << all.out;
  const auto far = tool({"stats", "--target", "far.example", "--since", "3h"});
  EXPECT_NE(far.out.find("sent 2, received 1, loss 50.00 %"), std::string::npos) << far.out;
  // An unknown target still exits 0: zero probes report 0.00 % loss rather than failing on the
  // division, and the timing figures print as a dash.
  const auto nothing = tool({"stats", "--target", "nobody"});
  ASSERT_EQ(nothing.exitCode, 0);
  EXPECT_NE(nothing.out.find("sent 0, received 0, loss 0.00 %"), std::string::npos) << nothing.out;
  EXPECT_NE(nothing.out.find("min -, avg -"), std::string::npos) << nothing.out;
}

// Target and gateway probes are stored side by side, and stats must judge from the gateway's
// figures whether the target's delay arises on the local network; only the verdict wording and the
// gateway figures it quotes are checked.
TEST_F(VelmoraHistory, StatsSayWhereTheLagIsFromTheGatewayProbes) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::int32_t>> target, gateway;  // empty: lost
    const char* verdictLine;  // nullptr: no verdict line at all
  };
  const std::vector<Case> cases = {
      {"gateway slow too", {300, 250, 400}, {200, 180, 190}, "verdict      local network (gateway p50 190.000 ms"},
      {"gateway losing", {{}, {}, 20}, {2, {}, {}}, "verdict      local network (gateway p50 2.000 ms, loss 66.67 %)"},
      {"gateway fine", {300, 250, 400}, {2, 3, 2}, "verdict      beyond your network (gateway p50 2.000 ms, loss 0.00 %)"},
      {"target fine", {20, 25, 30}, {200, 300, 250}, "verdict      none (gateway p50 250.000 ms"},
      // The target's replies passed the gateway: silent to echoes, it ignores them.
      {"gateway silent", {300, 250, 400}, {{}, {}, {}}, "verdict      unknown (gateway p50 -, loss 100.00 %)"},
      {"no gateway probed", {300, 250, 400}, {}, nullptr},
  };
  // TearDown then SetUp gives each case an empty history file, so one case's records never count
  // in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::int64_t now = nowMs();
    std::vector<ProbeRecord> records;
    // Walks to the longer of the two lists, so one list may be shorter than the other; the empty
    // gateway list of the last case adds no gateway rows.
    for (std::size_t i = 0; i < std::max(c.target.size(), c.gateway.size()); ++i) {
      // Target probes one second apart, starting a minute ago and well inside the hour; answered
      // ones get status 0, lost ones 11010 with no round trip.
      if (i < c.target.size())
        records.push_back({now - 60'000 + static_cast<std::int64_t>(i) * 1000, "192.0.2.8", "192.0.2.8", "icmp",
                           c.target[i] ? 0U : 11010U, asMeasured(c.target[i])});
      if (i < c.gateway.size()) {
        // Each gateway probe is stamped 10 ms after the target probe of the same index, the order
        // the program records them in.
        ProbeRecord g{now - 59'990 + static_cast<std::int64_t>(i) * 1000, "10.0.0.1", "10.0.0.1", "icmp",
                      c.gateway[i] ? 0U : 11010U, asMeasured(c.gateway[i])};
        g.role = history::SourceRole::Gateway;
        records.push_back(g);
      }
    }
    ASSERT_TRUE(store->append(records));
    const auto out = tool({"stats", "--since", "1h"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    // The gateway's probes are not the target's.
    EXPECT_NE(out.out.find("sent " + std::to_string(c.target.size()) + ","), std::string::npos) << out.out;
    if (c.verdictLine) {
      EXPECT_NE(out.out.find(c.verdictLine), std::string::npos) << out.out;
    } else {
      // With no gateway rows the tool prints no verdict at all, not an unknown one.
      EXPECT_EQ(out.out.find("verdict"), std::string::npos) << out.out;
    }
  }
}

TEST_F(VelmoraHistory, ExportsCsvByRfc4180AndJson) {
  // 2023-11-14T22:13:20.005Z and a second later.
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{
      {1'700'000'000'005, "192.0.2.8", "192.0.2.8", "icmp", 0, 23ms},
      {1'700'000'001'005, "odd, \"name\"\nhere", "10.0.0.1", "icmp", 11003, {}},
      {1'700'000'002'005, "127.0.0.1", "127.0.0.1", "icmp", 0, 46us},
  }));
  // CRLF ends each record while the newline inside the quoted target stays a bare LF; a field
  // holding a comma, quote or newline is quoted with inner quotes doubled; the lost probe leaves
  // rtt_ms empty; and 46 microseconds prints as 0.046, so milliseconds carry three decimals.
  const auto csv = tool({"export", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "time_utc,target,address,method,status,rtt_ms\r\n"
            "2023-11-14T22:13:20.005Z,192.0.2.8,192.0.2.8,icmp,0,23.000\r\n"
            "2023-11-14T22:13:21.005Z,\"odd, \"\"name\"\"\nhere\",10.0.0.1,icmp,11003,\r\n"
            "2023-11-14T22:13:22.005Z,127.0.0.1,127.0.0.1,icmp,0,0.046\r\n");
  // The JSON array puts one object per line, escapes the quote and newline in the target, writes
  // rtt_ms as null for the lost probe and leaves numbers unquoted.
  const auto json = tool({"export", "--format", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n"
            "{\"time_utc\":\"2023-11-14T22:13:20.005Z\",\"target\":\"192.0.2.8\",\"address\":\"192.0.2.8\","
            "\"method\":\"icmp\",\"status\":0,\"rtt_ms\":23.000},\n"
            "{\"time_utc\":\"2023-11-14T22:13:21.005Z\",\"target\":\"odd, \\\"name\\\"\\nhere\","
            "\"address\":\"10.0.0.1\",\"method\":\"icmp\",\"status\":11003,\"rtt_ms\":null},\n"
            "{\"time_utc\":\"2023-11-14T22:13:22.005Z\",\"target\":\"127.0.0.1\",\"address\":\"127.0.0.1\","
            "\"method\":\"icmp\",\"status\":0,\"rtt_ms\":0.046}\n"
            "]\n");
  // Nothing that old is within the last day.
  const auto recent = tool({"export", "--since", "1d", "--format", "json"});
  // All three records are from a fixed past time, so a one-day window is empty and still yields a
  // valid empty array.
  EXPECT_EQ(recent.out, "[]\n");
}

// A target a spreadsheet would run as a formula is text in the CSV (a
// leading apostrophe) and as typed in the JSON.
TEST_F(VelmoraHistory, ExportsFormulaLikeTargetsAsTextInCsvOnly) {
  // Each target starting with =, +, -, @ or a tab is expected to gain a leading apostrophe; =a,b
  // also holds a comma, so the prefixed field is then quoted as well; a=b and ::1 start with none
  // of those characters and stay as they are.
  const struct {
    const char* target;
    const char* csvField;
  } cases[] = {
      {"=1+2", "'=1+2"},         {"+41 host", "'+41 host"}, {"-sum", "'-sum"},
      {"@here", "'@here"},       {"=a,b", "\"'=a,b\""},    {"\tx", "'\tx"},
      {"a=b", "a=b"},            {"::1", "::1"},
  };
  std::vector<ProbeRecord> records;
  // Timestamps one millisecond apart keep the records in table order.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    records.push_back({1'700'000'000'000 + static_cast<std::int64_t>(i), cases[i].target, "127.0.0.1", "icmp", 0, 1ms});
  ASSERT_TRUE(store->append(records));
  const auto csv = tool({"export", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const auto json = tool({"export", "--format", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  for (const auto& c : cases) {
    // The time column ends in Z and the address follows the target, so the search pins the whole
    // target field rather than matching a fragment of another one.
    EXPECT_NE(csv.out.find(std::string("Z,") + c.csvField + ",127.0.0.1,"), std::string::npos) << c.target << "\n" << csv.out;
    // The JSON must hold the target exactly as jsonString renders the unchanged text, so no
    // apostrophe is added there.
    EXPECT_NE(json.out.find(history::jsonString(c.target)), std::string::npos) << c.target;
  }
}

TEST_F(VelmoraHistory, TailShowsTheLastProbesThenFollows) {
  std::vector<ProbeRecord> first;
  // Fifteen probes one second apart, with round trips 100 to 114 ms, so each printed line can be
  // told apart by its value.
  for (int i = 0; i < 15; ++i) first.push_back({1'700'000'000'000 + i * 1000, "t", "192.0.2.1", "icmp", 0, std::chrono::milliseconds(100 + i)});
  ASSERT_TRUE(store->append(first));
  const std::string log = dir + "/tail.log";
  testsupport::ChildProcess tail;
  // The tool keeps running as a child process whose output goes to the log file, read back below
  // as it grows.
  ASSERT_TRUE(tail.start({VELMORA_HISTORY_TOOL, "--db", path, "tail"}, {}, log));
  auto logText = [&] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // 114 ms is the newest probe, so once it shows, the listing has reached the end; ten seconds
  // bounds the wait.
  ASSERT_TRUE(testsupport::waitFor([&] { return logText().find("114.000 ms") != std::string::npos; },
                                   std::chrono::seconds(10)));
  // Seeing 105 but not 104 means exactly the last ten, 105 to 114, were listed.
  EXPECT_EQ(logText().find("104.000 ms"), std::string::npos) << "more than the last ten shown";
  EXPECT_NE(logText().find("105.000 ms"), std::string::npos);
  // A lost probe appended while tail runs must appear without restarting it, shown with its status
  // followed by a dash in place of a round trip.
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{{1'700'000'100'000, "t", "192.0.2.1", "icmp", 11010, {}}}));
  EXPECT_TRUE(testsupport::waitFor([&] { return logText().find("11010  -") != std::string::npos; },
                                   std::chrono::seconds(10)))
      << logText();
  // Stops the child before TearDown removes the folder holding the file and its log.
  tail.stop();
}

TEST_F(VelmoraHistory, TailAndExportShowTheTargetsProbesOnlyWithTheGatewaysBetween) {
  // Each target probe followed by a gateway probe, as the program records
  // them: the last ten shown are still the target's last ten.
  std::vector<ProbeRecord> records;
  // Fifteen target probes interleaved with fifteen gateway probes make 30 rows; were gateway rows
  // counted, the last ten would hold only five target probes, 110 to 114, and 105 would be
  // missing.
  for (int i = 0; i < 15; ++i) {
    records.push_back({1'700'000'000'000 + i * 1000, "t", "192.0.2.1", "icmp", 0, std::chrono::milliseconds(100 + i)});
    ProbeRecord gateway{1'700'000'000'010 + i * 1000, "10.0.0.1", "10.0.0.1", "icmp", 0, 2ms};
    gateway.role = history::SourceRole::Gateway;
    records.push_back(gateway);
  }
  ASSERT_TRUE(store->append(records));
  const std::string log = dir + "/tail.log";
  testsupport::ChildProcess tail;
  ASSERT_TRUE(tail.start({VELMORA_HISTORY_TOOL, "--db", path, "tail"}, {}, log));
  auto logText = [&] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ASSERT_TRUE(testsupport::waitFor([&] { return logText().find("114.000 ms") != std::string::npos; },
                                   std::chrono::seconds(10)));
  // Stopping before reading leaves the log complete for the checks that follow.
  tail.stop();
  const std::string shown = logText();
  EXPECT_EQ(shown.find("104.000 ms"), std::string::npos) << shown;
  EXPECT_NE(shown.find("105.000 ms"), std::string::npos) << shown;
  // No gateway address may appear anywhere in tail's output.
  EXPECT_EQ(shown.find("10.0.0.1"), std::string::npos) << shown;
  const auto csv = tool({"export", "--format", "csv"});
  // Export leaves gateway rows out as well, while the newest target probe is still written.
  EXPECT_EQ(csv.out.find("10.0.0.1"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",114.000\r\n"), std::string::npos) << csv.out;
}

TEST_F(VelmoraHistory, BadArgumentsExitWithTwoAndSayWhy) {
  // Each row pairs arguments with text expected on stderr; every case must exit with status 2 and
  // also print the usage text. A bare number, a sign, an unknown unit and a count too large to
  // hold in milliseconds are all rejected as durations.
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{}, "no command given"},
      {{"summary"}, "unknown command \"summary\""},
      {{"stats", "--since"}, "--since needs a value"},
      {{"stats", "--since", "30"}, "--since takes a duration"},
      {{"stats", "--since", "-3d"}, "--since takes a duration"},
      {{"stats", "--since", "3x"}, "--since takes a duration"},
      {{"stats", "--since", "99999999999999999999d"}, "--since takes a duration"},
      {{"stats", "--format", "csv"}, "\"--format\" is not an option of stats"},
      {{"export", "--since", "1d"}, "export needs --format"},
      {{"export", "--format", "xml"}, "--format is csv or json, not \"xml\""},
      {{"tail", "--since", "1d"}, "\"--since\" is not an option of tail"},
      {{"stats", "extra"}, "\"extra\" is not an option of stats"},
      {{"path", "--format", "csv"}, "--format is text or json, not \"csv\""},
  };
  for (const auto& [args, message] : table) {
    std::string joined;
    // The joined arguments label each case in failure output, since the table has no names.
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto r = tool(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: velmora-history"), std::string::npos);
  }
}

// Twenty rounds over four hops to one target in the last hour: hop 2
// answers only every other round itself while the hops after it lose
// nothing, and the delay rises at hop 3. Two days earlier the target lost
// every probe, which only a range reaching that far shows. Another target's
// rounds stay out of the first one's figures.
TEST_F(VelmoraHistory, PathShowsEachHopOverTheRangeAndWhereTheLagBegins) {
  using std::chrono::microseconds;
  const std::string target = "192.0.2.9";
  std::vector<history::HopRecord> rounds;
  const std::int64_t now = nowMs();
  // One round records four hops at one timestamp: hop 1 always at 1 ms, hop 2 at 2 ms in even
  // rounds and silent in odd ones, hop 3 near 200 ms, and hop 4 either the target near 201 ms or
  // silent when targetLost is set.
  auto round = [&](std::int64_t at, int n, bool targetLost) {
    rounds.push_back({at, target, 1, "192.168.1.1", microseconds(1000)});
    if (n % 2 == 0)
      rounds.push_back({at, target, 2, "100.64.0.1", microseconds(2000)});
    else
      rounds.push_back({at, target, 2, std::nullopt, std::nullopt});
    rounds.push_back({at, target, 3, "192.0.2.1", microseconds(200'000 + n)});
    if (targetLost)
      rounds.push_back({at, target, 4, std::nullopt, std::nullopt});
    else
      rounds.push_back({at, target, 4, target, microseconds(201'000 + n)});
  };
  // Five rounds two days back in which hop 4 never answers; a one-hour range must leave them out.
  for (int n = 0; n < 5; ++n) round(now - 2 * 86'400'000LL + n * 1000, n, true);
  for (int n = 0; n < 20; ++n) {
    round(now - 60'000 + n * 1000, n, false);
    // A second target's single-hop records, 900 ms each, share the hop-1 address but must stay out
    // of the first target's figures.
    rounds.push_back({now - 60'000 + n * 1000, "192.0.2.77", 1, "192.168.1.1", microseconds(900'000)});
  }
  ASSERT_TRUE(store->appendHops(rounds));

  const auto text = tool({"path", "--since", "1h", "--target", target});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out.find("192.0.2.77"), std::string::npos) << text.out;
  // Hop 2 is listed by address because it did answer in the even rounds.
  const std::vector<std::string> hopLines = {"1.|-- 192.168.1.1", "2.|-- 100.64.0.1", "3.|-- 192.0.2.1",
                                             "4.|-- 192.0.2.9"};
  for (const std::string& line : hopLines) EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  // Hop 2 answered 10 of 20 rounds, giving 50.0%.
  EXPECT_NE(text.out.find("50.0%"), std::string::npos) << text.out;
  // Delay jumps from about 2 ms at hop 2 to about 200 ms at hop 3, so the lag is placed at hop 3.
  EXPECT_NE(text.out.find("lag begins at hop 3"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("hop 2 drops 50 % of its own answers but the hops after it do not: not a problem"),
            std::string::npos)
      << text.out;
  // Within the hour hop 4 answered every round, so no loss origin is reported.
  EXPECT_EQ(text.out.find("loss begins"), std::string::npos) << text.out;

  // Over everything kept, the lost rounds of two days ago count.
  const auto all = tool({"path", "--target", target});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(all.out.find("loss begins at hop 4"), std::string::npos) << all.out;

  // Without --target the JSON covers every target in range, so both appear.
  const auto json = tool({"path", "--since", "1h", "--format", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"target\":\"192.0.2.9\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"target\":\"192.0.2.77\""), std::string::npos) << json.out;
}

TEST_F(VelmoraHistory, MissingOrDamagedFileIsAnErrorNotAnEmptyAnswer) {
  // A reader pointed at a missing file exits 1 with an error naming the path, rather than printing
  // empty figures.
  const auto missing = testsupport::run({VELMORA_HISTORY_TOOL, "--db", dir + "/none.sqlite3", "stats"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no readable history at " + dir + "/none.sqlite3"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.sqlite3")) << "a reader must not create the file";
  {
    // 4096 bytes of one letter are not a SQLite database, so opening it must be reported as
    // damage.
    std::ofstream junk(dir + "/junk.sqlite3");
    junk << std::string(4096, 'j');
  }
  const auto junk = testsupport::run({VELMORA_HISTORY_TOOL, "--db", dir + "/junk.sqlite3", "stats"});
  EXPECT_EQ(junk.exitCode, 1);
  EXPECT_NE(junk.err.find("damaged"), std::string::npos) << junk.err;
}

// Noise over a page of probes: what can be read is printed (the
// probes before and after the damage), and stderr says that some could
// not be.
TEST_F(VelmoraHistory, ADamagedFileIsReadAsFarAsItCanBe) {
  // Starts an hour back so the 20000 probes, 100 ms apart (about 33 minutes in all), lie in the
  // past.
  const std::int64_t start = nowMs() - 3'600'000;
  std::vector<ProbeRecord> records;
  for (int i = 0; i < 20000; ++i)
    records.push_back({start + i * 100, "damaged.example", "192.0.2.9", "icmp", 0, std::chrono::milliseconds(10 + i % 50)});
  ASSERT_TRUE(store->append(records));
  store.reset();  // the last connection folds the log into the file
  // A page of the probes' table in the middle of the file.
  const std::string page = history_test::scalar(
      path, "SELECT pageno FROM dbstat WHERE name = 'probe' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 40");
  // The page size turns the chosen page number into a byte offset below.
  const std::string pageSize = history_test::scalar(path, "PRAGMA page_size");
  // OFFSET 40 took the 41st leaf page of the probe table, leaving readable pages on both sides;
  // page 1 holds the database header, so a later page keeps the damage within the table's rows.
  ASSERT_GT(std::atoi(page.c_str()), 1) << page;
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page n starts at (n - 1) times the page size.
    file.seekp(static_cast<std::streamoff>(std::atoi(page.c_str()) - 1) * std::atoi(pageSize.c_str()));
    const std::string noise(3000, '\x5a');
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  const auto exported = tool({"export", "--format", "csv"});
  // Damage is reported on stderr but is not fatal: the exit status stays 0.
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_NE(exported.err.find("damaged"), std::string::npos) << exported.err;
  std::size_t lines = 0;
  for (char c : exported.out) lines += c == '\n';
  // The count includes the header line, so an intact file would give 20001; more than 15000 shows
  // most pages were still read.
  EXPECT_GT(lines, 15000u) << "the probes on the pages that can be read";
  EXPECT_LT(lines, 20001u) << "the probes on the damaged pages cannot be";
  // Finding both the first and the last probe's time shows reading went on past the damaged page.
  EXPECT_NE(exported.out.find(history::isoTime(start)), std::string::npos) << "the first probe";
  EXPECT_NE(exported.out.find(history::isoTime(start + 19999 * 100)), std::string::npos) << "the last probe";
  const auto stats = tool({"stats"});
  EXPECT_EQ(stats.exitCode, 0) << stats.err;
  // Stats over the same file still print their figures rather than failing.
  EXPECT_NE(stats.out.find("probes       sent "), std::string::npos) << stats.out;
}

TEST(HistoryToolDurations, UnitsAndLimits) {
  using history_tool::parseDurationMs;
  // Each unit scales to milliseconds: 30d is 30 x 86,400,000 and 2w is fourteen days.
  EXPECT_EQ(parseDurationMs("30d"), 30LL * 86'400'000);
  EXPECT_EQ(parseDurationMs("45s"), 45'000);
  EXPECT_EQ(parseDurationMs("90m"), 5'400'000);
  EXPECT_EQ(parseDurationMs("2w"), 14LL * 86'400'000);
  // Zero is a valid duration and must come back as a present 0, distinct from failure.
  EXPECT_EQ(parseDurationMs("0h"), 0);
  // Each rejected form returns an empty result: no digits, no unit, a sign, spaces, an upper-case
  // unit, a fraction or an exponent.
  for (const char* bad : {"", "d", "30", "+3d", " 3d", "3 d", "3D", "3.5h", "1e3s"}) EXPECT_FALSE(parseDurationMs(bad)) << bad;
}

}  // namespace
