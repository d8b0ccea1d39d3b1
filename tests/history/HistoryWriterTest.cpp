// The writer the program records through: batches, and the stores it
// cannot write (locked, read-only, full) that must never stop it or lose
// what it holds.
#include "HistoryTestSupport.h"
#include "history/HistoryWriter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using history::HistoryWriter;
using history::ProbeRecord;
using history::StoreProblem;
using history_test::scalar;
using history_test::SmallDisk;
using history_test::TempFolder;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "history_store_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

struct Writer {
  std::vector<std::string> said;
  std::unique_ptr<HistoryWriter> writer;
  explicit Writer(const std::string& path, std::size_t limit = 200000, int batchMs = 60000, int latestMs = 50) {
    app();
    HistoryWriter::Options o;
    o.path = path;
    o.batchMs = batchMs;
    o.latestMs = latestMs;
    o.retryMs = 50;
    o.pendingLimit = limit;
    o.report = [this](const std::string& line) { said.push_back(line); };
    // The probes below are from November 2023; the retention must not
    // count them as old.
    o.nowUtcMs = [] { return std::int64_t{1'700'000'000'000}; };
    writer = std::make_unique<HistoryWriter>(o);
  }
  void probes(int count, int from = 0) {
    for (int i = 0; i < count; ++i)
      writer->record({1'700'000'000'000LL + from + i, "192.0.2.8", "192.0.2.8", "icmp", 0, std::chrono::milliseconds((from + i) % 300)});
  }
};

// Serves events until done; the limit only ends a hang (a copy on a thread
// of a loaded machine can take seconds).
bool runUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(HistoryWriter, BatchesAndLeavesNoTimerWhenIdle) {
  TempFolder dir;
  Writer w(dir.file("h.sqlite3"));
  EXPECT_FALSE(w.writer->batchScheduled());  // nothing pending, nothing to wake for
  w.probes(5);
  EXPECT_TRUE(w.writer->batchScheduled());
  EXPECT_FALSE(std::filesystem::exists(dir.file("h.sqlite3"))) << "written before the batch was due";
  ASSERT_TRUE(runUntil([&] { return w.writer->pending() == 0; }));
  EXPECT_EQ(scalar(dir.file("h.sqlite3"), "SELECT count(*) FROM probe"), "5");
  EXPECT_FALSE(w.writer->batchScheduled());
  EXPECT_TRUE(w.said.empty());
}

TEST(HistoryWriter, AProbeLateEnoughAfterTheLastWriteWritesTheBatchWithoutATimer) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  Writer w(path, 200000, 1000, 60000);
  w.probes(1);
  EXPECT_EQ(w.writer->pending(), 1U);
  EXPECT_TRUE(w.writer->batchScheduled());  // in case no probe follows
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // No event loop ran: the second probe writes both itself.
  w.probes(1, 1);
  EXPECT_EQ(w.writer->pending(), 0U);
  EXPECT_FALSE(w.writer->batchScheduled());
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "2");
  // Right after a write the next probe waits for the batch again.
  w.probes(1, 2);
  EXPECT_EQ(w.writer->pending(), 1U);
  EXPECT_TRUE(w.writer->batchScheduled());
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "2");
}

TEST(HistoryWriter, RetentionDeletesOnlyWhatIsOlderThanTheDays) {
  TempFolder dir;
  app();
  const std::int64_t now = 100LL * 24 * 3600 * 1000;
  HistoryWriter::Options o;
  o.path = dir.file("h.sqlite3");
  o.historyDays = 30;
  o.nowUtcMs = [now] { return now; };
  {
    HistoryWriter writer(o);
    const std::int64_t day = 24LL * 3600 * 1000;
    for (std::int64_t age : {31 * day, 30 * day + 1, 30 * day, 29 * day, std::int64_t{0}})
      writer.record({now - age, "t", "192.0.2.1", "icmp", 0, 1ms});
    writer.flush();  // the first write also runs the retention: nothing old yet
    writer.enforceRetention();
  }
  EXPECT_EQ(scalar(o.path, "SELECT count(*) FROM probe"), "3");
}

TEST(HistoryWriter, LockedFileKeepsProbesUntilItIsFree) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  Writer w(path);
  w.probes(1);
  w.writer->flush();
  // Another program holds the write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  w.probes(3, 1);
  w.writer->flush();
  EXPECT_EQ(w.writer->pending(), 3U);
  EXPECT_EQ(w.writer->problem(), StoreProblem::Locked);
  w.writer->flush();
  w.probes(1, 4);
  w.writer->flush();
  ASSERT_EQ(w.said.size(), 1U) << "said once, not at every try";
  EXPECT_NE(w.said[0].find("locked"), std::string::npos) << w.said[0];
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(runUntil([&] { return w.writer->pending() == 0; })) << "the retry never came";
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "5");
  ASSERT_EQ(w.said.size(), 2U);
  EXPECT_NE(w.said[1].find("written again"), std::string::npos);
}

TEST(HistoryWriter, PendingProbesAreBoundedOldestDroppedFirst) {
  TempFolder dir;
  // A folder where the file should be: it can never be opened.
  std::filesystem::create_directories(dir.file("h.sqlite3"));
  Writer w(dir.file("h.sqlite3"), 10);
  w.probes(25);
  w.writer->flush();
  EXPECT_EQ(w.writer->pending(), 10U);
  EXPECT_EQ(w.writer->dropped(), 15U);
  EXPECT_EQ(w.said.size(), 2U);  // dropping, and the file that cannot be opened
}

TEST(HistoryWriter, ReadOnlyDiskKeepsTheWriterRunning) {
  SmallDisk disk(1 << 20);
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  const std::string path = disk.path() + "/h.sqlite3";
  Writer w(path);
  w.probes(2);
  w.writer->flush();
  ASSERT_EQ(w.writer->pending(), 0U);
  // Closing and reopening the writer's file on a read-only disk: a new
  // writer, as after a restart.
  w.writer.reset();
  ASSERT_TRUE(disk.remountReadOnly(true));
  Writer again(path);
  again.probes(4, 2);
  again.writer->flush();
  EXPECT_EQ(again.writer->pending(), 4U);
  EXPECT_NE(again.writer->problem(), StoreProblem::None);
  ASSERT_EQ(again.said.size(), 1U);
  EXPECT_EQ(again.said[0], "velmora: history: the file " + path +
                               " is read-only; probes are kept in memory until it can be written");
  ASSERT_TRUE(disk.remountReadOnly(false));
  ASSERT_TRUE(runUntil([&] { return again.writer->pending() == 0; }));
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "6");
  EXPECT_EQ(scalar(path, "PRAGMA integrity_check"), "ok");
}

TEST(HistoryWriter, AReadOnlyFolderIsNamedAsSuch) {
  SmallDisk disk(1 << 20);
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  ASSERT_TRUE(disk.remountReadOnly(true));
  const std::string path = disk.path() + "/h.sqlite3";
  Writer w(path);
  w.probes(2);
  w.writer->flush();
  EXPECT_EQ(w.writer->pending(), 2U);
  ASSERT_EQ(w.said.size(), 1U);
  EXPECT_EQ(w.said[0], "velmora: history: the folder " + disk.path() + " is read-only, so " + path +
                           " cannot be written; probes are kept in memory until it can be written");
  ASSERT_TRUE(disk.remountReadOnly(false));
  ASSERT_TRUE(runUntil([&] { return w.writer->pending() == 0; }));
}

TEST(HistoryWriter, FullDiskKeepsProbesAndWritesThemWhenThereIsRoom) {
  SmallDisk disk(512 * 1024);
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  const std::string path = disk.path() + "/h.sqlite3";
  Writer w(path);
  w.probes(1);
  w.writer->flush();
  ASSERT_EQ(w.writer->pending(), 0U);
  // Fill what is left of the disk.
  const std::string filler = disk.path() + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
  }
  int round = 0;
  while (w.writer->problem() == StoreProblem::None && round < 200) {
    w.probes(500, 1 + round * 500);
    w.writer->flush();
    ++round;
  }
  EXPECT_EQ(w.writer->problem(), StoreProblem::Full);
  const std::size_t waiting = w.writer->pending();
  EXPECT_GT(waiting, 0U);
  ASSERT_EQ(w.said.size(), 1U);
  EXPECT_NE(w.said[0].find("disk full"), std::string::npos) << w.said[0];
  std::filesystem::remove(filler);
  ASSERT_TRUE(runUntil([&] { return w.writer->pending() == 0; }));
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), std::to_string(1 + round * 500));
  EXPECT_EQ(scalar(path, "PRAGMA integrity_check"), "ok");
}

TEST(HistoryWriter, DamageFoundWhileRunningMovesTheFileAside) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  {
    std::ofstream junk(path, std::ios::binary);
    junk << std::string(4096, 'z');
  }
  Writer w(path);
  w.probes(3);
  w.writer->flush();
  ASSERT_TRUE(runUntil([&] { return w.writer->pending() == 0; }));
  ASSERT_EQ(w.said.size(), 1U) << "nothing could be copied from it, and that goes unsaid";
  EXPECT_NE(w.said[0].find("moved to " + path + ".damaged-"), std::string::npos) << w.said[0];
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "3");
}

}  // namespace

namespace {

// Bytes of noise written over a page of probes in the middle of a history
// file of a few hundred kilobytes, as a failing disk or a stray write
// leaves it: SQLite opens it and appends to its end without noticing.
void damageMiddle(const std::string& path) {
  const int page = std::stoi(scalar(path, "SELECT pageno FROM dbstat WHERE name = 'probe' AND pagetype = 'leaf'"
                                          " ORDER BY pageno LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat"
                                          " WHERE name = 'probe' AND pagetype = 'leaf')"));
  const int pageSize = std::stoi(scalar(path, "PRAGMA page_size"));
  ASSERT_GT(std::filesystem::file_size(path), 80'000u);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
  std::mt19937 random(3);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

TEST(HistoryWriter, DamageInTheMiddleIsFoundAtStartAndTheFileSetAside) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  {
    Writer w(path);
    w.probes(20000);
    w.writer->flush();
    ASSERT_EQ(w.writer->pending(), 0U);
  }
  {
    // Into the main file first, so the damage is not in the log.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  damageMiddle(path);
  Writer w(path);
  w.probes(5, 20000);
  w.writer->flush();
  // The readable probes of the old file are copied into the new one on a
  // thread; the new probes wait and follow them.
  ASSERT_TRUE(runUntil([&] { return w.writer->pending() == 0 && !w.writer->working(); }));
  EXPECT_EQ(w.writer->problem(), StoreProblem::None);
  ASSERT_EQ(w.said.size(), 2U);
  EXPECT_NE(w.said[0].find(path + " was damaged; moved to " + path + ".damaged-"), std::string::npos) << w.said[0];
  EXPECT_EQ(scalar(path, "PRAGMA integrity_check"), "ok");
  const int copied = std::stoi(scalar(path, "SELECT count(*) FROM probe")) - 5;
  EXPECT_GT(copied, 15000) << "the probes on the pages that could be read";
  EXPECT_LT(copied, 20000) << "those on the damaged pages could not";
  EXPECT_EQ(w.said[1].rfind("velmora: history: " + std::to_string(copied) + " probes copied from " + path +
                                ".damaged-",
                            0),
            0U)
      << w.said[1];
  EXPECT_EQ(scalar(path, "SELECT max(at_ms) - 1700000000000 FROM probe"), "20004") << "the new probes come last";
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    kept = kept || entry.path().filename().string().starts_with("h.sqlite3.damaged-");
  EXPECT_TRUE(kept);
}

}  // namespace

namespace {

// A file of the layout before (its minutes without steps and runs of lost
// probes) is summed up again on a thread of its own: the event loop goes on
// (a timer keeps ticking), the probes wait in memory and go in after.
TEST(HistoryWriter, AnOlderFileIsUpgradedOffTheEventLoop) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  {
    Writer w(path);
    w.probes(100000);
    w.writer->flush();
    ASSERT_EQ(w.writer->pending(), 0U);
  }
  std::string wholeMsSum;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string drop;
    for (const char* column :
         {"rtt_steps", "lead_lost", "lead_start", "first_reply", "trail_lost", "trail_start", "last_at", "lost_runs"})
      drop += std::string("ALTER TABLE probe_minute DROP COLUMN ") + column + ";";
    ASSERT_EQ(sqlite3_exec(db, (drop + history_test::kBackToWholeMilliseconds + "PRAGMA user_version = 3;").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    wholeMsSum = scalar(path, "SELECT sum(rtt_ms) FROM probe");
    sqlite3_close(db);
  }
  Writer w(path);
  w.probes(3, 100000);
  w.writer->flush();
  EXPECT_TRUE(w.writer->working());
  EXPECT_EQ(w.writer->pending(), 3U) << "the probes wait for the upgrade";
  int ticks = 0, ticksWhileWorking = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    if (w.writer->working()) ++ticksWhileWorking;
  });
  tick.start(5);
  QElapsedTimer waited;
  waited.start();
  while ((w.writer->working() || w.writer->pending() > 0) && waited.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(w.writer->working());
  EXPECT_EQ(w.writer->pending(), 0U);
  EXPECT_GT(ticksWhileWorking, 0) << "the event loop served while the file was upgraded";
  EXPECT_EQ(scalar(path, "PRAGMA user_version"), "5");
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "100003");
  // The older probes' whole milliseconds are microseconds now.
  EXPECT_EQ(scalar(path, "SELECT sum(rtt_us) / 1000 FROM probe WHERE id <= 100000"), wholeMsSum);
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe WHERE rtt_us % 1000 != 0 AND id <= 100000"), "0");
  EXPECT_EQ(scalar(path, "SELECT sum(sent) FROM probe_minute"), "100003");
  EXPECT_TRUE(w.said.empty()) << w.said.front();
}

}  // namespace

namespace {

// Damage a reader found is set aside only while it is still the file being
// written: a second report of the same file, after it was set aside, must
// not set the new one aside too.
TEST(HistoryWriter, DamageAReaderFoundSetsThatFileAsideOnly) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  Writer w(path);
  w.probes(3);
  w.writer->flush();
  ASSERT_EQ(w.writer->pending(), 0U);
  const std::uint64_t first = HistoryWriter::inodeOf(path);
  ASSERT_NE(first, 0U);
  w.writer->damageFound(first + 1);
  EXPECT_TRUE(w.said.empty()) << "another file";
  w.writer->damageFound(first);
  ASSERT_TRUE(runUntil([&] { return !w.writer->working(); }));
  ASSERT_EQ(w.said.size(), 2U);
  EXPECT_NE(w.said[0].find(" was damaged; moved to "), std::string::npos) << w.said[0];
  EXPECT_NE(w.said[1].find("3 probes copied"), std::string::npos) << w.said[1];
  w.probes(2, 3);
  w.writer->flush();
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "5");
  w.writer->damageFound(first);
  EXPECT_EQ(w.said.size(), 2U) << "the file reported is not the one written now";
}

}  // namespace
