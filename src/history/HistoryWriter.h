// Records probes into the history store from the event loop: probes are
// collected and written as one transaction a couple of seconds after the
// first of a batch, so an idle program has no timer running. A store that
// cannot be written (locked, full, read-only, damaged) never holds up the
// caller: the problem is said once on stderr, the probes wait in memory
// (up to a bound) and go in when the store can take them again.
#pragma once

#include "history/HistoryStore.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace history {

class HistoryWriter : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::string path = defaultHistoryPath();
    int batchMs = 2000;    // the first probe of a batch waits at most this long
    int retryMs = 15000;   // after a failed write
    std::size_t pendingLimit = 200000;  // probes kept while the store is unwritable
    int historyDays = 30;  // older probes are deleted once a day
    std::function<void(const std::string&)> report;   // one line; stderr when empty
    std::function<std::int64_t()> nowUtcMs;           // the wall clock when empty
  };

  explicit HistoryWriter(Options options);
  ~HistoryWriter() override;  // writes what is pending, once

  void record(ProbeRecord record);
  // Writes the pending probes now.
  void flush();
  // Deletes what is older than the retention (also done once a day).
  void enforceRetention();

  std::size_t pending() const { return pending_.size(); }
  std::size_t dropped() const { return dropped_; }
  StoreProblem problem() const { return problem_; }
  bool batchScheduled() const { return batch_.isActive(); }

 private:
  bool ensureOpen();
  void failed(const StoreResult& result);
  void say(const std::string& line);
  std::int64_t now() const;

  Options options_;
  std::unique_ptr<HistoryStore> store_;
  std::deque<ProbeRecord> pending_;
  std::size_t dropped_ = 0;
  StoreProblem problem_ = StoreProblem::None;
  bool droppingReported_ = false;
  bool retentionDue_ = true;
  QTimer batch_;
  QTimer daily_;
};

}  // namespace history
