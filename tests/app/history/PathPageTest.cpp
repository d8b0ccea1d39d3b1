// The "Path" page: mtr's columns per hop, a silent hop as mtr names it,
// and the reading of the path in words below the table.
#include "app/history/PathPage.h"
#include "insight/path/PathReading.h"

#include <gtest/gtest.h>

namespace {

// Builds one hop's figures over 20 probes; an empty time leaves every time, StDev and Jttr unset,
// as for a silent hop, while a given time fills Last, Avg, Best and Wrst alike, with StDev and
// Jttr at 0.3.
insight::path::HopFigures hop(std::optional<std::string> address, double loss, std::optional<double> ms) {
  insight::path::HopFigures f;
  f.address = std::move(address);
  f.sent = 20;
  f.lossPercent = loss;
  f.lastMs = f.avgMs = f.bestMs = f.worstMs = ms;
  if (ms) f.stddevMs = f.jitterMs = 0.3;
  return f;
}

// Reads a row left to right; a cell with no item reads "(none)", so a missing item never matches
// an empty text.
QStringList rowOf(const QTableWidget& table, int row) {
  QStringList cells;
  for (int column = 0; column < table.columnCount(); ++column) {
    const QTableWidgetItem* item = table.item(row, column);
    cells << (item ? item->text() : QStringLiteral("(none)"));
  }
  return cells;
}

TEST(PathPage, EachHopInMtrsColumnsAndTheVerdictBelow) {
  app::PathPage page;
  EXPECT_EQ(page.table().rowCount(), 0);
  const std::vector<insight::path::HopFigures> hops = {hop("192.168.1.1", 0, 0.5), hop(std::nullopt, 100, std::nullopt),
                                                       hop("100.64.0.1", 5, 45.26)};
  page.showPath(hops, {"lag begins at hop 3, 100.64.0.1 (your provider's network): +45 ms from there to the target",
                       "hop 2 never answers, but the hops after it do: not a problem"});
  ASSERT_EQ(page.table().rowCount(), 3);
  ASSERT_EQ(page.table().columnCount(), 10);
  const QStringList header = {"Hop", "Host", "Loss%", "Snt", "Last", "Avg", "Best", "Wrst", "StDev", "Jttr"};
  for (int column = 0; column < 10; ++column)
    EXPECT_EQ(page.table().horizontalHeaderItem(column)->text(), header[column]);
  EXPECT_EQ(rowOf(page.table(), 0), QStringList({"1", "192.168.1.1", "0.0", "20", "0.5", "0.5", "0.5", "0.5",
                                                 "0.3", "0.3"}));
  EXPECT_EQ(rowOf(page.table(), 1), QStringList({"2", "???", "100.0", "20", "", "", "", "", "", ""}));
  // Times are shown to one decimal: 45.26 ms reads "45.3"; only the first six columns are checked
  // here.
  EXPECT_EQ(rowOf(page.table(), 2).mid(0, 6), QStringList({"3", "100.64.0.1", "5.0", "20", "45.3", "45.3"}));
  EXPECT_TRUE(page.verdictText().startsWith("lag begins at hop 3")) << page.verdictText().toStdString();
  // The reading's lines are joined by newlines, in the order given.
  EXPECT_TRUE(page.verdictText().contains("\nhop 2 never answers")) << page.verdictText().toStdString();

  // A shorter path after a route change leaves no rows of the longer one.
  page.showPath({hop("192.168.1.1", 0, 0.5)}, {});
  // Rows are replaced, not added to, so none from the three-hop path remain.
  EXPECT_EQ(page.table().rowCount(), 1);
  EXPECT_EQ(page.verdictText(), "");
}

}  // namespace
