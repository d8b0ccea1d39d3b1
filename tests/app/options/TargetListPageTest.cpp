// The further targets' page as a user edits it, over the real store in a
// folder of the test's own: every edit that leaves the list valid is
// stored at once in the list's key and reported; a row that does not read
// is pointed out and nothing is stored; the page's other values are stored
// under the program's key.
#include "app/options/TargetListPage.h"
#include "app/settings/FrmMainServices.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using settings::FurtherTarget;

// The page runs over the system services rather than a map, with XDG_CONFIG_HOME pointed into a
// temporary folder so every store lands in a file there. The two counters count the page's list
// and value callbacks.
struct PageOnDisk {
  QTemporaryDir home;
  int listChanges = 0;
  int valueChanges = 0;
  app::FrmMainServices services;
  std::unique_ptr<app::TargetListPage> page;

  PageOnDisk() {
    // This must happen before systemServices() so the store it opens lies in the temporary folder.
    // The final 1 overwrites any value already set.
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    services = app::systemServices();
    page = std::make_unique<app::TargetListPage>(
        services.readSetting, services.writeSetting, services.writeSettings, [this] { ++listChanges; },
        [this] { ++valueChanges; });
  }
  ~PageOnDisk() { unsetenv("XDG_CONFIG_HOME"); }
  // Reads back through the same reader the page writes with, so the list is checked as the program
  // would load it.
  std::vector<FurtherTarget> stored() const { return app::readTargetList(services.readSetting); }
  QString storeText() const {
    // Returns an empty string when the file cannot be opened, so the contains() check below then
    // fails rather than crashing.
    QFile file(home.path() + "/velmora/registry.reg");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The new row is always the last one. The target cell is written last, so when it changes, the
  // method and label cells already hold their texts.
  void add(const QString& target, const QString& method, const QString& label) {
    page->addTarget();
    QTableWidget& t = page->table();
    const int row = t.rowCount() - 1;
    t.item(row, app::TargetListPage::MethodColumn)->setText(method);
    t.item(row, app::TargetListPage::LabelColumn)->setText(label);
    t.item(row, app::TargetListPage::TargetColumn)->setText(target);
  }
  // The label is dereferenced without a check, so the page must have a child QLabel with exactly
  // this object name.
  QLabel& error(const char* name) { return *page->findChild<QLabel*>(QString::fromLatin1(name)); }
};

TEST(TargetListPage, EditsAreStoredInTheListsKeyAtOnce) {
  PageOnDisk p;
  EXPECT_TRUE(p.stored().empty());
  p.add("10.0.0.1", "", "router");
  p.add("game.example", "tcp:27015", "game");
  p.add("fd00::1", "icmp", "");
  EXPECT_EQ(p.stored(), (std::vector<FurtherTarget>{
                            {"10.0.0.1", "", "router"}, {"game.example", "tcp:27015", "game"}, {"fd00::1", "icmp", ""}}));
  // Printing the whole file on failure shows which section the list was actually written under.
  EXPECT_TRUE(p.storeText().contains("[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora\\Targets]"))
      << p.storeText().toStdString();
  EXPECT_GT(p.listChanges, 0);

  // Up and down, then a removal: the order and the shorter list are stored.
  p.page->table().setCurrentCell(2, 0);
  // With row 2 (fd00::1) current, -1 moves it up one, giving router, fd00::1, game.
  p.page->moveTarget(-1);
  EXPECT_EQ(p.stored()[1].target, "fd00::1");
  p.page->table().setCurrentCell(0, 0);
  // Row 0 is the router, so removing it leaves fd00::1 followed by game.
  p.page->removeTarget();
  EXPECT_EQ(p.stored(), (std::vector<FurtherTarget>{{"fd00::1", "icmp", ""}, {"game.example", "tcp:27015", "game"}}));

  // A fresh page shows what is stored.
  app::TargetListPage again(p.services.readSetting, p.services.writeSetting, p.services.writeSettings, {}, {});
  ASSERT_EQ(again.table().rowCount(), 2);
  EXPECT_EQ(again.table().item(1, app::TargetListPage::LabelColumn)->text(), "game");
}

// Each bad row goes in under the one valid row, so it is table row 1, reported to the user as "row
// 2". The stored list must stay the single valid row.
TEST(TargetListPage, ARowThatDoesNotReadStoresNothing) {
  PageOnDisk p;
  p.add("10.0.0.1", "", "");
  const int changes = p.listChanges;
  const struct {
    const char* target;
    const char* method;
  } bad[] = {{"two words", ""}, {"10.0.0.2", "ping"}, {"10.0.0.2", "tcp:0"}, {"a;b", ""}};
  for (const auto& b : bad) {
    p.add(b.target, b.method, "x");
    EXPECT_TRUE(p.error("TargetsError").text().contains("row 2")) << b.target << " " << b.method;
    EXPECT_EQ(p.stored(), (std::vector<FurtherTarget>{{"10.0.0.1", "", ""}})) << b.target << " " << b.method;
    // Removing the bad row again puts the next bad one at the same place and clears the error
    // shown once the loop ends.
    p.page->table().setCurrentCell(1, 0);
    p.page->removeTarget();
  }
  EXPECT_TRUE(p.error("TargetsError").text().isEmpty());
  EXPECT_EQ(p.listChanges, changes) << "an invalid row and its removal left the list as it was";
}

// Qt's setText and setCurrentIndex do not emit editingFinished or activated, so the test emits
// them itself, as a user's edit would.
TEST(TargetListPage, OverlayRowsAndTrayFollowAreStoredOnlyWhenValidAndChanged) {
  PageOnDisk p;
  QLineEdit& rows = *p.page->findChild<QLineEdit*>("OverlayRows");
  EXPECT_EQ(rows.text(), "1");
  rows.setText("0");
  emit rows.editingFinished();
  // "0" is refused: an error is shown and nothing reaches the store.
  EXPECT_FALSE(p.error("OverlayRowsError").text().isEmpty());
  EXPECT_TRUE(p.services.readSetting("Velmora", "Overlay Rows").isEmpty());
  rows.setText("3");
  emit rows.editingFinished();
  EXPECT_EQ(p.services.readSetting("Velmora", "Overlay Rows"), "3");
  QComboBox& follows = *p.page->findChild<QComboBox*>("TrayFollows");
  follows.setCurrentIndex(1);
  emit follows.activated(1);
  EXPECT_EQ(p.services.readSetting("Velmora", "Tray Follows"), "worst");
  QComboBox& colours = *p.page->findChild<QComboBox*>("OverlayRowColours");
  colours.setCurrentIndex(1);
  emit colours.activated(1);
  EXPECT_EQ(p.services.readSetting("Velmora", "Overlay Row Colours"), "caption");
  // Three values were stored (rows 3, worst, caption); the refused "0" made no report.
  EXPECT_EQ(p.valueChanges, 3);
}

}  // namespace
