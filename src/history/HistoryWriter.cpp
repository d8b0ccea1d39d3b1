#include "history/HistoryWriter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace history {
namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// What cannot be written, in the user's terms: SQLite reports a read-only
// file or folder as "unable to open database file" or, for a file it
// opened read-only by itself, with no message at all.
std::string problemText(const std::string& path, const StoreResult& result) {
  if (result.problem == StoreProblem::ReadOnly || result.problem == StoreProblem::Unavailable) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code e;
    if (std::filesystem::exists(path, e) && access(path.c_str(), W_OK) != 0) return "the file " + path + " is read-only";
    if (!folder.empty() && std::filesystem::exists(folder, e) && access(folder.c_str(), W_OK) != 0)
      return "the folder " + folder + " is read-only, so " + path + " cannot be written";
  }
  return path + " is " + problemName(result.problem) + " (" + result.message + ")";
}

}  // namespace

HistoryWriter::HistoryWriter(Options options) : options_(std::move(options)) {
  batch_.setSingleShot(true);
  connect(&batch_, &QTimer::timeout, this, [this] { flush(); });
  daily_.setInterval(static_cast<int>(kDayMs));
  connect(&daily_, &QTimer::timeout, this, [this] { enforceRetention(); });
}

HistoryWriter::~HistoryWriter() {
  // A rescue stops at its next batch; an upgrade is one transaction and
  // is waited for (killed instead, it leaves the old file as it was).
  stopWorker_ = true;
  if (worker_.joinable()) {
    worker_.join();
    workDone();
  }
  flush();
}

void HistoryWriter::record(ProbeRecord record) {
  if (pending_.size() >= options_.pendingLimit) {
    // The oldest go first: what is recent matters most when the store
    // comes back.
    pending_.pop_front();
    ++dropped_;
    if (!droppingReported_) {
      say("velmora: history: more than " + std::to_string(options_.pendingLimit) +
          " probes waiting; the oldest are dropped until " + options_.path + " can be written");
      droppingReported_ = true;
    }
  }
  pending_.push_back(std::move(record));
  // While the store is failing, only the retry timer tries it again: a
  // locked file must not hold up every probe.
  const auto sinceWrite = std::chrono::steady_clock::now() - lastWrite_;
  if (problem_ == StoreProblem::None && sinceWrite >= std::chrono::milliseconds(options_.batchMs)) {
    flush();
    return;
  }
  if (!batch_.isActive()) batch_.start(options_.latestMs);
}

bool HistoryWriter::ensureOpen() {
  if (store_) return true;
  if (working_) return false;
  if (HistoryStore::needsUpgrade(options_.path)) {
    startWork({});
    return false;
  }
  StoreResult result;
  std::string aside;
  store_ = HistoryStore::open(options_.path, HistoryStore::Mode::ReadWrite, result, &aside);
  if (!aside.empty()) {
    say("velmora: history: " + options_.path + " was damaged; moved to " + aside + ", starting anew");
    // The new file takes the probes that can be read from the old one
    // first, so they come before the new ones.
    store_.reset();
    startWork(aside);
    return false;
  }
  if (!store_) {
    failed(result);
    return false;
  }
  if (!daily_.isActive()) daily_.start();
  return true;
}

void HistoryWriter::recordHops(std::vector<HopRecord> round) {
  // Bounded as the probes are, the oldest going first; a path's rounds
  // matter less than the probes and are not told about.
  for (HopRecord& hop : round) {
    if (pendingHops_.size() >= options_.pendingLimit) pendingHops_.pop_front();
    pendingHops_.push_back(std::move(hop));
  }
  if (!batch_.isActive()) batch_.start(options_.latestMs);
}

void HistoryWriter::flush() {
  batch_.stop();
  if (pending_.empty() && pendingHops_.empty()) return;
  writePending();
  // From the end of the write: a slow disk does not make the next probe
  // write again at once.
  lastWrite_ = std::chrono::steady_clock::now();
}

void HistoryWriter::writePending() {
  if (!ensureOpen()) return;
  if (retentionDue_) enforceRetention();
  // The retention may have found the file damaged and set it aside.
  if (!ensureOpen()) return;
  const std::vector<ProbeRecord> batch(pending_.begin(), pending_.end());
  StoreResult result = store_->append(batch);
  if (result.problem == StoreProblem::Damaged) {
    // Damage found while writing: keep the file for rescue, write anew.
    setAside();
    if (!ensureOpen()) return;
    result = store_->append(batch);
  }
  if (!result) {
    failed(result);
    return;
  }
  pending_.clear();
  // The hops after the probes, in their own transaction: a failure keeps
  // them for the next batch without holding the probes back.
  const std::vector<HopRecord> hops(pendingHops_.begin(), pendingHops_.end());
  if (store_->appendHops(hops)) pendingHops_.clear();
  if (problem_ != StoreProblem::None) say("velmora: history: " + options_.path + " is written again");
  problem_ = StoreProblem::None;
  droppingReported_ = false;
}

std::uint64_t HistoryWriter::inodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

void HistoryWriter::damageFound(std::uint64_t inode) {
  if (working_ || inode == 0 || inodeOf(options_.path) != inode) return;
  setAside();
}

void HistoryWriter::setAside() {
  store_.reset();
  const std::string aside = HistoryStore::moveAside(options_.path);
  if (aside.empty()) return;
  say("velmora: history: " + options_.path + " was damaged; moved to " + aside + ", starting anew");
  startWork(aside);
}

void HistoryWriter::startWork(std::string rescuing) {
  working_ = true;
  stopWorker_ = false;
  workAside_ = std::move(rescuing);
  worker_ = std::thread([this] {
    workStore_ = HistoryStore::open(options_.path, HistoryStore::Mode::ReadWrite, workResult_);
    rescued_ = 0;
    rescueDamaged_ = false;
    if (workStore_ && !workAside_.empty()) {
      StoreResult opened;
      const auto damaged = HistoryStore::open(workAside_, HistoryStore::Mode::ReadOnly, opened);
      std::vector<ProbeRecord> batch;
      auto write = [&] {
        if (workStore_->append(batch)) rescued_ += batch.size();
        batch.clear();
      };
      StoreResult read = opened;
      if (damaged) {
        HistoryStore::Query all;
        all.role = SourceRole::Target;
        for (SourceRole role : {SourceRole::Target, SourceRole::Gateway}) {
          all.role = role;
          read = damaged->read(all, [&](const HistoryStore::Row& row) {
            batch.push_back(row.record);
            if (batch.size() >= 20000) write();
            return !stopWorker_;
          });
          write();
        }
      }
      rescueDamaged_ = !read;
    }
    QMetaObject::invokeMethod(this, [this] { workDone(); }, Qt::QueuedConnection);
  });
}

void HistoryWriter::workDone() {
  if (!working_) return;
  if (worker_.joinable()) worker_.join();
  working_ = false;
  if (!workAside_.empty() && workStore_ && rescued_ > 0)
    say("velmora: history: " + std::to_string(rescued_) + " probes copied from " + workAside_ +
        (rescueDamaged_ ? " (what could be read of it)" : ""));
  if (!workStore_) {
    failed(workResult_);
    return;
  }
  store_ = std::move(workStore_);
  if (!daily_.isActive()) daily_.start();
  // The probes that waited go in now.
  if (!pending_.empty() || !pendingHops_.empty()) flush();
}

void HistoryWriter::failed(const StoreResult& result) {
  if (result.problem != problem_)
    say("velmora: history: " + problemText(options_.path, result) +
        "; probes are kept in memory until it can be written");
  problem_ = result.problem;
  // A file that was read-only or missing may be replaced meanwhile: open it
  // afresh at the next try. A locked or full one keeps its connection.
  if (result.problem != StoreProblem::Locked && result.problem != StoreProblem::Full) store_.reset();
  if (!batch_.isActive()) batch_.start(options_.retryMs);
}

void HistoryWriter::enforceRetention() {
  if (!store_) {
    retentionDue_ = true;
    return;
  }
  const StoreResult result = store_->deleteBefore(now() - options_.historyDays * kDayMs);
  // A failed deletion is tried again with the next batch; the probes
  // themselves are not held up by it. Damage it ran into is dealt with as
  // damage found by a write: the next write starts a new file.
  retentionDue_ = !result;
  if (result.problem == StoreProblem::Damaged) setAside();
}

void HistoryWriter::say(const std::string& line) {
  if (options_.report) {
    options_.report(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::int64_t HistoryWriter::now() const {
  if (options_.nowUtcMs) return options_.nowUtcMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace history
