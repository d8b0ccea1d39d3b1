/*
 * Buffers probe records in memory and appends them to a HistoryStore in batches. record starts a
 * write deadline kWriteEvery after the first waiting record, write flushes once that deadline has
 * passed, and the destructor forces a last flush. The store is opened lazily and tried again at
 * each due write while it cannot be opened; failures are printed once until a write succeeds.
 */
#include "agent/AgentHistory.h"

#include <cstdio>

namespace agent {

AgentHistory::AgentHistory(std::string path, int days) : path_(std::move(path)), days_(days) { ensureOpen(); }

AgentHistory::~AgentHistory() { write(Clock::now(), true); }

void AgentHistory::record(history::ProbeRecord record) {
  // Over the bound the oldest waiting probes give way: the newest say most
  // about the link now.
  if (pending_.size() >= kPendingLimit) pending_.erase(pending_.begin());
  pending_.push_back(std::move(record));
  // Only the first record after a flush sets the deadline, so a steady stream of probes does not
  // keep pushing the write back.
  if (!due_) due_ = Clock::now() + kWriteEvery;
}

std::optional<AgentHistory::Clock::time_point> AgentHistory::nextWrite() const { return due_; }

bool AgentHistory::ensureOpen() {
  if (store_) return true;
  history::StoreResult result;
  std::string movedAside;
  store_ = history::HistoryStore::open(path_, history::HistoryStore::Mode::ReadWrite, result, &movedAside);
  if (!movedAside.empty()) std::fprintf(stderr, "velmora-agent: %s was damaged, kept as %s\n", path_.c_str(), movedAside.c_str());
  if (!store_) report("cannot open", result);
  return store_ != nullptr;
}

void AgentHistory::write(Clock::time_point now, bool force) {
  // Without force, nothing happens before the deadline or when none is set.
  if (!force && (!due_ || *due_ > now)) return;
  due_.reset();
  // With nothing pending the deadline stays cleared; with probes pending but no store, another
  // attempt is due kWriteEvery later.
  if (pending_.empty() || !ensureOpen()) {
    if (!pending_.empty()) due_ = now + kWriteEvery;
    return;
  }
  const history::StoreResult result = store_->append(pending_);
  // A failed append keeps pending_ whole for the next attempt.
  if (!result) {
    report("cannot write", result);
    due_ = now + kWriteEvery;
    return;
  }
  if (complained_) std::fprintf(stderr, "velmora-agent: %s is written again\n", path_.c_str());
  complained_ = false;
  pending_.clear();
  // nextRetention_ starts at the clock's epoch, so the first successful write also prunes, then at
  // most once every 24 hours. The cutoff is wall-clock time: 30 days is now minus 2,592,000,000
  // ms.
  if (now >= nextRetention_) {
    const auto nowUtcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    store_->deleteBefore(nowUtcMs - std::int64_t{days_} * 24 * 3600 * 1000);
    nextRetention_ = now + std::chrono::hours(24);
  }
}

void AgentHistory::report(const std::string& what, const history::StoreResult& result) {
  // complained_ holds until a successful write clears it and prints that the file is written
  // again.
  if (complained_) return;
  complained_ = true;
  std::fprintf(stderr, "velmora-agent: %s %s: %s; probes wait in memory\n", what.c_str(), path_.c_str(),
               result.message.c_str());
}

}  // namespace agent
