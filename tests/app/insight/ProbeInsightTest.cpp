// What the history records for each probe the echo cycle reports: the
// address column holds the address as printed, for either family.
#include "app/insight/ProbeInsight.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "app_insight_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

TEST(ProbeInsight, HistoryRecordsThePrintedAddressOfEitherFamily) {
  app();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath("history.sqlite3").toStdString();
  struct Case {
    const char* addressText;
    std::uint32_t address;
    const char* recorded;
  };
  const Case cases[] = {
      {"2001:db8::7", 0, "2001:db8::7"},
      {"192.0.2.8", inet_addr("192.0.2.8"), "192.0.2.8"},
      // Outcomes that carry only the IPv4 number are still recorded by it.
      {"", inet_addr("10.1.2.3"), "10.1.2.3"},
  };
  {
    app::InsightSettings settings;
    settings.historyPath = path;
    app::ProbeInsight insight(settings);
    for (const Case& c : cases) {
      ping::ProbeOutcome outcome;
      outcome.target = "host";
      outcome.address = c.address;
      outcome.addressText = c.addressText;
      outcome.roundTripMs = 5;
      insight.probeFinished(outcome);
    }
    ASSERT_NE(insight.historyWriter(), nullptr);
    insight.historyWriter()->flush();
  }
  history::StoreResult result;
  const auto store = history::HistoryStore::open(path, history::HistoryStore::Mode::ReadOnly, result);
  ASSERT_TRUE(store);
  std::vector<std::string> addresses;
  store->read({}, [&](const history::HistoryStore::Row& row) {
    addresses.push_back(row.record.address);
    return true;
  });
  ASSERT_EQ(addresses.size(), std::size(cases));
  for (std::size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(addresses[i], cases[i].recorded) << i;
}

}  // namespace
