// The options page through its fields, as a user edits them: each valid
// value is stored at once and reported, an invalid one is explained next to
// its field and not stored.
#include "app/options/HistoryOptionsPage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <map>
#include <vector>

namespace {

// Stands in for the settings store the page reads and writes through three callbacks. `store`
// answers reads by value name and takes every write, `writes` keeps each write in order, and
// `changes` counts change notifications; the first string each callback gets is ignored here.
struct PageFixture {
  std::map<QString, QString> store;
  std::vector<std::pair<QString, QString>> writes;
  int changes = 0;
  std::unique_ptr<app::HistoryOptionsPage> page;

  // The values are in the map before the page is built, so whatever the page shows on opening
  // comes from them.
  explicit PageFixture(std::map<QString, QString> stored = {}) : store(std::move(stored)) {
    page = std::make_unique<app::HistoryOptionsPage>(
        [this](const QString&, const QString& name) {
          const auto it = store.find(name);
          return it == store.end() ? QString() : it->second;
        },
        [this](const QString&, const QString& name, const QString& text) {
          store[name] = text;
          writes.emplace_back(name, text);
        },
        [this] { ++changes; });
  }
  // Finds each widget by object name; a field's error label is named after the field with "Error"
  // appended.
  QLineEdit& edit(const char* name) { return *page->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QLabel& error(const char* name) { return *page->findChild<QLabel*>(QString::fromLatin1(name) + "Error"); }
  QCheckBox& box(const char* name) { return *page->findChild<QCheckBox*>(QString::fromLatin1(name)); }
  // Setting the text and then ending the edit is what the tests treat as a user committing a
  // value.
  void type(const char* field, const QString& text) {
    edit(field).setText(text);
    emit edit(field).editingFinished();
  }
};

TEST(HistoryOptionsPage, ShowsWhatTheProgramUses) {
  PageFixture f({{"Green Below", "90"}, {"Red From", "80"}, {"Probe", "tcp:22"}, {"History Days", "junk"},
                 {"Metrics Listen", "127.0.0.1:9105"}, {"Overlay Graph", "True"}});
  // A pair out of order is read as the defaults.
  EXPECT_EQ(f.edit("GreenBelow").text(), "150");
  EXPECT_EQ(f.edit("RedFrom").text(), "300");
  EXPECT_EQ(f.edit("Probe").text(), "tcp:22");
  // "junk" is not a day count, so the field shows 30.
  EXPECT_EQ(f.edit("HistoryDays").text(), "30");
  EXPECT_EQ(f.edit("MetricsListen").text(), "127.0.0.1:9105");
  // Nothing is stored for this field, so it shows 3.
  EXPECT_EQ(f.edit("AlertRedProbes").text(), "3");
  EXPECT_FALSE(f.box("Alerts").isChecked());
  EXPECT_FALSE(f.box("StatisticsInTooltip").isChecked());
  EXPECT_TRUE(f.box("OverlayGraph").isChecked());
  EXPECT_TRUE(f.writes.empty()) << "opening the page stores nothing";
}

TEST(HistoryOptionsPage, EachFieldStoresValidTextAndExplainsInvalidText) {
  // `field` is the widget's object name; `valueName` is the stored name, which has spaces.
  struct Case {
    const char* field;
    const char* valueName;
    QString invalid;
    QString valid;
  };
  const std::vector<Case> cases = {
      {"Probe", "Probe", "tcp:0", "tcp:443"},
      {"HistoryDays", "History Days", "0", "7"},
      {"MetricsListen", "Metrics Listen", "localhost:9105", "9105"},
      {"AlertRedProbes", "Alert Red Probes", "0", "5"},
      {"AlertLossPercent", "Alert Loss Percent", "101", "40"},
      {"AlertGoodProbes", "Alert Good Probes", "many", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    PageFixture f;
    // Invalid text writes nothing and notifies nothing, but fills the field's error label.
    f.type(c.field, c.invalid);
    EXPECT_TRUE(f.writes.empty());
    EXPECT_EQ(f.changes, 0);
    EXPECT_FALSE(f.error(c.field).text().isEmpty());
    // Valid text gives exactly one write, of the typed text under the stored name, and one
    // notification.
    f.type(c.field, c.valid);
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0], std::make_pair(QString::fromLatin1(c.valueName), c.valid));
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(f.error(c.field).text().isEmpty()) << "the message goes once the text is right";
    // Finishing the edit again with the same text stores nothing new.
    emit f.edit(c.field).editingFinished();
    EXPECT_EQ(f.writes.size(), 1u);
  }
}

TEST(HistoryOptionsPage, ThresholdsAreStoredOnlyAsAnOrderedPair) {
  PageFixture f;
  auto* thresholdsError = f.page->findChild<QLabel*>("ThresholdsError");
  // With red still at its default of 300, the pair is out of order, so green is held back and the
  // shared pair label explains.
  f.type("GreenBelow", "400");  // over the red limit of 300
  EXPECT_TRUE(f.writes.empty());
  EXPECT_FALSE(thresholdsError->text().isEmpty());
  // 800 puts the pair in order, so the held-back 400 is stored beside it.
  f.type("RedFrom", "800");
  EXPECT_TRUE(thresholdsError->text().isEmpty());
  EXPECT_EQ(f.store["Green Below"], "400");
  EXPECT_EQ(f.store["Red From"], "800");
  // Text that is not a number leaves 800 stored and brings the pair's message back.
  f.type("RedFrom", "10 ms");
  EXPECT_EQ(f.store["Red From"], "800");
  EXPECT_FALSE(thresholdsError->text().isEmpty());
}

TEST(HistoryOptionsPage, SwitchesStoreTrueAndFalse) {
  for (const char* name : {"Alerts", "StatisticsInTooltip", "OverlayGraph"}) {
    SCOPED_TRACE(name);
    PageFixture f;
    // Each toggle stores "True" or "False" and notifies once, so two toggles give two writes.
    f.box(name).setChecked(true);
    f.box(name).setChecked(false);
    ASSERT_EQ(f.writes.size(), 2u);
    EXPECT_EQ(f.writes[0].second, "True");
    EXPECT_EQ(f.writes[1].second, "False");
    EXPECT_EQ(f.changes, 2);
  }
}

}  // namespace
