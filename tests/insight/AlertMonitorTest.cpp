// The alert debounce over runs of probes with made-up times. A run is a
// string, one character per probe 5 s apart: g a reply under the red limit,
// r a reply at or over it, x no reply; a '-' moves the clock 60 s on without
// a probe. The expectation has one character per probe: '.' nothing, B the
// "bad" notification, R the "recovered" one.
#include "insight/AlertMonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using insight::AlertKind;
using insight::AlertMonitor;
using insight::AlertRules;

AlertRules on(int red = 3, int loss = 20, int good = 3) { return {true, red, loss, good}; }

std::string feed(AlertMonitor& monitor, const std::string& run) {
  std::string told;
  std::int64_t t = 1'000'000;
  for (char c : run) {
    if (c == '-') {
      t += 60'000;
      continue;
    }
    const auto kind = monitor.add(t, c != 'x', c != 'g');
    told += !kind ? '.' : *kind == AlertKind::Bad ? 'B' : 'R';
    t += 5000;
  }
  return told;
}

struct Case {
  const char* name;
  AlertRules rules;
  std::string run;
  std::string expected;
};

TEST(AlertMonitor, DebounceOverProbeRuns) {
  const std::string calm(12, 'g');  // a minute of replies before the losses
  const std::string quiet(12, '.');
  const std::vector<Case> cases = {
      {"off by default: nothing at all", AlertRules{}, "gggrrrrrrgggg", "............."},
      {"three red in a row after a good start", on(), "ggg" "rrr", "....." "B"},
      {"two red in a row are not enough", on(3, 100), "gggrrgrrg", "........."},
      {"lost probes are red", on(3, 100), "gggxxx", ".....B"},
      {"recovery needs three good in a row", on(3, 100), "gggrrr" "ggrggg", ".....B" "....." "R"},
      {"before any state nothing is told", on(3, 100), "gg", ".."},
      {"never recovered at start", on(3, 100), "gggggg", "......"},
      {"bad at start is not told, its end is", on(3, 100), "rrrrrr" "ggg", "......" "..R"},
      {"loss over the minute: 3 of 12 lost is over 20 %", on(1000, 20), calm + "xgxgx", quiet + "....B"},
      {"loss at exactly the share is not over it", on(1000, 25), calm + "xxx" "x", quiet + "..." "B"},
      {"loss keeps it bad despite good probes", on(1000, 20, 3), calm + "xgxgx" "gggg", quiet + "....B" "...."},
      // The first loss leaves the minute 12 probes after it came; then the
      // good run that is already long enough recovers.
      {"recovers once the losses leave the minute", on(1000, 20, 3), calm + "xgxgx" "gggggggggg",
       quiet + "....B" ".......R.."},
      // Bad, recovered, bad again within the minute: the second bad waits
      // for the gap and is told at the first probe after it, as it still holds.
      {"a second bad within a minute waits", on(3, 100, 3), "ggg" "rrr" "ggg" "rrrrrrrrr",
       "..." "..B" "..R" "........B"},
      {"a change undone within the gap is never told", on(3, 100, 3), "ggg" "rrr" "ggg" "rrr" "ggg" "ggg",
       "..." "..B" "..R" "..." "..." "..."},
      {"after a long pause the next bad is told at once", on(3, 100, 3), "ggg" "rrr" "ggg" "-" "rrr",
       "..." "..B" "..R" "..B"},
      {"counts of one probe each", on(1, 100, 1), "grgrg", ".BR.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlertMonitor monitor(c.rules);
    EXPECT_EQ(feed(monitor, c.run), c.expected);
  }
}

TEST(AlertMonitor, SwitchingOnLateAnnouncesNothingOfTheStateThen) {
  AlertMonitor monitor;
  EXPECT_EQ(feed(monitor, "gggrrr"), "......");
  EXPECT_EQ(monitor.state(), AlertMonitor::State::Bad);
  monitor.setRules(on(3, 100, 3));
  // Bad when alerts came on: that is the start, recovery is news.
  EXPECT_EQ(feed(monitor, "rggg"), "...R");
}

TEST(AlertMonitor, SwitchingOffAndOnStartsOverWhatWasTold) {
  AlertMonitor monitor(on(3, 100, 3));
  EXPECT_EQ(feed(monitor, "gggrrr"), ".....B");
  monitor.setRules(AlertRules{false, 3, 100, 3});
  EXPECT_EQ(feed(monitor, "ggg"), "...");
  monitor.setRules(on(3, 100, 3));
  // Good when switched on again: not announced as a recovery.
  EXPECT_EQ(feed(monitor, "gg"), "..");
}

TEST(AlertMonitor, NewCountsApplyFromTheNextProbe) {
  AlertMonitor monitor(on(5, 100, 3));
  EXPECT_EQ(feed(monitor, "gggrr"), ".....");
  monitor.setRules(on(3, 100, 3));
  EXPECT_EQ(feed(monitor, "r"), "B");
}

TEST(AlertMonitor, LossesAcrossASuspendRaiseNothing) {
  AlertMonitor monitor(on(3, 100, 3));
  std::int64_t monotonic = 0, boottime = 0;
  auto probe = [&](bool received, std::int64_t sleptMs = 0) {
    monotonic += 5000;
    boottime += 5000 + sleptMs;
    return monitor.add(insight::ProbeSample{monotonic, boottime, received, received ? 20.0 : 0}, !received);
  };
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(probe(true));
  // The machine sleeps an hour; the probe after waking is lost, and so are
  // the next two while the network comes back: only those two count.
  EXPECT_FALSE(probe(false, 3'600'000));
  EXPECT_FALSE(probe(false));
  EXPECT_FALSE(probe(false));
  EXPECT_EQ(probe(false), AlertKind::Bad);
  // A reply across a suspend counts as any reply.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(probe(true));
  EXPECT_EQ(probe(true, 60'000), AlertKind::Recovered);
}

}  // namespace
