// The agent's probes into a history file, written from its poll loop: the
// outcomes wait in memory and go in as one transaction every few seconds,
// probes older than the retention are deleted once a day. A file that
// cannot be written is said once on stderr; the probes wait (up to a bound)
// until it can be written again.
#pragma once

#include "history/HistoryStore.h"
#include "history/ProbeRecord.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace agent {

class AgentHistory {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWriteEvery{10};
  static constexpr std::size_t kPendingLimit = 200000;

  AgentHistory(std::string path, int days);
  ~AgentHistory();  // writes what is pending

  void record(history::ProbeRecord record);
  // When the next write is due (none: nothing waits).
  std::optional<Clock::time_point> nextWrite() const;
  // Writes the pending probes when due (or now, when forced).
  void write(Clock::time_point now, bool force = false);

 private:
  bool ensureOpen();
  void report(const std::string& what, const history::StoreResult& result);

  std::string path_;
  int days_;
  std::unique_ptr<history::HistoryStore> store_;
  std::vector<history::ProbeRecord> pending_;
  std::optional<Clock::time_point> due_;
  Clock::time_point nextRetention_{};
  bool complained_ = false;
};

}  // namespace agent
