// Records probes into the history store from the event loop: probes are
// collected and written as one transaction. The first probe that arrives
// eight seconds or more after the last write writes the batch, in the
// probe's own wake-up; a timer writes it only when no probe follows in time.
// So a program probing every few seconds commits every other probe or so
// and never wakes just to write, and an idle program has no timer running.
// A store that cannot be written (locked, full, read-only, damaged) never
// holds up the caller: the problem is said once on stderr, the probes wait
// in memory (up to a bound) and go in when the store can take them again.
// What takes seconds is done on a thread of its own while the probes wait
// the same way: upgrading a file of an older layout, and copying what can
// be read of a damaged file into the new one.
#pragma once

#include "history/HistoryStore.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <atomic>
#include <deque>
#include <vector>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace history {

class HistoryWriter : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::string path = defaultHistoryPath();
    // A probe arriving this long after the last write writes the batch.
    int batchMs = 8000;
    // The longest a probe waits when none follows in time: then a timer
    // writes it. What a killed program loses is at most this much.
    int latestMs = 10000;
    int retryMs = 15000;   // after a failed write
    std::size_t pendingLimit = 200000;  // probes kept while the store is unwritable
    int historyDays = 30;  // older probes are deleted once a day
    std::function<void(const std::string&)> report;   // one line; stderr when empty
    std::function<std::int64_t()> nowUtcMs;           // the wall clock when empty
  };

  explicit HistoryWriter(Options options);
  ~HistoryWriter() override;  // writes what is pending, once

  void record(ProbeRecord record);
  // One round of a path's hops, written with the next batch of probes.
  void recordHops(std::vector<HopRecord> round);
  // Writes the pending probes now.
  void flush();
  // Deletes what is older than the retention (also done once a day).
  void enforceRetention();
  // A reader (the history window) found the file with this inode damaged:
  // it is set aside as a write that found damage would, unless it is no
  // longer the file being written (set aside already).
  void damageFound(std::uint64_t inode);
  // The inode of a file, 0 when there is none.
  static std::uint64_t inodeOf(const std::string& path);

  std::size_t pending() const { return pending_.size(); }
  std::size_t dropped() const { return dropped_; }
  StoreProblem problem() const { return problem_; }
  bool batchScheduled() const { return batch_.isActive(); }
  // An upgrade or a rescue is running on its own thread.
  bool working() const { return working_; }

 private:
  void writePending();
  bool ensureOpen();
  // Moves the damaged file aside (said once); the next write starts anew.
  void setAside();
  // Opens (upgrading) the file on a thread and, when rescuing is given,
  // copies what can be read of that damaged file into it first; the store
  // comes back to this thread in workDone().
  void startWork(std::string rescuing);
  void workDone();
  void failed(const StoreResult& result);
  void say(const std::string& line);
  std::int64_t now() const;

  Options options_;
  std::unique_ptr<HistoryStore> store_;
  std::deque<ProbeRecord> pending_;
  std::deque<HopRecord> pendingHops_;
  std::size_t dropped_ = 0;
  StoreProblem problem_ = StoreProblem::None;
  bool droppingReported_ = false;
  bool retentionDue_ = true;
  std::chrono::steady_clock::time_point lastWrite_ = std::chrono::steady_clock::now();
  QTimer batch_;
  QTimer daily_;
  bool working_ = false;
  std::thread worker_;
  std::atomic<bool> stopWorker_{false};
  // Filled by the worker, read once it has been joined.
  std::unique_ptr<HistoryStore> workStore_;
  StoreResult workResult_;
  std::string workAside_;
  std::uint64_t rescued_ = 0;
  bool rescueDamaged_ = false;
};

}  // namespace history
