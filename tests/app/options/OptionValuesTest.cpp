// The checks of the options page and how the program reads the values:
// what may be stored, and what a store with missing or bad values means.
#include "app/options/OptionValues.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

using Check = std::optional<QString> (*)(const QString&);

// Each case pairs a check with texts it must accept and texts it must refuse. Accepting means
// returning no message. Refusing means returning a message that is not empty, so a check that
// refuses with an empty string fails here.
TEST(OptionValues, ChecksAcceptAndRefuse) {
  struct Case {
    const char* what;
    Check check;
    std::vector<const char*> accepted;
    std::vector<const char*> refused;
  };
  const std::vector<Case> cases = {
      {"threshold", app::thresholdError, {"1", "150", " 300 ", "600000"}, {"", "0", "600001", "-5", "1e3", "15O", "12.5", "1234567890"}},
      {"probe", app::probeMethodError, {"auto", "icmp", "tcp:443", "tcp:1", "tcp:65535", " icmp ", "", "ICMP"},
       {"tcp", "tcp:", "tcp:0", "tcp:65536", "tcp:4 43", "tcp:-1", "udp:53", "tcp:443x"}},
      {"history days", app::historyDaysError, {"1", "30", "36500"}, {"0", "36501", "", "30d"}},
      {"metrics", app::metricsListenError, {"", "9105", ":9105", "127.0.0.1:9105", "[::1]:9105", "0.0.0.0:9105"},
       {"localhost:9105", "127.0.0.1", "127.0.0.1:99999", "abc"}},
      {"alert probes", app::alertProbesError, {"1", "3", "1000"}, {"0", "1001", "", "three"}},
      {"alert loss", app::alertLossPercentError, {"1", "20", "100"}, {"0", "101", "", "20%"}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case's name to every failure inside the loop, so a failing text shows
    // which check it was given to.
    SCOPED_TRACE(c.what);
    for (const char* text : c.accepted) EXPECT_FALSE(c.check(QString::fromUtf8(text))) << '"' << text << '"';
    for (const char* text : c.refused) {
      const auto error = c.check(QString::fromUtf8(text));
      // Both halves are needed: an engaged optional alone would let an empty refusal pass as a
      // real error message.
      EXPECT_TRUE(error && !error->isEmpty()) << '"' << text << '"';
    }
  }
}

// A pair passes only when the green limit is strictly below the red one. Equal limits, a green
// limit that is not a number and an empty red limit each give an error.
TEST(OptionValues, ThresholdPairKeepsGreenBelowRed) {
  EXPECT_FALSE(app::thresholdPairError("100", "200"));
  EXPECT_TRUE(app::thresholdPairError("200", "200"));
  EXPECT_TRUE(app::thresholdPairError("300", "200"));
  EXPECT_TRUE(app::thresholdPairError("x", "200"));
  EXPECT_TRUE(app::thresholdPairError("100", ""));
}

// The reader ignores its section argument and returns an empty QString for a missing name. For
// readLiveOptions, a missing value and an empty one therefore look the same.
TEST(OptionValues, ReadingTakesDefaultsForWhatIsMissingOrBad) {
  struct Case {
    const char* name;
    std::map<QString, QString> store;
    app::LiveOptions expected;
  };
  app::LiveOptions all;
  all.thresholds = {100, 200};
  // The alert fields follow the order the "every value set" case stores them in: enabled, red
  // probes, loss percent, good probes.
  all.alerts = {true, 5, 50, 4};
  all.statisticsInTooltip = true;
  all.overlayGraph = true;
  // Only the switch is on, because "1" reads as on. The three refused counts (0, 200, "x") leave
  // their defaults, so the rest equals a default LiveOptions.
  app::LiveOptions badAlerts;
  badAlerts.alerts.enabled = true;
  const std::vector<Case> cases = {
      {"empty store: everything off, the original thresholds", {}, app::LiveOptions{}},
      {"every value set",
       {{"Green Below", "100"}, {"Red From", "200"}, {"Alerts", "True"}, {"Alert Red Probes", "5"},
        {"Alert Loss Percent", "50"}, {"Alert Good Probes", "4"}, {"Statistics In Tooltip", "true"},
        {"Overlay Graph", "-1"}},
       all},
      {"bad counts take their defaults each",
       {{"Alerts", "1"}, {"Alert Red Probes", "0"}, {"Alert Loss Percent", "200"}, {"Alert Good Probes", "x"}},
       badAlerts},
      {"flags that are no Boolean are off", {{"Statistics In Tooltip", "yes"}, {"Overlay Graph", ""}}, app::LiveOptions{}},
      {"explicit False", {{"Alerts", "False"}, {"Statistics In Tooltip", "False"}, {"Overlay Graph", "False"}},
       app::LiveOptions{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = [&](const QString&, const QString& name) {
      const auto it = c.store.find(name);
      return it == c.store.end() ? QString() : it->second;
    };
    // The whole struct is compared with operator==, so a single field read wrongly fails the case
    // without naming that field.
    EXPECT_TRUE(app::readLiveOptions(read) == c.expected);
  }
}

}  // namespace
